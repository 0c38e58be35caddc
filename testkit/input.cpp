#include "input.h"

#include <wx/uiaction.h>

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
