#include "accessibility.h"
#include "widgets.h"

#include <wx/slider.h>

#include <gtk/gtk.h>

void DescribeForScreenReaders(wxWindow* window, const wxString& name, const wxString& description)
{
    // A slider is a container around its scale; the reader meets the scale.
    const GType type = dynamic_cast<wxSlider*>(window) ? GTK_TYPE_SCALE : GTK_TYPE_WIDGET;
    GList* widgets = OwnWidgetsOfType(window, type);
    if (widgets)
    {
        AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(widgets->data));
        atk_object_set_name(accessible, name.utf8_str());
        atk_object_set_description(accessible, description.utf8_str());
    }
    g_list_free(widgets);
}
