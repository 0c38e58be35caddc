/*
 * Walks other programs' accessibility trees over the AT-SPI bus and acts on the controls found
 * there. Each public function first looks up the program's root object by process id, then gathers
 * data from the tree or searches it by role and name and hands the match to a small action. No
 * tree is kept between calls, so every call reads the current state afresh. References from
 * libatspi are owned by the caller throughout, and errors are not reported separately: they show
 * up as null, an empty result or false.
 */
#include "screen_reader.h"

#include <atspi/atspi.h>

namespace
{
// Takes ownership of a string libatspi allocated: it is copied, then freed. Null becomes "", and
// g_free() accepts null, so a failed query needs no check at the call.
std::string Taken(gchar* text)
{
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// Appends the object before its children and descends depth first, which gives the tree order the
// header promises. It borrows `object`; the caller keeps its reference.
void Collect(AtspiAccessible* object, std::vector<AccessibleNode>& out)
{
    AccessibleNode node;
    node.role = atspi_accessible_get_role(object, nullptr);
    node.roleName = Taken(atspi_accessible_get_role_name(object, nullptr));
    node.name = Taken(atspi_accessible_get_name(object, nullptr));
    node.description = Taken(atspi_accessible_get_description(object, nullptr));
    // Not every object has a place on the screen: without this interface, or without an answer,
    // the node keeps its zero box.
    if (AtspiComponent* component = atspi_accessible_get_component_iface(object))
    {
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
    // A failed count is -1, so the loop simply does not run.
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

// Process `pid`'s application object on the bus, or null; the caller
// unrefs it.
AtspiAccessible* ProgramOf(pid_t pid)
{
    // Initialised once per process, on the first call. atspi_init() gives 0 on success and 1 when
    // it was initialised already, so both count as started.
    static const bool started = atspi_init() >= 0;
    AtspiAccessible* desktop = started ? atspi_get_desktop(0) : nullptr;
    if (!desktop)
    {
        return nullptr;
    }
    AtspiAccessible* found = nullptr;
    const int programs = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < programs && !found; ++i)
    {
        AtspiAccessible* program = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        // Asked by process first: a program that is not answering its bus
        // (this one, while it waits here) is never asked anything else.
        if (program && atspi_accessible_get_process_id(program, nullptr) == static_cast<guint>(pid))
        {
            // The reference moves to `found` and on to the caller, so only the programs that do
            // not match are released here; the loop then stops.
            found = program;
        }
        else if (program)
        {
            g_object_unref(program);
        }
    }
    g_object_unref(desktop);
    return found;
}

// The first object under `object` (itself included) of `role` named `name`
// (any when empty), or null; the caller unrefs it.
AtspiAccessible* Find(AtspiAccessible* object, int role, const std::string& name)
{
    // The name costs another question over the bus, so it is asked only of objects whose role fits
    // and only when a name was given.
    if (static_cast<int>(atspi_accessible_get_role(object, nullptr)) == role &&
        (name.empty() || Taken(atspi_accessible_get_name(object, nullptr)) == name))
    {
        // An extra reference, because the recursive caller drops its own on the child right after
        // this returns; without it the match could be gone before it is used.
        return static_cast<AtspiAccessible*>(g_object_ref(object));
    }
    AtspiAccessible* found = nullptr;
    const int children = atspi_accessible_get_child_count(object, nullptr);
    for (int i = 0; i < children && !found; ++i)
    {
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr))
        {
            found = Find(child, role, name);
            g_object_unref(child);
        }
    }
    return found;
}

// A reference of libatspi's, let go of at the end of the scope.
struct Held
{
    // Takes over the reference without adding one; null is allowed and makes the destructor do
    // nothing.
    explicit Held(gpointer object) : object(object) {}
    ~Held()
    {
        if (object)
        {
            g_object_unref(object);
        }
    }
    // A copy would release the same reference twice.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    gpointer object;
};

// `act` on the object of `role` named `name` in process `pid`'s tree.
template <typename Act> bool OnObject(pid_t pid, int role, const std::string& name, Act act)
{
    // `program` and `object` both live until `act` has returned, so `act` only borrows the object
    // and must not release it. When either lookup fails, `act` is not called and the result is
    // false.
    const Held program(ProgramOf(pid));
    const Held object(
        program.object ? Find(static_cast<AtspiAccessible*>(program.object), role, name) : nullptr);
    return object.object && act(static_cast<AtspiAccessible*>(object.object));
}
} // namespace

