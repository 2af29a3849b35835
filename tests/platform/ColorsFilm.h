// What tests/platform/data/colors.avi shows (make_fixtures.sh makes it):
// eight frames of 64 x 32, frame i with the top half kTop[i] and the
// bottom half kBottom[i].
#pragma once
#include <gtest/gtest.h>

namespace colorsfilm {

struct Rgb {
    int r, g, b;
};

inline constexpr Rgb kTop[8] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0},
                                {0, 255, 255}, {255, 0, 255}, {255, 255, 255}, {128, 64, 32}};
inline constexpr Rgb kBottom[8] = {{0, 0, 0}, {32, 64, 128}, {200, 100, 50}, {10, 20, 30},
                                   {90, 180, 45}, {250, 5, 120}, {60, 60, 60}, {5, 250, 250}};

// A point inside each half, where a test reads the decoded picture.
constexpr int kTopX = 10, kTopY = 3;
constexpr int kBottomX = 50, kBottomY = 28;

// Expects the colours read at the two points to be those of frame i, each
// channel within tolerance.
inline void ExpectFrame(int i, Rgb top, Rgb bottom, int tolerance) {
    EXPECT_NEAR(top.r, kTop[i].r, tolerance) << "frame " << i;
    EXPECT_NEAR(top.g, kTop[i].g, tolerance) << "frame " << i;
    EXPECT_NEAR(top.b, kTop[i].b, tolerance) << "frame " << i;
    EXPECT_NEAR(bottom.r, kBottom[i].r, tolerance) << "frame " << i;
    EXPECT_NEAR(bottom.g, kBottom[i].g, tolerance) << "frame " << i;
    EXPECT_NEAR(bottom.b, kBottom[i].b, tolerance) << "frame " << i;
}

}  // namespace colorsfilm
