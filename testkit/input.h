// Input as a person gives it: through the X server (XTest), to whatever the
// server sends it to; for another program in the kit's Wayland session,
// through the compositor (its cursor commands and the kit's keyboard).
#pragma once

#include <wx/window.h>

// Clicks the centre of `window`.
void ClickOn(wxWindow* window);

// Presses and releases one key, as the focused window gets it.
void PressKey(int keycode);

#ifdef __WXGTK__
// Moves the pointer to (x, y) on the screen, for a window of another program.
// (The toolkit's simulator scales by the test process's own top-level window,
// and asks GTK about a window that is not there when it has none.)
void MovePointerTo(int x, int y);
// Clicks the left button wherever the pointer is.
void ClickPointer();
// Presses and releases a key (a toolkit key code, with wxMOD_ modifiers),
// for whichever window has the keyboard.
void TypeKey(int keycode, int modifiers = 0);
#endif
