// What passes between the media engine's two halves, on both ports: the
// decoding half, which reads and decodes a file in a process of its own
// (src/gtk/decoder, src/msw/decoder), and the output half, which plays its
// sound and draws its pictures in the window's process (src/gtk/engine,
// src/msw/engine). Plain data of fixed size and layout, the payload's bytes
// in memory both processes map: the window's process takes nothing it is
// handed on trust and checks every message against the limits below.
#pragma once

#include <cstdint>

namespace engine
{
// The one sound format the decoding half hands out: 32-bit float samples,
// interleaved, two channels, at 48 kHz or at the rate a Sound names.
constexpr uint32_t kSoundRate = 48000;
constexpr uint32_t kSoundLowestRate = 8000, kSoundHighestRate = 192000;
constexpr uint32_t kSoundChannels = 2;
constexpr uint32_t kSoundBytesPerFrame = kSoundChannels * sizeof(float);
// A sound buffer is at most a second at 48 kHz long; longer ones are split.
constexpr uint32_t kSoundMaxBytes = kSoundRate * kSoundBytesPerFrame;

// The one picture format: BGRx, four bytes a pixel, rows packed, scaled down
// to the most screen pixels the media area covers (190 x 152: its 95 x 76
// at a scale of 2), the picture's shape kept.
constexpr uint32_t kPictureBytesPerPixel = 4;
constexpr uint32_t kPictureMaxWidth = 190;
constexpr uint32_t kPictureMaxHeight = 152;
constexpr uint32_t kPictureMaxBytes = kPictureMaxWidth * kPictureMaxHeight * kPictureBytesPerPixel;

// A time not known.
constexpr int64_t kNoTime = -1;

enum class Kind : uint32_t
{
    // From the decoding half. Streams comes first and once; then, in any
    // order, Duration, Sound and Picture; then End or Error, last.
    Streams = 1, // hasSound, hasPicture: what the file has that plays;
                 // width, height: its picture's size in the file
    Duration,    // time: the file's length in ns, or kNoTime
    Sound,       // time, span, rate; the payload is samples in the sound format
    Picture,     // time, span, width, height; the payload is one picture
    End,         // everything is handed out
    Error,       // the file cannot be decoded (any further)

