/*
 * Sends synthetic clicks and keys through the toolkit's simulator, and bare pointer moves straight
 * through XTest.
 */
#include "input.h"

#include <wx/uiaction.h>
#ifdef __WXGTK__
#include <wx/utils.h>
// After the toolkit's headers: Xlib's macros would clash with them.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#endif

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

#ifdef __WXGTK__
void MovePointerTo(int x, int y)
{
    auto* display = static_cast<Display*>(wxGetDisplay());
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    // Xlib queues requests; the sync sends this one and returns once the server has handled it.
    XSync(display, False);
}
#endif