std::vector<AccessibleNode> AccessibleTree(pid_t pid)
{
    std::vector<AccessibleNode> tree;
    const Held program(ProgramOf(pid));
    if (program.object)
    {
        Collect(static_cast<AtspiAccessible*>(program.object), tree);
    }
    return tree;
}

bool DoAccessibleAction(pid_t pid, int role, const std::string& name, int action)
{
    return OnObject(pid, role, name,
                    [&](AtspiAccessible* object)
                    {
                        const Held actions(atspi_accessible_get_action_iface(object));
                        return actions.object && atspi_action_do_action(
                                                     ATSPI_ACTION(actions.object), action, nullptr);
                    });
}

bool SelectAccessibleRow(pid_t pid, int role, const std::string& name, const std::string& cell)
{
    return OnObject(pid, role, name,
                    [&](AtspiAccessible* object)
                    {
                        const Held table(atspi_accessible_get_table_iface(object));
                        // The search starts from the table found above, so a cell of the same name
                        // in another table does not match.
                        AtspiAccessible* found =
                            table.object ? Find(object, ATSPI_ROLE_TABLE_CELL, cell) : nullptr;
                        // A column's cell may hold a cell for each of its parts (an icon
                        // and a name): the table's own child is the one that counts.
                        while (found)
                        {
                            // Climbs until the parent is the table. For table > cell > name part,
                            // `found` starts at the part, moves up to the cell and stops there, as
                            // the cell's parent is the table.
                            const Held parent(atspi_accessible_get_parent(found, nullptr));
                            if (!parent.object || parent.object == object)
                            {
                                break;
                            }
                            // Swaps the reference held: the old one goes, and the parent gets one
                            // of its own because `parent` releases its at the end of each pass.
                            g_object_unref(found);
                            found = static_cast<AtspiAccessible*>(g_object_ref(parent.object));
                        }
                        // Owns `found` from here on, which is why the loop above had to finish
                        // changing it first.
                        const Held row(found);
                        const int index =
                            found ? atspi_accessible_get_index_in_parent(found, nullptr) : -1;
                        // Null when the object is no table; then `found` is null too, `index` is
                        // -1 and `rows` is not used.
                        auto* rows = ATSPI_TABLE(table.object);
                        const int at =
                            index >= 0 ? atspi_table_get_row_at_index(rows, index, nullptr) : -1;
                        // GTK refuses to select a row that is selected already.
                        return at >= 0 && (atspi_table_is_row_selected(rows, at, nullptr) ||
                                           atspi_table_add_row_selection(rows, at, nullptr));
                    });
}

bool SetAccessibleValue(pid_t pid, int role, const std::string& name, double value)
{
    // True reports that the call went through; the value is not read back.
    return OnObject(pid, role, name,
                    [&](AtspiAccessible* object)
                    {
                        const Held values(atspi_accessible_get_value_iface(object));
                        return values.object && atspi_value_set_current_value(
                                                    ATSPI_VALUE(values.object), value, nullptr);
                    });
}

std::vector<std::string> ShowingWindows(pid_t pid)
{
    std::vector<std::string> titles;
    const Held program(ProgramOf(pid));
    auto* application = static_cast<AtspiAccessible*>(program.object);
    // Only the application's direct children are looked at, so no deeper object is taken for a
    // window.
    const int children = application ? atspi_accessible_get_child_count(application, nullptr) : 0;
    for (int i = 0; i < children; ++i)
    {
        // A window may close between the count and this call; a null child leaves `states` null
        // and is skipped.
        const Held window(atspi_accessible_get_child_at_index(application, i, nullptr));
        auto* object = static_cast<AtspiAccessible*>(window.object);
        const Held states(object ? atspi_accessible_get_state_set(object) : nullptr);
        if (states.object && atspi_state_set_contains(static_cast<AtspiStateSet*>(states.object),
                                                      ATSPI_STATE_SHOWING))
        {
            titles.push_back(Taken(atspi_accessible_get_name(object, nullptr)));
        }
    }
    return titles;
}
