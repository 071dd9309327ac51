// Where a window's frame goes on a screen's available area.
#include "qt/top_level.h"

#include "support/core_support.h"

#include <gtest/gtest.h>

namespace {

using testing_support::PrintTo;

// Checks qt::fittedPosition row by row: each Fit gives a window frame and the screen area open to
// it, and the one parameterized test compares the returned corner with the expected one.
struct Fit {
    const char* name;
    QRect frame;
    QRect available;
    QPoint expected;
};

class FittedPosition : public ::testing::TestWithParam<Fit> {};

TEST_P(FittedPosition, KeepsThePlaceWhereItFitsAndMovesJustEnoughElsewhere) {
    const Fit& row = GetParam();
    EXPECT_EQ(qt::fittedPosition(row.frame, row.available), row.expected);
}

const QRect kSmallScreen(0, 0, 640, 512);  // 1280 × 1024 at a scale factor of 2

// A frame past the far edge moves back to that edge minus its size: 640 - 319 = 321 and 512 - 321
// = 191, or 1280 + 800 - 300 = 1780 on the second screen. For a frame larger than the area the
// near edge wins: 640 - 700 = -60, yet 0 is expected.
INSTANTIATE_TEST_SUITE_P(
    Frames, FittedPosition,
    ::testing::Values(
        Fit{"FitsWhereItStands", {362, 201, 319, 321}, {0, 0, 1024, 768}, {362, 201}},
        Fit{"FitsExactly", {321, 191, 319, 321}, kSmallScreen, {321, 191}},
        Fit{"PastTheRightAndBottomEdges", {362, 201, 319, 321}, kSmallScreen, {321, 191}},
        Fit{"PastTheRightEdgeOnly", {600, 10, 100, 100}, kSmallScreen, {540, 10}},
        Fit{"PastTheLeftAndTopEdges", {-30, -5, 100, 100}, kSmallScreen, {0, 0}},
        Fit{"BelowAPanelAtTheTop", {100, 10, 100, 100}, {0, 30, 640, 482}, {100, 30}},
        Fit{"OnASecondScreen", {1900, 700, 300, 200}, {1280, 0, 800, 600}, {1780, 400}},
        Fit{"WiderThanTheScreen", {50, 20, 700, 100}, kSmallScreen, {0, 20}},
        Fit{"TallerThanTheScreen", {50, 20, 100, 600}, kSmallScreen, {50, 0}}),
    testing_support::RowName());

}  // namespace
