#include "descriptors.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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
        header.msg_controllen = CMSG_SPACE(count * sizeof(int));
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(count * sizeof(int));
        std::memcpy(CMSG_DATA(rights), fds, count * sizeof(int));
    }
    return sendmsg(socket, &header, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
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
    const ssize_t length = recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
    *count = 0;
    for (cmsghdr* each = CMSG_FIRSTHDR(&header); length >= 0 && each;
         each = CMSG_NXTHDR(&header, each))
    {
        if (each->cmsg_level != SOL_SOCKET || each->cmsg_type != SCM_RIGHTS)
        {
            continue;
        }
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
} // namespace engine
