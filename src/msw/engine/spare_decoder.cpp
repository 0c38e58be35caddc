#include "spare_decoder.h"
#include "engine/messages.h"

#include <atomic>
#include <chrono>

namespace engine
{
namespace
{
// The level every decoder starts at: lowered, never raised, when a decoder
// does not start at it, and only until the first file is handed to a
// decoder. Before that no decoder has read a file, so what made one fail is
// this Windows; after it, a decoder that had a hostile file could make the
// next ones fail to start (by using up what the desktop they share holds),
// and a lower level would be its doing.
std::atomic<int> level{kConfinedWhole};
std::atomic<bool> settled{false};

// Whether a decoder that ended before it said it started did so by itself,
// for its confinement: Media Foundation did not start, or the loader or a
// library's start failed (a status of the NTSTATUS error class). Anything
// else ended it from outside.
bool EndedForItsConfinement(HANDLE process)
{
    DWORD status = 0;
    if (WaitForSingleObject(process, 1000) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process, &status))
    {
        return false;
    }
    return status == kNoMediaFoundation || (status & 0xC0000000u) == 0xC0000000u;
}
} // namespace

SpareDecoder::SpareDecoder() : thread([this] { Start(); }) {}

SpareDecoder::~SpareDecoder()
{
    std::unique_lock<std::mutex> hold(lock);
    abandoned = true;
    if (decoder.process)
    {
        TerminateProcess(decoder.process, 1);
    }
    // The read of its first word returns once it is ended; Wine keeps the
    // pipe open for a process ended while it starts, and that read is
    // cancelled (again, for one not begun yet when it was cancelled).
    while (!changed.wait_for(hold, std::chrono::milliseconds(100), [this] { return done; }))
    {
        CancelSynchronousIo(reading);
    }
    hold.unlock();
    thread.join();
    CloseHandle(reading);
    EndDecoder(&decoder);
}

bool SpareDecoder::NoneStarts()
{
    return level.load() > kConfinedByItsJobOnly;
}

void SpareDecoder::Start()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &reading, 0,
                        FALSE, DUPLICATE_SAME_ACCESS);
    }
    // Another try for one ended from outside, or one that did not start
    // (less confined while that is still allowed): never without end.
    for (int tries = 0; tries < kTries; ++tries)
    {
        const int at = level.load();
        LaunchedDecoder starting;
        if (at > kConfinedByItsJobOnly || !LaunchDecoder(at, &starting))
        {
            break;
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            if (abandoned)
            {
                EndDecoder(&starting);
                break;
            }
            decoder = starting;
        }
        uint32_t said = 0;
        DWORD read = 0;
        const bool started = ReadFile(starting.messages, &said, sizeof said, &read, nullptr) &&
                             read == sizeof said && said == kDecoderStarted;
        const bool confinement = !started && EndedForItsConfinement(starting.process);
        std::lock_guard<std::mutex> hold(lock);
        if (started || abandoned)
        {
            break;
        }
        if (confinement && !settled)
        {
            int expected = at;
            level.compare_exchange_strong(expected, at + 1);
        }
        EndDecoder(&decoder);
    }
    std::lock_guard<std::mutex> hold(lock);
    done = true;
    changed.notify_all();
}

bool SpareDecoder::Take(LaunchedDecoder* taken)
{
    std::unique_lock<std::mutex> hold(lock);
    if (!changed.wait_for(hold, std::chrono::milliseconds(kStartLimitMs), [this] { return done; }))
    {
        return false; // given up: the destructor ends it
    }
    if (!decoder.process || WaitForSingleObject(decoder.process, 0) != WAIT_TIMEOUT)
    {
        return false;
    }
    *taken = decoder;
    decoder = LaunchedDecoder();
    // It is handed its file next: nothing lowers the level after this.
    settled = true;
    return true;
}
} // namespace engine
