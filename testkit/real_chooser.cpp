#include "real_chooser.h"
#include "failure.h"

#include <wx/app.h>
#include <wx/uiaction.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <vector>

namespace
{
// Every widget under `root`, internal children included, in tree order.
void CollectWidgets(GtkWidget* root, std::vector<GtkWidget*>& out)
{
    out.push_back(root);
    if (GTK_IS_CONTAINER(root))
    {
        gtk_container_forall(
            GTK_CONTAINER(root), [](GtkWidget* child, gpointer data)
            { CollectWidgets(child, *static_cast<std::vector<GtkWidget*>*>(data)); }, &out);
    }
}

GtkWidget* DialogWidget(wxFileDialog* dialog)
{
    return dialog->GetHandle();
}

// The X connection the dialog's events come through.
Display* XDisplayOf(wxFileDialog* dialog)
{
    return GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(DialogWidget(dialog)));
}

// The first widget on screen inside the dialog that `is` accepts.
GtkWidget* FindShown(wxFileDialog* dialog, bool (*is)(GtkWidget*))
{
    std::vector<GtkWidget*> widgets;
    CollectWidgets(DialogWidget(dialog), widgets);
    for (GtkWidget* widget : widgets)
    {
        if (is(widget) && gtk_widget_get_mapped(widget))
        {
            return widget;
        }
    }
    return nullptr;
}

// The chooser's file list: the one tree view on screen inside the dialog.
GtkTreeView* FileList(wxFileDialog* dialog)
{
    GtkWidget* list = FindShown(dialog, [](GtkWidget* w) -> bool { return GTK_IS_TREE_VIEW(w); });
    return list ? GTK_TREE_VIEW(list) : nullptr;
}

// The location bar (the search entry is an entry too).
GtkWidget* LocationEntry(wxFileDialog* dialog)
{
    return FindShown(dialog, [](GtkWidget* w) -> bool
                     { return GTK_IS_ENTRY(w) && !GTK_IS_SEARCH_ENTRY(w); });
}

// The text the first column shows for `iter`: the file's name as the user reads it.
std::string RowName(GtkTreeView* view, GtkTreeIter* iter)
{
    GtkTreeViewColumn* column = gtk_tree_view_get_column(view, 0);
    gtk_tree_view_column_cell_set_cell_data(column, gtk_tree_view_get_model(view), iter, FALSE,
                                            FALSE);
    std::string name;
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
    for (GList* cell = cells; cell; cell = cell->next)
    {
        if (GTK_IS_CELL_RENDERER_TEXT(cell->data))
        {
            gchar* text = nullptr;
            g_object_get(cell->data, "text", &text, nullptr);
            name = text ? text : "";
            g_free(text);
            break;
        }
    }
    g_list_free(cells);
    return name;
}

// Where a rectangle of `widget` (in its own coordinates) is on the screen.
wxPoint ScreenCentre(GtkWidget* widget, const GdkRectangle& rect)
{
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int x = 0, y = 0, originX = 0, originY = 0;
    gtk_widget_translate_coordinates(widget, top, rect.x + rect.width / 2, rect.y + rect.height / 2,
                                     &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(top), &originX, &originY);
    return wxPoint(originX + x, originY + y);
}

void Click(const wxPoint& where, bool twice)
{
    wxUIActionSimulator sim;
    sim.MouseMove(where);
    if (twice)
    {
        sim.MouseDblClick();
    }
    else
    {
        sim.MouseClick();
    }
}

// GTK runs its own modal loop for a message inside the chooser ("file not
// found"); nothing of the test runs until it is answered. This answers it
// from a GLib timer and reports what it said.
gboolean DismissChooserMessages(gpointer)
{
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window; window = window->next)
    {
        if (GTK_IS_MESSAGE_DIALOG(window->data) && gtk_widget_get_visible(GTK_WIDGET(window->data)))
        {
            gchar* text = nullptr;
            g_object_get(window->data, "text", &text, nullptr);
            ReportFailure(std::string("the chooser said: ") + (text ? text : ""));
            g_free(text);
            gtk_dialog_response(GTK_DIALOG(window->data), GTK_RESPONSE_CANCEL);
        }
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
}

