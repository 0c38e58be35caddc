// The window's side of the protocol with one decoder, on both ports: hands
// the output half's requests to the decoder, and the decoder's messages to
// the output half, each checked against the shared memory's parts and the
// order the protocol fixes. A decoder that dies, lies, or says nothing while
// it is expected to is ended, and its file ends with an Error as a failed
// decoding does. How messages travel and how a decoder is ended is the
// port's (src/gtk/engine/decoder_client.h, src/msw/engine/decoder_client.h).
#pragma once

#include "engine/messages.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace engine
{
class DecoderLink : public MessageTaker
{
public:
    DecoderLink(const DecoderLink&) = delete;
    DecoderLink& operator=(const DecoderLink&) = delete;

    // The output half's requests: Start, Pause, Rewind, Stop. Never waits.
    void Take(const Message& request, const uint8_t* payload) override;

    // How long a decoder may say nothing while it is expected to: decoding
    // on, not paused, nothing of it waiting in the output half.
    static constexpr int kQuietLimitMs = 5000;

protected:
    explicit DecoderLink(MessageTaker& output);
    ~DecoderLink();

    // Once the decoder runs: reads what it says, with `shared` the window's
    // view of the payloads, of kSharedBytes.
    void Begin(const uint8_t* shared);
    // Before the port's members go: ends the decoder and every thread here.
    void Finish();
    // The decoder is ended, and its file ends as a failed decoding.
    void Fail();

    // The next message, whole; false when the decoder is gone, has been
    // ended, or sent what is no message.
    virtual bool Receive(Message* message) = 0;
    // Hands a message to the decoder without waiting; false when it cannot.
    virtual bool Send(const Message& message) = 0;
    // Ends the decoder: Receive() returns.
    virtual void End() = 0;

private:
    struct Part
    {
        Part(Kind taken, uint32_t offset, uint32_t capacity)
            : taken(taken), offset(offset), capacity(capacity)
        {
        }
        const Kind taken;
        const uint32_t offset, capacity;
        std::thread thread;
        bool busy = false;              // a message of it waits for the output half
        std::condition_variable filled; // busy, or closing
        Message message{};
        std::vector<uint8_t> payload;
    };

    void Read();
    void Hand(Part& part);
    void Watch();
    void WakeAll();

    MessageTaker& output;
    const uint8_t* shared = nullptr;
    std::atomic<bool> failed{false};
    std::mutex lock; // what follows
    // Each waiter has its own, so that a message wakes only the thread it
    // is for: at 25 pictures and some 50 sounds a second, a shared one woke
    // every thread here at each of them.
    std::condition_variable drained;  // a part is no longer busy, or closing
    std::condition_variable stopping; // closing, or failed
    bool closing = false;
    bool expected = false; // decoding on: a Start and no Pause or Rewind since
    bool ended = false;    // an End or Error since the last Rewind
    int64_t heard = 0;     // when the decoder last said something, ms
    Part sound{Kind::SoundTaken, kSoundPart, kSoundMaxBytes};
    Part picture{Kind::PictureTaken, kPicturePart, kPictureMaxBytes};
    std::thread reader, watcher;
};
} // namespace engine
