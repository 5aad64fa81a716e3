/*
 * Checks how WheelRows turns wheel deltas into rows to scroll. Each case feeds its deltas into a
 * fresh object, because a leftover partial row carries from one call to the next, and compares the
 * list of returned row counts.
 */
#include "mirabek/WheelRows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct WheelCase {
    const char* name;
    std::vector<int> deltas;
    std::vector<int> rows;  // rows scrolled after each delta
};

TEST(WheelRows, TurnsDeltasIntoRows)
{
    // Rows have the opposite sign to the delta, one row per 120. For example, -170 gives 1 row and
    // keeps -50, so the next -70 reaches -120 and gives another row.
    const WheelCase cases[] = {
        {"one notch each way", {120, -120}, {-1, 1}},
        {"a fast spin delivered as one event", {-240, 360}, {2, -3}},
        {"touchpad deltas add up", {-40, -40, -40, -40}, {0, 0, 1, 0}},
        {"a turn forgets the partial row", {-100, 30, 90}, {0, 0, -1}},
        {"a remainder carries over", {-170, -70}, {1, 1}},
        {"no vertical movement", {0, 0}, {0, 0}},
    };
    for (const WheelCase& row : cases) {
        SCOPED_TRACE(row.name);
        mirabek::WheelRows wheel;
        std::vector<int> rows;
        for (int delta : row.deltas)
            rows.push_back(wheel.Add(delta));
        EXPECT_EQ(rows, row.rows);
    }
}

}  // namespace
