// The media engine's output half: takes the decoding half's messages, checks
// each of them as if it came from outside, plays the sound through the
// desktop's sound server and holds each picture for the media area at its
// time on the sound's clock (on a clock of its own without sound), for the
// window to draw. It asks the decoding half to start, pause, rewind and stop.
#pragma once

#include "engine/messages.h"
#include "engine/output_notices.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include <gst/gst.h>

namespace engine
{
class Output final : public MessageTaker
{
public:
    // What the output half tells, from its own threads.
    using Listener = OutputListener;

    Output(double volume, Listener& listener);
    // After Shutdown() and after the decoding half is gone.
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Where the requests go; then asks it to start, to fill the queues.
    void Attach(MessageTaker& decoder);
    // Stops taking anything: a decoding half blocked handing a buffer over
    // returns. Before the decoding half is ended.
    void Shutdown();

    // From the decoding half, on its threads.
    void Take(const Message& message, const uint8_t* payload) override;

    // From the window's thread.
    void Play();
    void Pause();
    // Stops, back to the beginning; Play() plays from there.
    void Rewind();
    void SetVolume(double volume);
    // The screen pixels the media area covers, or 0 where not known: the
    // largest picture worth decoding, asked for at each start.
    void SetArea(uint32_t width, uint32_t height);
    // The position played to, in ns: 0 when stopped or not known.
    int64_t Position() const;
    // The file's length in ns, or kNoTime; the picture's size in the file.
    int64_t Duration() const
    {
        return duration;
    }
    void PictureSize(int* width, int* height) const;
    // The picture due on screen now (a reference), or null before the
    // first: BGRx, its size in its caps.
    GstSample* Picture() const;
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

    // From the output's own threads.
    void OnBusMessage(GstMessage* message);
    void Show(GstSample* picture);

private:
    void Fault();
    bool Build(bool sound, bool picture);
    Message StartRequest() const;

    Listener& listener;
    MessageTaker* decoder = nullptr;

    GstElement* pipeline;
    GstElement* soundSource = nullptr;
    GstElement* soundSink = nullptr;
    GstElement* pictureSource = nullptr;
    mutable std::mutex shownLock;
    GstSample* shown = nullptr; // the picture due on screen

    mutable std::mutex lock; // everything below but the atomics
    enum class Phase
    {
        Waiting, // for the streams
        Built,
        Over, // refused or failed: nothing more is taken
    } phase = Phase::Waiting;
    GstState wanted = GST_STATE_PAUSED; // or PLAYING, or READY when rewound
    double volume;
    uint32_t pictureWidth = 0, pictureHeight = 0; // of what is handed out
    uint32_t soundRate = 0;                       // of what is handed out
    int fileWidth = 0, fileHeight = 0;
    bool endTaken = false; // for this serial
    std::atomic<uint32_t> serial{0};
    std::atomic<bool> ready{false};
    std::atomic<bool> failed{false};
    std::atomic<int64_t> duration{kNoTime};
    std::atomic<uint32_t> areaWidth{0}, areaHeight{0};
};
} // namespace engine
