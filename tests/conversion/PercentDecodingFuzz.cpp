// libFuzzer target over the percent decoders, in the three system code pages the programs
// meet. A decode either returns what the escapes say or fails with one of its two messages,
// naming the right place; and any text the code page holds comes back from its own escape.
#include "conversion/StringUtility.h"
#include "conversion/TStringConvertFunction.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/SystemLocale.h"
#include "platform/TextFile.h"

#include "tests/conversion/TestSupport.h"
#include "tests/support/FuzzCheck.h"

#include <cstdint>
#include <optional>

using namespace platform;

namespace {

// What a decode must give: the bytes, or the message of the first bad "%".
struct Outcome {
    QByteArray bytes;
    std::optional<QString> error;
};

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The escapes read one at a time, left to right.
Outcome Expected(const QByteArray& bytes, unsigned codePage)
{
    Outcome outcome;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '+') {
            outcome.bytes += ' ';
        } else if (c != '%') {
            outcome.bytes += c;
        } else if (bytes.mid(i + 1, 1) == "%") {
            outcome.bytes += '%';
            ++i;
        } else if (bytes.size() - i < 3) {
            outcome.error = TruncatedEscapeMessage(int(i + 1));
            return outcome;
        } else if (!IsHexDigit(bytes[i + 1]) || !IsHexDigit(bytes[i + 2])) {
            outcome.error =
                InvalidEscapeMessage(AnsiToUTF16(bytes.mid(i, 3), codePage), int(i + 1));
            return outcome;
        } else {
            outcome.bytes += char(bytes.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        }
    }
    return outcome;
}

template <typename Result, typename Decode>
void CheckDecode(const Decode& decode, const std::optional<QString>& expectedError,
                 const Result& expected, const char* what)
{
    try {
        const Result result = decode();
        Require(!expectedError, what,
                QStringLiteral("returned instead of: ") + expectedError.value_or(QString()));
        Require(result == expected, what, QStringLiteral("a wrong result"));
    } catch (const Exception& e) {
        Require(expectedError.has_value(), what,
                QStringLiteral("failed on good input: ") + e.Message());
        Require(e.Message() == *expectedError, what,
                e.Message() + QStringLiteral(" instead of ") + *expectedError);
    }
}

bool CodePageHolds(const QString& text, unsigned codePage)
{
    TextFileFormat format;
    format.codePage = codePage;
    return !text.contains(QChar::ReplacementCharacter) && CanEncodeTextFile({text}, format);
}

void CheckRoundTrips(const QString& text, unsigned codePage)
{
    if (!CodePageHolds(text, codePage))
        return;
    Require(TStringConvertFunction::ConvUrlUnescape(TStringConvertFunction::ConvUrlEscape(text)) ==
                text,
            "ConvUrlUnescape undoes ConvUrlEscape", text);
    Require(StringUtility::UrlDecode(StringUtility::UrlEncode(text, codePage), codePage) ==
                UTF16ToAnsi(text, codePage),
            "UrlDecode undoes UrlEncode", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    constexpr unsigned CodePages[] = {CodePageWindows31J, CodePageUtf8, CodePageEucJp};
    const unsigned codePage = CodePages[data[0] % 3];
    SetSystemCodePage(codePage);
    // Not copied: a read past the end of the input is caught by AddressSanitizer.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const Outcome fromBytes = Expected(bytes, CodePageSystem);
    CheckDecode([&] { return StringUtility::UrlDecode(bytes); }, fromBytes.error, fromBytes.bytes,
                "UrlDecode of bytes");

    // The same input as text of the code page, and as UTF-8 (which holds characters the
    // code page may not).
    for (const QString& text : {AnsiToUTF16(bytes, codePage), QString::fromUtf8(bytes)}) {
        const QByteArray textBytes = UTF16ToAnsi(text, codePage);
        const Outcome fromText = Expected(textBytes, codePage);
        CheckDecode([&] { return StringUtility::UrlDecode(text, codePage); }, fromText.error,
                    fromText.bytes, "UrlDecode of text");
        CheckDecode([&] { return TStringConvertFunction::ConvUrlUnescape(text); }, fromText.error,
                    AnsiToUTF16(fromText.bytes, codePage), "ConvUrlUnescape");
        CheckRoundTrips(text, codePage);
    }
    return 0;
}
