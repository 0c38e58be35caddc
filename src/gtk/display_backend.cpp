#include "display_backend.h"

#include <wx/utils.h>

#include <cstdlib>

namespace
{
bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

bool x11Preferred = false;
} // namespace

void PreferX11UnderWayland()
{
    x11Preferred =
        IsSet("WAYLAND_DISPLAY") && IsSet("DISPLAY") && std::getenv("GDK_BACKEND") == nullptr;
    if (x11Preferred)
    {
        setenv("GDK_BACKEND", "x11", 1);
    }
}

void ForgetX11Preference()
{
    if (x11Preferred)
    {
        unsetenv("GDK_BACKEND");
        x11Preferred = false;
    }
}

void DrawGlVideoOnGtksDisplay()
{
    // The GL sink goes to Wayland whenever WAYLAND_DISPLAY is set, and then
    // crashes drawing into the X11 window GTK gave the media control.
    if (IsSet("WAYLAND_DISPLAY") && wxGetDisplayInfo().type == wxDisplayX11 &&
        std::getenv("GST_GL_WINDOW") == nullptr)
    {
        setenv("GST_GL_WINDOW", "x11", 1);
    }
}
