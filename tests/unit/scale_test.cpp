// The scale at which the frame buffer is shown on a high-DPI screen: whole numbers only, as
// large as the DPI asks for and the work area holds.
#include "platform/scale.h"

#include <gtest/gtest.h>

namespace {

TEST(ScaleTest, AsLargeAsTheDpiAsksAndTheWorkAreaHolds)
{
    const struct {
        int dpi;
        int workWidth, workHeight;
        int frameWidth, frameHeight;  // what the window's frame adds at that DPI
        int scale;
    } cases[] = {
        {96, 1920, 1040, 6, 29, 1},    // 100%
        {120, 1920, 1040, 8, 36, 1},   // 125%
        {144, 1920, 1040, 10, 44, 1},  // 150%: no half pixels
        {192, 3840, 2080, 12, 58, 2},  // 200% on a 4K screen
        {192, 1920, 1040, 12, 58, 2},  // 200% on a laptop: 1292 x 1018 fits
        {192, 1280, 984, 12, 58, 1},   // ... but not on a smaller work area
        {240, 3840, 2080, 14, 72, 2},  // 250%
        {288, 3840, 2080, 16, 87, 3},  // 300%: 1936 x 1527
        {288, 2560, 1400, 16, 87, 2},  // 300% where 3x does not fit
        {384, 2560, 1400, 20, 115, 2}, // 400%: the largest that fits, 2x
        {0, 1920, 1040, 6, 29, 1},     // the DPI unknown
        {96, 600, 400, 6, 29, 1},      // a work area smaller than the frame: never below 1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FrameScale(c.dpi, 640, 480, c.frameWidth, c.frameHeight, c.workWidth, c.workHeight), c.scale)
            << c.dpi << " dpi, work area " << c.workWidth << "x" << c.workHeight;
    }
}

}  // namespace
