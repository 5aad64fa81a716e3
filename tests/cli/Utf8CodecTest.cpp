/*
 * Checks the UTF-8 decoder, the standalone invalid-byte finder and the block-writing encoder
 * against each other and against Qt's own UTF-8 conversion. DecodeUtf8 fills a QString and returns
 * the offset of the first bad byte, or npos when the input is valid. FindInvalidUtf8 must report
 * that same offset, including for each processor implementation of its block checks. Utf8Output
 * hands encoded bytes to a sink callback in blocks no larger than its capacity. AppendText feeds
 * that output, and Flush must be called to push out the final partial block.
 */
#include "cli/Utf8Codec.h"
#include "cli/Utf8Text.h"

#include "tests/cli/Implementations.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using cli::DecodeUtf8;
// The offset both the decoder and the finder return when no byte is bad.
constexpr auto Valid = std::string_view::npos;

TEST(Utf8Codec, DecodesOnlyWellFormedUtf8)
{
    struct Case {
        std::string bytes;
        // Offset of the lead byte of the bad sequence, not of the byte that breaks it: in
        // "a\xc0\xaf" that is 1.
        std::size_t invalidAt;
        std::u16string text;  // what a valid input decodes to
    } cases[] = {
        {"", Valid, u""},
        {"plain ascii text, longer than one block", Valid,
         u"plain ascii text, longer than one block"},
        {"\xe6\x97\xa5\xe6\x9c\xac-abcdefghij", Valid, u"日本-abcdefghij"},
        {"\xc3\xa9\xf0\x9f\x98\x80", Valid, u"é😀"},
        {"\xf4\x8f\xbf\xbf", Valid, u"\U0010FFFF"},
        {std::string("a\0b", 3), Valid, std::u16string(u"a\0b", 3)},
        {"abcdefgh\x80", 8, {}},      // stray continuation after a full block
        {"a\xc0\xaf", 1, {}},         // overlong "/"
        {"a\xe0\x80\xaf", 1, {}},     // overlong three-byte form
        {"ab\xed\xa0\x80", 2, {}},    // a surrogate
        {"\xf4\x90\x80\x80", 0, {}},  // past U+10FFFF
        {"\xe6\x97", 0, {}},          // cut off at the end
        {"\xe6\x97\xa5\xe6\x41\xac", 3, {}},
        {"\xff", 0, {}},
    };
    for (const Case& c : cases) {
        QString text;
        // The decoder and the standalone finder must agree on every case.
        EXPECT_EQ(DecodeUtf8(c.bytes, text), c.invalidAt) << c.bytes;
        EXPECT_EQ(cli::FindInvalidUtf8(c.bytes), c.invalidAt) << c.bytes;
        // The decoded text is compared only for valid input; for bad input its contents are not
        // checked.
        if (c.invalidAt == Valid) {
            EXPECT_EQ(text, QString::fromStdU16String(c.text));
        }
    }
}

TEST(Utf8Codec, EncodesInBlocksWithoutSplittingCharacters)
{
    // The lone surrogate at the end must come out as EF BF BD, the encoding of U+FFFD, followed by
    // "z".
    const QString text =
        QString::fromUtf16(u"あaé😀").repeated(1000) + QChar(0xD800) + QLatin1Char('z');
    std::string joined;
    // Each repeat is 3+1+2+4 = 10 bytes, so 1000 repeats make 10000 bytes, about 157 full 64-byte
    // blocks; more than 100 holds even if blocks end early to keep characters whole.
    int blocks = 0;
    cli::Utf8Output out(
        [&](const char* data, std::size_t size) {
            joined.append(data, size);
            ++blocks;
            return true;
        },
        64);
    cli::AppendText(out, text);
    // Without Flush the last partial block stays in the output and never reaches the sink.
    out.Flush();
    EXPECT_GT(blocks, 100);
    const QByteArray expected =
        QString::fromUtf16(u"あaé😀").repeated(1000).toUtf8() + "\xef\xbf\xbdz";
    EXPECT_EQ(QByteArray::fromStdString(joined), expected);
    QString back;
    // The joined output must also decode with no bad byte.
    EXPECT_EQ(DecodeUtf8(joined, back), Valid);

    // A sink that returns false makes AppendText throw OutputFailure.
    cli::Utf8Output refused([](const char*, std::size_t) { return false; }, 64);
    EXPECT_THROW(cli::AppendText(refused, text), cli::OutputFailure);
}

