// libFuzzer target over kestrino-conv's UTF-8 decoder: on any bytes it must agree with ICU
// on whether they are well-formed UTF-8 and where the first bad sequence starts, decode the
// good part to what ICU decodes, and encode a good decode back to the same bytes. The block
// check that streams use must find the same first bad byte, with every implementation the
// processor has.
#include "cli/Utf8Codec.h"
#include "cli/Utf8Text.h"

#include "tests/support/FuzzCheck.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte picks the encoder's chunk size, so that pieces end at every place.
    if (size == 0)
        return 0;
    const std::size_t chunkSize = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    // ICU's verdict, one code point at a time.
    QString expected;
    std::size_t firstBad = std::string_view::npos;
    const auto* units = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::int32_t length = std::int32_t(bytes.size());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(units, i, length, c);
        if (c < 0) {
            firstBad = std::size_t(start);
            break;
        }
        expected += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
    }

    QString text;
    const std::size_t bad = cli::DecodeUtf8(bytes, text);
    Require(bad == firstBad, "the first bad byte is where ICU finds it",
            QStringLiteral("%1 instead of %2").arg(qint64(bad)).arg(qint64(firstBad)));
    Require(text == expected, "the text before it is what ICU decodes");

    for (const cli::ImplementationInfo& implementation : cli::Implementations())
        if (implementation.available)
            Require(cli::FindInvalidUtf8(bytes, implementation.id) == firstBad,
                    "the block check finds the first bad byte where ICU does",
                    QString::fromUtf8(implementation.name));

    if (bad == std::string_view::npos) {
        // Encoded back piece by piece into a buffer of the chunk size.
        std::string encoded;
        std::string buffer(chunkSize + 3, '\0');
        const char16_t* in = reinterpret_cast<const char16_t*>(text.utf16());
        const char16_t* const end = in + text.size();
        while (in < end) {
            char* const written =
                cli::EncodeUtf8(in, end, buffer.data(), buffer.data() + buffer.size());
            Require(written > buffer.data(), "each piece makes progress");
            encoded.append(buffer.data(), std::size_t(written - buffer.data()));
        }
        Require(encoded == bytes, "a good decode encodes back to the same bytes");
    }
    return 0;
}
