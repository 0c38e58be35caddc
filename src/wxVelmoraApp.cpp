#include "wxVelmoraApp.h"
#include "wxVelmoraFrm.h"

#ifdef __WXGTK__
#include "gtk/accessible_actions.h"
#include "gtk/confinement.h"
#include "gtk/file_chooser.h"
#include "gtk/fonts.h"
#include "gtk/image_loaders.h"
#include "gtk/input_method.h"
#include "gtk/refusals.h"
#include "gtk/engine/media_engine.h"
#endif

// The test and bench programs start the toolkit through this class from a
// main() of their own. The tests start programs and write files of their
// own, so they are not confined (they start the player itself to see it
// confined); the bench confines its player as the player does.
#ifdef WXVELMORA_NO_MAIN
wxIMPLEMENT_APP_NO_MAIN(wxVelmoraFrmApp);
bool confineAtStart = false;
#else
wxIMPLEMENT_APP(wxVelmoraFrmApp);
constexpr bool confineAtStart = true;
#endif

bool wxVelmoraFrmApp::Initialize(int& argc, wxChar** argv)
{
#ifndef __WXGTK__
    // The media control's Windows engine needs no tuning.
    return wxApp::Initialize(argc, argv);
#else
    CapMallocArenas();
    // The decoder server starts GStreamer before it confines itself: when
    // its plugins have changed it runs its plugin scanner and rewrites its
    // registry cache, neither of which the confined player may do. The
    // window's own GStreamer starts once the window is on screen, and only
    // reads that cache.
    StartMediaEngine();
    if (!confineAtStart)
    {
        // The tests use GStreamer themselves, as soon as the toolkit runs.
        (void)StartOutputGStreamer();
    }
    bool startsImageLoaders = false;
    if (confineAtStart)
    {
        QuietRefusedRecentFiles();
        LeaveRefusalsOutOfTheLog();
        MakeInputMethodFolder();
        const ImageLoading images = PrepareImageLoading();
        startsImageLoaders = images.loaders != nullptr;
        // Before the toolkit, whose first window starts threads (the
        // session bus's, the accessibility bridge's).
        if (ConfineFileSystem(images))
        {
            LoadImagesUnderThePlayersConfinement(images);
        }
    }
    const bool initialized = wxApp::Initialize(argc, argv);
    if (initialized)
    {
        StartLoadingFonts();
        ClickAccessibleButtonsFromTheMainLoop();
    }
    if (confineAtStart)
    {
        ConfineSystemCalls(startsImageLoaders);
    }
    return initialized;
#endif
}

bool wxVelmoraFrmApp::OnInit()
{
    // The base OnInit() is left out on purpose: it would parse the command
    // line, and the player takes no options.
    auto* frame = new wxVelmoraFrm(nullptr, 1, wxT("wxVelmora"), wxDefaultPosition, wxDefaultSize,
                                   wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
    SetTopWindow(frame);
    frame->Show(true);
    return true;
}

int wxVelmoraFrmApp::OnExit()
{
#ifdef __WXGTK__
    RemoveTemporaryFolder();
#endif
    return 0;
}
