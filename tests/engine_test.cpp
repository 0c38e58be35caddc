// The media control's engine on Linux: the toolkit chooses it, and its
// output half refuses a decoding half that breaks its word, whatever it
// sends, before anything of it is played.
#include "gtk/engine/output.h"
#include "player_fixture.h"

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

// The toolkit tries its media engines in the order of its class table and
// takes the first that starts: the player's own comes first, and the
// control the window made is the player's engine's.
TEST_F(PlayerTest, ThePlayersEngineMakesTheControl)
{
    const std::vector<wxString> backends = MediaBackendsInOrder();
    // Asserted, not just expected, because the next line reads backends[0]; with only one engine
    // listed, standing first would also prove nothing.
    ASSERT_GE(backends.size(), 2u);
    EXPECT_EQ(backends[0], wxT("wxGTKMediaEngineBackend")) << backends.size() << " engines";
    EXPECT_EQ(EngineName(), wxT("wxGTKMediaEngineBackend"));
}

namespace
{
using engine::Kind;
using engine::Message;

// Counts the calls the output makes to its listener, so that a test can check how often each came
// as well as whether it came.
struct Counting final : engine::Output::Listener
{
    void Ready() override
    {
        ++ready;
    }
    void Ended(uint32_t) override
    {
        ++ended;
    }
    void Refused() override
    {
        ++refused;
    }
    void Picture() override
    {
        ++pictures;
    }
    // Atomic, so the counts stay right even if the output calls from a thread other than the
    // test's.
    std::atomic<int> ready{0}, ended{0}, refused{0}, pictures{0};
};

// Stands where the decoding half would be: it notes the kind of each message the output sends and
// answers none.
struct Requests final : engine::MessageTaker
{
    void Take(const Message& message, const uint8_t*) override
    {
        kinds.push_back(message.kind);
    }
    std::vector<Kind> kinds;
};

Message Streams(bool sound, bool picture)
{
    Message message{Kind::Streams};
    message.hasSound = sound;
    message.hasPicture = picture;
    return message;
}

// Only size and time vary between rows; the rate keeps the default of Message unless SoundAt sets
// it.
Message Sound(uint32_t size, int64_t time = 0)
{
    Message message{Kind::Sound};
    message.size = size;
    message.time = time;
    message.span = 1000;
    return message;
}

// Exactly one whole frame, so the size is in order and the rate is the only thing left to refuse.
Message SoundAt(uint32_t rate)
{
    Message message = Sound(engine::kSoundBytesPerFrame);
    message.rate = rate;
    return message;
}

// The size is passed separately so that a row can contradict the dimensions. At four bytes a
// pixel, 2 x 2 needs 16, so 17 is a lie. For 2^31 x 2 the product is 2^34, which is 0 in 32 bits
// and would agree with the stated size of 0.
Message Picture(uint32_t width, uint32_t height, uint32_t size)
{
    Message message{Kind::Picture};
    message.width = width;
    message.height = height;
    message.size = size;
    message.time = 0;
    return message;
}

constexpr uint32_t kFrame = engine::kSoundBytesPerFrame;

struct Lie
{
    // Becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::vector<Message> messages; // the last one is the lie
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Lie;
// otherwise a failure prints the raw bytes of the struct.
void PrintTo(const Lie& lie, std::ostream* out)
{
    *out << lie.name;
}

// Not built on PlayerTest: the rows talk to engine::Output directly and need no window.
class LyingDecoderTest : public testing::TestWithParam<Lie>
{
};
} // namespace

TEST_P(LyingDecoderTest, IsRefusedBeforeAnythingPlays)
{
    Counting listener;
    Requests decoder;
    // Declared after the listener and the decoder it refers to, so it is destroyed before them.
    engine::Output output(1.0, listener);
    output.Attach(decoder);
    // One zero-filled buffer serves every message; it has room for the largest sound and picture
    // together, so a size just past one limit still has bytes behind it.
    const std::vector<uint8_t> payload(engine::kSoundMaxBytes + engine::kPictureMaxBytes + 64);
    for (const Message& message : GetParam().messages)
    {
        output.Take(message, payload.data());
    }
    // Read without waiting, so the refusal must be told before Take returns.
    EXPECT_EQ(listener.refused, 1);
    EXPECT_EQ(listener.ready, 0);
    EXPECT_EQ(listener.pictures, 0) << "a picture of a lie was shown";
    // Whatever comes after is not taken, and refuses nothing twice.
    output.Take(Sound(kFrame), payload.data());
    output.Take(Message{Kind::End}, nullptr);
    EXPECT_EQ(listener.refused, 1);
    output.Shutdown();
}

INSTANTIATE_TEST_SUITE_P(
    Messages, LyingDecoderTest,
    testing::Values(
        Lie{"SoundBeforeStreams", {Sound(kFrame)}}, Lie{"EndBeforeStreams", {Message{Kind::End}}},
        Lie{"NothingToPlay", {Streams(false, false)}},
        Lie{"StreamsTwice", {Streams(true, false), Streams(true, false)}},
        Lie{"NotAFlag",
            {[]
             {
                 Message m = Streams(true, false);
                 // Streams takes bools, which would turn a 2 into 1, so the field is set
                 // afterwards.
                 m.hasSound = 2;
                 return m;
             }()}},
        Lie{"SoundTooLong", {Streams(true, false), Sound(engine::kSoundMaxBytes + kFrame)}},
        Lie{"SoundEmpty", {Streams(true, false), Sound(0)}},
        Lie{"SoundPartOfAFrame", {Streams(true, false), Sound(kFrame + 3)}},
        Lie{"SoundBeforeTheBeginning", {Streams(true, false), Sound(kFrame, -40)}},
        Lie{"SoundRateTooLow", {Streams(true, false), SoundAt(engine::kSoundLowestRate - 1)}},
        Lie{"SoundRateTooHigh", {Streams(true, false), SoundAt(engine::kSoundHighestRate + 1)}},
        Lie{"SoundNotAnnounced", {Streams(false, true), Sound(kFrame)}},
        Lie{"PictureNotAnnounced", {Streams(true, false), Picture(2, 2, 16)}},
        Lie{"PictureTooWide",
            {Streams(false, true),
             Picture(engine::kPictureMaxWidth + 1, 1, (engine::kPictureMaxWidth + 1) * 4)}},
        Lie{"PictureTooHigh",
            {Streams(false, true),
             Picture(1, engine::kPictureMaxHeight + 1, (engine::kPictureMaxHeight + 1) * 4)}},
        Lie{"PictureOfNoSize", {Streams(false, true), Picture(0, 0, 0)}},
        Lie{"PictureLargerThanItsSize", {Streams(false, true), Picture(2, 2, 17)}},
        Lie{"PictureSizeWrapsAround", {Streams(false, true), Picture(1u << 31, 2, 0)}},
        Lie{"DurationBeforeTheBeginning",
            {Streams(true, false),
             []
             {
                 Message m{Kind::Duration};
                 m.time = -7;
                 return m;
             }()}},
        Lie{"ARequest", {Streams(true, false), Message{Kind::Rewind}}},
        Lie{"UnknownKind", {Streams(true, false), Message{static_cast<Kind>(99)}}},
        Lie{"Error", {Streams(true, true), Message{Kind::Error}}}),
    [](const testing::TestParamInfo<Lie>& info) { return std::string(info.param.name); });
