/*
 * Drives the tests from a single thread: WaitFor alternates between testing a condition and
 * running one round of the event loop, and the waits for recorded samples and child processes are
 * built on it. Media files are encoded by GStreamer on first request and then found again by name
 * in the media folder. AudioTap starts parec through Spawn and uses the growing size of its output
 * file as the clock that says which samples belong to a measurement. PrepareTestProcess has to run
 * before GStreamer is initialised or a child is started, as both read the environment it sets.
 */
#include "harness.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <gst/gst.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
void RunEventLoopOnce()
{
    // With true, a Yield inside another Yield returns quietly instead of raising an assertion.
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
    // Idle time is when deferred deletions (Destroy()) happen.
    while (wxTheApp->ProcessIdle())
    {
    }
}

// An empty file counts as missing, so Generate makes it again and rejects a pipeline that wrote
// nothing.
bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// A file every test run can make with Debian's base and good plugins.
std::string Required(const std::string& name, const std::string& pipeline)
{
    const std::string path = Media::Generate(name, pipeline);
    EXPECT_FALSE(path.empty()) << "GStreamer could not make " << name;
    return path;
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
    // The final 0 keeps a value that is already set in the environment.
    setenv("GST_REGISTRY_1_0", (Media::Dir() + "/gst-registry.bin").c_str(), 0);
    setenv("LSAN_OPTIONS", LSAN_SETTINGS, 0);
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0, and one that comes true during the last round still counts. The scale is read once per
// process: at 10, a timeout of 2000 ms becomes 20 s.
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

// The name alone decides whether a file is reused: a changed pipeline under an old name still
// returns the old file. The encoding blocks the caller without running the event loop, for up to
// 120 s.
std::string Media::Generate(const std::string& name, const std::string& pipeline)
{
    const std::string path = Dir() + "/" + name;
    if (FileExists(path))
    {
        return path;
    }
    // Written under a name of this process's own and renamed when complete,
    // so that a test never reads a half-written file.
    const std::string tmp = path + ".part" + std::to_string(getpid());
    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstElement* encoder = gst_parse_launch(pipeline.c_str(), &error);
    // The parser can report an error and still return a pipeline, so the error and the null result
    // are checked separately.
    if (error)
    {
        ADD_FAILURE() << "cannot build \"" << pipeline << "\": " << error->message;
        g_clear_error(&error);
    }
    if (!encoder)
    {
        return std::string();
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(encoder), "out");
    if (sink)
    {
        g_object_set(sink, "location", tmp.c_str(), nullptr);
        gst_object_unref(sink);
    }
    gst_element_set_state(encoder, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(encoder);
    GstMessage* end = gst_bus_timed_pop_filtered(
        bus, 120 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool complete = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    if (end)
    {
        gst_message_unref(end);
    }
    gst_object_unref(bus);
    // Going to NULL closes the output file before its size is checked, and GStreamer requires it
    // before the last reference is dropped.
    gst_element_set_state(encoder, GST_STATE_NULL);
    gst_object_unref(encoder);
    if (!sink || !complete || !FileExists(tmp))
    {
        unlink(tmp.c_str());
        return std::string();
    }
    // Both names are in one folder, so the rename replaces the target in one step, even when two
    // processes made the same file.
    rename(tmp.c_str(), path.c_str());
    return path;
}

std::string Media::Dir()
{
    // Kept for the whole process, so every file lands in the same folder even when it is a
    // temporary one.
    static std::string dir;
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
            char pattern[] = "/tmp/wxvelmora-media.XXXXXX";
            dir = mkdtemp(pattern);
        }
    }
    return dir;
}

std::string Media::Tone()
{
    return Required("tone.wav", "audiotestsrc freq=440 volume=0.8 num-buffers=430 "
                                "samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=1 "
                                "! wavenc ! filesink name=out");
}

std::string Media::Steps()
{
    // concat plays its inputs in the order they are linked, so the loud part must come first: 65 *
    // 1024 / 44100 = 1.51 s, then 366 * 1024 / 44100 = 8.50 s.
    return Required("steps.wav",
                    "concat name=c ! audio/x-raw,rate=44100,channels=1 ! wavenc ! "
                    "filesink name=out "
                    "audiotestsrc freq=440 volume=0.8 num-buffers=65 samplesperbuffer=1024 ! "
                    "audio/x-raw,rate=44100,channels=1 ! c. "
                    "audiotestsrc freq=440 volume=0.2 num-buffers=366 samplesperbuffer=1024 ! "
                    "audio/x-raw,rate=44100,channels=1 ! c.");
}

std::string Media::Video()
{
    return Required(
        "video.ogg",
        "oggmux name=m ! filesink name=out "
        "videotestsrc num-buffers=100 ! video/x-raw,width=320,height=240,framerate=25/1 "
        "! theoraenc ! m. "
        "audiotestsrc freq=440 volume=0.8 num-buffers=173 samplesperbuffer=1024 "
        "! audio/x-raw,rate=44100,channels=1 ! audioconvert ! vorbisenc ! m.");
}

std::string Media::Garbage()
{
    const std::string path = Dir() + "/garbage.ogg";
    if (!FileExists(path))
    {
        // The fixed seed gives the same bytes in every run.
        std::mt19937 random(42);
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 64 * 1024; ++i)
        {
            out.put(static_cast<char>(random()));
        }
    }
    return path;
}

