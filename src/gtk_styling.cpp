/*
 * Adds a CSS provider to the style context of the window's GTK widget and of its direct children,
 * where they are of the given type or derive from it.
 */
#include "gtk_styling.h"

#include <gtk/gtk.h>

void Restyle(wxWindow* window, GType type, const char* css)
{
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    struct Target
    {
        GType type;
        GtkStyleProvider* provider;
    } target{type, GTK_STYLE_PROVIDER(provider)};
    GtkCallback apply = [](GtkWidget* widget, gpointer data)
    {
        const auto* target = static_cast<Target*>(data);
        if (G_TYPE_CHECK_INSTANCE_TYPE(widget, target->type))
        {
            gtk_style_context_add_provider(gtk_widget_get_style_context(widget), target->provider,
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        }
    };
    GtkWidget* handle = window->GetHandle();
    // The container walk below leaves out the handle itself.
    apply(handle, &target);
    if (GTK_IS_CONTAINER(handle))
    {
        gtk_container_forall(GTK_CONTAINER(handle), apply, &target);
    }
    // Each matching style context holds its own reference, so the styling outlives this one.
    g_object_unref(provider);
}
