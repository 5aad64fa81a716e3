#pragma once

#include "platform/TextFile.h"

#include <QString>

#include <vector>

namespace mirabek {

// The name a user knows an encoding by, for messages: "UTF-8", "Shift_JIS (Windows-31J)", ...
QString CodePageName(unsigned codePage);

// The code page's name with " (BOM付き)" when the format writes a byte-order mark.
QString EncodingName(const platform::TextFileFormat& format);

// "CRLF", "LF" or "CR".
QString LineBreakName(platform::LineBreak lineBreak);

struct EncodingChoice {
    unsigned codePage;
    bool byteOrderMark;
    bool operator==(const EncodingChoice&) const = default;
};

// The encodings a document can be saved in, as offered to the user. The Unicode forms of
// two bytes always carry their mark: without it no program could tell them from the others.
const std::vector<EncodingChoice>& SaveEncodings();

// The code pages a file can be read again in when detection chose wrong.
const std::vector<unsigned>& ReopenCodePages();

}  // namespace mirabek
