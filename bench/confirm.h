// How the bench's programs confirm a file in GTK's real chooser, the way a
// person does, printing "T0 <ns>" (CLOCK_MONOTONIC) the moment the
// confirming key goes to the X server:
//   paste  the path pasted into the location bar, then Enter
//   list   the file's row selected in the list shown (its folder), then Enter
//   click  the file's row selected, then a click on "Open"
//   double a double-click on the file's row
#pragma once

#include "real_chooser.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <ctime>
#include <string>

// Prints "T0 <ns>", or "MARK <name> <ns>" for a later moment on the way to
// the sound.
inline void PrintMoment(const char* mark = nullptr)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns = now.tv_sec * 1000000000LL + now.tv_nsec;
    if (mark)
    {
        std::printf("MARK %s %lld\n", mark, ns);
    }
    else
    {
        std::printf("T0 %lld\n", ns);
    }
    std::fflush(stdout);
}

// `timed`: whether this choice prints T0.
inline RealChooser::Script ConfirmScript(const std::string& way, const std::string& path,
                                         bool timed = true)
{
    return [way, path, timed](RealChooser::Hand& hand)
    {
        const std::string name = path.substr(path.rfind('/') + 1);
        if (way == "paste")
        {
            hand.Paste(path);
        }
        else if (way != "double")
        {
            hand.ClickRow(name, false);
        }
        if (way == "click")
        {
            hand.PointAtOpen();
        }
        else if (way == "double")
        {
            hand.PointAtRow(name);
        }
        else
        {
            hand.Key(WXK_NONE); // the pointer over the chooser, so that it gets the key
        }
        if (timed)
        {
            // When GTK's chooser answers (the toolkit closes the dialog then).
            g_signal_connect(
                hand.Dialog()->GetHandle(), "response",
                G_CALLBACK(+[](GtkWidget*, int, gpointer) { PrintMoment("response"); }), nullptr);
            PrintMoment();
        }
        if (way == "click")
        {
            hand.ClickAndLetGo();
        }
        else if (way == "double")
        {
            hand.DoubleClickAndLetGo();
        }
        else
        {
            hand.PressEnterAndLetGo();
        }
    };
}
