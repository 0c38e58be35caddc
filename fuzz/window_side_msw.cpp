// The window's side of a Windows decoder, fed what a taken-over decoder may
// write: the player's own DecoderClient and Output for Windows, built for
// Linux over stream sockets in place of its two pipes, memory in place of
// the section, and a sound device of this program's in place of WASAPI's
// (msw_shim/).
//
// Checked besides what the sanitizers see: nothing the protocol refuses
// reaches the sound device or the picture (the device takes frames, not
// sounds: no more of them than the protocol let through); every payload
// byte comes from its own part; the link hands on one message of a part at
// a time, and an End only once both parts are taken; what is no message
// ends the decoder; nothing is left open after a file.
#include "model.h"
#include "msw/engine/decoder_client.h"
#include "msw/engine/output.h"
#include "script.h"

#include <audioclient.h>
#include <mmdeviceapi.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <linux/sockios.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

fuzz::Model* model = nullptr; // of the input being run
engine::Output* output = nullptr;

// The decoder's ends of its two pipes, for TerminateProcess.
int decoderMessages = -1, decoderRequests = -1;
int processMarker, eventMarker;

// The sound device: takes every frame at once, as if it had played it.
constexpr UINT32 kDeviceFrames = 1920;

struct RenderClient final : IAudioRenderClient
{
    HRESULT GetBuffer(UINT32 frames, BYTE** into) override
    {
        if (frames > kDeviceFrames)
        {
            Finding("more sound written than the device holds");
        }
        *into = reinterpret_cast<BYTE*>(samples.data());
        return S_OK;
    }
    HRESULT ReleaseBuffer(UINT32 frames, DWORD) override
    {
        const char* wrong = model->Played(reinterpret_cast<const uint8_t*>(samples.data()),
                                          frames * engine::kSoundBytesPerFrame);
        if (wrong)
        {
            Finding(wrong);
        }
        return S_OK;
    }
    unsigned long Release() override
    {
        delete this;
        return 0;
    }
    std::vector<float> samples = std::vector<float>(kDeviceFrames * engine::kSoundChannels);
};

struct AudioClient final : IAudioClient
{
    HRESULT Initialize(AUDCLNT_SHAREMODE, DWORD, REFERENCE_TIME, REFERENCE_TIME,
                       const WAVEFORMATEX* format, const GUID*) override
    {
        return format->nChannels == engine::kSoundChannels &&
                       format->nSamplesPerSec == engine::kSoundRate
                   ? S_OK
                   : E_FAIL;
    }
    HRESULT SetEventHandle(HANDLE) override
    {
        return S_OK;
    }
    HRESULT GetBufferSize(UINT32* frames) override
    {
        *frames = kDeviceFrames;
        return S_OK;
    }
    HRESULT GetService(REFIID interface, void** made) override
    {
        if (std::strcmp(interface, "IAudioRenderClient") != 0)
        {
            return E_FAIL;
        }
        *made = static_cast<IAudioRenderClient*>(new RenderClient);
        return S_OK;
    }
    HRESULT GetCurrentPadding(UINT32* frames) override
    {
        *frames = 0; // all of it played
        return S_OK;
    }
    HRESULT Start() override
    {
        return S_OK;
    }
    HRESULT Stop() override
    {
        return S_OK;
    }
    HRESULT Reset() override
    {
        return S_OK;
    }
    unsigned long Release() override
    {
        delete this;
        return 0;
    }
};

struct Device final : IMMDevice
{
    HRESULT Activate(REFIID interface, DWORD, void*, void** made) override
    {
        if (std::strcmp(interface, "IAudioClient") != 0)
        {
            return E_FAIL;
        }
        *made = static_cast<IAudioClient*>(new AudioClient);
        return S_OK;
    }
    unsigned long Release() override
    {
        delete this;
        return 0;
    }
};

struct Devices final : IMMDeviceEnumerator
{
    HRESULT GetDefaultAudioEndpoint(EDataFlow, ERole, IMMDevice** device) override
    {
        *device = new Device;
        return S_OK;
    }
    unsigned long Release() override
    {
        delete this;
        return 0;
    }
};

class Listener final : public engine::OutputListener
{
public:
    void Ready() override {}
    void Ended(uint32_t) override {}
    void Refused() override {}
    void Picture() override
    {
        std::vector<uint8_t> pixels;
        uint32_t width = 0, height = 0;
        if (!output->Picture(&pixels, &width, &height))
        {
            Finding("a picture told that is not there");
        }
        const char* wrong =
            model->SeenShape(width, height, pixels.data(), static_cast<uint32_t>(pixels.size()));
        if (wrong)
        {
            Finding(wrong);
        }
    }
};

