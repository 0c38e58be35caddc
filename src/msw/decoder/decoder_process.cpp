#include "decoder_process.h"
#include "decoder.h"
#include "engine/messages.h"
#include "engine/payload_link.h"

#include <windows.h>

#include <mfapi.h>

#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <string>

namespace engine
{
namespace
{
// Ends at once: nothing of this process needs tidying, and Media
// Foundation's threads are not waited for.
[[noreturn]] void End(UINT status)
{
    TerminateProcess(GetCurrentProcess(), status);
    std::abort();
}

bool WriteWhole(HANDLE pipe, const void* data, DWORD size)
{
    const auto* at = static_cast<const uint8_t*>(data);
    while (size > 0)
    {
        DWORD written = 0;
        if (!WriteFile(pipe, at, size, &written, nullptr) || written == 0)
        {
            return false;
        }
        at += written;
        size -= written;
    }
    return true;
}

bool ReadWhole(HANDLE pipe, void* data, DWORD size)
{
    auto* at = static_cast<uint8_t*>(data);
    while (size > 0)
    {
        DWORD read = 0;
        if (!ReadFile(pipe, at, size, &read, nullptr) || read == 0)
        {
            return false;
        }
        at += read;
        size -= read;
    }
    return true;
}

// The decoding half's messages into the pipe, whole, one at a time.
class Link final : public PayloadLink
{
public:
    Link(HANDLE pipe, uint8_t* shared) : PayloadLink(shared), pipe(pipe) {}

private:
    void Send(const Message& message) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!WriteWhole(pipe, &message, sizeof message))
        {
            End(0); // the window is gone
        }
    }

    const HANDLE pipe;
    std::mutex lock;
};

// The handles the command line holds after the program's own name; false
// when it holds anything else.
bool Arguments(HANDLE handles[3])
{
    const wchar_t* at = GetCommandLineW();
    if (*at == L'"')
    {
        at = std::wcschr(at + 1, L'"');
        if (!at)
        {
            return false;
        }
        ++at;
    }
    else
    {
        while (*at && *at != L' ')
        {
            ++at;
        }
    }
    for (int each = 0; each < 3; ++each)
    {
        while (*at == L' ')
        {
            ++at;
        }
        wchar_t* end = nullptr;
        const unsigned long long value = std::wcstoull(at, &end, 16);
        if (end == at || (*end != L' ' && *end != L'\0') || value == 0)
        {
            return false;
        }
        handles[each] = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
        at = end;
    }
    while (*at == L' ')
    {
        ++at;
    }
    return *at == L'\0';
}

// The file the window hands over, and its leaf name; false when what came
// is no file.
bool Given(const FileHandOver& given, HANDLE* file, std::wstring* name)
{
    if (!HandsOverAFile(given))
    {
        return false;
    }
    name->assign(given.name, given.name + given.nameLength);
    *file = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(given.file));
    return true;
}
} // namespace

int RunDecoderProcess()
{
    HANDLE handles[3];
    if (!Arguments(handles))
    {
        return 2;
    }
    const HANDLE requests = handles[0], messages = handles[1];
    void* shared = MapViewOfFile(handles[2], FILE_MAP_WRITE, 0, 0, kSharedBytes);
    if (!shared)
    {
        return 2;
    }
    CloseHandle(handles[2]);
    // All of this before the file: the window waits for it, and a file
    // chosen then starts at once.
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) ||
        FAILED(MFStartup(MF_VERSION, MFSTARTUP_LITE)))
    {
        End(kNoMediaFoundation);
    }
    FileHandOver given;
    HANDLE file = nullptr;
    std::wstring name;
    if (!WriteWhole(messages, &kDecoderStarted, sizeof kDecoderStarted) ||
        !ReadWhole(requests, &given, sizeof given))
    {
        End(0); // the window let go of it before its file
    }
    if (!Given(given, &file, &name))
    {
        End(2);
    }
    Link link(messages, static_cast<uint8_t*>(shared));
    Decoder decoder(file, name.c_str(), link);
    for (;;)
    {
        Message message{};
        if (!ReadWhole(requests, &message, sizeof message))
        {
            End(0); // the window let go of this file
        }
        switch (message.kind)
        {
        case Kind::SoundTaken:
        case Kind::PictureTaken:
            link.Taken(message.kind);
            break;
        case Kind::Start:
        case Kind::Pause:
        case Kind::Rewind:
        case Kind::Stop:
            decoder.Take(message, nullptr);
            break;
        default:
            break;
        }
    }
}
} // namespace engine
