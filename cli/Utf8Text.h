#pragma once

#include "cli/TextStream.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <string_view>

// UTF-8 to and from Qt's text.
namespace cli {

// Decodes well-formed UTF-8 into text, as DecodeUtf8 does into units: returns the offset of
// the first byte that does not belong to a well-formed sequence, or npos.
std::size_t DecodeUtf8(std::string_view bytes, QString& text);

// Appends text to out as UTF-8; a surrogate pair is never split, a lone surrogate becomes U+FFFD.
void AppendText(Utf8Output& out, QStringView text);

}  // namespace cli
