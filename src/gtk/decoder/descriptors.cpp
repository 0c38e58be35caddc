/*
 * Passes descriptors between processes beside a datagram, and waits on a descriptor with a
 * deadline. SendWith packs the descriptors into one SCM_RIGHTS control message; ReceiveWith
 * unpacks them as new numbers that the receiving process must close. No state is kept between
 * calls, and a signal makes each of them try again.
 */
#include "descriptors.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace engine
{
namespace
{
constexpr int kMost = 4; // the most either side hands over at once
} // namespace

bool SendWith(int socket, const void* data, size_t size, const int* fds, int count)
{
    iovec part = {const_cast<void*>(data), size};
    msghdr header = {};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(kMost * sizeof(int))] = {};
    count = std::clamp(count, 0, kMost);
    if (count > 0)
    {
        header.msg_control = control;
        // CMSG_SPACE counts the padding after the last descriptor and CMSG_LEN does not: for one
        // descriptor on 64-bit Linux they give 24 and 20.
        header.msg_controllen = CMSG_SPACE(count * sizeof(int));
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(count * sizeof(int));
        std::memcpy(CMSG_DATA(rights), fds, count * sizeof(int));
    }
    ssize_t sent;
    do
    {
        sent = sendmsg(socket, &header, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(size);
}

ssize_t ReceiveWith(int socket, void* data, size_t size, int* fds, int most, int* count)
{
    iovec part = {data, size};
    msghdr header = {};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(kMost * sizeof(int))] = {};
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t length;
    do
    {
        length = recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
    } while (length < 0 && errno == EINTR);
    *count = 0;
    // After a failed recvmsg the header still describes the whole zeroed buffer, so a negative
    // length must skip the walk.
    for (cmsghdr* each = CMSG_FIRSTHDR(&header); length >= 0 && each;
         each = CMSG_NXTHDR(&header, each))
    {
        if (each->cmsg_level != SOL_SOCKET || each->cmsg_type != SCM_RIGHTS)
        {
            continue;
        }
        // Undoes CMSG_LEN: a cmsg_len of 24 less the 16-byte header leaves 8 bytes, two
        // descriptors.
        const int got = static_cast<int>((each->cmsg_len - CMSG_LEN(0)) / sizeof(int));
        for (int i = 0; i < got; ++i)
        {
            int fd;
            std::memcpy(&fd, CMSG_DATA(each) + i * sizeof(int), sizeof fd);
            if (*count < most)
            {
                fds[(*count)++] = fd;
            }
            else
            {
                close(fd); // more than asked for: not kept
            }
        }
    }
    return length;
}

bool WaitReadable(int fd, int ms)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point by = Clock::now() + std::chrono::milliseconds(ms);
    for (;;)
    {
        // Worked out again on each pass, so that interruptions share one deadline: of 100 ms, a
        // signal after 30 leaves about 70. Held at 0 or above, since poll takes a negative timeout
        // as no limit.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(by - Clock::now()).count();
        pollfd readable = {fd, POLLIN, 0};
        const int ready = poll(&readable, 1, static_cast<int>(std::max<long long>(left, 0)));
        if (ready >= 0 || errno != EINTR)
        {
            return ready == 1;
        }
    }
}
} // namespace engine
