// What a screen reader reads for controls whose own text says nothing: the
// sliders and the media area. Each port gives the name and description
// through its own accessibility interface (ATK on GTK, MSAA on Windows).
#pragma once

#include <wx/string.h>
#include <wx/window.h>

// Names and describes `window` for screen readers; nothing on screen changes.
void DescribeForScreenReaders(wxWindow* window, const wxString& name, const wxString& description);
