#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

struct UConverter;

namespace platform {

constexpr unsigned CodePageSystem = 0;
constexpr unsigned CodePageUtf8 = 65001;
constexpr unsigned CodePageWindows31J = 932;
constexpr unsigned CodePageEucJp = 20932;
constexpr unsigned CodePageEucJpAlias = 51932;
constexpr unsigned CodePageIso2022Jp = 50220;

// True when the code page number names a converter we have (0 = the system code page).
bool IsSupportedCodePage(unsigned codePage);

// Text to bytes in a code page. A character the code page cannot hold becomes "?" (0x3F),
// never a look-alike. An unsupported code page number throws platform::Exception.
QByteArray UTF16ToAnsi(const QString& text, unsigned codePage);

// Text to bytes, reporting whether the code page held every character (no "?" written for one).
QByteArray UTF16ToAnsiChecked(const QString& text, unsigned codePage, bool* complete);

// Bytes to text in a code page. Bytes that do not decode become U+FFFD.
QString AnsiToUTF16(const QByteArray& bytes, unsigned codePage);

// Bytes to text, reporting whether the bytes were valid in the code page (no U+FFFD added).
QString AnsiToUTF16Checked(const QByteArray& bytes, unsigned codePage, bool* valid);

// The same conversions for a long text that arrives in pieces: a character, a surrogate pair or
// a shift state cut between two pieces comes out exactly as in one conversion of the whole.
// `last` marks the final piece, which may be empty.
class CodePageEncoder {
public:
    explicit CodePageEncoder(unsigned codePage);
    ~CodePageEncoder();
    CodePageEncoder(const CodePageEncoder&) = delete;
    CodePageEncoder& operator=(const CodePageEncoder&) = delete;

    QByteArray Encode(QStringView piece, bool last);

private:
    UConverter* converter_;
};

class CodePageDecoder {
public:
    explicit CodePageDecoder(unsigned codePage);
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder&) = delete;
    CodePageDecoder& operator=(const CodePageDecoder&) = delete;

    QString Decode(QByteArrayView piece, bool last);

private:
    UConverter* converter_;
};

}  // namespace platform
