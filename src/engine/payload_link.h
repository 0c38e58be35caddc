// The decoding half's side of the shared memory, on both ports: each sound
// or picture is copied into its part, and its message sent, once the
// window has taken the last one of that part (SoundTaken, PictureTaken).
// How a message is sent is the port's.
#pragma once

#include "engine/messages.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace engine
{
class PayloadLink : public MessageTaker
{
public:
    explicit PayloadLink(uint8_t* shared) : shared(shared) {}

    void Take(const Message& message, const uint8_t* payload) override
    {
        switch (message.kind)
        {
        case Kind::Sound:
            TakeSound(message, payload);
            return;
        case Kind::Picture:
        {
            std::unique_lock<std::mutex> hold(lock);
            pictureFree.wait(hold, [&] { return !pictureBusy; });
            if (message.size > kPictureMaxBytes)
            {
                return;
            }
            std::memcpy(shared + kPicturePart, payload, message.size);
            pictureBusy = true;
            break;
        }
        default:
        {
            // After every sound handed over before it: an End comes last.
            std::unique_lock<std::mutex> hold(lock);
            soundFree.wait(hold, [&] { return gathered.size == 0 && soundSending == 0; });
            break;
        }
        }
        Send(message);
    }

    void Taken(Kind kind)
    {
        if (kind != Kind::SoundTaken)
        {
            {
                std::lock_guard<std::mutex> hold(lock);
                pictureBusy = false;
            }
            pictureFree.notify_all();
            return;
        }
        Message next{};
        {
            std::lock_guard<std::mutex> hold(lock);
            soundBusy = false;
            if (gathered.size != 0)
            {
                next = gathered;
                std::memcpy(shared + kSoundPart, gatheredBytes.data(), gathered.size);
                gathered.size = 0;
                soundBusy = true;
                ++soundSending;
            }
        }
        soundFree.notify_all();
        if (next.kind == Kind::Sound)
        {
            SendSound(next);
        }
    }

protected:
    ~PayloadLink() = default;
    // Sends the message whole, from any thread; ends the process when the
    // window is gone.
    virtual void Send(const Message& message) = 0;

private:
    // While the window still holds the last sound, the sound that follows
    // it is gathered, up to a part's worth, and handed over as one when the
    // window takes the last: a sound decoder's few milliseconds a buffer
    // cost both processes a message, and the window's threads a wake-up,
    // each. Nothing waits for it: the first sound goes at once, and with
    // the window's queue full a second of sound is one message.
    void TakeSound(const Message& message, const uint8_t* payload)
    {
        {
            std::unique_lock<std::mutex> hold(lock);
            if (message.size > kSoundMaxBytes)
            {
                return;
            }
            for (;;)
            {
                if (!soundBusy)
                {
                    std::memcpy(shared + kSoundPart, payload, message.size);
                    soundBusy = true;
                    ++soundSending;
                    break;
                }
                if (Gather(message, payload))
                {
                    return;
                }
                soundFree.wait(hold);
            }
        }
        SendSound(message);
    }

    // Under `lock`: adds the sound to what is gathered when it goes on from
    // there, of the same Rewind and rate, and with room for it.
    bool Gather(const Message& message, const uint8_t* payload)
    {
        if (gathered.size == 0)
        {
            gatheredBytes.resize(kSoundMaxBytes);
            gathered = message;
        }
        else
        {
            // Within a millisecond: the times are the decoder's rounding.
            const int64_t gap = message.time - (gathered.time + gathered.span);
            if (message.serial != gathered.serial || message.rate != gathered.rate ||
                gathered.span < 0 || message.span < 0 || gap < -1'000'000 || gap > 1'000'000 ||
                gathered.size + message.size > kSoundMaxBytes)
            {
                return false;
            }
            gathered.span += message.span;
            gathered.size += message.size;
        }
        std::memcpy(gatheredBytes.data() + gathered.size - message.size, payload, message.size);
        return true;
    }

    void SendSound(const Message& message)
    {
        Send(message);
        {
            std::lock_guard<std::mutex> hold(lock);
            --soundSending;
        }
        soundFree.notify_all();
    }

    uint8_t* const shared;
    std::mutex lock;
    // One for each part: a Taken wakes only the threads that wait to write
    // that part.
    std::condition_variable soundFree, pictureFree;
    bool soundBusy = false, pictureBusy = false;
    int soundSending = 0; // sounds whose message is on its way
    Message gathered{Kind::Sound};
    std::vector<uint8_t> gatheredBytes;
};
} // namespace engine
