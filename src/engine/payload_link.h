// The decoding half's side of the shared memory, on both ports: each sound
// or picture is copied into its part, and its message sent, once the
// window has taken the last one of that part (SoundTaken, PictureTaken).
// How a message is sent is the port's.
#pragma once

#include "engine/messages.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

namespace engine
{
class PayloadLink : public MessageTaker
{
public:
    explicit PayloadLink(uint8_t* shared) : shared(shared) {}

    void Take(const Message& message, const uint8_t* payload) override
    {
        const bool sound = message.kind == Kind::Sound;
        if (sound || message.kind == Kind::Picture)
        {
            const uint32_t capacity = sound ? kSoundMaxBytes : kPictureMaxBytes;
            std::unique_lock<std::mutex> hold(lock);
            bool& busy = sound ? soundBusy : pictureBusy;
            (sound ? soundFree : pictureFree).wait(hold, [&] { return !busy; });
            if (message.size > capacity)
            {
                return;
            }
            std::memcpy(shared + (sound ? kSoundPart : kPicturePart), payload, message.size);
            busy = true;
        }
        Send(message);
    }

    void Taken(Kind kind)
    {
        const bool sound = kind == Kind::SoundTaken;
        {
            std::lock_guard<std::mutex> hold(lock);
            (sound ? soundBusy : pictureBusy) = false;
        }
        (sound ? soundFree : pictureFree).notify_all();
    }

protected:
    ~PayloadLink() = default;
    // Sends the message whole, from any thread; ends the process when the
    // window is gone.
    virtual void Send(const Message& message) = 0;

private:
    uint8_t* const shared;
    std::mutex lock;
    // One for each part: a Taken wakes only the thread that waits to write
    // that part.
    std::condition_variable soundFree, pictureFree;
    bool soundBusy = false, pictureBusy = false;
};
} // namespace engine
