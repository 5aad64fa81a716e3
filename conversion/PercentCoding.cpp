/*
 * Escapes bytes by looking each one up in a table of up to three output bytes, and undoes percent
 * escapes, throwing with the 1-based position of a bad "%". Both functions write into a buffer of
 * the largest possible size and truncate it to what they wrote.
 */
#include "conversion/PercentCoding.h"

#include "platform/CodePage.h"
#include "platform/Exception.h"

#include <QString>

#include <cstring>

namespace PercentCoding {
namespace {

// Returns -1 for any byte that is not a hexadecimal digit; Decode checks both digits of an escape.
int HexValue(char byte)
{
    if (byte >= '0' && byte <= '9')
        return byte - '0';
    if (byte >= 'a' && byte <= 'f')
        return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F')
        return byte - 'A' + 10;
    return -1;
}

[[noreturn]] void ThrowTruncatedEscape(qsizetype position)
{
    throw platform::Exception(QStringLiteral("URL 表記用エンコード（%XX）文字列のエラー：位置 - ") +
                              QString::number(position));
}

[[noreturn]] void ThrowInvalidEscape(const QByteArray& escape, unsigned codePage,
                                     qsizetype position)
{
    // The offending bytes are turned into text of codePage so the message can show them.
    throw platform::Exception(QStringLiteral("URL 表記エンコードでは許されない文字 (") +
                              platform::AnsiToUTF16(escape, codePage) +
                              QStringLiteral(")：位置 - ") + QString::number(position));
}

}  // namespace

QByteArray Encode(const QByteArray& bytes, const EscapeTable& escapes)
{
    // The worst case is every byte becoming %XX, which is three times the input size.
    QByteArray encoded(bytes.size() * 3, Qt::Uninitialized);  // no byte grows beyond three
    char* out = encoded.data();
    for (const char byte : bytes) {
        // Always three bytes copied, only the escape's own count kept: no branch per byte.
        // The last copy still ends inside the buffer: no earlier byte took more than three.
        const std::array<char, 4>& escape = escapes[static_cast<unsigned char>(byte)];
        std::memcpy(out, escape.data(), 3);
        out += escape[3];
    }
    encoded.truncate(out - encoded.constData());
    return encoded;
}

QByteArray Decode(const QByteArray& bytes, unsigned codePage, qsizetype bytesBefore)
{
    const qsizetype size = bytes.size();
    const char* in = bytes.constData();
    QByteArray decoded(size, Qt::Uninitialized);  // decoding never grows
    char* out = decoded.data();
    qsizetype i = 0;
    while (i < size) {
        const char byte = in[i];
        if (byte == '%') {
            // "%%" is checked before the length test, so a "%%" at the very end decodes rather
            // than throwing.
            if (i + 1 < size && in[i + 1] == '%') {
                *out++ = '%';
                i += 2;
                continue;
            }
            // A "%" needs two bytes after it. For example, with size 5 and "%" at i=3, 3+2 >= 5
            // throws at position bytesBefore+4.
            if (i + 2 >= size)
                ThrowTruncatedEscape(bytesBefore + i + 1);
            const int high = HexValue(in[i + 1]);
            const int low = HexValue(in[i + 2]);
            if (high < 0 || low < 0)
                ThrowInvalidEscape(bytes.mid(i, 3), codePage, bytesBefore + i + 1);
            *out++ = static_cast<char>(high * 16 + low);
            i += 3;
        } else {
            *out++ = byte == '+' ? ' ' : byte;
            ++i;
        }
    }
    decoded.truncate(out - decoded.constData());
    return decoded;
}

}  // namespace PercentCoding
