// What a fuzz input says a decoder does, read the same way by every target
// of the window's side: one operation after another, each a byte and what
// follows it, until the input ends. An input that ends inside an operation
// ends there. The seeds (fuzz/seeds) are honest decoders in this form.
//
//   0 message    48 bytes, a Message as the decoder sends it; for a Sound or
//                Picture its part is written first, up to its size, with
//                one byte that follows
//   1 datagram   a length byte, that many bytes, and a byte whose low two
//                bits are how many descriptors go along (Linux only; on
//                Windows the bytes go into the pipe as they are)
//   2 write      a part byte, a 32-bit offset, a 16-bit length (in 64 byte
//                units) and a byte: written into the part, at any time
//   3 await      a part byte: waits a little until the window has taken
//                all that was sent of that part, as an honest decoder waits
//                before it writes the part again
//   4 window     a byte: the window's Play, Pause, Rewind, a volume or a
//                look at the position, as a user's clicks and the window's
//                timer give them
//   5 hang up    the decoder ends: nothing more is read
//   6 says       a length byte and that many bytes, which the decoder
//                writes to its standard error (Linux only)
#pragma once

#include "engine/messages.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzz
{
enum class Op : uint8_t
{
    Message,
    Datagram,
    Write,
    Await,
    Window,
    HangUp,
    Says,
    Count
};

enum class Click : uint8_t
{
    Play,
    Pause,
    Rewind,
    Volume,
    Position,
    Count
};

// Every byte the decoder writes into a part tells which part it is in: a
// sound part's bytes are even, a picture part's odd. A payload that has a
// byte of the other kind was read from outside its part.
inline uint8_t Tagged(uint8_t byte, bool picturePart)
{
    return static_cast<uint8_t>((byte & 0xFE) | (picturePart ? 1 : 0));
}

inline bool AllTagged(const uint8_t* bytes, size_t size, bool picturePart)
{
    for (size_t i = 0; i < size; ++i)
    {
        if ((bytes[i] & 1) != (picturePart ? 1 : 0))
        {
            return false;
        }
    }
    return true;
}

// Fills both parts of a fresh shared memory with their tags.
inline void TagParts(uint8_t* shared)
{
    std::memset(shared + engine::kSoundPart, Tagged(0, false), engine::kSoundMaxBytes);
    std::memset(shared + engine::kPicturePart, Tagged(0, true), engine::kPictureMaxBytes);
}

class Script
{
public:
    Script(const uint8_t* data, size_t size) : at(data), end(data + size) {}

    bool More() const
    {
        return at < end;
    }
    bool Byte(uint8_t* byte)
    {
        if (at >= end)
        {
            return false;
        }
        *byte = *at++;
        return true;
    }
    bool Bytes(void* into, size_t size)
    {
        if (static_cast<size_t>(end - at) < size)
        {
            return false;
        }
        std::memcpy(into, at, size);
        at += size;
        return true;
    }
    template <typename T> bool Value(T* value)
    {
        return Bytes(value, sizeof *value);
    }
    bool NextOp(Op* op)
    {
        uint8_t byte;
        if (!Byte(&byte))
        {
            return false;
        }
        *op = static_cast<Op>(byte % static_cast<uint8_t>(Op::Count));
        return true;
    }

private:
    const uint8_t* at;
    const uint8_t* const end;
};

// Writes `length` bytes of `byte` into the part at `offset` (taken modulo
// the part's size), within the part.
inline void WriteIntoPart(uint8_t* shared, bool picturePart, uint32_t offset, uint32_t length,
                          uint8_t byte)
{
    const uint32_t base = picturePart ? engine::kPicturePart : engine::kSoundPart;
    const uint32_t capacity = picturePart ? engine::kPictureMaxBytes : engine::kSoundMaxBytes;
    offset %= capacity;
    if (length > capacity - offset)
    {
        length = capacity - offset;
    }
    std::memset(shared + base + offset, Tagged(byte, picturePart), length);
}

// What an honest decoder writes before it sends a Sound or Picture: its
// payload, as far as the part holds it.
inline void WritePayload(uint8_t* shared, const engine::Message& message, uint8_t byte)
{
    const bool picture = message.kind == engine::Kind::Picture;
    if (picture || message.kind == engine::Kind::Sound)
    {
        WriteIntoPart(shared, picture, 0, message.size, byte);
    }
}
} // namespace fuzz
