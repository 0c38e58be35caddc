// GTK's file chooser as the player's dialog uses it.
#pragma once

#include <wx/filedlg.h>

// However a choice is confirmed (a double-click or Enter on a file row,
// Enter in the location bar, a click on "Open"), the dialog answers at once.
// GTK shows its default button pressed for 250 ms whenever something other
// than a click activates it, and answers only then: Enter in the location
// bar paid that twice, a double-click once. The chooser's own decisions (a
// folder opens, a missing name, the completion list) stay as they are; only
// the button's pressed look is given up.
void AnswerConfirmedChoiceAtOnce(wxFileDialog* dialog);

// A confined player may not create files beside the recent-files list
// (~/.local/share), and GTK rewrites the list by writing a new one there and
// renaming it over the old: the player adds nothing to the list. GTK still
// keeps every choice in its copy of the list (the chooser's Recent place
// shows it for the rest of the run) and tries to rewrite the file after each
// choice and once more at the end, warning each time it is refused. Before
// the confinement, this makes the list's folder if it is missing, as GTK does
// when it first looks for the list (GTK's complaint is a critical when it
// cannot); LeaveRefusalsOutOfTheLog() (refusals.h) leaves those warnings out.
void QuietRefusedRecentFiles();