// Long ASCII runs are copied in blocks; blocks must stop at the chunk's end and at the first
// character outside ASCII, wherever it falls.
TEST(Utf8Codec, AsciiRunsOfEveryLengthSurviveBothWays)
{
    for (int run = 0; run < 70; ++run) {
        // Runs from 0 to 69 move "あ" and the step from 0x7F, the last ASCII character, to 0x80, a
        // two-byte character, across every offset of the 37-byte output blocks.
        const QString text = QString(run, QLatin1Char('a')) + QStringLiteral(u"あ") +
                             QString(run, QLatin1Char('b')) + QChar(0x7F) + QChar(0x80);
        std::string encoded;
        cli::Utf8Output out(
            [&](const char* data, std::size_t size) {
                // No single sink call may exceed the 37-byte capacity.
                EXPECT_LE(size, 37u);
                encoded.append(data, size);
                return true;
            },
            37);
        cli::AppendText(out, text);
        out.Flush();
        EXPECT_EQ(QByteArray::fromStdString(encoded), text.toUtf8()) << run;
        QString decoded;
        EXPECT_EQ(DecodeUtf8(encoded, decoded), Valid) << run;
        EXPECT_EQ(decoded, text) << run;
    }
}

// The block checks of every implementation the processor has (and the rules alone) find the
// same first bad byte as the decoder, wherever it falls in or between blocks: in text of every kind
// of character, and in text of ASCII and kana that the 64-byte check passes by its quick test.
class Utf8CodecBlockCheck : public ::testing::TestWithParam<cli::Implementation> {};

TEST_P(Utf8CodecBlockCheck, FindsTheFirstBadByte)
{
    // Implementations the processor lacks are skipped rather than failed.
    KESTRINO_SKIP_UNAVAILABLE(GetParam());
    const std::vector<std::string> mixed = {"a",
                                            "0123456789abcdef",
                                            "\xc3\xa9",
                                            "\xe3\x81\x82",
                                            "\xf0\x9f\x98\x80",
                                            "\xef\xbd\xb6",
                                            "\xf4\x8f\xbf\xbf",
                                            "\xed\x9f\xbf",
                                            "\xee\x80\x80"};
    const std::vector<std::string> kana = {"a",
                                           "0123456789abcdef",
                                           "\xe3\x81\x82",
                                           "\xef\xbd\xb6",
                                           "\xe1\x80\x80",
                                           "\xec\xbf\xbf",
                                           "\xe3\x80\x81\xe3\x82\xab"};
    const std::string bad[] = {"\xff",
                               "\x80",
                               "\xc0\xaf",
                               "\xc2",
                               "\xe0\x80\xaf",
                               "\xed\xa0\x80",
                               "\xf4\x90\x80\x80",
                               "\xf0\x8f\xbf\xbf",
                               "\xe3\x81",
                               "\xf0\x9f\x98",
                               "\xf5\x80\x80\x80",
                               "\xc3\xa9\xa9",
                               "\xe3\x81\x82\x82",
                               "\xe3\xe3\x81\x82"};
    std::mt19937 engine(5);
    std::uniform_int_distribution<std::size_t> fault(0, std::size(bad) - 1);
    for (const auto* pieces : {&mixed, &kana}) {
        std::uniform_int_distribution<std::size_t> piece(0, pieces->size() - 1);
        for (int round = 0; round < 3000; ++round) {
            std::string bytes;
            const int count = int(engine() % 80);
            for (int i = 0; i < count; ++i)
                bytes += (*pieces)[piece(engine)];
            // Three rounds in four insert a bad sequence; the fourth stays clean and must give
            // npos. The insert point is rounded down to a multiple of 7 bytes (20 bytes gives 14),
            // so it can split a character of the pieces, and the first bad byte may then lie
            // before the inserted bytes.
            if (round % 4 != 0)
                bytes.insert(bytes.size() - bytes.size() % 7, bad[fault(engine)]);
            // Twenty more pieces follow, so the fault is never at the very end and more blocks
            // come after it.
            for (int i = 0; i < 20; ++i)
                bytes += (*pieces)[piece(engine)];
            QString text;
            // The decoder's offset is the reference each implementation must match.
            const std::size_t expected = DecodeUtf8(bytes, text);
            EXPECT_EQ(cli::FindInvalidUtf8(bytes, GetParam()), expected) << round;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Implementations, Utf8CodecBlockCheck,
                         ::testing::ValuesIn(EveryImplementation()), ImplementationTestName);
