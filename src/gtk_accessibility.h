// What a screen reader reads for controls whose own text says nothing: the
// sliders and the media area. GTK's accessibility (ATK) only; elsewhere the
// toolkit's defaults stand.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

#include <glib-object.h>

// Names and describes the first of `window`'s own GTK widgets (the window's
// widget, then its children) that is of type `type`: a slider's scale, not
// the container around it. Nothing on screen changes.
void DescribeForScreenReaders(wxWindow* window, GType type, const wxString& name,
                              const wxString& description);
