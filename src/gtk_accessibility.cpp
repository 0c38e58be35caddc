#include "gtk_accessibility.h"

#include <gtk/gtk.h>

void DescribeForScreenReaders(wxWindow* window, GType type, const wxString& name,
                              const wxString& description)
{
    struct Search
    {
        GType type;
        GtkWidget* found;
    } search{type, nullptr};
    GtkCallback consider = [](GtkWidget* widget, gpointer data)
    {
        auto* search = static_cast<Search*>(data);
        if (!search->found && G_TYPE_CHECK_INSTANCE_TYPE(widget, search->type))
        {
            search->found = widget;
        }
    };
    GtkWidget* handle = window->GetHandle();
    consider(handle, &search);
    if (!search.found && GTK_IS_CONTAINER(handle))
    {
        gtk_container_forall(GTK_CONTAINER(handle), consider, &search);
    }
    if (search.found)
    {
        AtkObject* accessible = gtk_widget_get_accessible(search.found);
        atk_object_set_name(accessible, name.utf8_str());
        atk_object_set_description(accessible, description.utf8_str());
    }
}
