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

// The handles and the name the command line holds after the program's own
// name; false when it holds anything else.
bool Arguments(HANDLE handles[4], std::wstring* name)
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
    for (int each = 0; each < 4; ++each)
    {
        while (*at == L' ')
        {
            ++at;
        }
        wchar_t* end = nullptr;
        const unsigned long long value = std::wcstoull(at, &end, 16);
        if (end == at || *end != L' ' || value == 0)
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
    *name = at;
    return !name->empty() && name->find_first_of(L"\\/:") == std::wstring::npos;
}
} // namespace

int RunDecoderProcess()
{
    HANDLE handles[4];
    std::wstring name;
    if (!Arguments(handles, &name))
    {
        return 2;
    }
    const HANDLE file = handles[0], requests = handles[1], messages = handles[2];
    void* shared = MapViewOfFile(handles[3], FILE_MAP_WRITE, 0, 0, kSharedBytes);
    if (!shared)
    {
        return 2;
    }
    CloseHandle(handles[3]);
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) ||
        FAILED(MFStartup(MF_VERSION, MFSTARTUP_LITE)))
    {
        End(kNoMediaFoundation);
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
