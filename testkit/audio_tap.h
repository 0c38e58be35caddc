// Records what reaches the session's "tap" null sink, in real time: parec
// streams its monitor into a pipe that a thread of this process drains, so
// nothing is lost while the caller is busy.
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

    // False when parec could not be started.
    bool Running() const
    {
        return pid_ > 0;
    }
    // Number of samples recorded so far.
    size_t Samples() const;
    // Peak absolute amplitude (0.0 to 1.0) of the samples [from, from + count),
    // or -1 while they are not all recorded.
    double Peak(size_t from, size_t count) const;
    // From now on, notes when the first sample louder than `level` arrives.
    void WatchFor(double level);
    // When (CLOCK_MONOTONIC seconds) it arrived; NaN until it has.
    double LoudAt() const;

private:
    void Drain();

    pid_t pid_ = -1;
    int fd_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::vector<int16_t> samples_;
    int loudLevel_ = 0x10000; // above every sample: nothing watched
    size_t watchFrom_ = 0;
    double loudAt_;
};

double MonotonicSeconds();