void ClickWidget(GtkWidget* widget)
{
    GtkAllocation box;
    gtk_widget_get_allocation(widget, &box);
    Click(ScreenCentre(widget, GdkRectangle{0, 0, box.width, box.height}), false);
}
} // namespace

RealChooser::RealChooser(Script script) : script_(std::move(script))
{
    ++RealDialogsAllowed();
    Register();
}

RealChooser::~RealChooser()
{
    Unregister();
    --RealDialogsAllowed();
}

bool RealChooser::WaitFinished()
{
    return WaitFor([this] { return finished_; }, 30000, "the real file chooser to come and go");
}

int RealChooser::Enter(wxDialog* dialog)
{
    auto* fileDialog = dynamic_cast<wxFileDialog*>(dialog);
    if (!fileDialog || entered_)
    {
        return wxID_NONE; // the no-dialog guard decides
    }
    entered_ = true;
    // Runs inside the dialog's modal loop.
    wxTheApp->CallAfter([this, fileDialog] { Drive(fileDialog); });
    return wxID_NONE;
}

void RealChooser::Exit(wxDialog* dialog)
{
    if (entered_ && dynamic_cast<wxFileDialog*>(dialog))
    {
        finished_ = true;
        for (guint* source : {&messages_, &leftOpen_})
        {
            if (*source)
            {
                g_source_remove(*source);
                *source = 0;
            }
        }
    }
}

// Ends the dialog that a script left open.
static gboolean CancelLeftOpen(gpointer dialog)
{
    ReportFailure("the chooser was still open 5 s after its script");
    static_cast<wxFileDialog*>(dialog)->EndModal(wxID_CANCEL);
    return G_SOURCE_REMOVE;
}

void RealChooser::Drive(wxFileDialog* dialog)
{
    GtkWidget* widget = DialogWidget(dialog);
    const bool onScreen = WaitFor(
        [&]
        {
            GdkWindow* window = gtk_widget_get_window(widget);
            return gtk_widget_get_mapped(widget) && window && gdk_window_is_viewable(window);
        },
        10000, "the file chooser to be on screen");
    messages_ = g_timeout_add(200, DismissChooserMessages, nullptr);
    if (onScreen)
    {
        Hand hand(dialog);
        script_(hand);
    }
    // The dialog's own loop runs on from here, as after a person's last
    // key: waiting in a loop of the script's would slow down what GTK does
    // next. A script that went wrong must not leave the run blocked on it.
    if (dialog->IsShown())
    {
        leftOpen_ = g_timeout_add(5000, CancelLeftOpen, dialog);
    }
}

void RealChooser::Hand::Key(int keycode, int modifiers)
{
    GtkWidget* widget = DialogWidget(dialog_);
    wxUIActionSimulator sim;
    if (!keyboardOnly_)
    {
        // Without a window manager the keyboard goes where the pointer is: the
        // dialog's top edge, where no control takes a click or a key of its own.
        GtkAllocation box;
        gtk_widget_get_allocation(widget, &box);
        sim.MouseMove(ScreenCentre(widget, GdkRectangle{0, 0, box.width, 4}));
    }
    // A key sent anyway would go to whatever has the keyboard instead: the
    // player's focused "öffnen" would open a chooser no script drives.
    if (!WaitFor([&] { return gtk_window_is_active(GTK_WINDOW(widget)); }, 5000,
                 "the chooser to have the keyboard"))
    {
        return;
    }
    if (keycode == WXK_NONE)
    {
        return;
    }
    // From wxWidgets 3.2.11 on (Debian testing) the toolkit's simulator's
    // Alt reaches GTK as a key of no name that holds no modifier, and GTK
    // saw Home or R alone. Alt is held here as a keyboard holds it, by its
    // own key; Ctrl still comes through the simulator.
    Display* display = XDisplayOf(dialog_);
    const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
    const bool holdAlt = (modifiers & wxMOD_ALT) && alt != 0;
    if (holdAlt)
    {
        XTestFakeKeyEvent(display, alt, True, CurrentTime);
        XFlush(display);
    }
    sim.Char(keycode, holdAlt ? modifiers & ~wxMOD_ALT : modifiers);
    if (holdAlt)
    {
        XTestFakeKeyEvent(display, alt, False, CurrentTime);
        XFlush(display);
    }
}

