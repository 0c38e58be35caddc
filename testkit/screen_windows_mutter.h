// The screen as the kit's GNOME session (session.sh with
// WXVELMORA_SESSION_WAYLAND=mutter) shows it: GNOME's compositor, mutter,
// natively on Wayland without X, nested in an X server of its own that only
// the kit uses. What mutter draws is that server's pixels, and input given
// there (XTest) reaches mutter as a person's; programs in the session see no
// X display. mutter tells no one where its windows are, so they are found
// as a person finds them: by the pixels that are not the desktop, and named
// by the titles the accessibility bus gives.
#pragma once

#include "screen_windows.h"

#include <string>

// Whether this process runs inside the kit's mutter session.
bool InMutterSession();
// The windows `pid` shows (every process's for 0), client areas in screen
// pixels, the height of the title bar above each where GTK draws it. Of a
// window and the dialog over it the dialog is on top and the window keeps
// the place it was last seen alone at.
std::vector<TopLevel> MutterTopLevels(pid_t pid);
// Whether the screen shows a window (of 32 rows or more): a row of every 32
// read, cheap enough to ask every few milliseconds.
bool MutterShowsAWindow();
// A rectangle of the screen, 0xRRGGBB row by row.
std::vector<unsigned long> MutterGrab(int x, int y, int width, int height);
// The pointer and the keyboard of mutter's seat, as a person uses them.
void MutterMovePointerTo(int x, int y);
void MutterClickPointer();
// A command of the session keyboard (screen_windows_sway.h): "key Tab End",
// "chord ctrl l", "type /path".
void MutterType(const std::string& command);
// Closes `window` with the close box GTK draws at its title bar's right
// end; or the window of that id where it was last seen alone.
void MutterClose(const TopLevel& window);
void MutterClose(unsigned long window);
