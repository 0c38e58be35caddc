// The window's side of a Windows decoder, fed what a taken-over decoder may
// write: the player's own DecoderClient for Windows, built for Linux over
// stream sockets in place of its two pipes (msw_shim/windows.h), and the
// shared memory a section would be. The output half is Windows' own (WASAPI
// and drawing), so an output of this program's stands in for it and checks
// what the link hands it.
//
// Checked besides what the sanitizers see: the link hands on only what a
// decoder may send, each payload within its part and from it, one message
// of a part at a time, an End only once both parts are taken; what is no
// message ends the decoder; and nothing is left open after a file.
#include "msw/engine/decoder_client.h"
#include "script.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <linux/sockios.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
using engine::Kind;
using engine::Message;

[[noreturn]] void Finding(const char* what)
{
    std::fprintf(stderr, "window side (Windows): %s\n", what);
    std::abort();
}

// The decoder's ends of its two pipes, for TerminateProcess.
int decoderMessages = -1, decoderRequests = -1;
int processMarker;

// Stands in for the output half: takes what the link hands on, and holds
// it while paused, as a full queue does.
class Output final : public engine::MessageTaker
{
public:
    void Take(const Message& message, const uint8_t* payload) override
    {
        const bool sound = message.kind == Kind::Sound;
        if (message.kind < Kind::Streams || message.kind > Kind::Error)
        {
            Finding("the link handed on a kind no decoder sends");
        }
        if (message.kind == Kind::End && (busy[0] || busy[1]))
        {
            Finding("an End was handed on before what came before it was taken");
        }
        if (!sound && message.kind != Kind::Picture)
        {
            return;
        }
        const uint32_t capacity = sound ? engine::kSoundMaxBytes : engine::kPictureMaxBytes;
        if (message.size > capacity)
        {
            Finding("a payload past its part was handed on");
        }
        if (!fuzz::AllTagged(payload, message.size, !sound))
        {
            Finding("a payload with bytes from outside its part was handed on");
        }
        if (busy[sound ? 0 : 1].exchange(true))
        {
            Finding("two messages of one part were handed on at once");
        }
        {
            std::unique_lock<std::mutex> hold(lock);
            released.wait(hold, [&] { return !holding || closing; });
        }
        busy[sound ? 0 : 1] = false;
    }

    void Hold(bool held)
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            holding = held;
        }
        released.notify_all();
    }
    void Shutdown()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            closing = true;
        }
        released.notify_all();
    }

private:
    std::atomic<bool> busy[2] = {{false}, {false}};
    std::mutex lock;
    std::condition_variable released;
    bool holding = false, closing = false;
};

int OpenDescriptors()
{
    int count = 0;
    if (DIR* folder = opendir("/proc/self/fd"))
    {
        while (readdir(folder))
        {
            ++count;
        }
        closedir(folder);
    }
    return count;
}

// The window's requests, as the decoder reads them from its pipe: whole
// messages out of a stream. True once the window let go of it.
class Requests
{
public:
    explicit Requests(int pipe) : pipe(pipe) {}

    bool Read(int waitMs)
    {
        pollfd readable = {pipe, POLLIN, 0};
        while (poll(&readable, 1, waitMs) == 1)
        {
            uint8_t bytes[4096];
            const ssize_t length = recv(pipe, bytes, sizeof bytes, MSG_DONTWAIT);
            if (length == 0 || (length < 0 && errno != EAGAIN && errno != EINTR))
            {
                return true;
            }
            for (ssize_t i = 0; i < length; ++i)
            {
                partial.push_back(bytes[i]);
                if (partial.size() == sizeof(Message))
                {
                    Message request;
                    std::memcpy(&request, partial.data(), sizeof request);
                    partial.clear();
                    if (request.kind == Kind::SoundTaken)
                    {
                        ++taken[0];
                    }
                    else if (request.kind == Kind::PictureTaken)
                    {
                        ++taken[1];
                    }
                }
            }
            waitMs = 0;
        }
        return false;
    }

    int taken[2] = {0, 0};

private:
    const int pipe;
    std::vector<uint8_t> partial;
};

// Whether what the decoder wrote holds what is no message at all, the way
// the window reads it: 48 bytes at a time, whatever the writes were.
class Stream
{
public:
    void Wrote(const uint8_t* bytes, size_t length)
    {
        for (size_t i = 0; i < length && !over; ++i)
        {
            partial.push_back(bytes[i]);
            if (partial.size() < sizeof(Message))
            {
                continue;
            }
            Message message;
            std::memcpy(&message, partial.data(), sizeof message);
            partial.clear();
            const bool payload = message.kind == Kind::Sound || message.kind == Kind::Picture;
            const uint32_t capacity =
                message.kind == Kind::Sound ? engine::kSoundMaxBytes : engine::kPictureMaxBytes;
            if (message.kind < Kind::Streams || message.kind > Kind::Error ||
                (payload && message.size > capacity))
            {
                over = true;
                noMessage = !readingHeld;
            }
            else if (message.kind == Kind::End || message.kind == Kind::Error)
            {
                readingHeld = true; // until both parts are taken
            }
        }
    }
    bool MustEndTheDecoder() const
    {
        return noMessage;
    }

private:
    std::vector<uint8_t> partial;
    bool over = false, noMessage = false, readingHeld = false;
};