void RealChooser::Hand::PressEnterAndLetGo()
{
    Display* display = XDisplayOf(dialog_);
    const KeyCode enter = XKeysymToKeycode(display, XK_Return);
    XTestFakeKeyEvent(display, enter, True, CurrentTime);
    XTestFakeKeyEvent(display, enter, False, CurrentTime);
    XFlush(display);
}

void RealChooser::Hand::PointAtOpen()
{
    GtkWidget* button =
        gtk_dialog_get_widget_for_response(GTK_DIALOG(DialogWidget(dialog_)), GTK_RESPONSE_ACCEPT);
    GtkAllocation box;
    gtk_widget_get_allocation(button, &box);
    wxUIActionSimulator().MouseMove(
        ScreenCentre(button, GdkRectangle{0, 0, box.width, box.height}));
    (void)WaitFor([&]
                  { return (gtk_widget_get_state_flags(button) & GTK_STATE_FLAG_PRELIGHT) != 0; },
                  5000, "the pointer over \"Open\"");
}

void RealChooser::Hand::ClickAndLetGo()
{
    Display* display = XDisplayOf(dialog_);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

void RealChooser::Hand::Type(const std::string& text)
{
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(DialogWidget(dialog_)));
    GtkEditable* entry = focus && GTK_IS_ENTRY(focus) ? GTK_EDITABLE(focus) : nullptr;
    const auto shows = [entry]
    {
        gchar* all = gtk_editable_get_chars(entry, 0, -1);
        const std::string result = all;
        g_free(all);
        return result;
    };
    // The location bar fills in the rest of a name it can guess while one
    // types; now and then that lands in the middle of the typing. A person
    // reads the bar before pressing Enter and types the path again.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        Key(WXK_NONE); // so that the chooser gets the keys
        wxUIActionSimulator().Text(text.c_str());
        if (!entry || WaitFor([&] { return shows() == text; }, 1000))
        {
            typed_ = g_get_monotonic_time();
            return;
        }
        Key('a', wxMOD_CONTROL);
    }
    ReportFailure("the location bar shows \"" + shows() + "\", not \"" + text + "\"");
}

void RealChooser::Hand::OpenLocationBar()
{
    // The chooser remembers whether its location bar was open last time;
    // Ctrl+L opens it when it is not.
    if (!LocationEntry(dialog_))
    {
        Key('l', wxMOD_CONTROL);
    }
    GtkWidget* entry = nullptr;
    if (!WaitFor([&] { return (entry = LocationEntry(dialog_)) != nullptr; }, 5000,
                 "the chooser's location bar"))
    {
        return;
    }
    ClickWidget(entry);
    Key('a', wxMOD_CONTROL); // what is typed or pasted replaces what stood there
}

void RealChooser::Hand::Paste(const std::string& text)
{
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text.c_str(), -1);
    OpenLocationBar();
    Key('v', wxMOD_CONTROL);
    // GTK fetches the clipboard's text through the X server, a while after
    // the key: an Enter pressed before it arrives confirms the row the list
    // has selected instead. A person sees the path in the bar first.
    GtkWidget* entry = LocationEntry(dialog_);
    const auto shows = [entry, &text]
    { return entry && text == gtk_entry_get_text(GTK_ENTRY(entry)); };
    (void)WaitFor(shows, 5000, "the location bar to show the pasted \"" + text + "\"");
}

