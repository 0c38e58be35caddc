// Styling of single GTK widgets, for controls the theme draws wrongly at the
// window's fixed sizes.
#pragma once

#include <wx/window.h>

#include <glib-object.h>

// Adds `css` to the style of `window`'s own GTK widgets of type `type`, and of
// nothing else: theme and other controls keep theirs.
void Restyle(wxWindow* window, GType type, const char* css);
