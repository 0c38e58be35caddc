// The window's side of one decoder process (decoder_launch.h): starts it,
// hands the output half's requests to it, and hands its messages to the
// output half once checked against the section's parts and the protocol.
// A decoder that dies, lies, or says nothing while it is expected to is
// ended, and its file ends with an Error as a failed decoding does: the
// output half refuses the file or plays out what is queued.
#pragma once

#include "decoder_launch.h"
#include "engine/messages.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine
{
class DecoderClient final : public MessageTaker
{
public:
    // A decoder for `file` (opened read-only, taken and closed here; its
    // leaf name is `name`), whose messages go to `output` from this
    // client's threads.
    DecoderClient(HANDLE file, const std::wstring& name, MessageTaker& output);
    // Ends the decoder; after the output half's Shutdown(), so that no
    // thread here is held in it.
    ~DecoderClient();
    DecoderClient(const DecoderClient&) = delete;
    DecoderClient& operator=(const DecoderClient&) = delete;

    // The output half's requests: Start, Pause, Rewind, Stop. Never waits.
    void Take(const Message& request, const uint8_t* payload) override;

    // How long a decoder may say nothing while it is expected to: decoding
    // on, not paused, nothing of it waiting in the output half.
    static constexpr int kQuietLimitMs = 5000;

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
        bool busy = false; // a message of it waits for the output half
        Message message{};
        std::vector<uint8_t> payload;
    };

    void Read();
    void Hand(Part& part);
    void Watch();
    void Fail();
    bool Send(const Message& message);

    MessageTaker& output;
    LaunchedDecoder decoder;
    HANDLE section = nullptr;
    const uint8_t* shared = nullptr;
    std::atomic<bool> failed{false};
    std::mutex sending; // the requests' pipe
    std::mutex lock;    // what follows
    std::condition_variable changed;
    bool closing = false;
    bool expected = false; // decoding on: a Start and no Pause or Rewind since
    bool ended = false;    // an End or Error since the last Rewind
    int64_t heard = 0;     // when the decoder last said something, ms
    Part sound{Kind::SoundTaken, kSoundPart, kSoundMaxBytes};
    Part picture{Kind::PictureTaken, kPicturePart, kPictureMaxBytes};
    std::thread reader, watcher;
};
} // namespace engine
