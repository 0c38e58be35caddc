/*
 * Collects 16-bit samples on a background thread and answers questions about their loudness. The
 * constructor opens the source, a loopback TCP socket on Windows or a child process's pipe
 * elsewhere, and starts Drain() only if that worked; Drain() then pulls bytes through ReadSome()
 * until it returns zero or less. Samples are appended and never removed, so a position taken from
 * Samples() stays valid for later Peak(), BlockPeaks() and Level() calls. One mutex guards the
 * samples and the watch state, which both threads use.
 */
#include "audio_tap.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include "process.h"

#include <signal.h>
#include <unistd.h>
#endif
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

double MonotonicSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

#ifdef _WIN32
AudioTap::AudioTap(int) : socket_(INVALID_SOCKET), loudAt_(NAN)
{
    WSADATA winsock;
    const char* port = std::getenv("WXVELMORA_TAP_PORT");
    if (!port || WSAStartup(MAKEWORD(2, 2), &winsock) != 0)
    {
        return;
    }
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(std::atoi(port)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    running_ = socket_ != INVALID_SOCKET &&
               connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (running_)
    {
        reader_ = std::thread([this] { Drain(); });
    }
}

AudioTap::~AudioTap()
{
    // Closing the socket ends the reader's wait.
    if (socket_ != INVALID_SOCKET)
    {
        shutdown(socket_, SD_BOTH);
        closesocket(socket_);
    }
    if (reader_.joinable())
    {
        reader_.join();
    }
    WSACleanup();
}

long AudioTap::ReadSome(char* bytes, size_t size)
{
    return recv(socket_, bytes, static_cast<int>(size), 0);
}
#else
AudioTap::AudioTap(int latencyMs) : loudAt_(NAN)
{
    const Started parec =
        StartProcess({"parec", "--device=tap.monitor", "--format=s16le", "--rate=44100",
                      "--channels=1", "--latency-msec=" + std::to_string(latencyMs), "--raw"},
                     "/dev/null", true);
    pid_ = parec.pid;
    fd_ = parec.out;
    running_ = pid_ > 0;
    if (running_)
    {
        // The thread reads fd_ at once, so it starts only after the descriptor is stored.
        reader_ = std::thread([this] { Drain(); });
    }
}

AudioTap::~AudioTap()
{
    // parec's end closes the pipe, which ends the reader.
    StopProcess(pid_, SIGTERM);
    if (reader_.joinable())
    {
        reader_.join();
    }
    // Closed only after the join: until then the reader may still be inside read() on this
    // descriptor.
    if (fd_ >= 0)
    {
        close(fd_);
    }
}

long AudioTap::ReadSome(char* bytes, size_t size)
{
    // A signal the test process catches cuts a read short: not parec's end.
    long n;
    do
    {
        n = read(fd_, bytes, size);
    } while (n < 0 && errno == EINTR);
    return n;
}
#endif

void AudioTap::Drain()
{
    int16_t chunk[2048];
    size_t carried = 0; // bytes of a sample split across two reads
    char* bytes = reinterpret_cast<char*>(chunk);
    long n;
    while ((n = ReadSome(bytes + carried, sizeof chunk - carried)) > 0)
    {
        // Taken before the lock, so that waiting for a caller who holds the mutex does not make
        // the samples look later than they were. The whole chunk shares this one time.
        const double arrived = MonotonicSeconds();
        const size_t total = carried + static_cast<size_t>(n);
        const size_t count = total / 2;
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i < count; ++i)
        {
            if (std::isnan(loudAt_) && samples_.size() >= watchFrom_ &&
                std::abs(static_cast<int>(chunk[i])) > loudLevel_)
            {
                loudAt_ = arrived;
            }
            samples_.push_back(chunk[i]);
        }
        // After 5 bytes, two samples are stored and the fifth byte moves to the front; the next
        // read lands behind it and completes the third sample.
        carried = total % 2;
        if (carried)
        {
            bytes[0] = bytes[total - 1];
        }
    }
}

size_t AudioTap::Samples() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_.size();
}

double AudioTap::Peak(size_t from, size_t count) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (samples_.size() < from + count)
    {
        return -1;
    }
    int peak = 0;
    for (size_t i = from; i < from + count; ++i)
    {
        peak = std::max(peak, std::abs(static_cast<int>(samples_[i])));
    }
    return peak / 32768.0;
}

std::vector<double> AudioTap::BlockPeaks(size_t from, size_t count) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<double> peaks;
    if (samples_.size() < from + count)
    {
        return peaks;
    }
    // A remainder shorter than a block is left out: a count of 1000 gives two blocks of 441 and
    // ignores the last 118 samples.
    for (size_t block = from; block + kBlock <= from + count; block += kBlock)
    {
        int peak = 0;
        for (size_t i = block; i < block + kBlock; ++i)
        {
            peak = std::max(peak, std::abs(static_cast<int>(samples_[i])));
        }
        peaks.push_back(peak / 32768.0);
    }
    return peaks;
}

double AudioTap::Level(size_t from, size_t count) const
{
    // The lock is released between this check and BlockPeaks(), but the recording only grows, so
    // the range stays complete. An empty result below therefore means that count is shorter than
    // one block.
    if (Samples() < from + count)
    {
        return -1;
    }
    std::vector<double> peaks = BlockPeaks(from, count);
    if (peaks.empty())
    {
        return 0;
    }
    // Only the middle element has to be in its sorted place. With an even number of blocks it is
    // the upper of the two middle ones: index 2 of 4.
    std::nth_element(peaks.begin(), peaks.begin() + peaks.size() / 2, peaks.end());
    return peaks[peaks.size() / 2];
}

void AudioTap::WatchFor(double level)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // On the scale of the raw samples: 0.5 becomes 16384, and the first sample to count is one of
    // magnitude 16385 or more.
    loudLevel_ = static_cast<int>(level * 32768);
    watchFrom_ = samples_.size();
    loudAt_ = NAN;
}

double AudioTap::LoudAt() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return loudAt_;
}
