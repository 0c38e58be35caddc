#include "file_chooser.h"

#include <gtk/gtk.h>

namespace
{
// GtkButton ends a pending activation, "clicked" included, when a key is
// released on it: that is how a button activated from the keyboard lets go
// early. A release sent right after the activation started ends it at once.
// Later, from the main loop, so that whoever activated the button (the
// chooser's list, its location bar, the dialog) has finished first.
gboolean ReleaseAtOnce(gpointer data)
{
    auto* button = static_cast<GtkWidget*>(data);
    GdkWindow* window = gtk_widget_get_window(button);
    if (window && gtk_widget_get_realized(button))
    {
        GdkEvent* release = gdk_event_new(GDK_KEY_RELEASE);
        release->key.window = GDK_WINDOW(g_object_ref(window));
        release->key.send_event = TRUE;
        release->key.time = GDK_CURRENT_TIME;
        release->key.keyval = GDK_KEY_Return;
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(button));
        if (GdkDevice* keyboard = seat ? gdk_seat_get_keyboard(seat) : nullptr)
        {
            gdk_event_set_device(release, keyboard);
        }
        gtk_widget_event(button, release);
        gdk_event_free(release);
    }
    g_object_unref(button);
    return G_SOURCE_REMOVE;
}

void OnActivate(GtkWidget* button, gpointer)
{
    g_idle_add_full(G_PRIORITY_HIGH, ReleaseAtOnce, g_object_ref(button), nullptr);
}
} // namespace

void AnswerConfirmedChoiceAtOnce(wxFileDialog* dialog)
{
    GtkWidget* open =
        gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog->GetHandle()), GTK_RESPONSE_ACCEPT);
    if (open)
    {
        g_signal_connect_after(open, "activate", G_CALLBACK(OnActivate), nullptr);
    }
}

void QuietRefusedRecentFiles()
{
    g_mkdir_with_parents(g_get_user_data_dir(), 0755);
}
