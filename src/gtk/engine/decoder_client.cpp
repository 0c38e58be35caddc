#include "decoder_client.h"
#include "gtk/decoder/descriptors.h"

#include <glib-unix.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

namespace engine
{
namespace
{
int server = -1;
std::mutex serverLock;

// The server is the player's own and answers at once; one that does not
// within this is taken for gone.
constexpr int kServerAnswerMs = 2000;

int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Asks the server for a decoder of `file`, speaking through `socket`, with
// `memory` shared; true when it runs. `pidfd` is then the decoder's, or -1.
bool StartDecoding(int file, int socket, int memory, int* pidfd)
{
    std::lock_guard<std::mutex> hold(serverLock);
    if (server < 0)
    {
        return false;
    }
    StartDecoder request;
    Started answer;
    const int fds[3] = {file, socket, memory};
    pollfd readable = {server, POLLIN, 0};
    int count = 0;
    if (!SendWith(server, &request, sizeof request, fds, 3) ||
        poll(&readable, 1, kServerAnswerMs) != 1 ||
        ReceiveWith(server, &answer, sizeof answer, pidfd, 1, &count) != sizeof answer)
    {
        close(server);
        server = -1;
        return false;
    }
    if (count == 0)
    {
        *pidfd = -1;
    }
    return answer.started == 1;
}

gboolean PassErrorsOn(gint fd, GIOCondition, gpointer)
{
    char text[4096];
    const ssize_t length = read(fd, text, sizeof text);
    if (length == 0 || (length < 0 && errno != EAGAIN && errno != EINTR))
    {
        close(fd);
        return G_SOURCE_REMOVE;
    }
    for (ssize_t i = 0; i < length; ++i)
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7f)
        {
            text[i] = '?'; // no terminal control from a decoder
        }
    }
    if (length > 0)
    {
        // Where this process cannot write it, it is dropped.
        [[maybe_unused]] const ssize_t written =
            write(STDERR_FILENO, text, static_cast<size_t>(length));
    }
    return G_SOURCE_CONTINUE;
}
} // namespace

void UseDecoderServer(const DecoderServer& decoders)
{
    std::lock_guard<std::mutex> hold(serverLock);
    server = decoders.socket;
    if (decoders.errors >= 0)
    {
        g_unix_fd_add(decoders.errors, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                      PassErrorsOn, nullptr);
    }
}

DecoderClient::DecoderClient(int file, MessageTaker& output) : output(output)
{
    int pair[2] = {-1, -1};
    const int memory = memfd_create("wxvelmora-decoding", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // Sealed at its size: a decoder cannot shrink what the window reads.
    bool made = memory >= 0 && ftruncate(memory, kSharedBytes) == 0 &&
                fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0 &&
                socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) == 0;
    if (made)
    {
        void* mapped = mmap(nullptr, kSharedBytes, PROT_READ, MAP_SHARED, memory, 0);
        made = mapped != MAP_FAILED;
        shared = made ? static_cast<const uint8_t*>(mapped) : nullptr;
    }
    made = made && StartDecoding(file, pair[1], memory, &pidfd);
    for (int fd : {file, memory, pair[1]})
    {
        if (fd >= 0)
        {
            close(fd);
        }
    }
    socket = pair[0];
    heard = Now();
    if (!made)
    {
        Fail();
        return;
    }
    reader = std::thread([this] { Read(); });
    sound.thread = std::thread([this] { Hand(sound); });
    picture.thread = std::thread([this] { Hand(picture); });
}

DecoderClient::~DecoderClient()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        closing = true;
    }
    changed.notify_all();
    if (pidfd >= 0)
    {
        syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
    }
    if (socket >= 0)
    {
        shutdown(socket, SHUT_RDWR);
    }
    for (std::thread* each : {&reader, &sound.thread, &picture.thread})
    {
        if (each->joinable())
        {
            each->join();
        }
    }
    for (int fd : {socket, pidfd})
    {
        if (fd >= 0)
        {
            close(fd);
        }
    }
    if (shared)
    {
        munmap(const_cast<uint8_t*>(shared), kSharedBytes);
    }
}

void DecoderClient::Take(const Message& request, const uint8_t*)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        expected = request.kind == Kind::Start;
        heard = Now();
        if (request.kind == Kind::Rewind)
        {
            ended = false;
        }
    }
    if (!Send(request))
    {
        Fail();
    }
}

bool DecoderClient::Send(const Message& message)
{
    return socket >= 0 && send(socket, &message, sizeof message, MSG_NOSIGNAL | MSG_DONTWAIT) ==
                              static_cast<ssize_t>(sizeof message);
}

void DecoderClient::Read()
{
    for (;;)
    {
        pollfd in = {socket, POLLIN, 0};
        const int ready = poll(&in, 1, 250);
        {
            std::unique_lock<std::mutex> hold(lock);
            if (closing || failed)
            {
                return;
            }
            if (ready == 0 || (ready < 0 && errno == EINTR))
            {
                // Silent while it should speak: hung, spinning, or stopped.
                const bool waited = !sound.busy && !picture.busy;
                if (ready == 0 && expected && !ended && waited && Now() - heard > kQuietLimitMs)
                {
                    hold.unlock();
                    Fail();
                    return;
                }
                continue;
            }
        }
        Message message;
        if (ready < 0 || recv(socket, &message, sizeof message, MSG_DONTWAIT) !=
                             static_cast<ssize_t>(sizeof message))
        {
            Fail(); // gone, or not a message
            return;
        }
        switch (message.kind)
        {
        case Kind::Streams:
        case Kind::Duration:
            output.Take(message, nullptr);
            break;
        case Kind::End:
        case Kind::Error:
        {
            // After what came before it: the decoder does not wait for its
            // last sound or picture to be taken before it tells its end.
            std::unique_lock<std::mutex> hold(lock);
            ended = true;
            changed.wait(hold, [&] { return (!sound.busy && !picture.busy) || closing; });
            if (closing)
            {
                return;
            }
        }
            output.Take(message, nullptr);
            break;
        case Kind::Sound:
        case Kind::Picture:
        {
            Part& part = message.kind == Kind::Sound ? sound : picture;
            std::unique_lock<std::mutex> hold(lock);
            // One message of a part at a time, within the part.
            if (part.busy || message.size > part.capacity)
            {
                hold.unlock();
                Fail();
                return;
            }
            part.payload.assign(shared + part.offset, shared + part.offset + message.size);
            part.message = message;
            part.busy = true;
            changed.notify_all();
            break;
        }
        default:
            Fail();
            return;
        }
        std::lock_guard<std::mutex> hold(lock);
        heard = Now();
    }
}

void DecoderClient::Hand(Part& part)
{
    for (;;)
    {
        {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&] { return part.busy || closing; });
            if (closing)
            {
                return;
            }
        }
        // Held here while the output's queue is full.
        output.Take(part.message, part.payload.data());
        {
            std::lock_guard<std::mutex> hold(lock);
            part.busy = false;
            heard = Now();
        }
        changed.notify_all();
        if (!Send(Message{part.taken}))
        {
            Fail();
        }
    }
}

void DecoderClient::Fail()
{
    if (failed.exchange(true))
    {
        return;
    }
    if (pidfd >= 0)
    {
        syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
    }
    if (socket >= 0)
    {
        shutdown(socket, SHUT_RDWR);
    }
    bool quiet;
    {
        std::lock_guard<std::mutex> hold(lock);
        quiet = closing;
    }
    if (!quiet)
    {
        // As a decoding that failed: refused before it was ready, else the
        // end of what played.
        output.Take(Message{Kind::Error}, nullptr);
    }
}
} // namespace engine
