// Warnings of what the confinement refuses, where the player works on
// without it and the user can do nothing about it.
#pragma once

// From now on leaves these warnings, and only these, out of the log:
// - GTK's, each time it is refused a rewrite of the recent-files list
//   (see QuietRefusedRecentFiles);
// - the accessibility bridge's, when a screen reader asks it for a
//   connection of its own and it may not make that connection's socket in
//   the runtime folder: the reader then reaches the player through the
//   accessibility bus, as it does every program that offers none.
void LeaveRefusalsOutOfTheLog();
