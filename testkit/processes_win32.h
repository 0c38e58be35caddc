// Windows' view of processes, for the tests and the bench under Wine.
#pragma once

#include <windows.h>

#include <vector>

// The processes named `exe` (such as L"wxVelmora-decoder.exe") that
// process `parent` started and that still run.
std::vector<DWORD> ChildProcesses(DWORD parent, const wchar_t* exe);
