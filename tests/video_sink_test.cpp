// The window paints each picture into the media area itself: fitted whole,
// in its shape, black around it, at the display's scale.
#include "player_fixture.h"
#include "screen_windows.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

// The picture is fitted into the media area whole and keeps its shape: the
// part of the area that is not black is as wide and as high as the video
// scaled to fit, and the test bars run from its left edge (grey-white) to its
// right edge (blue). A sink that drew frames at a size of its own would show
// a cut-out of them; one that filled the area would stretch them.
struct Fit
{
    const char* fixture;
    int width, height; // of the video
};

void PrintTo(const Fit& fit, std::ostream* out)
{
    *out << fit.fixture;
}

class PictureFitTest : public PlayerTest, public testing::WithParamInterface<Fit>
{
};

TEST_P(PictureFitTest, WholePictureShowsInTheMediaAreaInItsShape)
{
    const Fit& fit = GetParam();
    OpenAndWaitPlaying(Media::Make(*FindMediaFixture(fit.fixture)));
    // The control's frame is a pixel wide (two screen pixels at scale 2);
    // inside it the video's window, looked at a pixel further in, clear of
    // the frame.
    const int scale = static_cast<int>(media->GetContentScaleFactor());
    const wxRect window = OnScreen(media).Deflate(scale);
    const wxRect area = OnScreen(media).Deflate(2 * scale);
    const double shrink = std::min(static_cast<double>(window.width) / fit.width,
                                   static_cast<double>(window.height) / fit.height);
    const int expectedWidth = std::min(static_cast<int>(fit.width * shrink + 0.5), area.width);
    const int expectedHeight = std::min(static_cast<int>(fit.height * shrink + 0.5), area.height);
    const int corner = 4 * scale;
    int left = 0, right = 0, top = 0, bottom = 0;
    bool white = false, blue = false;
    const auto look = [&]
    {
        const std::vector<unsigned long> pixels = Grab(area.x, area.y, area.width, area.height);
        const auto channel = [&](size_t i, int shift) { return (pixels[i] >> shift) & 0xff; };
        left = area.width, right = -1, top = area.height, bottom = -1;
        for (size_t i = 0; i < pixels.size(); ++i)
        {
            const int x = static_cast<int>(i) % area.width, y = static_cast<int>(i) / area.width;
            // The theme's rounded frame reaches into the area's corners.
            const bool inCorner = (x < corner || x >= area.width - corner) &&
                                  (y < corner || y >= area.height - corner);
            if (!inCorner && std::max({channel(i, 16), channel(i, 8), channel(i, 0)}) > 40)
            {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
        white = blue = false;
        const int edge = (right - left) / 8;
        for (size_t i = 0; i < pixels.size() && right >= 0; ++i)
        {
            const int x = static_cast<int>(i) % area.width;
            const bool r = channel(i, 16) > 160, g = channel(i, 8) > 160, b = channel(i, 0) > 160;
            white = white || (x <= left + edge && r && g && b);
            blue = blue || (x >= right - edge && channel(i, 16) < 90 && channel(i, 8) < 90 && b);
        }
        return white && blue && std::abs(right - left + 1 - expectedWidth) <= 2 * scale &&
               std::abs(bottom - top + 1 - expectedHeight) <= 2 * scale;
    };
    EXPECT_TRUE(WaitFor(look, 3000))
        << "the picture covers " << right - left + 1 << " x " << bottom - top + 1
        << " of the area, " << expectedWidth << " x " << expectedHeight << " expected; left bar "
        << (white ? "shown" : "missing") << ", right bar " << (blue ? "shown" : "missing");
}

INSTANTIATE_TEST_SUITE_P(Shapes, PictureFitTest,
                         // The last changes its size after 0.4 s: what counts is
                         // its second, portrait part.
                         testing::Values(Fit{"Video", 320, 240}, Fit{"Portrait", 120, 240},
                                         Fit{"SizeChange", 120, 240}),
                         [](const testing::TestParamInfo<Fit>& info)
                         { return std::string(info.param.fixture); });

// The picture is decoded for the screen pixels the area covers, at the
// display's scale: one decoded for fewer, and enlarged as it is painted, is
// blurred. Over noise, a sharp picture's neighbouring screen pixels differ
// about as much as pixels far apart; an enlarged one's much less, since the
// painting's filter blends each with the next.
TEST_F(PlayerTest, ThePictureHasAsManyPixelsAsTheScreenGivesIt)
{
    OpenAndWaitPlaying(Media::Make(*FindMediaFixture("Snow")));
    const int scale = static_cast<int>(media->GetContentScaleFactor());
    // Inside the frame and the black bars above and below the picture.
    const wxRect area = OnScreen(media).Deflate(4 * scale, 12 * scale);
    double ratio = 0;
    const auto look = [&]
    {
        const std::vector<unsigned long> pixels = Grab(area.x, area.y, area.width, area.height);
        const auto green = [&](int x, int y)
        { return static_cast<int>((pixels[static_cast<size_t>(y * area.width + x)] >> 8) & 0xff); };
        constexpr int kFar = 8;
        double near = 0, far = 0;
        for (int y = 0; y < area.height; ++y)
        {
            for (int x = 0; x + kFar < area.width; ++x)
            {
                near += std::abs(green(x, y) - green(x + 1, y));
                far += std::abs(green(x, y) - green(x + kFar, y));
            }
        }
        ratio = far > 0 ? near / far : 0;
        // Not yet playing while the area is black.
        return far > 20.0 * area.height * (area.width - kFar);
    };
    ASSERT_TRUE(WaitFor(look, 3000)) << "no noise in the media area";
    EXPECT_GT(ratio, 0.7) << "neighbouring screen pixels alike: the picture is enlarged (scale "
                          << scale << ")";
}
