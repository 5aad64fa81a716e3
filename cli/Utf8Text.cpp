/*
 * Bridges QString and the UTF-8 routines: decoding sizes the string to one unit per byte, the most
 * UTF-8 can need, writes into it directly and truncates it to the units written.
 */
#include "cli/Utf8Text.h"

#include "cli/Utf8Codec.h"

namespace cli {

std::size_t DecodeUtf8(std::string_view bytes, QString& text)
{
    // Never more code units than bytes.
    text = QString(qsizetype(bytes.size()), Qt::Uninitialized);
    std::size_t written = 0;
    const std::size_t invalid =
        DecodeUtf8(bytes, reinterpret_cast<char16_t*>(text.data()), written);
    text.truncate(qsizetype(written));
    return invalid;
}

void AppendText(Utf8Output& out, QStringView text)
{
    out.Append(std::u16string_view(text.utf16(), std::size_t(text.size())));
}

}  // namespace cli
