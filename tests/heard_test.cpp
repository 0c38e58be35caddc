// What actually reaches the (null) sound card: recorded from the monitor of
// the session's private PulseAudio sink while the window is used.
#include "player_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/time.h>
#endif

using HeardTest = ListenedPlayerTest;

TEST_F(HeardTest, SliderSetsTheLoudnessWhilePlaying)
{
    OpenAndWaitPlaying(Media::Tone());
    EXPECT_LT(PeakSoon(tap), kSilence) << "the slider stands at 0, yet it is heard";

    SetSliderByKeyboard(100);
    const double full = LevelSoon(tap);
    EXPECT_NEAR(full, kHeardFull, 0.05);

    SetSliderByKeyboard(50);
    const double half = LevelSoon(tap);
    EXPECT_NEAR(half / full, 0.5, 0.03) << "half " << half << ", full " << full;

    SetSliderByKeyboard(0);
    EXPECT_LT(PeakSoon(tap), kSilence);
}

TEST_F(HeardTest, PauseAndStopSilenceItAndStartResumesOrRestarts)
{
    // Steps: 1.5 s at 0.8, then 0.2 to the end, so the level tells where
    // in the file playback is.
    SetSliderByKeyboard(100);
    OpenAndWaitPlaying(Media::Steps());
    EXPECT_NEAR(LevelSoon(tap, 100, 500), kHeardFull, 0.05) << "the beginning is loud";
    ASSERT_TRUE(WaitForEvent([&] { return media->Tell() > 2500; }, "2.5 s played"));
    EXPECT_NEAR(LevelSoon(tap), 0.2, 0.03) << "the rest is quiet";

    ClickAndExpectState(pause, wxMEDIASTATE_PAUSED);
    EXPECT_LT(PeakSoon(tap), kSilence) << "heard while paused";

    ClickAndExpectState(start, wxMEDIASTATE_PLAYING);
    EXPECT_NEAR(LevelSoon(tap), 0.2, 0.03) << "start after pause does not go on where it was";

    ClickAndExpectState(stop, wxMEDIASTATE_STOPPED);
    EXPECT_LT(PeakSoon(tap), kSilence) << "heard while stopped";

    ClickAndExpectState(start, wxMEDIASTATE_PLAYING);
    EXPECT_NEAR(LevelSoon(tap, 100, 500), kHeardFull, 0.05)
        << "start after stop does not play from the beginning";
}

TEST_F(HeardTest, StartAfterTheEndPlaysTheFileAgain)
{
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(Media::Make(*FindMediaFixture("Wav")))); // 3 s
    EXPECT_NE(State(), wxMEDIASTATE_PLAYING);
    EXPECT_LT(PeakSoon(tap), kSilence) << "heard after the end";

    ClickAndExpectState(start, wxMEDIASTATE_PLAYING);
    EXPECT_NEAR(LevelSoon(tap, 100, 500), kHeardFull, 0.05) << "start after the end plays nothing";
}

// A decoder hands its sound over in pieces of a few milliseconds, at the
// file's own rate, and gathers them while the window is busy with the last:
// whatever the pieces, every one is heard once, in its place and at its
// pace, and the file's end comes after the last. Both tones last 3.02 s: a
// piece lost leaves a silent gap; one heard twice, an end told early or
// sound played at another rate than its own changes the length.
class WholeSoundTest : public ListenedPlayerTest, public testing::WithParamInterface<const char*>
{
};

TEST_P(WholeSoundTest, EverySoundIsHeardOnceAtItsPaceAndTheEndComesAfterIt)
{
    const size_t from = tap.Samples();
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(Media::Make(*FindMediaFixture(GetParam()))));
    // Once the sound server has played out what it held when the end was
    // told, nothing more is heard.
    EXPECT_LT(PeakSoon(tap, 200, 300), kSilence) << "heard after the end";

    const std::vector<double> peaks = tap.BlockPeaks(from, tap.Samples() - from);
    const auto loud = [&](double peak) { return peak > kHeardFull / 2; };
    const auto first = std::find_if(peaks.begin(), peaks.end(), loud);
    const auto last = std::find_if(peaks.rbegin(), peaks.rend(), loud).base();
    ASSERT_TRUE(first < last) << "nothing was heard";
    const double heardMs = 10.0 * static_cast<double>(last - first);
    EXPECT_NEAR(heardMs, 3020, 40) << "the file's 3.02 s are not what was heard";
    // A block or two quiet: the sound server's underrun on a loaded machine.
    const auto quiet = std::count_if(first, last, [&](double peak) { return !loud(peak); });
    EXPECT_LE(quiet, 2) << "gaps in what was heard: " << quiet * 10 << " ms quiet of " << heardMs
                        << " ms";
}

INSTANTIATE_TEST_SUITE_P(Files, WholeSoundTest, testing::Values("OggVorbis", "RateChange"),
                         [](const testing::TestParamInfo<const char*>& info)
                         { return std::string(info.param); });

// Every step of the slider while a file plays is heard at its own level: by
// page (tenths) up to full volume, then by single steps back down. The
// sweep takes about 9 s on an idle machine, more on a busy one: the file
// lasts long enough for any.
TEST_F(HeardTest, EveryStepOfASweepIsHeardAtItsLevel)
{
    OpenAndWaitPlaying(Media::LongTone());
    SetSliderByKeyboard(0);
    auto expectHeardAt = [&](int value)
    {
        EXPECT_TRUE(WaitForEvent([&] { return volume->GetValue() == value; }, "the slider's move"));
        // Short listens, so that the sweep stays short.
        EXPECT_NEAR(LevelSoon(tap, 300, 200), kHeardFull * value / 100.0, 0.03)
            << "slider at " << value;
    };
    for (int value = 10; value <= 100; value += 10)
    {
        PressKey(WXK_PAGEDOWN);
        expectHeardAt(value);
    }
    for (int value = 99; value >= 95; --value)
    {
        PressKey(WXK_UP);
        expectHeardAt(value);
    }
}

#ifndef _WIN32
// A process that catches a signal (a profiler's timer, a library's child
// watch) sees its waits cut short by each one. The window waits for its
// decoder server's answer on every file: a signal there is no lost server.
TEST_F(HeardTest, FilesPlayWhileTheWindowsProcessCatchesATimersSignals)
{
    struct sigaction caught = {}, before = {};
    caught.sa_handler = [](int) {};
    ASSERT_EQ(sigaction(SIGALRM, &caught, &before), 0);
    const itimerval every2ms = {{0, 2000}, {0, 2000}}, off = {};
    ASSERT_EQ(setitimer(ITIMER_REAL, &every2ms, nullptr), 0);

    SetSliderByKeyboard(100);
    for (int file = 1; file <= 3; ++file)
    {
        OpenAndWaitPlaying(Media::Tone());
        EXPECT_NEAR(LevelSoon(tap), kHeardFull, 0.05) << "file " << file << " is not heard";
    }

    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &before, nullptr);
}
#endif
