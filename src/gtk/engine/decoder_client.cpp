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
#include <csignal>
#include <mutex>
#include <utility>

namespace engine
{
namespace
{
int server = -1;
std::mutex serverLock;

// The server is the player's own and answers at once; one that does not
// within this is taken for gone.
constexpr int kServerAnswerMs = 2000;

// Asks the server for a decoder speaking through `socket`, with `memory`
// shared; true when it runs. `pidfd` is then the decoder's, or -1.
bool StartDecoding(int socket, int memory, int* pidfd)
{
    std::lock_guard<std::mutex> hold(serverLock);
    if (server < 0)
    {
        return false;
    }
    StartDecoder request;
    Started answer;
    const int fds[2] = {socket, memory};
    int count = 0;
    // A signal the window's process catches meanwhile (a timer's, a
    // child's) is no missing answer.
    if (!SendWith(server, &request, sizeof request, fds, 2) ||
        !WaitReadable(server, kServerAnswerMs) ||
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

// A decoder started ahead of its file, and what the window holds of it.
struct Waiting
{
    int socket = -1;
    int pidfd = -1;
    const uint8_t* shared = nullptr;
};

void Discard(Waiting* decoder)
{
    if (decoder->pidfd >= 0)
    {
        syscall(SYS_pidfd_send_signal, decoder->pidfd, SIGKILL, nullptr, 0);
    }
    for (int fd : {decoder->socket, decoder->pidfd})
    {
        if (fd >= 0)
        {
            close(fd);
        }
    }
    if (decoder->shared)
    {
        munmap(const_cast<uint8_t*>(decoder->shared), kSharedBytes);
    }
    *decoder = Waiting();
}

// A decoder holding no file yet; false when none started.
bool StartWaiting(Waiting* made)
{
    int pair[2] = {-1, -1};
    const int memory = memfd_create("wxvelmora-decoding", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // Sealed at its size: a decoder cannot shrink what the window reads.
    bool started = memory >= 0 && ftruncate(memory, kSharedBytes) == 0 &&
                   fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0 &&
                   socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) == 0;
    if (started)
    {
        void* mapped = mmap(nullptr, kSharedBytes, PROT_READ, MAP_SHARED, memory, 0);
        started = mapped != MAP_FAILED;
        made->shared = started ? static_cast<const uint8_t*>(mapped) : nullptr;
    }
    made->socket = pair[0];
    started = started && StartDecoding(pair[1], memory, &made->pidfd);
    for (int fd : {memory, pair[1]})
    {
        if (fd >= 0)
        {
            close(fd);
        }
    }
    if (!started)
    {
        Discard(made);
    }
    return started;
}

// Hands `decoder` its file; false when it is gone. A waiting decoder says
// nothing before its file: its socket has something to read only once it
// has ended.
bool HandOverTo(const Waiting& decoder, int file)
{
    pollfd said = {decoder.socket, POLLIN, 0};
    const HandOver given;
    return decoder.socket >= 0 && poll(&said, 1, 0) == 0 &&
           SendWith(decoder.socket, &given, sizeof given, &file, 1);
}

std::mutex waitingLock;
Waiting waiting; // the next file's decoder, while it waits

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

void PrepareWaitingDecoder()
{
    std::lock_guard<std::mutex> hold(waitingLock);
    if (waiting.socket < 0)
    {
        (void)StartWaiting(&waiting);
    }
}

DecoderClient::DecoderClient(int file, MessageTaker& output) : DecoderLink(output)
{
    Waiting taken;
    {
        std::lock_guard<std::mutex> hold(waitingLock);
        std::swap(taken, waiting);
    }
    // One that ended while it waited (killed, or out of memory) is replaced
    // by a fresh one, and the file plays all the same.
    bool handed = file >= 0 && HandOverTo(taken, file);
    if (!handed && file >= 0)
    {
        Discard(&taken);
        handed = StartWaiting(&taken) && HandOverTo(taken, file);
    }
    if (file >= 0)
    {
        close(file);
    }
    socket = taken.socket;
    pidfd = taken.pidfd;
    shared = taken.shared;
    if (!handed)
    {
        Fail();
        return;
    }
    Begin(shared);
}

DecoderClient::~DecoderClient()
{
    Finish();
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

bool DecoderClient::Receive(Message* message)
{
    for (;;)
    {
        // With the length the datagram had: a longer one is no message,
        // though its first bytes would fill one.
        const ssize_t length = recv(socket, message, sizeof *message, MSG_TRUNC);
        if (length < 0 && errno == EINTR)
        {
            continue;
        }
        return length == static_cast<ssize_t>(sizeof *message);
    }
}

bool DecoderClient::Send(const Message& message)
{
    return socket >= 0 && send(socket, &message, sizeof message, MSG_NOSIGNAL | MSG_DONTWAIT) ==
                              static_cast<ssize_t>(sizeof message);
}

void DecoderClient::End()
{
    if (pidfd >= 0)
    {
        syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
    }
    if (socket >= 0)
    {
        shutdown(socket, SHUT_RDWR);
    }
}
} // namespace engine