AudioTap::AudioTap()
{
    char pattern[] = "/tmp/wxvelmora-tap.XXXXXX";
    const int fd = mkstemp(pattern);
    close(fd);
    path_ = pattern;
    pid_ = Spawn({"parec", "--device=tap.monitor", "--format=s16le", "--rate=44100", "--channels=1",
                  "--latency-msec=20", "--raw", path_});
    // The recording has started once samples of the (silent) sink come in.
    EXPECT_TRUE(WaitFor([this] { return Samples() > 441; }, 10000)) << "parec records nothing";
}

AudioTap::~AudioTap()
{
    // After a failed start pid_ is -1, and kill(-1) would signal every process the user may
    // signal.
    if (pid_ > 0)
    {
        kill(pid_, SIGTERM);
        // Waiting reaps the child and makes sure it has stopped writing before the file is
        // removed.
        waitpid(pid_, nullptr, 0);
    }
    unlink(path_.c_str());
}

size_t AudioTap::Samples() const
{
    struct stat st;
    // Each sample is two bytes; a half-written one is rounded away.
    return stat(path_.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) / 2 : 0;
}

double AudioTap::PeakAfter(size_t from, size_t count)
{
    const bool complete = WaitFor([&] { return Samples() >= from + count; }, 10000);
    EXPECT_TRUE(complete) << "the sink stopped delivering samples";
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from * 2));
    // Starts as zeros, so samples that never arrived read as silence after the failure is
    // recorded.
    std::vector<int16_t> samples(count);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(count * 2));
    int peak = 0;
    for (int16_t s : samples)
    {
        // Widened to int because the absolute value of -32768 does not fit in 16 bits; it gives
        // exactly 1.0.
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    return peak / 32768.0;
}

double AudioTap::PeakSoon(int settleMs, int lengthMs)
{
    // 44.1 samples per millisecond in whole numbers, multiplying first: 400 ms is 400 * 441 / 10 =
    // 17640 samples.
    const size_t from = Samples() + static_cast<size_t>(settleMs) * 441 / 10;
    return PeakAfter(from, static_cast<size_t>(lengthMs) * 441 / 10);
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& logPath)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
    {
        // The pointers refer to the strings in argv, which outlive the spawn call.
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Comes after the open, so that stderr joins the log file rather than the parent's stdout.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << "cannot start " << argv[0];
    return rc == 0 ? pid : -1;
}

int WaitForExit(pid_t pid, int timeoutMs, const std::string& what)
{
    int status = -1;
    // WNOHANG yields 0 while the child runs. The call that returns pid also reaps it, so the pid
    // must not be waited for again.
    if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs, what))
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return status;
}
