// The formats users pick: one short generated file per container and codec,
// opened through the dialog, heard at the slider's volume and, for video,
// seen in the media area.
#include "player_fixture.h"
#include "screen_windows.h"

#include "media.h"

#include <wx/time.h>

namespace
{
class FormatTest : public ListenedPlayerTest, public testing::WithParamInterface<Format>
{
};
} // namespace

TEST_P(FormatTest, PlaysHeardAndSeen)
{
    const Format& format = GetParam();
    const std::string path = Media::Make(format);
    ASSERT_FALSE(path.empty()) << "the fixture cannot be made: " << format.pipeline;

#ifdef __WXMSW__
    const char* expectedFailure =
        EngineName() == wxT("wxDirectShowMediaBackend") ? format.expectedFailureWithDirectShow : "";
#else
    const char* expectedFailure = format.expectedFailure;
#endif
    // What should happen is waited for until it does; what is expected not
    // to is given a few seconds, and proves nothing by passing.
    const int bound = *expectedFailure ? 3000 : kSafetyNetMs;

    SetSliderByKeyboard(50);
    const wxLongLong clicked = wxGetLocalTimeMillis();
    Open(path);
    const bool playing = WaitForState(wxMEDIASTATE_PLAYING, bound);
    const long playingAfterMs = (wxGetLocalTimeMillis() - clicked).ToLong();
    // Lossy codecs move the peak a little.
    const double peak = playing ? LevelSoon(tap, 300, 800) : 0.0;
    const bool heard = std::abs(peak - kHeardAtHalf) < 0.06;
    int colours = 0;
    const bool seen = !format.video || (playing && VideoShows(&colours, bound));

    std::printf("[ format   ] %-20s playing=%d %ld ms after the click, peak=%.3f colours=%d (%s)\n",
                format.name, playing, playingAfterMs, peak, colours,
                static_cast<const char*>(EngineName().utf8_str()));
    if (*expectedFailure)
    {
        EXPECT_FALSE(playing && heard && seen)
            << "passes now; drop its expected failure (" << expectedFailure << ")";
        return;
    }
    EXPECT_TRUE(playing) << "never played";
    EXPECT_TRUE(heard) << "peak " << peak << " at slider 50";
    EXPECT_TRUE(seen) << "the media area shows " << colours << " colour(s)";
}

INSTANTIATE_TEST_SUITE_P(Matrix, FormatTest, testing::ValuesIn(Formats()),
                         [](const testing::TestParamInfo<Format>& info)
                         { return std::string(info.param.name); });

// Every media file the tests use, made before the other tests start (ctest's
// fixture "media"), so that no test's folder changes under another's dialog.
TEST(MediaFiles, AreMade)
{
    for (const MediaFixture& fixture : TestMediaFixtures())
    {
        EXPECT_FALSE(Media::Make(fixture).empty()) << fixture.name;
    }
}
