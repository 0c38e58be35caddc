#include "decoder_launch.h"
#include "decoder_confinement.h"
#include "engine/messages.h"

#include <algorithm>
#include <cwchar>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace engine
{
namespace
{
// Where the window's program is, the decoder program is too.
std::wstring DecoderPath()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;)
    {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
        {
            return {};
        }
        if (length < path.size())
        {
            std::wstring self(path.data(), length);
            return self.substr(0, self.find_last_of(L'\\') + 1) + kDecoderProgram;
        }
        path.resize(path.size() * 2);
    }
}

// Only what Windows' own libraries and GStreamer (Wine decodes with it)
// read: no user's folders, no temporary folder, no search path.
std::vector<wchar_t> DecoderEnvironment()
{
    std::vector<wchar_t> block;
    wchar_t* all = GetEnvironmentStringsW();
    for (const wchar_t* each = all; each && *each; each += std::wcslen(each) + 1)
    {
        for (const wchar_t* prefix : {L"SystemRoot=", L"windir=", L"SystemDrive=", L"GST_", L"ORC_",
                                      L"WINE", L"LANG=", L"LC_"})
        {
            if (_wcsnicmp(each, prefix, std::wcslen(prefix)) == 0)
            {
                block.insert(block.end(), each, each + std::wcslen(each) + 1);
                break;
            }
        }
    }
    if (all)
    {
        FreeEnvironmentStringsW(all);
    }
    block.push_back(L'\0');
    if (block.size() == 1)
    {
        block.push_back(L'\0');
    }
    return block;
}

// A job of the decoder's own: it ends with its last handle, which only the
// window's process holds, and holds it to its limits.
HANDLE DecoderJob(std::vector<const char*>* leftOut)
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job)
    {
        LimitDecoderJob(job, leftOut);
    }
    return job;
}

// Starts `program` suspended with `line`, inheriting the handles listed in
// `attributes`, confined as far as `confined` says; false when it did not
// start.
bool Create(const std::wstring& program, std::vector<wchar_t> line,
            LPPROC_THREAD_ATTRIBUTE_LIST attributes, bool confined, PROCESS_INFORMATION* process)
{
    const DecoderConfinement& confinement = DecoderConfinement::Get();
    std::vector<wchar_t> environment = DecoderEnvironment();
    std::wstring desktop = confinement.desktop;
    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = attributes;
    if (confined && !desktop.empty())
    {
        startup.StartupInfo.lpDesktop = desktop.data();
    }
    const DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED | CREATE_NO_WINDOW |
                        CREATE_UNICODE_ENVIRONMENT;
    if (confined && confinement.token)
    {
        return CreateProcessAsUserW(confinement.token, program.c_str(), line.data(), nullptr,
                                    nullptr, TRUE, flags, environment.data(), nullptr,
                                    &startup.StartupInfo, process) != FALSE;
    }
    return CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                          environment.data(), nullptr, &startup.StartupInfo, process) != FALSE;
}

// Makes a handle of this process inheritable, for the one start it is
// listed for.
HANDLE Inheritable(HANDLE handle, DWORD access)
{
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, access, TRUE,
                         access ? 0 : DUPLICATE_SAME_ACCESS))
    {
        return nullptr;
    }
    return copy;
}

void CloseAll(std::initializer_list<HANDLE> handles)
{
    for (HANDLE each : handles)
    {
        if (each)
        {
            CloseHandle(each);
        }
    }
}
} // namespace

