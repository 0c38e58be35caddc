// The Debian package as a user installs it: the installed program, shown
// only the GStreamer plugins that installing the package brings, plays the
// formats people have through its window, heard and, for video, seen in the
// media area. tests/package-check.sh runs these with the package unpacked,
// the plugin set made from the package's own dependencies and the files
// made with the release's ffmpeg; elsewhere they skip.
#include "audio_tap.h"
#include "event_loop.h"
#include "listening.h"
#include "process.h"
#include "program_window.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
struct Installed
{
    std::string program, plugins, registry, formats;
};

// What package-check.sh hands over; false when it is not the one running.
bool FromPackageCheck(Installed* installed)
{
    const char* program = std::getenv("WXVELMORA_INSTALLED_EXE");
    const char* plugins = std::getenv("WXVELMORA_PACKAGE_PLUGINS");
    const char* formats = std::getenv("WXVELMORA_FORMATS_DIR");
    if (!program || !plugins || !formats)
    {
        return false;
    }
    *installed = {program, plugins, std::string(plugins) + "/registry.bin", formats};
    return true;
}

std::string Slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The installed program, with GStreamer shown only the package's plugins.
pid_t StartInstalled(const Installed& installed, const std::string& log)
{
    return Spawn({"env", "GST_PLUGIN_SYSTEM_PATH_1_0=" + installed.plugins, "GST_PLUGIN_PATH_1_0=",
                  "GST_REGISTRY_1_0=" + installed.registry, installed.program},
                 log);
}

// The media area of the player window `player`, inside the control's frame.
bool PictureShows(const TopLevel& player, int* colours)
{
    return WaitFor(
        [&]
        {
            *colours = DistinctColours(player.x + 100, player.y + 13, 91, 72);
            return *colours > 4;
        },
        5000, "a picture in the media area");
}

struct Format
{
    const char* name;
    const char* file; // made by package-check.sh
    bool video;
};

void PrintTo(const Format& format, std::ostream* out)
{
    *out << format.name;
}

class InstalledFormatTest : public testing::TestWithParam<Format>
{
};
} // namespace

TEST_P(InstalledFormatTest, PlaysHeardAndSeen)
{
    Installed installed;
    if (!FromPackageCheck(&installed))
    {
        GTEST_SKIP() << "only with the unpacked package (tests/package-check.sh)";
    }
    const Format& format = GetParam();
    AudioTap tap;
    ExpectRecording(tap);
    const std::string log = installed.formats + "/player-" + format.name + ".log";
    const pid_t pid = StartInstalled(installed, log);
    ASSERT_GT(pid, 0);
    TopLevel player;
    ASSERT_TRUE(FindWindow(pid, "wxVelmora", player));
    ASSERT_TRUE(OpenInPlayer(pid, player, installed.formats + "/" + format.file));
    EXPECT_GT(HearPlayerAtFullVolume(pid, player, tap), 0.5) << "not heard";
    if (format.video)
    {
        int colours = 0;
        EXPECT_TRUE(PictureShows(player, &colours))
            << "the media area shows " << colours << " colour(s)";
    }
    const int status = CloseAndWaitForExit(pid, player);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    if (HasFailure())
    {
        std::fprintf(stderr, "what the player printed:\n%s", Slurp(log).c_str());
    }
}

// Formats people commonly have: web, TV and camcorder recordings, DVDs,
// older Windows and Flash video, phones' and music libraries' sound.
INSTANTIATE_TEST_SUITE_P(
    Formats, InstalledFormatTest,
    testing::Values(Format{"HevcMp4", "hevc.mp4", true}, Format{"HevcMatroska", "hevc.mkv", true},
                    Format{"Av1Webm", "av1.webm", true}, Format{"Av1Mp4", "av1.mp4", true},
                    Format{"Vp9Opus", "vp9.webm", true}, Format{"MpegTs", "ts.ts", true},
                    Format{"MpegPs", "ps.mpg", true}, Format{"AviMpeg4Mp3", "avi.avi", true},
                    Format{"WmvWma", "wmv.wmv", true}, Format{"Flv", "flv.flv", true},
                    Format{"QuickTime", "mov.mov", true}, Format{"MatroskaAc3", "ac3.mkv", true},
                    Format{"MatroskaEac3", "eac3.mkv", true},
                    Format{"MatroskaDts", "dts.mkv", true}, Format{"Alac", "alac.m4a", false},
                    Format{"WavPack", "wv.wv", false}, Format{"Aiff", "aiff.aiff", false}),
    [](const testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

// A format whose decoder is not installed (here the Windows formats, with
// GStreamer's "ugly" set taken away) is refused without a sound, and the
// next file plays.
TEST(InstalledWithoutAPluginSet, AFormatWithNoDecoderIsRefusedAndTheNextFilePlays)
{
    Installed installed;
    const char* without = std::getenv("WXVELMORA_PLUGINS_WITHOUT_UGLY");
    if (!FromPackageCheck(&installed) || !without)
    {
        GTEST_SKIP() << "only with the unpacked package (tests/package-check.sh)";
    }
    installed.plugins = without;
    installed.registry = std::string(without) + "/registry.bin";
    AudioTap tap;
    ExpectRecording(tap);
    const std::string log = installed.formats + "/player-without.log";
    const pid_t pid = StartInstalled(installed, log);
    ASSERT_GT(pid, 0);
    TopLevel player;
    ASSERT_TRUE(FindWindow(pid, "wxVelmora", player));
    TurnPlayerUpFull(player);
    ASSERT_TRUE(OpenInPlayer(pid, player, installed.formats + "/wmv.wmv"));
    RunEventLoopFor(1500); // a span of real time in which nothing may be heard
    EXPECT_LT(PeakSoon(tap, 0, 500), 0.01) << "a file with no decoder was heard";
    ASSERT_TRUE(OpenInPlayer(pid, player, installed.formats + "/aiff.aiff"));
    EXPECT_GT(HearPlayerAtFullVolume(pid, player, tap), 0.5) << "the next file was not heard";
    const int status = CloseAndWaitForExit(pid, player);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}
