// What the protocol lets through to the sound sink and the picture, worked
// out from what a decoder sent, message by message, without the player's
// code: Streams first and once, then sounds and pictures of the streams it
// named within their limits, nothing of a serial but the window's current
// one, nothing after its End. After a sound or picture the protocol refuses,
// nothing more of its part; after any other message it refuses, nothing at
// all. (The window hands each part on in a thread of its own, so a picture
// sent after a refused sound may still be shown before the sound is seen.)
// The window may refuse more than this (a part written again before its
// Taken is refused, and only timing tells whether it was), never less.
#pragma once

#include "engine/messages.h"
#include "script.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <tuple>

namespace fuzz
{
class Model
{
public:
    // One datagram, as the decoder sent it.
    void Sent(const uint8_t* bytes, size_t length)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (over)
        {
            return;
        }
        engine::Message message;
        if (length != sizeof message)
        {
            Refuse(true);
            return;
        }
        std::memcpy(&message, bytes, sizeof message);
        Take(message);
    }

    // The window's Rewind: a new serial, its End not yet taken.
    void Rewound()
    {
        std::lock_guard<std::mutex> hold(lock);
        ++serial;
        endTaken = false;
    }

    // Null where the sound sink may be given these; else what is wrong.
    const char* Heard(int64_t time, const uint8_t* bytes, uint32_t size)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!AllTagged(bytes, size, false))
        {
            return "a sound played bytes from outside its part";
        }
        if (!sounds.count({time, size}))
        {
            return "a sound played that the protocol refuses";
        }
        return nullptr;
    }

    const char* Seen(int64_t time, uint32_t width, uint32_t height, const uint8_t* bytes,
                     uint32_t size)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!AllTagged(bytes, size, true))
        {
            return "a picture showed bytes from outside its part";
        }
        if (!pictures.count({time, width, height, size}))
        {
            return "a picture showed that the protocol refuses";
        }
        return nullptr;
    }

    // Where sounds lose their times and bounds on the way (Windows' device
    // takes frames): null while no more bytes of sound were played than the
    // protocol let through, and each byte is from the sound part.
    const char* Played(const uint8_t* bytes, uint32_t size)
    {
        std::lock_guard<std::mutex> hold(lock);
        played += size;
        if (!AllTagged(bytes, size, false))
        {
            return "a sound played bytes from outside its part";
        }
        return played > soundBytes ? "more sound played than the protocol let through" : nullptr;
    }

    // Where pictures lose their times: one of a shape the protocol let
    // through, from the picture part.
    const char* SeenShape(uint32_t width, uint32_t height, const uint8_t* bytes, uint32_t size)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!AllTagged(bytes, size, true))
        {
            return "a picture showed bytes from outside its part";
        }
        if (!shapes.count({width, height, size}))
        {
            return "a picture showed that the protocol refuses";
        }
        return nullptr;
    }

    // Whether the decoder sent what is no message at all (a datagram of
    // another length, a kind it does not send, a payload past its part)
    // while nothing before it held the window's reading back.
    bool MustEndTheDecoder() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return noMessage;
    }

private:
    // With the lock held.
    void Refuse(bool isNoMessage)
    {
        over = true;
        noMessage = isNoMessage && !readingHeld;
    }
    void RefusePart(bool sound)
    {
        (sound ? soundRefused : pictureRefused) = true;
    }

    void Take(const engine::Message& message)
    {
        using engine::Kind;
        const bool kindKnown = message.kind >= Kind::Streams && message.kind <= Kind::Error;
        const bool payload = message.kind == Kind::Sound || message.kind == Kind::Picture;
        const uint32_t capacity =
            message.kind == Kind::Sound ? engine::kSoundMaxBytes : engine::kPictureMaxBytes;
        if (!kindKnown || (payload && message.size > capacity))
        {
            Refuse(true);
            return;
        }
        if (payload && (message.kind == Kind::Sound ? soundRefused : pictureRefused))
        {
            return;
        }
        if (!engine::KeepsTheLimits(message))
        {
            if (payload)
            {
                RefusePart(message.kind == Kind::Sound);
            }
            else
            {
                Refuse(false);
            }
            return;
        }
        const bool current = message.serial == serial;
        switch (message.kind)
        {
        case Kind::Streams:
            if (streams)
            {
                Refuse(false);
                return;
            }
            streams = true;
            hasSound = message.hasSound;
            hasPicture = message.hasPicture;
            return;
        case Kind::Duration:
            return;
        case Kind::Sound:
        case Kind::Picture:
        {
            const bool sound = message.kind == Kind::Sound;
            if (!streams || !(sound ? hasSound : hasPicture) || (current && endTaken))
            {
                RefusePart(sound);
                return;
            }
            // A later serial may be the window's by the time it takes this.
            if (message.serial - serial < (1u << 31))
            {
                if (sound)
                {
                    sounds.insert({message.time, message.size});
                    soundBytes += message.size;
                }
                else
                {
                    pictures.insert({message.time, message.width, message.height, message.size});
                    shapes.insert({message.width, message.height, message.size});
                }
            }
            return;
        }
        case Kind::End:
            // The window reads on only once what came before it is taken.
            readingHeld = true;
            if (!streams)
            {
                Refuse(false);
                return;
            }
            if (current)
            {
                endTaken = true;
            }
            return;
        default: // Error
            readingHeld = true;
            Refuse(false);
            return;
        }
    }

    mutable std::mutex lock;
    bool over = false, noMessage = false, readingHeld = false;
    bool soundRefused = false, pictureRefused = false;
    bool streams = false, hasSound = false, hasPicture = false;
    uint32_t serial = 0;
    bool endTaken = false;
    std::set<std::tuple<int64_t, uint32_t>> sounds;
    std::set<std::tuple<int64_t, uint32_t, uint32_t, uint32_t>> pictures;
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> shapes;
    uint64_t soundBytes = 0, played = 0;
};
} // namespace fuzz
