// Another program's windows, driven through the X server as a person drives
// them: the player started as its own process, and GTK's chooser in it.
#pragma once

#include "screen_windows.h"

#include <sys/types.h>

#include <string>

// The window of process `pid` titled `title`, once it is on screen (waits up
// to 10 s; a failure when it does not come).
bool FindWindow(pid_t pid, const std::string& title, TopLevel& found);

// Pastes `path` into the chooser of process `pid` and confirms it with Enter,
// through the X server and the clipboard as a person does.
bool PasteAndConfirm(pid_t pid, const TopLevel& chooser, const std::string& path);

// Clicks "öffnen" in the player window `player` of process `pid` and
// chooses `path` in the chooser it shows.
bool OpenInPlayer(pid_t pid, const TopLevel& player, const std::string& path);

// Clicks "öffnen" as OpenInPlayer() does and, in the chooser, which
// shows the folder of the file chosen last with that file selected, goes one
// row down with the keyboard and confirms that file with Enter.
bool OpenTheNextFileInPlayer(pid_t pid, const TopLevel& player);

// Clicks the volume slider of the player window `player` and presses End:
// full volume.
void TurnPlayerUpFull(const TopLevel& player);
