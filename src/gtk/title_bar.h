// The frame's outer size where GTK draws the title bar itself (client-side
// decorations: GNOME's mutter and weston on Wayland offer the compositor's
// none). The toolkit takes that title bar and the shadow around it out of
// the size it is given twice over, which left the window 201 x 73 on
// screen with most of its controls cut off.
#pragma once

#include <wx/toplevel.h>

// Where GTK draws `frame`'s title bar, gives the frame the outer size it was
// last given, title bar included, as a window manager's frame is: the
// client area keeps the width and what is left of the height below the
// title bar. Elsewhere it changes nothing.
void KeepOuterSizeWithGtksTitleBar(wxTopLevelWindow* frame);
