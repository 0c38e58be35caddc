/*
 * Labels the first match from OwnWidgetsOfType through ATK; no match gives a null list, and
 * nothing is set.
 */
#include "gtk_accessibility.h"
#include "gtk_widgets.h"

#include <gtk/gtk.h>

void DescribeForScreenReaders(wxWindow* window, GType type, const wxString& name,
                              const wxString& description)
{
    GList* widgets = OwnWidgetsOfType(window, type);
    if (widgets)
    {
        AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(widgets->data));
        // ATK copies the text, so the temporary buffer may go.
        atk_object_set_name(accessible, name.utf8_str());
        atk_object_set_description(accessible, description.utf8_str());
    }
    g_list_free(widgets);
}
