// Starting the decoder program (src/msw/decoder) for one file: a fresh
// process that inherits exactly the handles it needs, in a job of its own
// that ends it when the window's process lets go of the job, however that
// process ends.
#pragma once

#include <windows.h>

#include <string>

namespace engine
{
struct LaunchedDecoder
{
    HANDLE process = nullptr;
    HANDLE job = nullptr;
    HANDLE requests = nullptr; // the window's end: it writes requests here
    HANDLE messages = nullptr; // the window's end: it reads messages here
};

// Starts a decoder of `file` (opened read-only; its leaf name is `name`)
// that writes payloads into `section`. None of the three is taken; false
// when no decoder runs, and then nothing is left open.
bool LaunchDecoder(HANDLE file, const std::wstring& name, HANDLE section,
                   LaunchedDecoder* launched);
} // namespace engine
