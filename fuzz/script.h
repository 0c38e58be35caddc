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

#include "engine/decoder_link.h"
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

// A port's side of acting a script out: how the decoder's bytes reach the
// window, how the window's answers are read, and what the user's clicks
// and the decoder's standard error are there.
class Stage
{
public:
    // Sends what the decoder writes: a message, or a datagram with
    // `descriptors` along; false once the window is gone.
    virtual bool Send(const uint8_t* bytes, size_t length, int descriptors) = 0;
    // Reads what the window sent, waiting up to `waitMs` for the first of
    // it, and counts its Takens; true once the window has let go.
    virtual bool ReadAnswers(int waitMs) = 0;
    // How many bytes the decoder sent that the window has not read yet.
    virtual int Unread() = 0;
    virtual void Click(Click click, uint8_t byte) = 0;
    virtual void Says(const uint8_t* bytes, size_t length) = 0;

    int taken[2] = {0, 0}; // the window's SoundTaken and PictureTaken so far

protected:
    ~Stage() = default;
};

enum class Ending
{
    ScriptDone,
    HungUp,
    WindowGone
};

// Acts the script out on `stage`, writing into `shared` as the decoder.
inline Ending Act(Script& script, uint8_t* shared, Stage& stage)
{
    int sent[2] = {0, 0}; // sounds and pictures
    Op op;
    while (script.NextOp(&op))
    {
        bool gone = false;
        switch (op)
        {
        case Op::Message:
        {
            engine::Message message;
            uint8_t fill = 0;
            if (!script.Value(&message))
            {
                break;
            }
            script.Byte(&fill);
            WritePayload(shared, message, fill);
            if (message.kind == engine::Kind::Sound || message.kind == engine::Kind::Picture)
            {
                ++sent[message.kind == engine::Kind::Sound ? 0 : 1];
            }
            gone = !stage.Send(reinterpret_cast<const uint8_t*>(&message), sizeof message, 0);
            break;
        }
        case Op::Datagram:
        {
            uint8_t length = 0, passed = 0;
            uint8_t bytes[255];
            if (!script.Byte(&length) || !script.Bytes(bytes, length))
            {
                break;
            }
            script.Byte(&passed);
            gone = !stage.Send(bytes, length, passed & 3);
            break;
        }
        case Op::Write:
        {
            uint8_t part = 0, fill = 0;
            uint32_t offset = 0;
            uint16_t length = 0;
            if (script.Byte(&part) && script.Value(&offset) && script.Value(&length) &&
                script.Byte(&fill))
            {
                WriteIntoPart(shared, part & 1, offset, uint32_t{length} * 64, fill);
            }
            break;
        }
        case Op::Await:
        {
            uint8_t part = 0;
            script.Byte(&part);
            for (int round = 0; round < 20 && stage.taken[part & 1] < sent[part & 1] && !gone;
                 ++round)
            {
                gone = stage.ReadAnswers(1);
            }
            break;
        }
        case Op::Window:
        {
            uint8_t click = 0;
            script.Byte(&click);
            stage.Click(static_cast<Click>(click % static_cast<uint8_t>(Click::Count)), click);
            break;
        }
        case Op::Says:
        {
            uint8_t length = 0;
            uint8_t bytes[255];
            if (script.Byte(&length) && script.Bytes(bytes, length))
            {
                stage.Says(bytes, length);
            }
            break;
        }
        default:
            return Ending::HungUp;
        }
        if (gone || stage.ReadAnswers(0))
        {
            return Ending::WindowGone;
        }
    }
    return Ending::ScriptDone;
}

// Waits, a bounded while, until the window has read everything sent.
inline void LetTheWindowRead(Stage& stage)
{
    for (int round = 0; round < 100 && stage.Unread() > 0; ++round)
    {
        if (stage.ReadAnswers(2))
        {
            return;
        }
    }
}

// Whether the window lets go of the decoder well within the quiet limit,
// after which it ends a decoder that says nothing anyway.
inline bool LetGoOfTheDecoder(Stage& stage)
{
    for (int round = 0; round < engine::DecoderLink::kQuietLimitMs / 200; ++round)
    {
        if (stage.ReadAnswers(100))
        {
            return true;
        }
    }
    return false;
}
} // namespace fuzz