// Between the link and the output half: what the link itself must keep to.
class Checked final : public engine::MessageTaker
{
public:
    explicit Checked(engine::MessageTaker& output) : output(output) {}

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
            output.Take(message, payload);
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
        output.Take(message, payload);
        busy[sound ? 0 : 1] = false;
    }

private:
    engine::MessageTaker& output;
    std::atomic<bool> busy[2] = {{false}, {false}};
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

// The decoder's ends of its two pipes, as the script has it act: what it
// writes goes into the stream as it is, read by the window 48 bytes at a
// time whatever the writes were, and the window's requests are read from
// theirs as the decoder reads them.
class Stage final : public fuzz::Stage
{
public:
    Stage(fuzz::Model& model, engine::Output& output) : model(model), output(output) {}

    bool Send(const uint8_t* bytes, size_t length, int) override
    {
        for (size_t i = 0; i < length; ++i)
        {
            written.push_back(bytes[i]);
            if (written.size() == sizeof(Message))
            {
                model.Sent(written.data(), written.size());
                written.clear();
            }
        }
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
                read.push_back(bytes[i]);
                if (read.size() == sizeof(Message))
                {
                    Message request;
                    std::memcpy(&request, read.data(), sizeof request);
                    read.clear();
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

    void Click(fuzz::Click click, uint8_t byte) override
    {
        switch (click)
        {
        case fuzz::Click::Play:
            output.Play();
            break;
        case fuzz::Click::Pause:
            output.Pause();
            break;
        case fuzz::Click::Rewind:
            model.Rewound();
            output.Rewind();
            break;
        case fuzz::Click::Volume:
            // Full or none: the device then sees the part's own bytes.
            output.SetVolume(byte & 1 ? 1.0 : 0.0);
            break;
        default:
            output.Position();
            break;
        }
    }

    // A Windows decoder's standard error goes nowhere.
    void Says(const uint8_t*, size_t) override {}

private:
    fuzz::Model& model;
    engine::Output& output;
    std::vector<uint8_t> written, read;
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
    return TRUE;
}

HRESULT CoInitializeEx(void*, DWORD)
{
    return S_OK;
}

void CoUninitialize() {}

HRESULT CoCreateInstance(REFIID type, void*, DWORD, REFIID interface, void** made)
{
    if (std::strcmp(type, "MMDeviceEnumerator") != 0 ||
        std::strcmp(interface, "IMMDeviceEnumerator") != 0)
    {
        return E_FAIL;
    }
    *made = static_cast<IMMDeviceEnumerator*>(new Devices);
    return S_OK;
}

HANDLE CreateEventW(void*, BOOL, BOOL, const wchar_t*)
{
    return &eventMarker;
}

// The device asks for more sound a thousand times a second.
DWORD WaitForSingleObject(HANDLE, DWORD)
{
    poll(nullptr, 0, 1);
    return 0;
}

BOOL CloseHandle(HANDLE)
{
    return TRUE;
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

    fuzz::Model state;
    model = &state;
    Listener listener;
    auto out = std::make_unique<engine::Output>(1.0, listener);
    output = out.get();
    Checked checked(*out);
    engine::LaunchedDecoder launched;
    launched.process = &processMarker;
    launched.requests = HandleOf(requests[0]);
    launched.messages = HandleOf(messages[0]);
    launched.shared = shared;
    auto client = std::make_unique<engine::DecoderClient>(launched, nullptr, L"file.mp4", checked);
    out->Attach(*client);

    fuzz::Script script(data, size);
    Stage stage(state, *out);
    switch (fuzz::Act(script, shared, stage))
    {
    case fuzz::Ending::HungUp:
        shutdown(decoderMessages, SHUT_RDWR);
        break;
    case fuzz::Ending::ScriptDone:
        fuzz::LetTheWindowRead(stage);
        if (state.MustEndTheDecoder() && !fuzz::LetGoOfTheDecoder(stage))
        {
            Finding("the window took what is no message, and its decoder went on");
        }
        break;
    default:
        break;
    }

    out->Shutdown();
    client.reset();
    out.reset();
    output = nullptr;
    model = nullptr;
    close(decoderMessages);
    close(decoderRequests);
    munmap(shared, engine::kSharedBytes);
    if (OpenDescriptors() != before)
    {
        Finding("a descriptor is left open after the file");
    }
    return 0;
}
