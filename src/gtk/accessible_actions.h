// How an assistive tool's "click" reaches a button.
#pragma once

// The accessibility bridge carries out a tool's action inside its handling
// of the tool's request, after it has answered it. A button whose click
// opens a modal dialog ("öffnen") would hold that handling, and with it
// every later request to the program, for as long as the dialog is open: the
// program and the dialog would seem gone to the tool. From now on a button
// pressed through its action is clicked from the main loop instead, as soon
// as the bridge's handling is over; the click itself is the same.
void ClickAccessibleButtonsFromTheMainLoop();
