// The media engine's decoding half: reads one file from a descriptor, finds
// its type, demuxes and decodes it, and hands out its sound and pictures in
// the formats messages.h fixes, as Message values. GStreamer and the C
// library only: no toolkit, no display, no sound server.
#pragma once

#include "engine/messages.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include <gst/gst.h>

namespace engine
{
class Decoder final : public MessageTaker
{
public:
    // Takes `fd`, a descriptor opened read-only, and closes it when done.
    // Messages go to `output`, from GStreamer's threads. Nothing is read
    // before the first Start.
    Decoder(int fd, MessageTaker& output);
    // Stops and waits for every thread of the decoding to end.
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // The output half's requests: Start, Pause, Rewind, Stop.
    void Take(const Message& request, const uint8_t* payload) override;

    // What the decoding half's own threads call back into.
    struct Branch;
    void PadAdded(GstPad* pad);
    void NoMorePads();
    void Handed(Branch& branch, const Message& message, const uint8_t* payload);
    void Finished(bool failed);
    void Flushing(Branch& branch, bool started);
    uint32_t PendingSerial() const
    {
        return pendingSerial;
    }

private:
    void Fit(uint32_t width, uint32_t height);
    void Hold();
    void Release(bool forGood);

    int fd;
    MessageTaker& output;
    GstElement* pipeline = nullptr;
    GstElement* decodebin = nullptr;
    Branch* sound = nullptr;
    Branch* picture = nullptr;
    std::mutex lock; // the branches, the flags below, and what is sent
    bool streamsSent = false;
    uint32_t pictureWidth = 0, pictureHeight = 0; // as the file has it
    // The largest picture the area shows now: the last Start's size.
    uint32_t fitWidth = kPictureMaxWidth, fitHeight = kPictureMaxHeight;
    int64_t endTold = -1;            // the serial whose End was sent
    std::atomic<bool> failed{false}; // after an error nothing more is sent
    std::atomic<uint32_t> pendingSerial{0};
    std::mutex holdLock; // what follows
    std::condition_variable released;
    bool held = false;     // by a Pause or a Rewind, until the next Start
    bool stopping = false; // for good
};
} // namespace engine
