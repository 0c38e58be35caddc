/*
 * Finds one process on the AT-SPI desktop and copies its accessibility tree into plain structs.
 * AccessibleTree looks for the process among the desktop's children, and Collect then walks down
 * from it, adding to one shared vector. Strings and object references obtained from AT-SPI are
 * released here, so callers hold nothing of the library's.
 */
#include "screen_reader.h"

#include <atspi/atspi.h>

namespace
{
// Copies a string the library allocated and frees the original; null, as after a failed query,
// becomes an empty string.
std::string Taken(gchar* text)
{
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// Adds the object before its children, depth first, so a parent precedes its descendants. The
// caller keeps its reference to `object`.
void Collect(AtspiAccessible* object, std::vector<AccessibleNode>& out)
{
    AccessibleNode node;
    node.role = atspi_accessible_get_role(object, nullptr);
    node.roleName = Taken(atspi_accessible_get_role_name(object, nullptr));
    node.name = Taken(atspi_accessible_get_name(object, nullptr));
    node.description = Taken(atspi_accessible_get_description(object, nullptr));
    if (AtspiComponent* component = atspi_accessible_get_component_iface(object))
    {
        // An object without a component interface or extents keeps the zero rectangle.
        if (AtspiRect* box =
                atspi_component_get_extents(component, ATSPI_COORD_TYPE_WINDOW, nullptr))
        {
            node.x = box->x;
            node.y = box->y;
            node.width = box->width;
            node.height = box->height;
            g_free(box);
        }
        g_object_unref(component);
    }
    out.push_back(node);
    const int children = atspi_accessible_get_child_count(object, nullptr);
    for (int i = 0; i < children; ++i)
    {
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr))
        {
            Collect(child, out);
            g_object_unref(child);
        }
    }
}
} // namespace

std::vector<AccessibleNode> AccessibleTree(pid_t pid)
{
    static const bool started = atspi_init() >= 0;
    std::vector<AccessibleNode> tree;
    AtspiAccessible* desktop = started ? atspi_get_desktop(0) : nullptr;
    if (!desktop)
    {
        return tree;
    }
    const int programs = atspi_accessible_get_child_count(desktop, nullptr);
    // Collect adds at least one node, so a non-empty tree means the process was found and ends the
    // search.
    for (int i = 0; i < programs && tree.empty(); ++i)
    {
        AtspiAccessible* program = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        // Asked by process first: a program that is not answering its bus
        // (this one, while it waits here) is never asked anything else.
        if (program && atspi_accessible_get_process_id(program, nullptr) == static_cast<guint>(pid))
        {
            Collect(program, tree);
        }
        if (program)
        {
            g_object_unref(program);
        }
    }
    g_object_unref(desktop);
    return tree;
}
