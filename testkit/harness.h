// The player's tests' side of the kit: waiting on the toolkit's event loop,
// input through the X server, the media fixtures and the audio tap as tests
// use them, and child processes waited for on the event loop.
#ifndef HARNESS_H
#define HARNESS_H

#include "audio_tap.h"
#include "media.h"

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

// The media fixtures, made in the folder named by WXVELMORA_MEDIA_DIR (a
// temporary folder when unset) by the first test that needs them.
struct Media
{
    static std::string Tone();    // 10 s mono sine at amplitude 0.8, WAV
    static std::string Steps();   // 1.5 s sine at 0.8, then 8.5 s at 0.2, WAV
    static std::string Video();   // 4 s 320x240 Theora + Vorbis in Ogg
    static std::string Garbage(); // random bytes named .ogg
    static std::string Dir();
    // Any fixture; empty, with a test failure, when it cannot be made.
    static std::string Make(const MediaFixture& fixture);
};

// Peak absolute amplitude (0.0 to 1.0) of the `lengthMs` that start
// `settleMs` from now: what is heard once a change made just before has gone
// through the sink's buffers.
double PeakSoon(const AudioTap& tap, int settleMs = 400, int lengthMs = 500);
// A tap that has started recording (a test failure when it does not).
void ExpectRecording(const AudioTap& tap);

// Starts `argv` with stdout and stderr going to `logPath` (a failure when it
// cannot be started).
pid_t Spawn(const std::vector<std::string>& argv, const std::string& logPath = "/dev/null");
// Waits (running the event loop) for child `pid` to end and returns its wait
// status; when it does not end in time, a failure names `what`, the child is
// killed and the result is -1.
int WaitForExit(pid_t pid, int timeoutMs, const std::string& what);

#endif