bool LaunchDecoder(int level, LaunchedDecoder* launched)
{
    // Inheritable handles exist only while one decoder starts.
    static std::mutex starting;
    std::lock_guard<std::mutex> hold(starting);

    HANDLE section =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSharedBytes, nullptr);
    // The window's own view is read-only: it reads what a decoder wrote.
    const auto* shared =
        section
            ? static_cast<const uint8_t*>(MapViewOfFile(section, FILE_MAP_READ, 0, 0, kSharedBytes))
            : nullptr;
    HANDLE requestsRead = nullptr, requestsWrite = nullptr;
    HANDLE messagesRead = nullptr, messagesWrite = nullptr;
    if (!shared || !CreatePipe(&requestsRead, &requestsWrite, nullptr, 0))
    {
        if (shared)
        {
            UnmapViewOfFile(shared);
        }
        CloseAll({section});
        return false;
    }
    if (!CreatePipe(&messagesRead, &messagesWrite, nullptr, 0))
    {
        UnmapViewOfFile(shared);
        CloseAll({section, requestsRead, requestsWrite});
        return false;
    }
    // The window never waits on a decoder that reads nothing.
    DWORD noWait = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    SetNamedPipeHandleState(requestsWrite, &noWait, nullptr, nullptr);

    HANDLE given[3] = {Inheritable(requestsRead, 0), Inheritable(messagesWrite, 0),
                       Inheritable(section, FILE_MAP_READ | FILE_MAP_WRITE)};
    CloseAll({requestsRead, messagesWrite});
    std::vector<const char*> leftOut = DecoderConfinement::Get().leftOut;
    // Lowered because a decoder did not start with them.
    if (level >= kConfinedWithoutPolicies)
    {
        leftOut.push_back(
            "the mitigation policies at its start (a decoder did not start with them)");
    }
    if (level >= kConfinedByItsJobOnly)
    {
        leftOut.push_back("its token and desktop (a decoder did not start with them)");
    }
    HANDLE job = DecoderJob(&leftOut);
    const std::wstring program = DecoderPath();
    bool started = job && !program.empty() && given[0] && given[1] && given[2];

    std::vector<wchar_t> line;
    if (started)
    {
        wchar_t whole[MAX_PATH + 80];
        std::swprintf(whole, MAX_PATH + 80, L"\"%ls\" %llx %llx %llx", program.c_str(),
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(given[0])),
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(given[1])),
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(given[2])));
        line.assign(whole, whole + std::wcslen(whole) + 1);
    }

    // The handles it inherits, and what it may do from its first
    // instruction; a Windows that knows no such policy refuses the start,
    // which is then made without them, and then without the token and the
    // desktop.
    PROCESS_INFORMATION process = {};
    const DecoderConfinement& confinement = DecoderConfinement::Get();
    DWORD64 mitigations = confinement.mitigations;
    DWORD childProcesses = confinement.childProcesses;
    bool attempted = false;
    for (int attempt = level; started && !attempted && attempt <= kConfinedByItsJobOnly; ++attempt)
    {
        const bool policies = attempt == kConfinedWhole;
        const DWORD count = policies ? 3 : 1;
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, count, 0, &size);
        std::vector<unsigned char> list(size);
        auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
        if (!InitializeProcThreadAttributeList(attributes, count, 0, &size))
        {
            continue;
        }
        attempted =
            UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, given,
                                      sizeof given, nullptr, nullptr) &&
            (!policies ||
             (UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_MITIGATION_POLICY,
                                        &mitigations, sizeof mitigations, nullptr, nullptr) &&
              UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_CHILD_PROCESS_POLICY,
                                        &childProcesses, sizeof childProcesses, nullptr,
                                        nullptr))) &&
            Create(program, line, attributes, attempt < kConfinedByItsJobOnly, &process);
        DeleteProcThreadAttributeList(attributes);
        if (!attempted && attempt < kConfinedByItsJobOnly)
        {
            leftOut.push_back(policies ? "the mitigation policies at its start"
                                       : "its token and desktop");
        }
    }
    started = attempted;
    CloseAll({given[0], given[1], given[2]});
    if (started && !AssignProcessToJobObject(job, process.hProcess))
    {
        TerminateProcess(process.hProcess, 1);
        started = false;
    }
    if (started)
    {
        ResumeThread(process.hThread);
        SayWhatWasLeftOut(leftOut);
    }
    CloseAll({process.hThread});
    if (!started)
    {
        UnmapViewOfFile(shared);
        CloseAll({process.hProcess, job, requestsWrite, messagesRead, section});
        return false;
    }
    launched->process = process.hProcess;
    launched->job = job;
    launched->requests = requestsWrite;
    launched->messages = messagesRead;
    launched->section = section;
    launched->shared = shared;
    return true;
}

bool HandOver(const LaunchedDecoder& decoder, HANDLE file, const std::wstring& name)
{
    FileHandOver given;
    if (name.empty() || name.size() > kLeafNameMax)
    {
        return false;
    }
    std::copy(name.begin(), name.end(), given.name);
    given.nameLength = static_cast<uint32_t>(name.size());
    HANDLE theirs = nullptr;
    // Only read: whatever the decoder does with it, the file stays as it is.
    if (!DuplicateHandle(GetCurrentProcess(), file, decoder.process, &theirs, GENERIC_READ, FALSE,
                         0))
    {
        return false;
    }
    given.file = reinterpret_cast<uintptr_t>(theirs);
    DWORD written = 0;
    return WriteFile(decoder.requests, &given, sizeof given, &written, nullptr) &&
           written == sizeof given;
}

void EndDecoder(LaunchedDecoder* decoder)
{
    if (decoder->process)
    {
        TerminateProcess(decoder->process, 1);
    }
    if (decoder->shared)
    {
        UnmapViewOfFile(decoder->shared);
    }
    CloseAll(
        {decoder->process, decoder->job, decoder->requests, decoder->messages, decoder->section});
    *decoder = LaunchedDecoder();
}
} // namespace engine
