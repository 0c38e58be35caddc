// Shared helpers for the player's tests: waiting on the event loop, generated
// media files, and a recorder of what reaches the private PulseAudio sink.
#ifndef HARNESS_H
#define HARNESS_H

#include <gtest/gtest.h>
#include <wx/string.h>
#include <wx/window.h>

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// Call first thing in a test process: keeps GStreamer's plugin registry with
// the generated media instead of rebuilding it in every test's fresh HOME,
// and hands the sanitizer settings on to the player processes tests start.
void PrepareTestProcess();

// Runs the toolkit's event loop (including idle processing and pending
// deletions) until `condition` holds or `timeoutMs` has passed.
[[nodiscard]] bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000);
// The same, and a test failure naming `what` when it does not hold in time.
[[nodiscard]] bool WaitFor(const std::function<bool()>& condition, int timeoutMs,
                           const std::string& what);

// How many real (not test-hook-answered) modal dialogs tests expect now; the
// no-dialog guard lets a dialog through only while this is above zero.
int& RealDialogsAllowed();

// Runs the event loop for `ms` milliseconds; for checks that something does
// *not* happen.
void RunEventLoopFor(int ms);

// Clicks the centre of `window` through the X server (XTest).
void ClickOn(wxWindow* window);

// Presses and releases one key through the X server, as the focused window gets it.
void PressKey(int keycode);

// Media files made with GStreamer in the test process, once, and kept in the
// folder named by WXVELMORA_MEDIA_DIR (a temporary folder when unset).
struct Media
{
    static std::string Tone();    // 10 s mono sine at amplitude 0.8, WAV
    static std::string Steps();   // 1.5 s sine at 0.8, then 8.5 s at 0.2, WAV
    static std::string Video();   // 4 s 320x240 Theora + Vorbis in Ogg
    static std::string Garbage(); // random bytes named .ogg
    static std::string Dir();
    // Makes `name` with a GStreamer pipeline (gst-launch syntax) whose file
    // sink is named "out", unless an earlier test made it already. Empty when
    // it fails.
    static std::string Generate(const std::string& name, const std::string& pipeline);
};

// Records the monitor of the "tap" null sink with parec, in real time.
class AudioTap
{
public:
    AudioTap();
    ~AudioTap();
    AudioTap(const AudioTap&) = delete;
    AudioTap& operator=(const AudioTap&) = delete;

    // Number of samples recorded so far (44.1 kHz mono).
    size_t Samples() const;
    // Waits (running the event loop) until `count` samples past `from` exist,
    // then returns the peak absolute amplitude among them, 0.0 to 1.0.
    double PeakAfter(size_t from, size_t count);
    // Peak of the half second that starts `settleMs` from now: what is heard
    // once a change made just before has gone through the sink's buffers.
    double PeakSoon(int settleMs = 400, int lengthMs = 500);

private:
    std::string path_;
    pid_t pid_ = -1;
};

// Starts `argv` as a child process with stdout and stderr going to `logPath`.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& logPath = "/dev/null");
// Waits (running the event loop) for child `pid` to end and returns its wait
// status; when it does not end in time, a failure names `what`, the child is
// killed and the result is -1.
int WaitForExit(pid_t pid, int timeoutMs, const std::string& what);

#endif
