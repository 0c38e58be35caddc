// The screen as the kit's Wayland session (session.sh with
// WXVELMORA_SESSION_WAYLAND) shows it: sway's view of its windows (its IPC,
// through swaymsg), its screen (grim) and its close. The X11 view hands over
// to it inside such a session, so that a test sees and closes windows the
// same way on either display.
#pragma once

#include "screen_windows.h"

// Whether this process runs inside the kit's sway session.
bool InSwaySession();
// The windows of `pid` sway shows (0: every window), their client areas in
// screen pixels (the compositor's coordinates times the output's scale).
std::vector<TopLevel> SwayTopLevels(pid_t pid);
// A rectangle of the screen in screen pixels, 0xRRGGBB row by row.
std::vector<unsigned long> SwayGrab(int x, int y, int width, int height);
// Closes the window as sway's own close (its "kill" command) does: the
// toplevel is asked to close, as by a close box.
void SwayClose(unsigned long window);
// The output's scale: screen pixels per compositor coordinate.
double SwayOutputScale();
// Runs a sway command; false when sway refused it.
bool Sway(const std::string& command);
// Types on the session's keyboard: a command of the kit's keyboard
// (wayland/input.cpp): "key Tab", "chord ctrl l", "type /path"; in the kit's
// mutter session, on mutter's seat.
void TypeOnTheSessionKeyboard(const std::string& command);
