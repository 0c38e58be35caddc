/*
 * Lets a test wait, listen and start processes without stalling the toolkit. Waits go through
 * WaitFor, which polls a condition between passes of the event loop; PeakSoon, ExpectRecording and
 * WaitForExit hand it theirs. Failures are raised as non-fatal gtest expectations, so a helper
 * still returns a value and the test goes on. Fixtures are made on demand in one folder, chosen
 * once per process.
 */
#include "harness.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "process.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <signal.h>
#include <sys/stat.h>

namespace
{
void RunEventLoopOnce()
{
    // `true` makes a yield inside another yield return quietly instead of raising an assertion.
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
    // Idle time is when deferred deletions (Destroy()) happen.
    while (wxTheApp->ProcessIdle())
    {
    }
}

std::string Required(const char* name)
{
    return Media::Make(*FindMediaFixture(name));
}

} // namespace

// Read by a sanitizer build only; the player processes tests start get the
// same settings through the environment.
#define LSAN_SETTINGS "suppressions=" WXVELMORA_SANITIZER_SUPPRESSIONS ":print_suppressions=0"
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:malloc_context_size=20";
}
extern "C" const char* __lsan_default_options()
{
    return LSAN_SETTINGS;
}
extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1";
}

void PrepareTestProcess()
{
    // The 0 leaves a value already in the environment alone, so a caller's own registry path or
    // sanitizer options win.
    setenv("GST_REGISTRY_1_0", (Media::Dir() + "/gst-registry.bin").c_str(), 0);
    setenv("LSAN_OPTIONS", LSAN_SETTINGS, 0);
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    // Under valgrind everything runs many times slower.
    static const double scale = std::getenv("WXVELMORA_TIMEOUT_SCALE")
                                    ? std::atof(std::getenv("WXVELMORA_TIMEOUT_SCALE"))
                                    : 1.0;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(timeoutMs * scale));
    while (!condition())
    {
        // Checked after the condition, so one that already holds succeeds even with a timeout of
        // 0.
        if (std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        RunEventLoopOnce();
        wxMilliSleep(5);
    }
    return true;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs, const std::string& what)
{
    const bool held = WaitFor(condition, timeoutMs);
    EXPECT_TRUE(held) << "waited " << timeoutMs << " ms for " << what;
    return held;
}

int& RealDialogsAllowed()
{
    static int allowed = 0;
    return allowed;
}

void RunEventLoopFor(int ms)
{
    (void)WaitFor([] { return false; }, ms); // runs out by design
}

void ClickOn(wxWindow* window)
{
    wxUIActionSimulator sim;
    sim.MouseMove(window->GetScreenRect().GetPosition() + window->GetSize() / 2);
    sim.MouseClick();
}

void PressKey(int keycode)
{
    wxUIActionSimulator sim;
    sim.Char(keycode);
}

std::string Media::Dir()
{
    static std::string dir;
    // Settled on the first call: later changes to the variable have no effect, and the process
    // keeps a single temporary folder.
    if (dir.empty())
    {
        const char* configured = std::getenv("WXVELMORA_MEDIA_DIR");
        if (configured && *configured)
        {
            dir = configured;
            mkdir(dir.c_str(), 0755);
        }
        else
        {
            // mkdtemp writes the chosen name over the X's, so this must be a writable array and
            // not a pointer to a literal.
            char pattern[] = "/tmp/wxvelmora-media.XXXXXX";
            dir = mkdtemp(pattern);
        }
    }
    return dir;
}

std::string Media::Make(const MediaFixture& fixture)
{
    std::string error;
    const std::string path = MakeMedia(Dir(), fixture, &error);
    EXPECT_FALSE(path.empty()) << "cannot make " << fixture.file << ": " << error;
    return path;
}

std::string Media::Tone()
{
    return Required("Tone");
}

std::string Media::Steps()
{
    return Required("Steps");
}

std::string Media::Video()
{
    return Required("Video");
}

std::string Media::Garbage()
{
    return Required("Garbage");
}

void ExpectRecording(const AudioTap& tap)
{
    // Recording has started once samples of the (silent) sink come in.
    EXPECT_TRUE(tap.Running()) << "cannot start parec";
    EXPECT_TRUE(WaitFor([&] { return tap.Samples() > 441; }, 10000, "parec's first samples"));
}

// The peak of the `count` samples from `from`, once they are recorded (the
// event loop runs meanwhile).
static double PeakAfter(const AudioTap& tap, size_t from, size_t count)
{
    (void)WaitFor([&] { return tap.Samples() >= from + count; }, 10000,
                  "the sink to deliver the samples asked for");
    // Peak gives -1 when the wait ran out; that becomes 0.0, so the caller sees silence next to
    // the failure already reported.
    return std::max(tap.Peak(from, count), 0.0);
}

double PeakSoon(const AudioTap& tap, int settleMs, int lengthMs)
{
    // 44.1 samples make a millisecond: 400 ms skip 17640 samples and 500 ms span 22050. The start
    // is fixed here, before any waiting, so call this straight after the change to be heard.
    const size_t from = tap.Samples() + static_cast<size_t>(settleMs) * 441 / 10;
    return PeakAfter(tap, from, static_cast<size_t>(lengthMs) * 441 / 10);
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& logPath)
{
    const Started child = StartProcess(argv, logPath);
    EXPECT_GT(child.pid, 0) << "cannot start " << argv[0];
    return child.pid;
}

int WaitForExit(pid_t pid, int timeoutMs, const std::string& what)
{
    int status = -1;
    if (!WaitFor([&] { return HasEnded(pid, &status); }, timeoutMs, what))
    {
        // WaitFor has already recorded the failure; killing the child keeps it from outliving the
        // test.
        StopProcess(pid, SIGKILL);
        return -1;
    }
    return status;
}
