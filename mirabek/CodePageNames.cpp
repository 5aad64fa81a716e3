/*
 * Turns code page numbers and line-break kinds into the names a user sees, and holds the fixed
 * lists of encodings offered for saving and for reading a file again. CodePageName first swaps the
 * system code page for the one the system really uses, and EncodingName builds on it by adding a
 * byte-order-mark note. Both lists are function statics, built on the first call and then returned
 * by reference, so every caller shares one instance.
 */
#include "mirabek/CodePageNames.h"

#include "platform/CodePage.h"
#include "platform/SystemLocale.h"

namespace mirabek {

QString CodePageName(unsigned codePage)
{
    // The name shows the encoding really in use rather than the system placeholder, so on a
    // Windows-31J system it reads "Shift_JIS (Windows-31J)".
    if (codePage == platform::CodePageSystem)
        codePage = platform::SystemCodePage();
    switch (codePage) {
    case platform::CodePageUtf8:
        return QStringLiteral("UTF-8");
    case platform::CodePageUtf16LE:
        return QStringLiteral("UTF-16LE");
    case platform::CodePageUtf16BE:
        return QStringLiteral("UTF-16BE");
    case platform::CodePageWindows31J:
        return QStringLiteral("Shift_JIS (Windows-31J)");
    case platform::CodePageEucJp:
    // Both EUC-JP numbers share one name.
    case platform::CodePageEucJpAlias:
        return QStringLiteral("EUC-JP");
    case platform::CodePageIso2022Jp:
        return QStringLiteral("ISO-2022-JP");
    default:
        // Any other code page gets a generic label carrying its number.
        return QStringLiteral("コードページ %1").arg(codePage);
    }
}

QString EncodingName(const platform::TextFileFormat& format)
{
    const QString name = CodePageName(format.codePage);
    return format.byteOrderMark ? name + QStringLiteral(" (BOM付き)") : name;
}

QString LineBreakName(platform::LineBreak lineBreak)
{
    switch (lineBreak) {
    case platform::LineBreak::CrLf:
        return QStringLiteral("CRLF");
    case platform::LineBreak::Cr:
        return QStringLiteral("CR");
    case platform::LineBreak::Lf:
        // Lf leaves the switch and shares the final return with any value outside the three
        // enumerators.
        break;
    }
    return QStringLiteral("LF");
}

const std::vector<EncodingChoice>& SaveEncodings()
{
    // UTF-8 is offered both with and without a mark, the two UTF-16 forms only with one, and the
    // remaining encodings only without.
    static const std::vector<EncodingChoice> choices = {
        {platform::CodePageUtf8, false},       {platform::CodePageUtf8, true},
        {platform::CodePageUtf16LE, true},     {platform::CodePageUtf16BE, true},
        {platform::CodePageWindows31J, false}, {platform::CodePageEucJp, false},
        {platform::CodePageIso2022Jp, false},
    };
    return choices;
}

const std::vector<unsigned>& ReopenCodePages()
{
    // This list holds bare code pages with no byte-order-mark flag, unlike the save list.
    static const std::vector<unsigned> codePages = {
        platform::CodePageUtf8,       platform::CodePageUtf16LE, platform::CodePageUtf16BE,
        platform::CodePageWindows31J, platform::CodePageEucJp,   platform::CodePageIso2022Jp,
    };
    return codePages;
}

}  // namespace mirabek