bool RealChooser::Hand::ClickRow(const std::string& name, bool twice)
{
    wxPoint where;
    if (!FindRow(name, &where))
    {
        return false;
    }
    Click(where, twice);
    return true;
}

bool RealChooser::Hand::PointAtRow(const std::string& name)
{
    wxPoint where;
    if (!FindRow(name, &where))
    {
        return false;
    }
    wxUIActionSimulator().MouseMove(where);
    return true;
}

void RealChooser::Hand::DoubleClickAndLetGo()
{
    Display* display = XDisplayOf(dialog_);
    for (int click = 0; click < 2; ++click)
    {
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
    }
    XFlush(display);
}

bool RealChooser::Hand::FindRow(const std::string& name, wxPoint* where)
{
    // Where the list shows `name` now ("" when it does not), and what it shows.
    GtkTreeView* view = nullptr;
    std::string seen;
    const auto rowOf = [&]() -> std::string
    {
        view = FileList(dialog_);
        GtkTreeModel* model = view ? gtk_tree_view_get_model(view) : nullptr;
        GtkTreeIter iter;
        seen.clear();
        for (bool valid = model && gtk_tree_model_get_iter_first(model, &iter); valid;
             valid = gtk_tree_model_iter_next(model, &iter))
        {
            const std::string row = RowName(view, &iter);
            if (row == name)
            {
                gchar* where = gtk_tree_model_get_string_from_iter(model, &iter);
                const std::string result = where;
                g_free(where);
                return result;
            }
            seen += " \"" + row + "\"";
        }
        return std::string();
    };
    // The chooser fills its list in the background and may rebuild it once
    // more: a row is clicked once it has stood still for a moment, as a
    // person's eye waits for the list to settle.
    std::string row;
    GtkTreeModel* model = nullptr;
    auto since = std::chrono::steady_clock::now();
    const bool found = WaitFor(
        [&]
        {
            const std::string now = rowOf();
            GtkTreeModel* nowModel = view ? gtk_tree_view_get_model(view) : nullptr;
            if (now.empty() || now != row || nowModel != model)
            {
                row = now;
                model = nowModel;
                since = std::chrono::steady_clock::now();
                return false;
            }
            return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(300);
        },
        10000, "a row named \"" + name + "\" in the chooser's file list");
    if (!found)
    {
        ReportFailure("the list shows" + seen + " in " + CurrentFolder());
        return false;
    }
    GtkTreePath* path = gtk_tree_path_new_from_string(row.c_str());
    gtk_tree_view_scroll_to_cell(view, path, nullptr, FALSE, 0, 0);
    GdkRectangle cell;
    gtk_tree_view_get_cell_area(view, path, gtk_tree_view_get_column(view, 0), &cell);
    gtk_tree_path_free(path);
    gtk_tree_view_convert_bin_window_to_widget_coords(view, cell.x, cell.y, &cell.x, &cell.y);
    *where = ScreenCentre(GTK_WIDGET(view), cell);
    return true;
}

void RealChooser::Hand::ClickOpen()
{
    ClickWidget(
        gtk_dialog_get_widget_for_response(GTK_DIALOG(DialogWidget(dialog_)), GTK_RESPONSE_ACCEPT));
}

void RealChooser::Hand::ClickCancel()
{
    ClickWidget(
        gtk_dialog_get_widget_for_response(GTK_DIALOG(DialogWidget(dialog_)), GTK_RESPONSE_CANCEL));
}

std::string RealChooser::Hand::CurrentFolder() const
{
    gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(DialogWidget(dialog_)));
    const std::string result = folder ? folder : "";
    g_free(folder);
    return result;
}

std::string RealChooser::Hand::SelectedName() const
{
    GtkTreeView* view = FileList(dialog_);
    if (!view)
    {
        return std::string();
    }
    GtkTreeModel* model = nullptr;
    GList* rows = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(view), &model);
    std::string name;
    GtkTreeIter iter;
    if (rows && gtk_tree_model_get_iter(model, &iter, static_cast<GtkTreePath*>(rows->data)))
    {
        name = RowName(view, &iter);
    }
    g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    return name;
}

