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

// The decoder's ends of its two pipes, as the script has it act: what it
// writes goes into the stream as it is, and the window's requests are read
// from theirs as the decoder reads them, whole messages out of a stream.
class Stage final : public fuzz::Stage
{
public:
    Stage(engine::DecoderClient& client, Output& output) : client(client), output(output) {}

    bool Send(const uint8_t* bytes, size_t length, int) override
    {
        stream.Wrote(bytes, length);
        return length == 0 || send(decoderMessages, bytes, length, MSG_DONTWAIT | MSG_NOSIGNAL) ==
                                  static_cast<ssize_t>(length);
    }

    bool ReadAnswers(int waitMs) override
    {
        pollfd readable = {decoderRequests, POLLIN, 0};
        while (poll(&readable, 1, waitMs) == 1)
        {
            uint8_t bytes[4096];
            const ssize_t length = recv(decoderRequests, bytes, sizeof bytes, MSG_DONTWAIT);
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
                    taken[0] += request.kind == Kind::SoundTaken;
                    taken[1] += request.kind == Kind::PictureTaken;
                }
            }
            waitMs = 0;
        }
        return false;
    }

    int Unread() override
    {
        int unread = 0;
        return ioctl(decoderMessages, SIOCOUTQ, &unread) == 0 ? unread : -1;
    }

    void Click(fuzz::Click click, uint8_t) override
    {
        Message request{Kind::Start};
        switch (click)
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
            return; // the Windows output's own
        }
        client.Take(request, nullptr);
    }

    // A Windows decoder's standard error goes nowhere.
    void Says(const uint8_t*, size_t) override {}

    Stream stream;

private:
    engine::DecoderClient& client;
    Output& output;
    std::vector<uint8_t> partial;
    uint32_t serial = 0;
};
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
    Stage stage(*client, output);
    switch (fuzz::Act(script, shared, stage))
    {
    case fuzz::Ending::HungUp:
        shutdown(decoderMessages, SHUT_RDWR);
        break;
    case fuzz::Ending::ScriptDone:
        fuzz::LetTheWindowRead(stage);
        if (stage.stream.MustEndTheDecoder() && !fuzz::LetGoOfTheDecoder(stage))
        {
            Finding("the window took what is no message, and its decoder went on");
        }
        break;
    default:
        break;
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
