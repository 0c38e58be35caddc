// What only the Windows program has: the media control's own DirectShow
// engine as the toolkit's choice, the program ending through its close box,
// and Windows' own file dialog, shown for real and driven by keys.
#include "player_fixture.h"
#include "real_dialogs.h"
#include "screen_windows.h"
#include "windows_program.h"

#include <wx/time.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <windows.h>
// Takes back the names windows.h turns into macros (GetClassName).
#include <wx/msw/winundef.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// The toolkit tries its media engines in the order of its class table and
// takes the first that starts. The player's Media Foundation engine must come
// first, its DirectShow engine (for a Windows without Media Foundation)
// second: the toolkit's ActiveMovie control starts on Windows but under Wine
// does not, and its Windows Media Player backend never reports a load under
// Wine. The order follows from the class names, so it is the same on every
// Windows.
TEST(MediaBackend, MediaFoundationThenDirectShowAreTheToolkitsFirstChoices)
{
    const std::vector<wxString> backends = MediaBackendsInOrder();
    ASSERT_GE(backends.size(), 2u);
    EXPECT_EQ(backends[0], wxT("wxMFSourceReaderBackend")) << backends.size() << " engines";
    EXPECT_EQ(backends[1], wxT("wxDirectShowMediaBackend")) << backends.size() << " engines";
}

