#pragma once

#include <QString>

namespace mirabek {

// The name a user knows an encoding by, for messages: "UTF-8", "Shift_JIS (Windows-31J)", ...
QString CodePageName(unsigned codePage);

}  // namespace mirabek
