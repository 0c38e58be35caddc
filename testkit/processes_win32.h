// Windows' view of processes and their windows, for the tests and the
// bench under Wine.
#pragma once

#include <windows.h>

#include <vector>

// The processes named `exe` (such as L"wxVelmora-decoder.exe") that
// process `parent` started and that still run.
std::vector<DWORD> ChildProcesses(DWORD parent, const wchar_t* exe);

// The first control in `top` with this window class and this text (either
// may be null: any); null when there is none.
HWND ControlOf(HWND top, const wchar_t* className, const wchar_t* text);
