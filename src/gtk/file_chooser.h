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
