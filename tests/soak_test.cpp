// Many open -> play -> stop cycles in one process: the player must not grow.
// Run by scripts/soak.sh, not by ctest.
#include "media.h"
#include "player_fixture.h"

#include <fstream>
#include <unistd.h>

namespace
{
double ResidentMiB()
{
    long pages = 0, resident = 0;
    // The first two fields are total and resident size in pages: 25600 resident pages of 4096
    // bytes make 100 MiB.
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024 * 1024);
}
} // namespace

TEST_F(PlayerTest, SoakOpenPlayStopCycles)
{
    std::vector<std::string> files;
    for (const Format& format : Formats())
    {
        const std::string path = Media::Make(format);
        // A format for which Make gives no path is left out; the test needs at least one file.
        if (!path.empty())
        {
            files.push_back(path);
        }
    }
    ASSERT_FALSE(files.empty());

    constexpr int kCycles = 300;
    double afterWarmUp = 0, atEnd = 0;
    for (int cycle = 1; cycle <= kCycles; ++cycle)
    {
        // The files take turns: with three of them, cycles 1, 2 and 3 open files 1, 2 and 0.
        const std::string& path = files[static_cast<size_t>(cycle) % files.size()];
        Open(path);
        ASSERT_TRUE(WaitForState(wxMEDIASTATE_PLAYING)) << "cycle " << cycle << ": " << path;
        ClickAndExpectState(stop, wxMEDIASTATE_STOPPED);
        // Memory taken once in the first 20 cycles belongs to the baseline, so the bound measures
        // growth over the remaining 280.
        if (cycle == 20)
        {
            afterWarmUp = ResidentMiB();
        }
    }
    atEnd = ResidentMiB();
    std::printf("resident memory after cycle 20: %.1f MiB\n", afterWarmUp);
    std::printf("resident memory after cycle %d: %.1f MiB\n", kCycles, atEnd);
    std::printf("growth: %.1f MiB (bound 10 MiB)\n", atEnd - afterWarmUp);
    EXPECT_LE(atEnd - afterWarmUp, 10.0);

    // After all the cycles the same window must still play a file.
    OpenAndWaitPlaying(Media::Tone());
}
