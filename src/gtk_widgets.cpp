/*
 * Collects the window's GTK widget, then its direct children, internal ones included, that match a
 * type or derive from it; grandchildren are not searched.
 */
#include "gtk_widgets.h"

std::vector<GtkWidget*> OwnWidgetsOfType(wxWindow* window, GType type)
{
    struct Search
    {
        GType type;
        std::vector<GtkWidget*> found;
    } search{type, {}};
    GtkCallback consider = [](GtkWidget* widget, gpointer data)
    {
        auto* search = static_cast<Search*>(data);
        if (G_TYPE_CHECK_INSTANCE_TYPE(widget, search->type))
        {
            search->found.push_back(widget);
        }
    };
    GtkWidget* handle = window->GetHandle();
    consider(handle, &search);
    if (GTK_IS_CONTAINER(handle))
    {
        gtk_container_forall(GTK_CONTAINER(handle), consider, &search);
    }
    // No references are taken: the pointers last only as long as the widgets.
    return search.found;
}
