// How the bench's programs confirm a file in GTK's real chooser, the way a
// person does, printing "T0 <ns>" (CLOCK_MONOTONIC) the moment the
// confirming key goes to the X server:
//   paste  the path pasted into the location bar, then Enter
//   list   the file's row selected in the list shown (its folder), then Enter
//   click  the file's row selected, then a click on "Open"
#ifndef CONFIRM_H
#define CONFIRM_H

#include "real_chooser.h"

#include <cstdio>
#include <ctime>
#include <string>

inline void PrintT0()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("T0 %lld\n", now.tv_sec * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
}

// `timed`: whether this choice prints T0.
inline RealChooser::Script ConfirmScript(const std::string& way, const std::string& path,
                                         bool timed = true)
{
    return [way, path, timed](RealChooser::Hand& hand)
    {
        if (way == "paste")
        {
            hand.Paste(path);
        }
        else
        {
            hand.ClickRow(path.substr(path.rfind('/') + 1), false);
        }
        if (way == "click")
        {
            hand.PointAtOpen();
        }
        else
        {
            hand.Key(WXK_NONE); // the pointer over the chooser, so that it gets the key
        }
        if (timed)
        {
            PrintT0();
        }
        if (way == "click")
        {
            hand.ClickAndLetGo();
        }
        else
        {
            hand.PressEnterAndLetGo();
        }
    };
}

#endif
