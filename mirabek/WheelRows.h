#pragma once

namespace mirabek {

// Turns mouse-wheel angle deltas into whole display rows: one row per 120 units (one notch of
// a common wheel), the small deltas of touchpads and high-resolution wheels added up until
// they make a row. Positive deltas scroll up, so the rows returned are negative for them.
class WheelRows {
public:
    static constexpr int kUnitsPerRow = 120;

    // Adds a vertical delta; returns the rows to scroll now (negative up, positive down).
    int Add(int delta);
    // Forgets a partial row, as when the direction of scrolling turns.
    void Reset() { pending_ = 0; }

private:
    int pending_ = 0;
};

}  // namespace mirabek
