// Records what reaches the session's "tap" null sink, in real time: parec
// streams its monitor into a pipe that a thread of this process drains, so
// nothing is lost while the caller is busy. A Windows program under Wine
// reads the same monitor from the TCP port the session serves it on
// (WXVELMORA_TAP_PORT).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class AudioTap
{
public:
    // 44.1 kHz mono; `latencyMs` is how often parec hands samples over.
    explicit AudioTap(int latencyMs = 20);
    ~AudioTap();
    AudioTap(const AudioTap&) = delete;
    AudioTap& operator=(const AudioTap&) = delete;

    static constexpr int kRate = 44100;

    // False when parec could not be started (or the port not reached).
    bool Running() const
    {
        return running_;
    }
    // Number of samples recorded so far.
    size_t Samples() const;
    // Peak absolute amplitude (0.0 to 1.0) of the samples [from, from + count),
    // or -1 while they are not all recorded.
    double Peak(size_t from, size_t count) const;
    // The level most of those samples are heard at: the median of the peaks
    // of their 10 ms blocks (several cycles of the kit's tones each), or -1
    // while they are not all recorded. Unlike Peak(), a glitch of a few
    // blocks (an underrun on a loaded machine, and the resampler's ringing
    // after it) does not move it.
    double Level(size_t from, size_t count) const;
    // The peak of each whole block of kBlock samples in [from, from + count),
    // in order; empty while they are not all recorded.
    static constexpr size_t kBlock = kRate / 100; // 10 ms
    std::vector<double> BlockPeaks(size_t from, size_t count) const;
    // From now on, notes when the first sample louder than `level` arrives.
    void WatchFor(double level);
    // When (CLOCK_MONOTONIC seconds) it arrived; NaN until it has.
    double LoudAt() const;

private:
    void Drain();
    // Reads what has arrived into `bytes`: how many, 0 at the end.
    long ReadSome(char* bytes, size_t size);

#ifdef _WIN32
    uintptr_t socket_;
#else
    pid_t pid_ = -1;
    int fd_ = -1;
#endif
    bool running_ = false;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::vector<int16_t> samples_;
    int loudLevel_ = 0x10000; // above every sample: nothing watched
    size_t watchFrom_ = 0;
    double loudAt_;
};

double MonotonicSeconds();
