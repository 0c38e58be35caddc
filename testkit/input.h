// Input as a person gives it: through the X server (XTest), to whatever the
// server sends it to.
#pragma once

#include <wx/window.h>

// Clicks the centre of `window`.
void ClickOn(wxWindow* window);

// Presses and releases one key, as the focused window gets it.
void PressKey(int keycode);
