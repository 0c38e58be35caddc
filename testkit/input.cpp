/*
 * Sends pointer and keyboard input by whichever route the running session offers. ClickOn() and
 * PressKey() go straight to the toolkit's simulator, while the GTK-only functions first ask
 * whether a Sway or Mutter session is running and fall back to the X server or the simulator.
 * ClickPointer() takes no position, so MovePointerTo() has to come before it.
 */
#include "input.h"

#include <wx/uiaction.h>
#ifdef __WXGTK__
#include "screen_windows_mutter.h"
#include "screen_windows_sway.h"

#include <wx/utils.h>

#include <string>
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
    // Sway's cursor position is given in units of the output scale: at scale 2, x = 301 is sent as
    // 150, the fraction being cut off.
    if (InSwaySession())
    {
        (void)Sway("seat - cursor set " + std::to_string(static_cast<int>(x / SwayOutputScale())) +
                   " " + std::to_string(static_cast<int>(y / SwayOutputScale())));
        return;
    }
    if (InMutterSession())
    {
        MutterMovePointerTo(x, y);
        return;
    }
    auto* display = static_cast<Display*>(wxGetDisplay());
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    // Waits until the server has processed the motion, so a click that follows lands at the new
    // position.
    XSync(display, False);
}

void ClickPointer()
{
    if (InSwaySession())
    {
        (void)Sway("seat - cursor press button1");
        (void)Sway("seat - cursor release button1");
        return;
    }
    if (InMutterSession())
    {
        MutterClickPointer();
        return;
    }
    wxUIActionSimulator().MouseClick();
}

void TypeKey(int keycode, int modifiers)
{
    if (!InSwaySession() && !InMutterSession())
    {
        wxUIActionSimulator().Char(keycode, modifiers);
        return;
    }
    std::string key;
    switch (keycode)
    {
    case WXK_RETURN:
        key = "Return";
        break;
    case WXK_ESCAPE:
        key = "Escape";
        break;
    case WXK_END:
        key = "End";
        break;
    case WXK_HOME:
        key = "Home";
        break;
    case WXK_TAB:
        key = "Tab";
        break;
    case WXK_SPACE:
        key = "space";
        break;
    // Letters and digits are their own key names; the keys above need theirs spelled out.
    default:
        key = std::string(1, static_cast<char>(keycode));
        break;
    }
    std::string chord = "chord";
    if (modifiers & wxMOD_CONTROL)
    {
        chord += " ctrl";
    }
    if (modifiers & wxMOD_SHIFT)
    {
        chord += " shift";
    }
    if (modifiers & wxMOD_ALT)
    {
        chord += " alt";
    }
    // Modifiers come before the key: Ctrl+Shift+End is sent as "chord ctrl shift End".
    TypeOnTheSessionKeyboard(chord + " " + key);
}
#endif
