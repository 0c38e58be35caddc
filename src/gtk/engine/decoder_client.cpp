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

namespace engine
{
namespace
{
int server = -1;
std::mutex serverLock;

// The server is the player's own and answers at once; one that does not
// within this is taken for gone.
constexpr int kServerAnswerMs = 2000;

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

DecoderClient::DecoderClient(int file, MessageTaker& output) : DecoderLink(output)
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
    if (!made)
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
