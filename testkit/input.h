// Input as a person gives it: through the X server (XTest), to whatever the
// server sends it to.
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
#endif
