// What the window's process imposes on each decoder as it starts it, as
// Firefox confines its decoding process on Windows: a restricted token at
// low integrity, a job that allows one process and none of the desktop's
// shared state, a desktop of its own, and the mitigation policies Media
// Foundation's decoders allow. Each step is taken from Windows' documented
// interfaces, those newer than Windows 7 loaded at run time; a step the
// system refuses is left out, the decoder still plays, and what was left
// out is said once on standard error.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace engine
{
struct DecoderConfinement
{
    // Made once for every decoder: the token (null: the window's own)
    // and the desktop's name (empty: the window's).
    static const DecoderConfinement& Get();

    HANDLE token = nullptr;
    std::wstring desktop;
    // At creation: the mitigation policies, and no child processes.
    DWORD64 mitigations = 0;
    DWORD childProcesses = 0;
    // What this Windows refused, for the one line that says so.
    std::vector<const char*> leftOut;
};

// The job's limits on top of its end with the window: one process, a
// memory limit, death on an unhandled exception, no clipboard, global
// atoms, desktop switching, display or system settings, no other process's
// windows. Adds what it cannot set to `leftOut`.
void LimitDecoderJob(HANDLE job, std::vector<const char*>* leftOut);

// Says once for the whole process each step that was left out: refused by
// this Windows, or lowered because a decoder did not start with it.
void SayWhatWasLeftOut(const std::vector<const char*>& leftOut);
} // namespace engine
