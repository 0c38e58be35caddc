// Starting the decoder program (src/msw/decoder) ahead of its file: a fresh
// process that inherits exactly the handles it needs, in a job of its own
// that ends it when the window's process lets go of the job, however that
// process ends; and handing it its one file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace engine
{
struct LaunchedDecoder
{
    HANDLE process = nullptr;
    HANDLE job = nullptr;
    HANDLE requests = nullptr;       // the window's end: it writes requests here
    HANDLE messages = nullptr;       // the window's end: it reads messages here
    HANDLE section = nullptr;        // the payloads, which the decoder writes
    const uint8_t* shared = nullptr; // the window's view of them, read-only
};

// How confined a decoder starts: every step; without the mitigation
// policies at its start; without its token and desktop as well.
constexpr int kConfinedWhole = 0;
constexpr int kConfinedWithoutPolicies = 1;
constexpr int kConfinedByItsJobOnly = 2;

// Starts a decoder, confined as `level` says or less where this Windows
// refuses a step; false when no decoder runs, and then nothing is left open.
bool LaunchDecoder(int level, LaunchedDecoder* launched);

// Hands `file` (opened read-only here; not taken) and its leaf name to a
// decoder that said it started, for it to decode; false when it cannot be.
bool HandOver(const LaunchedDecoder& decoder, HANDLE file, const std::wstring& name);

// Ends the decoder, if it runs, and closes what is open of it.
void EndDecoder(LaunchedDecoder* decoder);
} // namespace engine
