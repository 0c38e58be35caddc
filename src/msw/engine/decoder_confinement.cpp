#include "decoder_confinement.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace engine
{
namespace
{
// Enough for a 4K video's decoding, as on Linux.
constexpr SIZE_T kDecoderMemory = SIZE_T{3} << 30;

// The groups a decoder keeps for what the system's own files and keys
// allow: everyone, the machine's users, who logged on and this logon
// session. Every other group only denies; no privilege is left.
bool KeptGroup(PSID sid, DWORD attributes)
{
    if (attributes & SE_GROUP_LOGON_ID)
    {
        return true;
    }
    static const WELL_KNOWN_SID_TYPE kept[] = {WinWorldSid, WinBuiltinUsersSid,
                                               WinAuthenticatedUserSid, WinInteractiveSid};
    for (WELL_KNOWN_SID_TYPE type : kept)
    {
        if (IsWellKnownSid(sid, type))
        {
            return true;
        }
    }
    return false;
}

// The window's token restricted for a decoder: its groups deny-only but
// the kept ones, no privileges, low integrity. Null where it cannot be
// made; `lowered` says whether its integrity could be lowered.
HANDLE RestrictedToken(bool* lowered)
{
    *lowered = false;
    HANDLE own = nullptr;
    if (!OpenProcessToken(
            GetCurrentProcess(),
            TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT, &own))
    {
        return nullptr;
    }
    DWORD size = 0;
    GetTokenInformation(own, TokenGroups, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size ? size : 1);
    auto* groups = reinterpret_cast<TOKEN_GROUPS*>(buffer.data());
    std::vector<SID_AND_ATTRIBUTES> denied;
    if (size && GetTokenInformation(own, TokenGroups, groups, size, &size))
    {
        for (DWORD each = 0; each < groups->GroupCount; ++each)
        {
            const SID_AND_ATTRIBUTES& group = groups->Groups[each];
            if (!(group.Attributes & SE_GROUP_INTEGRITY) && !KeptGroup(group.Sid, group.Attributes))
            {
                denied.push_back({group.Sid, 0});
            }
        }
    }
    HANDLE restricted = nullptr;
    if (!CreateRestrictedToken(own, DISABLE_MAX_PRIVILEGE, static_cast<DWORD>(denied.size()),
                               denied.empty() ? nullptr : denied.data(), 0, nullptr, 0, nullptr,
                               &restricted))
    {
        CloseHandle(own);
        return nullptr;
    }
    CloseHandle(own);
    // Low integrity: no writing to what the user's programs and files are
    // labelled with, no messages to their windows.
    PSID low = nullptr;
    if (ConvertStringSidToSidW(L"S-1-16-4096", &low))
    {
        TOKEN_MANDATORY_LABEL label = {};
        label.Label.Attributes = SE_GROUP_INTEGRITY;
        label.Label.Sid = low;
        *lowered = SetTokenInformation(restricted, TokenIntegrityLevel, &label,
                                       sizeof label + GetLengthSid(low)) != FALSE;
        LocalFree(low);
    }
    return restricted;
}

// A desktop of the decoders' own in this window station, labelled low so
// that a low-integrity decoder may connect to it: nothing it does reaches
// the user's windows, clipboard or input. Empty where it cannot be made.
std::wstring DecoderDesktop()
{
    wchar_t name[64];
    std::swprintf(name, 64, L"wxvelmora-decoders-%lu", GetCurrentProcessId());
    HDESK desktop = CreateDesktopW(name, nullptr, nullptr, 0,
                                   DESKTOP_CREATEWINDOW | DESKTOP_READOBJECTS | READ_CONTROL |
                                       WRITE_DAC | WRITE_OWNER,
                                   nullptr);
    if (!desktop)
    {
        return {};
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    PACL label = nullptr;
    bool labelled = ConvertStringSecurityDescriptorToSecurityDescriptorW(
                        L"S:(ML;;NW;;;LW)", SDDL_REVISION_1, &descriptor, nullptr) &&
                    GetSecurityDescriptorSacl(descriptor, &present, &label, &defaulted) &&
                    SetSecurityInfo(desktop, SE_WINDOW_OBJECT, LABEL_SECURITY_INFORMATION, nullptr,
                                    nullptr, nullptr, label) == ERROR_SUCCESS;
    if (descriptor)
    {
        LocalFree(descriptor);
    }
    // Kept open for as long as this process runs: a desktop goes with its
    // last handle.
    if (!labelled)
    {
        CloseDesktop(desktop);
        return {};
    }
    wchar_t station[128] = {};
    DWORD length = 0;
    if (!GetUserObjectInformationW(GetProcessWindowStation(), UOI_NAME, station, sizeof station,
                                   &length))
    {
        return {};
    }
    return std::wstring(station) + L"\\" + name;
}

DecoderConfinement Make()
{
    DecoderConfinement made;
    bool lowered = false;
    made.token = RestrictedToken(&lowered);
    if (!made.token)
    {
        made.leftOut.push_back("a restricted token");
    }
    if (!lowered)
    {
        made.leftOut.push_back("low integrity");
    }
    made.desktop = DecoderDesktop();
    if (made.desktop.empty())
    {
        made.leftOut.push_back("a desktop of its own");
    }
    // Not "no dynamic code": Windows' own video decoders make code.
    made.mitigations = PROCESS_CREATION_MITIGATION_POLICY_STRICT_HANDLE_CHECKS_ALWAYS_ON |
                       PROCESS_CREATION_MITIGATION_POLICY_FONT_DISABLE_ALWAYS_ON |
                       PROCESS_CREATION_MITIGATION_POLICY_IMAGE_LOAD_NO_REMOTE_ALWAYS_ON |
                       PROCESS_CREATION_MITIGATION_POLICY_IMAGE_LOAD_NO_LOW_LABEL_ALWAYS_ON |
                       PROCESS_CREATION_MITIGATION_POLICY_IMAGE_LOAD_PREFER_SYSTEM32_ALWAYS_ON;
    made.childProcesses = PROCESS_CREATION_CHILD_PROCESS_RESTRICTED;
    return made;
}
} // namespace

const DecoderConfinement& DecoderConfinement::Get()
{
    static const DecoderConfinement made = Make();
    return made;
}

void LimitDecoderJob(HANDLE job, std::vector<const char*>* leftOut)
{
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_ACTIVE_PROCESS |
        JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION | JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limits.BasicLimitInformation.ActiveProcessLimit = 1;
    limits.ProcessMemoryLimit = kDecoderMemory;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits))
    {
        leftOut->push_back("the job's limit of one process and its memory");
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    JOBOBJECT_BASIC_UI_RESTRICTIONS shared = {};
    shared.UIRestrictionsClass =
        JOB_OBJECT_UILIMIT_HANDLES | JOB_OBJECT_UILIMIT_READCLIPBOARD |
        JOB_OBJECT_UILIMIT_WRITECLIPBOARD | JOB_OBJECT_UILIMIT_SYSTEMPARAMETERS |
        JOB_OBJECT_UILIMIT_DISPLAYSETTINGS | JOB_OBJECT_UILIMIT_GLOBALATOMS |
        JOB_OBJECT_UILIMIT_DESKTOP | JOB_OBJECT_UILIMIT_EXITWINDOWS;
    if (!SetInformationJobObject(job, JobObjectBasicUIRestrictions, &shared, sizeof shared))
    {
        leftOut->push_back("the job's limits on the desktop's shared state");
    }
}

void SayWhatWasLeftOut(const std::vector<const char*>& leftOut)
{
    static std::mutex saying;
    static std::set<std::string> said;
    std::lock_guard<std::mutex> hold(saying);
    std::string line;
    for (const char* each : leftOut)
    {
        if (said.insert(each).second)
        {
            line += line.empty() ? " " : ", ";
            line += each;
        }
    }
    if (!line.empty())
    {
        std::fprintf(stderr, "wxVelmora: the decoders run without:%s\n", line.c_str());
        std::fflush(stderr);
    }
}
} // namespace engine
