#include "player_fixture.h"

#include <wx/app.h>
#include <wx/uiaction.h>

namespace
{
template <class T> T* Find(wxWindow* frame, int id)
{
    T* window = dynamic_cast<T*>(wxWindow::FindWindowById(id, frame));
    EXPECT_NE(window, nullptr) << "no control " << id << " of the expected class";
    return window;
}
} // namespace

void PlayerTest::SetUp()
{
    frame = new wxVelmoraFrm(nullptr, 1, wxT("wxVelmora"), wxDefaultPosition, wxDefaultSize,
                             wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
    frame->Show(true);
    panel = Find<wxPanel>(frame, 1001);
    media = Find<wxMediaCtrl>(frame, 1002);
    open = Find<wxButton>(frame, 1003);
    stop = Find<wxButton>(frame, 1004);
    start = Find<wxButton>(frame, 1005);
    volume = Find<wxSlider>(frame, 1006);
    pause = Find<wxButton>(frame, 1008);
    fileLabel = Find<wxStaticText>(frame, 1009);
    horizontal = Find<wxSlider>(frame, 1011);
    fifth = Find<wxButton>(frame, 1015);
    ASSERT_TRUE(WaitFor([this] { return frame->IsShownOnScreen(); }));
    // Let the X server map and expose the window before input is simulated.
    RunEventLoopFor(200);
}

void PlayerTest::TearDown()
{
    if (frame)
    {
        frame->Destroy();
    }
    EXPECT_TRUE(WaitFor([this] { return !frame; }));
    RunEventLoopFor(50);
}

DialogVisit PlayerTest::Open(const wxString& path, int answer, std::function<void()> beforeAnswer)
{
    DialogVisit visit;
    wxTEST_DIALOG(
        {
            ClickOn(open);
            EXPECT_TRUE(WaitFor([&] { return visit.shown; })) << "the file dialog never opened";
        },
        ChooseFile(path, answer, &visit, std::move(beforeAnswer)));
    return visit;
}

void PlayerTest::OpenAndWaitPlaying(const wxString& path)
{
    Open(path);
    ASSERT_TRUE(WaitForState(wxMEDIASTATE_PLAYING)) << "never played " << path;
}

bool PlayerTest::WaitForState(wxMediaState state, int timeoutMs)
{
    return WaitFor([&] { return media->GetState() == state; }, timeoutMs);
}

void PlayerTest::ClickAndExpectState(wxButton* button, wxMediaState state)
{
    ClickOn(button);
    EXPECT_TRUE(WaitForState(state)) << "after clicking " << button->GetLabel() << " the state is "
                                     << media->GetState() << ", not " << state;
}

void PlayerTest::SetSliderByKeyboard(int value)
{
    volume->SetFocus();
    wxUIActionSimulator sim;
    sim.MouseMove(volume->GetScreenRect().GetPosition() + volume->GetSize() / 2);
    RunEventLoopFor(50);
    if (value == 100)
    {
        PressKey(WXK_END);
    }
    else
    {
        PressKey(WXK_HOME);
        EXPECT_TRUE(WaitFor([&] { return volume->GetValue() == 0; }));
        for (int i = 0; i < value / 10; ++i)
        {
            PressKey(WXK_PAGEDOWN);
        }
        for (int i = 0; i < value % 10; ++i)
        {
            PressKey(WXK_DOWN);
        }
    }
    EXPECT_TRUE(WaitFor([&] { return volume->GetValue() == value; }))
        << "slider stands at " << volume->GetValue() << ", wanted " << value;
}
