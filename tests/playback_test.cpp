#include "player_fixture.h"

TEST_F(PlayerTest, Smoke)
{
    OpenAndWaitPlaying(Media::Tone());
    EXPECT_EQ(fileLabel->GetLabelText(), wxString(Media::Tone()));
    ClickAndExpectState(pause, wxMEDIASTATE_PAUSED);
    ClickAndExpectState(start, wxMEDIASTATE_PLAYING);
    ClickAndExpectState(stop, wxMEDIASTATE_STOPPED);
    SetSliderByKeyboard(37);
    EXPECT_EQ(media->GetVolume(), 0.37);
}
