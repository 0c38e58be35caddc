#include "accessible_actions.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

namespace
{
gboolean (*clickAtOnce)(AtkAction*, gint);

gboolean Click(gpointer data)
{
    auto* button = static_cast<GtkWidget*>(data);
    // As GTK asks before it clicks: a button may have gone grey or hidden
    // in between.
    if (gtk_widget_is_sensitive(button) && gtk_widget_get_visible(button))
    {
        gtk_button_clicked(GTK_BUTTON(button));
    }
    g_object_unref(button);
    return G_SOURCE_REMOVE;
}

gboolean ClickLater(AtkAction* action, gint i)
{
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
    if (i != 0 || !widget || !GTK_IS_BUTTON(widget) || !gtk_widget_is_sensitive(widget) ||
        !gtk_widget_get_visible(widget))
    {
        return clickAtOnce(action, i);
    }
    g_idle_add(Click, g_object_ref(widget));
    return TRUE;
}
} // namespace

void ClickAccessibleButtonsFromTheMainLoop()
{
    // The class stays referenced for the rest of the run. Kinds of button
    // made later (toggle buttons among them) copy what it does then.
    gpointer buttons = g_type_class_ref(GTK_TYPE_BUTTON_ACCESSIBLE);
    auto* action = static_cast<AtkActionIface*>(g_type_interface_peek(buttons, ATK_TYPE_ACTION));
    if (action && action->do_action && action->do_action != ClickLater)
    {
        clickAtOnce = action->do_action;
        action->do_action = ClickLater;
    }
}