// The window's media control decodes through Media Foundation's source
// reader, in the decoder program, where Windows has it, and through
// DirectShow where it does not (Wine.DirectShowFallback runs tests with
// Wine's source reader switched off).
TEST_F(PlayerTest, MediaControlUsesMediaFoundationWhereWindowsHasIt)
{
    HMODULE reader = LoadLibraryExW(L"mfreadwrite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const bool present = reader != nullptr;
    if (reader)
    {
        FreeLibrary(reader);
    }
    EXPECT_EQ(EngineName().ToStdString(),
              present ? "wxMFSourceReaderBackend" : "wxDirectShowMediaBackend");
}

// The first file starts the first decoder process, whose Media Foundation
// has not been loaded from disk before. A video opened at once shows its
// picture, and what the first one costs over the same file opened again is
// printed (a figure, not judged).
TEST_F(PlayerTest, FirstVideoRightAfterTheStartShowsItsPicture)
{
    const std::string video = Media::Make(*FindMediaFixture("Mp4H264Aac"));
    long playingMs[2] = {};
    long pictureMs[2] = {};
    for (int run = 0; run < 2; ++run)
    {
        const wxLongLong clicked = wxGetLocalTimeMillis();
        OpenAndWaitPlaying(video);
        playingMs[run] = (wxGetLocalTimeMillis() - clicked).ToLong();
        int colours = 0;
        EXPECT_TRUE(VideoShows(&colours)) << "run " << run << ": " << colours << " colour(s)";
        pictureMs[run] = (wxGetLocalTimeMillis() - clicked).ToLong();
    }
    std::printf("[ first    ] video from the click on \"%s\": first playing after %ld ms, its "
                "picture after %ld ms; again %ld and %ld ms; first/again %.2f\n",
                static_cast<const char*>(open->GetLabel().utf8_str()), playingMs[0], pictureMs[0],
                playingMs[1], pictureMs[1],
                static_cast<double>(pictureMs[0]) / std::max(1L, pictureMs[1]));
}

// The program as a user starts it: its window cannot be resized, and the
// close box ends it with status 0. The built program, or the one
// WXVELMORA_PROGRAM names (the installer's test names the installed one).
TEST(Executable, CloseBoxEndsItWithStatusZero)
{
    const char* installed = std::getenv("WXVELMORA_PROGRAM");
    RunningProgram program(installed ? wxString::FromUTF8(installed) : wxString(WXVELMORA_EXE));
    EXPECT_TRUE(program.Window().fixedSize);
    EXPECT_EQ(program.CloseAndWait(), 0u);
}

// Windows' file dialog (Wine's, under Wine), shown for real: a person types
// the path into its name box and presses Enter. No test hook answers it.
class FileDialogTest : public ListenedPlayerTest
{
protected:
    // Clicks "öffnen" (or calls `show`, which opens the dialog another way)
    // and, while the dialog is modal, runs `script` once the dialog is on
    // screen; true when the dialog was seen and has closed.
    bool OpenAndDrive(const std::function<void()>& script, const std::function<void()>& show = {})
    {
        ++RealDialogsAllowed();
        bool seen = false;
        int ticks = 0;
        wxTimer driver;
        driver.Bind(wxEVT_TIMER,
                    [&](wxTimerEvent&)
                    {
                        if (!seen && FindTopLevel(getpid(), "Choose a file"))
                        {
                            seen = true;
                            script();
                        }
                        // The dialog's own loop holds the test's wait: after
                        // 20 s its windows (and any message it shows) are
                        // closed, so that the run goes on.
                        if (++ticks == 200)
                        {
                            ADD_FAILURE() << "the dialog was still open after 20 s";
                            for (const TopLevel& window : ViewableTopLevels(getpid()))
                            {
                                if (window.title != "wxVelmora")
                                {
                                    SendDeleteWindow(window.id);
                                }
                            }
                            ticks = 0;
                        }
                    });
        driver.Start(100);
        if (show)
        {
            show();
        }
        else
        {
            ClickOn(open);
        }
        const bool closed =
            WaitForEvent([&] { return seen && !FindTopLevel(getpid(), "Choose a file"); },
                         "the dialog's showing and closing");
        driver.Stop();
        --RealDialogsAllowed();
        return closed;
    }
};

// Typing a path into the dialog's name box, as a person does.
void TypeInto(const std::string& text)
{
    wxUIActionSimulator keys;
    keys.Text(text.c_str());
    keys.Char(WXK_RETURN);
}

TEST_F(FileDialogTest, TypedPathAndEnterShowThePathAndPlayIt)
{
    SetSliderByKeyboard(50);
    const std::string path = Media::Tone();
    // The name box has the keyboard when the dialog opens.
    ASSERT_TRUE(OpenAndDrive([&] { TypeInto(path); }));
    EXPECT_EQ(fileLabel->GetLabelText(), wxString(path));
    ASSERT_TRUE(WaitForState(wxMEDIASTATE_PLAYING));
    EXPECT_NEAR(LevelSoon(tap), kHeardAtHalf, 0.05);
}

TEST_F(FileDialogTest, EscapeChoosesNothing)
{
    SetSliderByKeyboard(50);
    ASSERT_TRUE(OpenAndDrive([] { wxUIActionSimulator().Char(WXK_ESCAPE); }));
    EXPECT_EQ(fileLabel->GetLabelText(), wxT(""));
    RunEventLoopFor(500); // a span in which nothing may start playing
    EXPECT_NE(media->GetState(), wxMEDIASTATE_PLAYING);
    EXPECT_LT(PeakSoon(tap), kSilence);
}

// Without a mouse: the focus starts on "öffnen", Space opens the dialog, a
// typed path plays, and End and Home on the volume are heard.
class KeyboardTest : public FileDialogTest
{
protected:
    void SetUp() override
    {
        FileDialogTest::SetUp();
        ASSERT_TRUE(WaitForEvent([&] { return wxWindow::FindFocus() == open; },
                                 "the focus on \"\xC3\xB6"
                                 "ffnen\" when the window opens"));
    }
};

TEST_F(KeyboardTest, SpaceOpensTheDialogATypedPathPlaysAndEndAndHomeSetTheVolume)
{
    const std::string path = Media::Tone();
    ASSERT_TRUE(OpenAndDrive([&] { TypeInto(path); }, [] { PressKey(WXK_SPACE); }));
    EXPECT_EQ(fileLabel->GetLabelText(), wxString(path));
    ASSERT_TRUE(WaitForState(wxMEDIASTATE_PLAYING)) << "the typed file does not play";

    TabToTheVolumeThenEndAndHome();
}
