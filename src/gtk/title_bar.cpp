#include "title_bar.h"
#include "widgets.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace
{
// As GTK decides it: on Wayland, unless the compositor offers to draw the
// frame (sway and KWin do). On X11 the window manager draws it, and the
// toolkit reads its size from the frame extents.
bool GtkDrawsTheTitleBar(GtkWindow* window)
{
#ifdef GDK_WINDOWING_WAYLAND
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    return gtk_window_get_decorated(window) && GDK_IS_WAYLAND_DISPLAY(display) &&
           !gdk_wayland_display_prefers_ssd(display);
#else
    (void)window;
    return false;
#endif
}
} // namespace

void KeepOuterSizeWithGtksTitleBar(wxTopLevelWindow* frame)
{
    GtkWindow* window = GTK_WINDOW(frame->GetHandle());
    if (!GtkDrawsTheTitleBar(window))
    {
        return;
    }
    // GTK makes its title bar when the window is realized; before it is
    // shown, so the compositor is first asked for the right size.
    gtk_widget_realize(GTK_WIDGET(window));
    GList* bars = OwnWidgetsOfType(frame, GTK_TYPE_HEADER_BAR);
    const wxSize outer = frame->GetSize();
    int titleBarHeight = 0;
    if (bars)
    {
        gtk_widget_get_preferred_height_for_width(GTK_WIDGET(bars->data), outer.x, nullptr,
                                                  &titleBarHeight);
    }
    g_list_free(bars);
    // The toolkit then asks GTK for the client area alone, and GTK adds its
    // title bar and its shadow to that.
    frame->SetClientSize(outer.x, outer.y - titleBarHeight);
}
