#include "file_chooser.h"

#include <gtk/gtk.h>

#include <cstring>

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

namespace
{
gchar* recentFiles; // the list's path in quotes, as GTK's warnings name it

const char* Field(const GLogField* fields, gsize count, const char* key)
{
    for (gsize i = 0; i < count; ++i)
    {
        if (fields[i].length < 0 && std::strcmp(fields[i].key, key) == 0)
        {
            return static_cast<const char*>(fields[i].value);
        }
    }
    return "";
}

GLogWriterOutput LeaveOutRecentFilesRefusals(GLogLevelFlags level, const GLogField* fields,
                                             gsize count, gpointer data)
{
    // "Attempting to store changes into '<list>', but failed: ..." and
    // "Attempting to set the permissions of '<list>', but failed: ...".
    if ((level & G_LOG_LEVEL_WARNING) &&
        std::strcmp(Field(fields, count, "GLIB_DOMAIN"), "Gtk") == 0)
    {
        const char* message = Field(fields, count, "MESSAGE");
        if (g_str_has_prefix(message, "Attempting to ") && std::strstr(message, recentFiles))
        {
            return G_LOG_WRITER_HANDLED;
        }
    }
    return g_log_writer_default(level, fields, count, data);
}
} // namespace

void QuietRefusedRecentFiles()
{
    g_mkdir_with_parents(g_get_user_data_dir(), 0755);
    gchar* list = g_build_filename(g_get_user_data_dir(), "recently-used.xbel", nullptr);
    recentFiles = g_strdup_printf("'%s'", list);
    g_free(list);
    g_log_set_writer_func(LeaveOutRecentFilesRefusals, nullptr, nullptr);
}
