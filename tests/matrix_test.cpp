// The formats users pick: one short generated file per container and codec,
// opened through the dialog, heard at the slider's volume and, for video,
// seen in the media area.
#include "player_fixture.h"
#include "x11_windows.h"

namespace
{
// 3 s of a 440 Hz sine at 0.8, and 3 s of 320x240 colour bars.
const std::string kTone = "audiotestsrc freq=440 volume=0.8 num-buffers=130 samplesperbuffer=1024 "
                          "! audio/x-raw,rate=44100,channels=1 ! audioconvert ";
const std::string kBars = "videotestsrc num-buffers=75 ! video/x-raw,width=320,height=240,"
                          "framerate=25/1 ! videoconvert ";

struct Format
{
    const char* name;
    const char* file;
    std::string pipeline;
    bool video;
    // Why the row cannot pass on Debian's packages; empty when it must pass.
    const char* expectedFailure;
};

void PrintTo(const Format& format, std::ostream* out)
{
    *out << format.name;
}

const Format kFormats[] = {
    {"OggVorbis", "vorbis.ogg", kTone + "! vorbisenc ! oggmux ! filesink location=OUT", false, ""},
    {"OggOpus", "opus.opus", kTone + "! audioresample ! opusenc ! oggmux ! filesink location=OUT",
     false, ""},
    {"Flac", "tone.flac", kTone + "! flacenc ! filesink location=OUT", false, ""},
    {"Wav", "tone16.wav", kTone + "! wavenc ! filesink location=OUT", false, ""},
    {"Mp3", "tone.mp3", kTone + "! lamemp3enc ! xingmux ! id3v2mux ! filesink location=OUT", false,
     ""},
    {"M4aAac", "tone.m4a", kTone + "! avenc_aac ! mp4mux ! filesink location=OUT", false, ""},
    {"Mp4H264Aac", "video.mp4",
     "mp4mux name=m ! filesink location=OUT " + kBars + "! x264enc ! m. " + kTone +
         "! avenc_aac ! m.",
     true, ""},
    {"WebmVp8Opus", "video.webm",
     "webmmux name=m ! filesink location=OUT " + kBars + "! vp8enc deadline=1 ! m. " + kTone +
         "! audioresample ! opusenc ! m.",
     true, ""},
    {"MatroskaH264Vorbis", "video.mkv",
     "matroskamux name=m ! filesink location=OUT " + kBars + "! x264enc ! m. " + kTone +
         "! vorbisenc ! m.",
     true, ""},
    {"OggTheoraVorbis", "theora.ogv",
     "oggmux name=m ! filesink location=OUT " + kBars + "! theoraenc ! m. " + kTone +
         "! vorbisenc ! m.",
     true, ""},
};

class FormatTest : public PlayerTest, public testing::WithParamInterface<Format>
{
protected:
    AudioTap tap;
};
} // namespace

TEST_P(FormatTest, PlaysHeardAndSeen)
{
    const Format& format = GetParam();
    const std::string path = Media::Generate(format.file, format.pipeline);
    ASSERT_FALSE(path.empty()) << "the fixture cannot be made: " << format.pipeline;

    SetSliderByKeyboard(50);
    Open(path);
    const bool playing = WaitForState(wxMEDIASTATE_PLAYING);
    // A 0.8 sine at volume 0.5 peaks near 0.41; lossy codecs move it a little.
    const double peak = playing ? tap.PeakSoon(300, 800) : 0.0;
    const bool heard = std::abs(peak - 0.41) < 0.06;
    int colours = 0;
    if (playing && format.video)
    {
        const wxRect area = media->GetScreenRect();
        WaitFor(
            [&]
            {
                colours = DistinctColours(area.x, area.y, area.width, area.height);
                return colours > 4;
            },
            3000);
    }
    const bool seen = !format.video || colours > 4;

    std::printf("[ format   ] %-20s playing=%d peak=%.3f colours=%d\n", format.name, playing, peak,
                colours);
    if (*format.expectedFailure)
    {
        EXPECT_FALSE(playing && heard && seen)
            << "passes now; drop its expected failure (" << format.expectedFailure << ")";
        return;
    }
    EXPECT_TRUE(playing) << "never played";
    EXPECT_TRUE(heard) << "peak " << peak << " at slider 50";
    EXPECT_TRUE(seen) << "the media area shows " << colours << " colour(s)";
}

INSTANTIATE_TEST_SUITE_P(Matrix, FormatTest, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<Format>& info)
                         { return std::string(info.param.name); });