    // From the output half.
    Start = 16, // decode on; width, height: the screen pixels the media area
                // covers now, or 0: larger pictures the window only shrinks
    Pause,      // hold decoding where it is
    Rewind,     // back to the beginning, held there until the next Start
    Stop,       // decode no more
                // The payload of the last Sound or Picture is taken: its part of the
                // shared memory may be written again. Across processes only.
    SoundTaken = 32,
    PictureTaken,
};

struct Message
{
    Kind kind;
    // Sound, Picture, End: the Rewind they follow. Rewind: a new one. What
    // was decoded before a rewind is recognised by it and dropped.
    uint32_t serial = 0;
    uint32_t hasSound = 0, hasPicture = 0;
    uint32_t width = 0, height = 0;
    // Running time from the beginning of the file, in ns.
    int64_t time = kNoTime;
    int64_t span = kNoTime;
    // The payload's length in bytes.
    uint32_t size = 0;
    // Sound: its samples' rate, kSoundLowestRate to kSoundHighestRate, or 0
    // for kSoundRate. The file's own, so that it is resampled once, where
    // the sound server must anyway.
    uint32_t rate = 0;
};
// The same bytes on both sides of a boundary, whichever compiler built each.
static_assert(sizeof(Message) == 48, "a Message is 48 bytes");

// Whether a message of the decoding half keeps to the limits above, as the
// output half checks before it takes anything of it; what it may come
// after is the output half's to check.
inline bool KeepsTheLimits(const Message& message)
{
    switch (message.kind)
    {
    case Kind::Streams:
        return message.hasSound <= 1 && message.hasPicture <= 1 &&
               (message.hasSound || message.hasPicture) && message.width <= 1u << 16 &&
               message.height <= 1u << 16;
    case Kind::Duration:
        return message.time >= kNoTime;
    case Kind::Sound:
        return message.size != 0 && message.size <= kSoundMaxBytes &&
               message.size % kSoundBytesPerFrame == 0 && message.time >= 0 &&
               message.span >= kNoTime &&
               (message.rate == 0 ||
                (message.rate >= kSoundLowestRate && message.rate <= kSoundHighestRate));
    case Kind::Picture:
        return message.width != 0 && message.height != 0 && message.width <= kPictureMaxWidth &&
               message.height <= kPictureMaxHeight &&
               message.size == message.width * message.height * kPictureBytesPerPixel &&
               message.time >= 0 && message.span >= kNoTime;
    case Kind::End:
    case Kind::Error:
        return true;
    default:
        return false; // a request, which is nothing the decoding half sends
    }
}

// Between processes a payload is in memory the window's process makes and
// the decoder writes (on Linux a sealed memfd, on Windows a section), sound
// and pictures each in a part of their own, since each has a thread of its
// own on both sides. A part is written again only after its Taken. Each
// Message itself goes whole: one datagram of a sequenced-packet socket pair
// on Linux, sizeof(Message) bytes of a pipe on Windows.
constexpr uint32_t kSoundPart = 0;
constexpr uint32_t kPicturePart = kSoundMaxBytes;
constexpr uint32_t kSharedBytes = kSoundMaxBytes + kPictureMaxBytes;

// On Windows the decoder is a program of its own, beside the player, started
// ahead of its file and used for one file only. Its command line holds three
// inherited handles after the program's name, as hexadecimal numbers in this
// order: the pipe it reads requests from, the pipe it writes its messages
// into, and the section of kSharedBytes it writes payloads into. Once Media
// Foundation has started in it, it writes kDecoderStarted into its messages'
// pipe; the window then hands it its file as one FileHandOver on the
// requests' pipe, the handle duplicated into the decoder's process
// read-only. Messages follow, both ways.
#ifdef _WIN32
constexpr const wchar_t* kDecoderProgram = L"wxVelmora-decoder.exe";
#endif
constexpr uint32_t kDecoderStarted = 0x4D46'5544;
// A leaf name is at most this long on Windows' file systems.
constexpr uint32_t kLeafNameMax = 255;
struct FileHandOver
{
    uint64_t file = 0;                    // the handle, in the decoder's process
    uint32_t nameLength = 0;              // of `name`, in UTF-16 units: 1 to kLeafNameMax
    char16_t name[kLeafNameMax + 1] = {}; // the file's leaf name, for its type
};
static_assert(sizeof(FileHandOver) == 528, "a FileHandOver is 528 bytes");

// Whether what came as a FileHandOver is one, as the decoder checks before
// it acts on it: a handle, and a leaf name of 1 to kLeafNameMax units that
// names no folder, drive or stream and holds no NUL.
inline bool HandsOverAFile(const FileHandOver& given)
{
    if (given.file == 0 || given.nameLength == 0 || given.nameLength > kLeafNameMax)
    {
        return false;
    }
    for (uint32_t i = 0; i < given.nameLength; ++i)
    {
        const char16_t unit = given.name[i];
        if (unit == u'\\' || unit == u'/' || unit == u':' || unit == u'\0')
        {
            return false;
        }
    }
    return true;
}
// A decoder's exit status when Media Foundation does not start in it at all.
constexpr unsigned kNoMediaFoundation = 3;

// Where one half hands its messages to the other. `payload` holds
// `message.size` bytes, read only during the call. A call may block while
// the taker's queue is full: that is how the decoding half is held back.
class MessageTaker
{
public:
    virtual void Take(const Message& message, const uint8_t* payload) = 0;

protected:
    ~MessageTaker() = default;
};
} // namespace engine
