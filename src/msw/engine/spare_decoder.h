// A decoder started before its file is chosen, so that a file starts in a
// decoder whose Media Foundation already runs: starting a process and Media
// Foundation in it is most of what a file would wait for. It is still a
// fresh process for each file, which has held no other. Started on a
// thread of its own. Until the first file is handed to a decoder, one that
// ends before it has started, by reason of its confinement (Media
// Foundation, or a library it needs, does not start in it), is started
// again less confined, and every later one with it. After that, and for
// one ended from outside, it is started again as it was, a few times.
#pragma once

#include "decoder_launch.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace engine
{
class SpareDecoder
{
public:
    SpareDecoder();
    // Ends it, unless it was taken.
    ~SpareDecoder();
    SpareDecoder(const SpareDecoder&) = delete;
    SpareDecoder& operator=(const SpareDecoder&) = delete;

    // The decoder, once it has started (waited for, within a limit), and
    // still running; false, and nothing, when it did not start.
    bool Take(LaunchedDecoder* decoder);

    // Whether no decoder starts Media Foundation on this Windows, however
    // little confined: known once a decoder was started at each level.
    static bool NoneStarts();

    // How long a decoder may take to start before it is given up.
    static constexpr int kStartLimitMs = 10000;
    // How many decoders are started for one waiting decoder at most.
    static constexpr int kTries = 4;

private:
    void Start();

    std::mutex lock; // what follows
    std::condition_variable changed;
    bool done = false;        // the thread has its answer
    bool abandoned = false;   // nobody waits for it any more
    LaunchedDecoder decoder;  // while starting, and once started
    HANDLE reading = nullptr; // the thread, while it reads the first word
    std::thread thread;
};
} // namespace engine
