/*
 * Finds processes and child windows by walking lists that Windows supplies, a snapshot for
 * ChildProcesses and an enumeration callback for ControlOf.
 */
#include "processes_win32.h"
#include "failure.h"

#include <tlhelp32.h>

#include <cwchar>

std::vector<DWORD> ChildProcesses(DWORD parent, const wchar_t* exe)
{
    std::vector<DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
    {
        ReportFailure("no list of processes");
        return found;
    }
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
    {
        if (entry.th32ParentProcessID == parent && _wcsicmp(entry.szExeFile, exe) == 0)
        {
            found.push_back(entry.th32ProcessID);
        }
    }
    CloseHandle(snapshot);
    return found;
}

HWND ControlOf(HWND top, const wchar_t* className, const wchar_t* text)
{
    // The callback captures nothing, so the criteria and the result travel through its LPARAM;
    // EnumChildWindows returns only when done, so a local is enough.
    struct Search
    {
        const wchar_t* className;
        const wchar_t* text;
        HWND found;
    } search = {className, text, nullptr};
    EnumChildWindows(
        top,
        [](HWND child, LPARAM data) -> BOOL
        {
            auto* wanted = reinterpret_cast<Search*>(data);
            // Each buffer holds 63 characters and a terminator: a longer label is cut, so a wanted
            // text of 64 characters cannot match.
            wchar_t name[64] = {}, label[64] = {};
            GetClassNameW(child, name, 64);
            GetWindowTextW(child, label, 64);
            if ((!wanted->className || _wcsicmp(name, wanted->className) == 0) &&
                (!wanted->text || wcscmp(label, wanted->text) == 0))
            {
                wanted->found = child;
                // FALSE ends the enumeration, which keeps the first match.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}
