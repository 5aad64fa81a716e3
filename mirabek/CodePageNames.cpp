#include "mirabek/CodePageNames.h"

#include "platform/CodePage.h"
#include "platform/SystemLocale.h"
#include "platform/TextFile.h"

namespace mirabek {

QString CodePageName(unsigned codePage) {
    if (codePage == platform::CodePageSystem)
        codePage = platform::SystemCodePage();
    switch (codePage) {
    case platform::CodePageUtf8: return QStringLiteral("UTF-8");
    case platform::CodePageUtf16LE: return QStringLiteral("UTF-16LE");
    case platform::CodePageUtf16BE: return QStringLiteral("UTF-16BE");
    case platform::CodePageWindows31J: return QStringLiteral("Shift_JIS (Windows-31J)");
    case platform::CodePageEucJp:
    case platform::CodePageEucJpAlias: return QStringLiteral("EUC-JP");
    case platform::CodePageIso2022Jp: return QStringLiteral("ISO-2022-JP");
    default: return QStringLiteral("コードページ %1").arg(codePage);
    }
}

}  // namespace mirabek
