// Test entry point: brings up the toolkit once per process through the
// player's own application class (its start-up, without its window), turns
// every toolkit assertion and every unexpected modal dialog into a test
// failure, then runs the tests.
#include "failure.h"
#include "real_dialogs.h"
#ifdef __WXGTK__
#include "test_process.h"
#endif

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/dialog.h>

#include <csignal>
#include <cstdio>
#ifdef __WXGTK__
#include <execinfo.h>
#include <glib.h>
#include <unistd.h>
#endif

namespace
{
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str(), line) << "toolkit assertion in " << func.utf8_str() << ": "
                                          << cond.utf8_str() << " " << msg.utf8_str();
}

// Registered first, so it is asked last: only dialogs that no test expects
// reach it, and it answers them with Cancel instead of blocking the run.
class UnexpectedDialogHook : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dialog) override
    {
        if (RealDialogsAllowed() > 0)
        {
            return wxID_NONE;
        }
        ADD_FAILURE() << "unexpected modal dialog \"" << dialog->GetTitle().utf8_str() << "\"";
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};
#ifdef __WXGTK__
// A crash prints where it happened, so that one seen once in CI can be found.
void PrintCrash(int signal)
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    dprintf(STDERR_FILENO, "\n*** signal %d, backtrace:\n", signal);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
#endif
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
#ifdef __WXGTK__
    std::signal(SIGSEGV, PrintCrash);
    std::signal(SIGABRT, PrintCrash);
#endif
    if (GTEST_FLAG_GET(list_tests))
    {
        return RUN_ALL_TESTS();
    }

#ifdef __WXGTK__
    PrepareTestProcess();
#endif
    // What the test kit finds wrong fails the running test.
    SetFailureReport([](const std::string& message) { ADD_FAILURE() << message; });
    // Creates the player's application class and runs its Initialize(); each
    // test makes the windows it needs.
    if (!wxEntryStart(argc, argv))
    {
        fprintf(stderr, "cannot initialise the toolkit (is DISPLAY set?)\n");
        return 1;
    }
    wxSetAssertHandler(FailOnAssert);
    UnexpectedDialogHook unexpectedDialogs;
    unexpectedDialogs.Register();
#ifdef __WXGTK__
    // The player runs in GTK's main loop, which holds GLib's default context
    // for as long as it runs, so that a call another thread invokes there
    // waits for this thread. The tests turn the loop an iteration at a time,
    // which lets the context go in between: GStreamer's player thread could
    // then take it, run the toolkit's signal dispatch itself and drop the
    // player's last reference there, freeing its own thread's object under
    // it (a crash at teardown on GStreamer 1.26, about 1 test in 100).
    // Held here as the main loop holds it.
    g_main_context_acquire(g_main_context_default());
#endif

    const int result = RUN_ALL_TESTS();

#ifdef __WXGTK__
    g_main_context_release(g_main_context_default());
#endif
    unexpectedDialogs.Unregister();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
