// How many real (not test-hook-answered) modal dialogs are expected now; the
// tests' no-dialog guard lets a dialog through only while this is above zero.
// A driver of a real dialog counts itself in while it is at work.
#pragma once

inline int& RealDialogsAllowed()
{
    static int allowed = 0;
    return allowed;
}
