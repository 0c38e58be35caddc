// Lets the player show GTK's own file chooser for real and drives it while it
// is modal, the way a person does: keys and clicks through the X server, text
// through the clipboard. No test hook answers the dialog. What goes wrong is
// reported through the kit's failure report.
#pragma once

#include "event_loop.h"
#include "real_dialogs.h"

#include <wx/filedlg.h>
#include <wx/modalhook.h>

#include <cstdint>
#include <functional>
#include <string>

class RealChooser : public wxModalDialogHook
{
public:
    class Hand;
    using Script = std::function<void(Hand&)>;

    // Lets one real file dialog through; `script` runs inside its modal loop
    // once it is on screen.
    explicit RealChooser(Script script);
    ~RealChooser() override;

    // Waits (bounded) until the dialog has come and gone.
    [[nodiscard]] bool WaitFinished();

    // What a person does with the chooser, for scripts.
    class Hand
    {
    public:
        explicit Hand(wxFileDialog* dialog) : dialog_(dialog) {}
        wxFileDialog* Dialog() const
        {
            return dialog_;
        }
        // A key with modifiers (wxMOD_CONTROL, wxMOD_ALT), pressed with the
        // pointer over the chooser so that it gets the key.
        void Key(int keycode, int modifiers = 0);
        // From now on keys go to the chooser without the pointer moving: a
        // user without a mouse, under a window manager that gives the
        // dialog the focus.
        void KeyboardOnly()
        {
            keyboardOnly_ = true;
        }
        // Presses and releases Enter and returns at once, leaving the
        // program free to act on it, as a person's key press does (Key()
        // waits a little around each key). The pointer must be over the
        // chooser already (Key(WXK_NONE)).
        void PressEnterAndLetGo();
        // Moves the pointer over "Open"; then a click there that returns at
        // once, as PressEnterAndLetGo() does for Enter.
        void PointAtOpen();
        void ClickAndLetGo();
        // Types `text` key by key.
        void Type(const std::string& text);
        // Opens the location bar (Ctrl+L) unless it is open, clicks into it
        // and selects what it holds.
        void OpenLocationBar();
        // Puts `text` on the clipboard and pastes it into the location bar.
        void Paste(const std::string& text);
        // Waits for the file list to show a row named `name`, then clicks it
        // once or twice. False (with a failure) when no such row appears.
        bool ClickRow(const std::string& name, bool twice);
        // Moves the pointer over the row named `name` (waiting as ClickRow
        // does); then a double-click there that returns at once.
        bool PointAtRow(const std::string& name);
        void DoubleClickAndLetGo();
        // Clicks the "Open" or the "Cancel" button.
        void ClickOpen();
        void ClickCancel();
        // Presses Tab until "Cancel" has the focus, as a keyboard user
        // watching the focus ring does.
        void TabToCancel();
        // Waits for the location bar's completion list, moves down it to
        // the row showing `name` and takes it with Enter; true once the
        // location bar shows what was taken.
        bool PickCompletion(const std::string& name);
        // What the location bar holds ("" when it is not shown).
        std::string LocationText() const;
        // The folder the chooser shows, and the name of the selected row.
        std::string CurrentFolder() const;
        std::string SelectedName() const;

    private:
        // Where the list shows a row named `name`, once it has settled.
        bool FindRow(const std::string& name, wxPoint* where);

        wxFileDialog* dialog_;
        bool keyboardOnly_ = false;
        std::int64_t typed_ = 0; // when Type() last saw its text in place (µs, monotonic)
    };

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    void Drive(wxFileDialog* dialog);

    Script script_;
    unsigned messages_ = 0; // GLib sources, removed when the dialog ends
    unsigned leftOpen_ = 0;
    bool entered_ = false;
    bool finished_ = false;
};
