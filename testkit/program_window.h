// Another program's windows, driven through the X server as a person drives
// them: the player started as its own process, and GTK's chooser in it.
#pragma once

#include "audio_tap.h"
#include "screen_windows.h"

#include <sys/types.h>

#include <string>

// The window of process `pid` titled `title`, once it is on screen (waits up
// to 10 s; a failure when it does not come).
bool FindWindow(pid_t pid, const std::string& title, TopLevel& found);

// Screen pixels per pixel of the player window's fixed 305 x 214 client
// area: 2 at a display scale of 2.
int PlayerScale(const TopLevel& player);

// Pastes `path` into the chooser of process `pid` and confirms it with Enter,
// through the X server and the clipboard as a person does.
bool PasteAndConfirm(pid_t pid, const TopLevel& chooser, const std::string& path);

// Clicks "öffnen" in the player window `player` of process `pid` and
// chooses `path` in the chooser it shows.
bool OpenInPlayer(pid_t pid, const TopLevel& player, const std::string& path);

// Clicks "öffnen" as OpenInPlayer() does and, in the chooser, which shows
// the folder of the file chosen last, goes to its last row with End and
// confirms that file with Enter.
bool OpenTheLastFileInPlayer(pid_t pid, const TopLevel& player);

// Clicks the volume slider of the player window `player` and presses End:
// full volume.
void TurnPlayerUpFull(const TopLevel& player);

// Turns the player of process `pid` up full and listens: the peak it plays,
// once it is above 0.5 (a failure when it never is). On a loaded machine the
// chooser can still be closing when the slider is clicked, or a second Enter
// meant for it reopens it from "öffnen": the click and the key are then
// lost, as a person's would be, and tried again once the chooser is gone.
double HearPlayerAtFullVolume(pid_t pid, const TopLevel& player, const AudioTap& tap);

// Closes the player window `player` through its close box and waits for
// process `pid` to end: its wait status (a failure when it does not end).
int CloseAndWaitForExit(pid_t pid, const TopLevel& player);
