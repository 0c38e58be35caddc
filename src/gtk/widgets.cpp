/*
 * Runs one callback over the window's handle and then its direct children, gathering matches in a
 * shared record.
 */
#include "widgets.h"

GList* OwnWidgetsOfType(wxWindow* window, GType type)
{
    struct Search
    {
        GType type;
        GList* found;
    } search{type, nullptr};
    GtkCallback consider = [](GtkWidget* widget, gpointer data)
    {
        auto* search = static_cast<Search*>(data);
        if (G_TYPE_CHECK_INSTANCE_TYPE(widget, search->type))
        {
            // Appending keeps the handle ahead of its children for callers that take the first
            // match.
            search->found = g_list_append(search->found, widget);
        }
    };
    GtkWidget* handle = window->GetHandle();
    consider(handle, &search);
    if (GTK_IS_CONTAINER(handle))
    {
        gtk_container_forall(GTK_CONTAINER(handle), consider, &search);
    }
    return search.found;
}
