/*
 * Parses the CSS into one provider shared by the matching widgets' own style contexts; GTK does
 * not pass such a provider on to child widgets.
 */
#include "styling.h"
#include "widgets.h"

#include <gtk/gtk.h>

void Restyle(wxWindow* window, GType type, const char* css)
{
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    GList* widgets = OwnWidgetsOfType(window, type);
    for (GList* widget = widgets; widget; widget = widget->next)
    {
        gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(widget->data)),
                                       GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    g_list_free(widgets);
    // Each style context holds its own reference, which keeps the provider alive.
    g_object_unref(provider);
}
