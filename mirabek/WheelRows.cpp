#include "mirabek/WheelRows.h"

namespace mirabek {

int WheelRows::Add(int delta)
{
    // A turn of direction starts counting afresh, so a half notch back does not need to undo
    // the half notch forward first.
    if ((delta > 0 && pending_ < 0) || (delta < 0 && pending_ > 0))
        pending_ = 0;
    pending_ += delta;
    const int rows = pending_ / kUnitsPerRow;  // truncates towards zero
    pending_ -= rows * kUnitsPerRow;
    return -rows;
}

}  // namespace mirabek