void RealChooser::Hand::TabToCancel()
{
    GtkWidget* cancel =
        gtk_dialog_get_widget_for_response(GTK_DIALOG(DialogWidget(dialog_)), GTK_RESPONSE_CANCEL);
    GtkWindow* window = GTK_WINDOW(DialogWidget(dialog_));
    for (int press = 0; press < 30 && gtk_window_get_focus(window) != cancel; ++press)
    {
        GtkWidget* before = gtk_window_get_focus(window);
        Key(WXK_TAB);
        (void)WaitFor([&] { return gtk_window_get_focus(window) != before; }, 1000);
    }
    if (gtk_window_get_focus(window) != cancel)
    {
        ReportFailure("Tab never reached \"Cancel\"");
    }
}

namespace
{
// The location bar's completion list while it is on screen: a tree view in a
// pop-up window of its own.
GtkTreeView* ShownCompletionList()
{
    GtkTreeView* list = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window && !list; window = window->next)
    {
        GtkWidget* widget = GTK_WIDGET(window->data);
        if (gtk_window_get_window_type(GTK_WINDOW(widget)) != GTK_WINDOW_POPUP ||
            !gtk_widget_get_mapped(widget))
        {
            continue;
        }
        std::vector<GtkWidget*> inside;
        CollectWidgets(widget, inside);
        for (GtkWidget* part : inside)
        {
            if (!list && GTK_IS_TREE_VIEW(part) && gtk_widget_get_mapped(part))
            {
                list = GTK_TREE_VIEW(part);
            }
        }
    }
    g_list_free(windows);
    return list;
}

// The text of the highlighted row of a completion list ("" when none is).
std::string Highlighted(GtkTreeView* list)
{
    GtkTreeModel* model = nullptr;
    GtkTreeIter row;
    std::string text;
    if (gtk_tree_selection_get_selected(gtk_tree_view_get_selection(list), &model, &row))
    {
        // The list's renderer shows the name; read what it shows.
        GList* renderers =
            gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(gtk_tree_view_get_column(list, 0)));
        if (renderers)
        {
            gtk_tree_view_column_cell_set_cell_data(gtk_tree_view_get_column(list, 0), model, &row,
                                                    FALSE, FALSE);
            gchar* shown = nullptr;
            g_object_get(renderers->data, "text", &shown, nullptr);
            text = shown ? shown : "";
            g_free(shown);
            g_list_free(renderers);
        }
    }
    return text;
}
} // namespace

bool RealChooser::Hand::PickCompletion(const std::string& name)
{
    // GTK filters the list again 300 ms after the last key, clearing what is
    // highlighted; a person reads the list before moving down it.
    GtkTreeView* list = nullptr;
    const auto settled = [&]
    {
        list = ShownCompletionList();
        return list && g_get_monotonic_time() - typed_ > 400 * 1000;
    };
    if (!WaitFor(settled, 5000, "the location bar's completion list, settled"))
    {
        return false;
    }
    // Down until the row one wants is highlighted, as one reads the list.
    for (int press = 0; press < 20 && Highlighted(list) != name; ++press)
    {
        const std::string before = Highlighted(list);
        Key(WXK_DOWN);
        (void)WaitFor([&] { return Highlighted(list) != before; }, 1000);
    }
    if (Highlighted(list) != name)
    {
        ReportFailure("the completion list never highlighted \"" + name + "\"");
        return false;
    }
    const std::string before = LocationText();
    Key(WXK_RETURN);
    return WaitFor([&] { return LocationText() != before; }, 5000,
                   "the location bar to take the completion");
}

std::string RealChooser::Hand::LocationText() const
{
    GtkWidget* entry = LocationEntry(dialog_);
    return entry ? gtk_entry_get_text(GTK_ENTRY(entry)) : "";
}
