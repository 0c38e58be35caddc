// The GTK widgets a toolkit control is made of, for the GTK-only touches the
// toolkit has no call for.
#pragma once

#include <wx/window.h>

#include <gtk/gtk.h>

// `window`'s own GTK widget and then its direct children (internal ones
// too) that are of type `type`: a slider's scale, not the box around it.
// The list is the caller's, to free with g_list_free().
GList* OwnWidgetsOfType(wxWindow* window, GType type);