bool Write(int pipe, const void* data, size_t size)
{
    return send(pipe, data, size, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

// Waits, a bounded while, until the window has read everything written.
void LetTheWindowRead(int pipe, Requests& requests)
{
    for (int round = 0; round < 100; ++round)
    {
        int unread = 0;
        if (ioctl(pipe, SIOCOUTQ, &unread) != 0 || unread == 0 || requests.Read(2))
        {
            return;
        }
    }
}
} // namespace

BOOL TerminateProcess(HANDLE process, UINT)
{
    if (process != &processMarker)
    {
        Finding("a process ended that is not the decoder");
    }
    // Its ends of the pipes go with it.
    shutdown(decoderMessages, SHUT_RDWR);
    shutdown(decoderRequests, SHUT_RDWR);
    return 1;
}

namespace engine
{
bool HandOver(const LaunchedDecoder& decoder, HANDLE, const std::wstring&)
{
    return decoder.process == &processMarker;
}

void EndDecoder(LaunchedDecoder* decoder)
{
    if (decoder->process)
    {
        TerminateProcess(decoder->process, 1);
    }
    for (HANDLE each : {decoder->requests, decoder->messages})
    {
        if (each)
        {
            close(DescriptorOf(each));
        }
    }
    *decoder = LaunchedDecoder{};
}
} // namespace engine

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int before = OpenDescriptors();
    int messages[2], requests[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, messages) != 0 ||
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, requests) != 0)
    {
        Finding("no pipes");
    }
    decoderMessages = messages[1];
    decoderRequests = requests[1];
    void* mapped = mmap(nullptr, engine::kSharedBytes, PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
    {
        Finding("no section");
    }
    auto* shared = static_cast<uint8_t*>(mapped);
    fuzz::TagParts(shared);

    engine::LaunchedDecoder launched;
    launched.process = &processMarker;
    launched.requests = HandleOf(requests[0]);
    launched.messages = HandleOf(messages[0]);
    launched.shared = shared;
    Output output;
    auto client = std::make_unique<engine::DecoderClient>(launched, nullptr, L"file.mp4", output);
    client->Take(Message{Kind::Start}, nullptr);

    fuzz::Script script(data, size);
    Requests read(decoderRequests);
    Stream stream;
    uint32_t serial = 0;
    bool hungUp = false, windowGone = false;
    int sent[2] = {0, 0}; // sounds and pictures
    fuzz::Op op;
    while (!hungUp && !windowGone && script.NextOp(&op))
    {
        switch (op)
        {
        case fuzz::Op::Message:
        {
            Message message;
            uint8_t fill = 0;
            if (!script.Value(&message))
            {
                break;
            }
            script.Byte(&fill);
            fuzz::WritePayload(shared, message, fill);
            if (message.kind == Kind::Sound || message.kind == Kind::Picture)
            {
                ++sent[message.kind == Kind::Sound ? 0 : 1];
            }
            stream.Wrote(reinterpret_cast<const uint8_t*>(&message), sizeof message);
            windowGone = !Write(decoderMessages, &message, sizeof message);
            break;
        }
        case fuzz::Op::Datagram:
        {
            // A pipe keeps no bounds: these bytes are only more of the stream.
            uint8_t length = 0, passed = 0;
            uint8_t bytes[255];
            if (!script.Byte(&length) || !script.Bytes(bytes, length))
            {
                break;
            }
            script.Byte(&passed);
            stream.Wrote(bytes, length);
            windowGone = length > 0 && !Write(decoderMessages, bytes, length);
            break;
        }
        case fuzz::Op::Write:
        {
            uint8_t part = 0, fill = 0;
            uint32_t offset = 0;
            uint16_t length = 0;
            if (script.Byte(&part) && script.Value(&offset) && script.Value(&length) &&
                script.Byte(&fill))
            {
                fuzz::WriteIntoPart(shared, part & 1, offset, uint32_t{length} * 64, fill);
            }
            break;
        }
        case fuzz::Op::Await:
        {
            uint8_t part = 0;
            script.Byte(&part);
            for (int round = 0; round < 20 && read.taken[part & 1] < sent[part & 1] && !windowGone;
                 ++round)
            {
                windowGone = read.Read(1);
            }
            break;
        }
        case fuzz::Op::Window:
        {
            uint8_t click = 0;
            script.Byte(&click);
            Message request{Kind::Start};
            switch (static_cast<fuzz::Click>(click % static_cast<uint8_t>(fuzz::Click::Count)))
            {
            case fuzz::Click::Play:
                output.Hold(false);
                break;
            case fuzz::Click::Pause:
                output.Hold(true);
                request.kind = Kind::Pause;
                break;
            case fuzz::Click::Rewind:
                request.kind = Kind::Rewind;
                request.serial = ++serial;
                break;
            default:
                continue; // the Windows output's own
            }
            client->Take(request, nullptr);
            break;
        }
        case fuzz::Op::Says:
        {
            // A Windows decoder's standard error goes nowhere.
            uint8_t length = 0;
            uint8_t bytes[255];
            if (script.Byte(&length))
            {
                script.Bytes(bytes, length);
            }
            break;
        }
        default:
            hungUp = true;
            break;
        }
        if (!windowGone)
        {
            windowGone = read.Read(0);
        }
    }
    if (hungUp)
    {
        shutdown(decoderMessages, SHUT_RDWR);
    }
    else if (!windowGone)
    {
        LetTheWindowRead(decoderMessages, read);
        if (stream.MustEndTheDecoder())
        {
            // Well within the quiet limit, after which the window ends a
            // decoder that says nothing anyway.
            bool gone = false;
            for (int round = 0; round < engine::DecoderLink::kQuietLimitMs / 200 && !gone; ++round)
            {
                gone = read.Read(100);
            }
            if (!gone)
            {
                Finding("the window took what is no message, and its decoder went on");
            }
        }
    }

    output.Shutdown();
    client.reset();
    close(decoderMessages);
    close(decoderRequests);
    munmap(shared, engine::kSharedBytes);
    if (OpenDescriptors() != before)
    {
        Finding("a descriptor is left open after the file");
    }
    return 0;
}
