// GTK's input method, as the confined player uses it.
#pragma once

// IBus's input method module (which GTK 3 chooses by itself wherever it is
// installed: Debian's GTK recommends it from Debian 14 on) makes
// ~/.config/ibus/bus when it first starts, to watch there for IBus's
// daemon, and warns when it cannot: the confined player may not. Where the
// module is installed and the folder is missing (no IBus daemon has run for
// the user yet), this makes it, before the confinement, as the module
// would; it holds only the address files IBus's daemon writes.
void MakeInputMethodFolder();
