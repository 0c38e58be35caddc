// The file dialog as people use it: GTK's real chooser, shown by "öffnen" and
// driven while it is modal through its own keys, rows and buttons. Whatever
// way the file is picked, the label shows its full path and it is heard.
#include "player_fixture.h"
#include "real_chooser.h"

#include <glib.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string Home()
{
    return std::getenv("HOME");
}

// The same 10 s tone under a name of its own, in a folder below HOME (each
// test has a fresh HOME); the folders are made as needed.
std::string Place(const std::string& relative)
{
    const std::string path = Home() + "/" + relative;
    for (size_t slash = path.find('/', Home().size() + 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
    {
        mkdir(path.substr(0, slash).c_str(), 0755);
    }
    return CopyFile(Media::Tone(), path);
}

// The desktop's list of recently used files, as another program leaves it.
void MarkRecentlyUsed(const std::string& path)
{
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    GBookmarkFile* recent = g_bookmark_file_new();
    g_bookmark_file_set_mime_type(recent, uri, "audio/x-wav");
    g_bookmark_file_add_application(recent, uri, "Another Player", "another-player %u");
    const std::string list = Home() + "/.local/share/recently-used.xbel";
    g_mkdir_with_parents((Home() + "/.local/share").c_str(), 0700);
    GError* error = nullptr;
    EXPECT_TRUE(g_bookmark_file_to_file(recent, list.c_str(), &error))
        << (error ? error->message : "");
    g_clear_error(&error);
    g_bookmark_file_free(recent);
    g_free(uri);
}

const char* const kSong = "Musik/Alben/Lied eins.wav";

// From the home folder into the song's folder, a double click per folder.
void WalkToTheSong(RealChooser::Hand& hand)
{
    hand.Key(WXK_HOME, wxMOD_ALT);
    hand.ClickRow("Musik", true);
    hand.ClickRow("Alben", true);
}

struct Way
{
    const char* name;
    std::function<void(RealChooser::Hand&, const std::string& song)> choose;
    // Without a window manager GDK hands the keyboard to whatever is under
    // the pointer, and the completion list closes as soon as it opens.
    bool needsWindowManager = false;
};

void PrintTo(const Way& way, std::ostream* out)
{
    *out << way.name;
}

const Way kWays[] = {
    {"WalkAndDoubleClick",
     [](RealChooser::Hand& hand, const std::string&)
     {
         WalkToTheSong(hand);
         hand.ClickRow("Lied eins.wav", true);
     }},
    {"EnterOnFolderRowsThenOnTheFile",
     [](RealChooser::Hand& hand, const std::string&)
     {
         // Enter on a folder opens it and chooses nothing: the next row is
         // only there once it has.
         hand.Key(WXK_HOME, wxMOD_ALT);
         hand.ClickRow("Musik", false);
         hand.Key(WXK_RETURN);
         hand.ClickRow("Alben", false);
         hand.Key(WXK_RETURN);
         hand.ClickRow("Lied eins.wav", false);
         hand.Key(WXK_RETURN);
     }},
    {"EnterTakesTheCompletionThenConfirms",
     [](RealChooser::Hand& hand, const std::string& song)
     {
         hand.OpenLocationBar();
         hand.Type(song.substr(0, song.rfind('/') + 1) + "Lied "); // both songs match
         hand.PickCompletion("Lied eins.wav"); // takes the name; the chooser stays open
         EXPECT_EQ(hand.LocationText(), song);
         EXPECT_TRUE(hand.Dialog()->IsShown()) << "Enter in the completion list chose a file";
         hand.Key(WXK_RETURN);
     },
     true},
    {"EnterOnSelectedRow",
     [](RealChooser::Hand& hand, const std::string&)
     {
         WalkToTheSong(hand);
         hand.ClickRow("Lied eins.wav", false);
         hand.Key(WXK_RETURN);
     }},
    {"OpenButton",
     [](RealChooser::Hand& hand, const std::string&)
     {
         WalkToTheSong(hand);
         hand.ClickRow("Lied eins.wav", false);
         hand.ClickOpen();
     }},
    {"Recent",
     [](RealChooser::Hand& hand, const std::string&)
     {
         hand.Key('r', wxMOD_ALT);
         hand.ClickRow("Lied eins.wav", true);
     }},
    {"PastedPath",
     [](RealChooser::Hand& hand, const std::string& song)
     {
         hand.Paste(song);
         hand.Key(WXK_RETURN);
     }},
    {"TypedPath",
     [](RealChooser::Hand& hand, const std::string& song)
     {
         hand.OpenLocationBar();
         hand.Type(song);
         hand.Key(WXK_RETURN);
     }},
    {"TypedRelativePath",
     [](RealChooser::Hand& hand, const std::string&)
     {
         hand.Key(WXK_HOME, wxMOD_ALT);
         hand.OpenLocationBar();
         hand.Type(kSong);
         hand.Key(WXK_RETURN);
     }},
};

class ChooserTest : public ListenedPlayerTest
{
protected:
    // Clicks "öffnen" and lets `script` use the real chooser.
    void Choose(const RealChooser::Script& script)
    {
        RealChooser chooser(script);
        ClickOn(open);
        EXPECT_TRUE(chooser.WaitFinished());
    }
};

class WayTest : public ChooserTest, public testing::WithParamInterface<Way>
{
};
} // namespace

TEST_P(WayTest, LabelShowsTheFullPathAndTheFileIsHeard)
{
    if (GetParam().needsWindowManager && !std::getenv("WXVELMORA_SESSION_WM"))
    {
        GTEST_SKIP() << "needs a window manager in the session";
    }
    const std::string song = Place(kSong);
    Place("Musik/Alben/Lied zwei.wav"); // a neighbour that must not be taken instead
    MarkRecentlyUsed(song);
    SetSliderByKeyboard(50);

    Choose([&](RealChooser::Hand& hand) { GetParam().choose(hand, song); });

    EXPECT_EQ(fileLabel->GetLabelText().utf8_string(), song);
    ASSERT_TRUE(
        WaitFor([&] { return State() == wxMEDIASTATE_PLAYING; }, 10000, "the chosen file to play"));
    EXPECT_NEAR(LevelSoon(tap), kHeardAtHalf, 0.04) << "not heard at the slider's volume (50)";
}

INSTANTIATE_TEST_SUITE_P(RealChooser, WayTest, testing::ValuesIn(kWays),
                         [](const testing::TestParamInfo<Way>& info)
                         { return std::string(info.param.name); });

TEST_F(ChooserTest, CancelBeforeAnyChoiceShowsNothingChosenAndPlaysNothing)
{
    const std::string song = Place(kSong);
    SetSliderByKeyboard(50);
    Choose(
        [&](RealChooser::Hand& hand)
        {
            // Browsed to a file, then thought better of it.
            WalkToTheSong(hand);
            hand.ClickRow("Lied eins.wav", false);
            hand.ClickCancel();
        });
    EXPECT_EQ(fileLabel->GetLabelText(), wxT(""));
    EXPECT_LT(PeakSoon(tap, 500, 1000), kSilence) << "something plays after a cancel";
    EXPECT_NE(State(), wxMEDIASTATE_PLAYING);

    Choose(
        [&](RealChooser::Hand& hand)
        {
            hand.Paste(song);
            hand.Key(WXK_RETURN);
        });
    EXPECT_EQ(fileLabel->GetLabelText().utf8_string(), song);
    EXPECT_NEAR(LevelSoon(tap), kHeardAtHalf, 0.04)
        << "the file chosen after the cancel is not heard";
}

TEST_F(ChooserTest, EnterOnCancelAndEscapeChooseNothing)
{
    const std::string song = Place(kSong);
    SetSliderByKeyboard(50);
    const std::pair<const char*, RealChooser::Script> cancels[] = {
        {"Enter on Cancel",
         [](RealChooser::Hand& hand)
         {
             WalkToTheSong(hand);
             hand.ClickRow("Lied eins.wav", false);
             hand.TabToCancel();
             hand.Key(WXK_RETURN);
         }},
        {"Escape",
         [](RealChooser::Hand& hand)
         {
             WalkToTheSong(hand);
             hand.ClickRow("Lied eins.wav", false);
             hand.Key(WXK_ESCAPE);
         }},
    };
    for (const auto& [name, script] : cancels)
    {
        SCOPED_TRACE(name);
        Choose(script);
        EXPECT_EQ(fileLabel->GetLabelText(), wxT(""));
        EXPECT_LT(PeakSoon(tap, 500, 1000), kSilence) << "something plays after a cancel";
        EXPECT_NE(State(), wxMEDIASTATE_PLAYING);
    }
}

TEST_F(ChooserTest, ReopensOnTheLastFileAndCancelPlaysItAgain)
{
    const std::string song = Place(kSong);
    Place("Andere/weit weg.wav");
    SetSliderByKeyboard(50);
    Choose(
        [&](RealChooser::Hand& hand)
        {
            hand.Paste(song);
            hand.Key(WXK_RETURN);
        });
    ASSERT_TRUE(
        WaitFor([&] { return State() == wxMEDIASTATE_PLAYING; }, 10000, "the song to play"));
    ClickAndExpectState(stop, wxMEDIASTATE_STOPPED);

    std::string folder, selected;
    Choose(
        [&](RealChooser::Hand& hand)
        {
            // What the user sees first: the song's folder, the song selected.
            (void)WaitFor([&] { return hand.SelectedName() == "Lied eins.wav"; }, 5000,
                          "the last file to be selected");
            folder = hand.CurrentFolder();
            selected = hand.SelectedName();
            // Wanders off to another folder and cancels.
            hand.Key(WXK_HOME, wxMOD_ALT);
            hand.ClickRow("Andere", true);
            hand.ClickRow("weit weg.wav", false);
            hand.ClickCancel();
        });
    EXPECT_EQ(folder, Home() + "/Musik/Alben");
    EXPECT_EQ(selected, "Lied eins.wav");
    EXPECT_EQ(fileLabel->GetLabelText().utf8_string(), song);
    ASSERT_TRUE(WaitFor([&] { return State() == wxMEDIASTATE_PLAYING; }, 10000,
                        "the last confirmed file to play again"));
    EXPECT_NEAR(LevelSoon(tap), kHeardAtHalf, 0.04);
}

TEST_F(ChooserTest, TypedNameOfAMissingFileIsShownAndTheNextFilePlays)
{
    const std::string song = Place(kSong);
    const std::string missing = Home() + "/Musik/Alben/Lied drei.wav";
    SetSliderByKeyboard(50);
    Choose(
        [&](RealChooser::Hand& hand)
        {
            hand.OpenLocationBar();
            hand.Type(missing);
            hand.Key(WXK_RETURN);
        });
    EXPECT_EQ(fileLabel->GetLabelText().utf8_string(), missing);
    EXPECT_LT(PeakSoon(tap, 500, 1000), kSilence) << "a missing file is heard";

    Choose(
        [&](RealChooser::Hand& hand)
        {
            hand.Paste(song);
            hand.Key(WXK_RETURN);
        });
    EXPECT_EQ(fileLabel->GetLabelText().utf8_string(), song);
    EXPECT_NEAR(LevelSoon(tap), kHeardAtHalf, 0.04);
}
