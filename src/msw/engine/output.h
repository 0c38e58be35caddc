// The media engine's output half on Windows: takes the decoding half's
// messages, checks each of them as if it came from outside, plays the sound
// through WASAPI (shared mode) at the slider's volume and holds each picture
// for the media area until its time on the sound's clock (a clock of its own
// without sound), for the window to draw. It asks the decoding half to
// start, pause, rewind and stop.
#pragma once

#include "engine/messages.h"
#include "engine/output_notices.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace engine
{
class Output final : public MessageTaker
{
public:
    // What the output half tells, from its own threads.
    using Listener = OutputListener;

    Output(double volume, Listener& listener);
    // After the decoding half is gone; stops and joins the threads here.
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Where the requests go; then asks it to start, to fill the queues.
    void Attach(MessageTaker& decoder);
    // Stops taking anything: a decoding half blocked handing a buffer over
    // returns. Before the decoding half is ended.
    void Shutdown();

    // From the decoding half, on its threads; holds the caller while the
    // queue its message goes to is full.
    void Take(const Message& message, const uint8_t* payload) override;

    // From the window's thread.
    void Play();
    void Pause();
    // Stops, back to the beginning; Play() plays from there.
    void Rewind();
    void SetVolume(double volume);
    // The position played to, in ns: 0 when stopped or not known.
    int64_t Position() const;
    // The file's length in ns, or kNoTime; the picture's size in the file.
    int64_t Duration() const
    {
        return duration;
    }
    void PictureSize(int* width, int* height) const;
    // The picture due on screen now (BGRx, rows packed): false before the
    // first.
    bool Picture(std::vector<uint8_t>* pixels, uint32_t* width, uint32_t* height) const;
    uint32_t Serial() const
    {
        return serial;
    }
    // Whether the decoding or the output failed after the file was ready:
    // what was queued plays out, and this pair of halves is not used again.
    bool Failed() const
    {
        return failed;
    }

private:
    using Clock = std::chrono::steady_clock;

    struct Sound
    {
        int64_t time;
        std::vector<float> samples;
    };
    struct Shown
    {
        int64_t time = 0;
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> pixels;
    };

    bool Playable() const;
    void Fault();
    void BecomeReady();
    int64_t Now() const;
    void FeedTheDevice();
    void ShowPictures();

    Listener& listener;
    MessageTaker* decoder = nullptr;

    mutable std::mutex lock; // everything below but the atomics and `shown`
    std::condition_variable changed;
    enum class Phase
    {
        Waiting, // for the streams
        Built,
        Over, // refused, failed or shut down: nothing more is taken
    } phase = Phase::Waiting;
    bool closing = false; // shut down: the threads end
    enum class Wanted
    {
        Paused,
        Playing,
        Rewound
    } wanted = Wanted::Paused;
    double volume;
    bool hasSound = false, hasPicture = false;
    int fileWidth = 0, fileHeight = 0;
    bool endTaken = false; // for this serial
    bool endTold = false;
    bool soundDrained = false; // the device has played all that was queued
    std::deque<Sound> sounds;
    size_t soundDone = 0;     // samples of the first of `sounds` played
    int64_t soundQueued = 0;  // ns of sound queued
    int64_t soundBase = -1;   // the time of the first sound since the beginning
    int64_t soundPlayed = 0;  // ns the device has played since then
    bool deviceReset = false; // the device drops what it holds, at a rewind
    int64_t ownClock = 0;     // without sound: ns played before `ownSince`
    Clock::time_point ownSince;
    bool ownRunning = false;
    std::deque<Shown> pictures;
    bool anyShown = false; // since the beginning

    mutable std::mutex shownLock;
    Shown shown;

    std::atomic<uint32_t> serial{0};
    std::atomic<bool> ready{false};
    std::atomic<bool> failed{false};
    std::atomic<int64_t> duration{kNoTime};
    std::thread soundThread, pictureThread;
};
} // namespace engine
