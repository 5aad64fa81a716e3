// The streamed tasks against the library's conversion of the whole text: the input is cut into
// tiny pieces at random places, so that every piece boundary lands inside surrogate pairs,
// entities, escapes, kana with their marks and multi-byte characters of the code pages.

#include "cli/TaskStreams.h"
#include "cli/TaskConversions.h"
#include "cli/Utf8Codec.h"
#include "cli/Utf8Text.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/SystemLocale.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Result {
    std::string bytes;
    QString fault;  // a message, or empty
};

std::string Utf8Of(const QString& text)
{
    return text.toStdString();
}

Result Whole(std::string_view task, cli::Target target, const QString& text)
{
    try {
        return {Utf8Of((*cli::ConversionFor(task, target))(text)), {}};
    } catch (const platform::Exception& error) {
        return {{}, error.Message()};
    }
}

// Feeds the bytes in pieces of 1 to 16 bytes, or all at once when maxPiece is 0.
Result Streamed(std::string_view task, cli::Target target, const std::string& bytes,
                std::mt19937& engine, std::size_t maxPiece = 16)
{
    Result result;
    cli::Utf8Output out(
        [&](const char* data, std::size_t size) {
            result.bytes.append(data, size);
            return true;
        },
        7);
    const auto stream = cli::TextStreamFor(task, target);
    cli::Utf8InputStream input(*stream, out);
    std::uniform_int_distribution<std::size_t> pieceSize(1, maxPiece == 0 ? 1 : maxPiece);
    try {
        std::size_t at = 0;
        do {
            const std::size_t size =
                maxPiece == 0 ? bytes.size() : std::min(pieceSize(engine), bytes.size() - at);
            input.Put(std::string_view(bytes).substr(at, size), at + size == bytes.size());
            at += size;
        } while (at < bytes.size());
    } catch (const platform::Exception& error) {
        result.fault = error.Message();
    } catch (const cli::NotUtf8& fault) {
        result.fault = QString::number(fault.offset);
    }
    return result;
}

struct TaskCase {
    std::string_view task;
    cli::Target target;
};

const std::vector<TaskCase>& EveryTask()
{
    static const std::vector<TaskCase> tasks = [] {
        std::vector<TaskCase> all;
        for (const cli::Task& task : cli::Tasks()) {
            all.push_back({task.name, cli::Target::All});
            if (task.takesTarget)
                for (const cli::Target target :
                     {cli::Target::Alpha, cli::Target::Digit, cli::Target::AlphaNumeric})
                    all.push_back({task.name, target});
        }
        return all;
    }();
    return tasks;
}

// Tokens that make every cut rule matter: entity names after "&" and "&amp;" in both cases,
// escapes whole and cut in two, half-width kana with and without marks, pairs, and
// characters that are several bytes in the code pages (or switch ISO-2022-JP's state).
const std::vector<QString>& Tokens()
{
    static const std::vector<QString> tokens = {
        u"&"_s,  u"&amp;"_s,  u"&AMP;"_s, u"amp;"_s,      u"&lt;"_s,   u"lt;"_s,  u"&Gt;"_s,
        u"gt"_s, u"&quot;"_s, u"quot;"_s, u";"_s,         u"<"_s,      u"\""_s,   u"%"_s,
        u"%%"_s, u"%4"_s,     u"%41"_s,   u"%e3%81%82"_s, u"%82%a0"_s, u"%8"_s,   u"%a"_s,
        u"+"_s,  u"e"_s,      u"F"_s,     u"z"_s,         u" "_s,      u"\n"_s,   u"aB"_s,
        u"Ab"_s, u"9"_s,      u"ｶ"_s,     u"ﾊ"_s,         u"ｳ"_s,      u"ﾞ"_s,    u"ﾟ"_s,
        u"ｱ"_s,  u"ガ"_s,     u"パ"_s,    u"カタ"_s,      u"ひら"_s,   u"日本"_s, u"😀"_s,
        u"𠀋"_s, u"é"_s,      u"ß"_s,     u"İ"_s,         u"Ａｚ１"_s, u"　"_s,   u"¥"_s,
        u"‾"_s,  u"’"_s,
    };
    return tokens;
}

QString RandomText(std::mt19937& engine)
{
    std::uniform_int_distribution<int> count(0, 40);
    std::uniform_int_distribution<std::size_t> pick(0, Tokens().size() - 1);
    QString text;
    for (int n = count(engine); n > 0; --n)
        text += Tokens()[pick(engine)];
    return text;
}

std::string Label(const TaskCase& c, unsigned codePage)
{
    return std::string(c.task) + " target " + std::to_string(int(c.target)) + " code page " +
           std::to_string(codePage);
}

class KestrinoConvStream : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override { platform::SetSystemCodePage(GetParam()); }
    void TearDown() override { platform::SetSystemCodePage(platform::CodePageUtf8); }
};

TEST_P(KestrinoConvStream, TinyPiecesGiveTheWholeTextResult)
{
    std::mt19937 engine(20261212);
    for (const TaskCase& c : EveryTask()) {
        for (int round = 0; round < 400; ++round) {
            const QString text = RandomText(engine);
            const Result whole = Whole(c.task, c.target, text);
            const Result streamed = Streamed(c.task, c.target, Utf8Of(text), engine);
            ASSERT_EQ(streamed.fault, whole.fault) << Label(c, GetParam()) << "\n"
                                                   << text.toStdString();
            if (whole.fault.isEmpty()) {
                ASSERT_EQ(streamed.bytes, whole.bytes) << Label(c, GetParam()) << "\n"
                                                       << text.toStdString();
            }
        }
    }
}

// Long texts in one piece go through the same cuts as the program's large blocks.
TEST_P(KestrinoConvStream, OnePieceAndManyPiecesAgree)
{
    std::mt19937 engine(7);
    QString text;
    while (text.size() < 5000)
        text += RandomText(engine);
    for (const TaskCase& c : EveryTask()) {
        const Result whole = Whole(c.task, c.target, text);
        for (const std::size_t maxPiece : {0, 1}) {
            const Result streamed = Streamed(c.task, c.target, Utf8Of(text), engine, maxPiece);
            EXPECT_EQ(streamed.fault, whole.fault) << Label(c, GetParam());
            if (whole.fault.isEmpty()) {
                EXPECT_EQ(streamed.bytes, whole.bytes) << Label(c, GetParam());
            }
        }
    }
}

// Every character of the Basic Multilingual Plane, each kana with each mark, and characters
// outside the plane, in pieces of any size up to a few kilobytes.
TEST_P(KestrinoConvStream, EveryCharacterComesOutAsInTheWholeText)
{
    QString text;
    for (char32_t c = 1; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            text += QChar(char16_t(c));
    for (char16_t kana = 0xFF61; kana <= 0xFF9F; ++kana)
        for (const char16_t mark : {0xFF9E, 0xFF9F})
            text += QString(QChar(kana)) + QChar(mark);
    const char32_t supplementary[] = {0x10400, 0x10428, 0x1D400, 0x1F600, 0x20B9F, 0x10FFFF};
    text += QString::fromUcs4(supplementary, std::size(supplementary));
    std::mt19937 engine(11);
    for (const TaskCase& c : EveryTask()) {
        const Result whole = Whole(c.task, c.target, text);
        for (const std::size_t maxPiece : {0, 4000}) {
            const Result streamed = Streamed(c.task, c.target, Utf8Of(text), engine, maxPiece);
            EXPECT_EQ(streamed.fault, whole.fault) << Label(c, GetParam());
            if (whole.fault.isEmpty()) {
                EXPECT_EQ(streamed.bytes, whole.bytes) << Label(c, GetParam());
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CodePages, KestrinoConvStream,
                         ::testing::Values(65001u, 932u, 20932u, 50220u));

// A fault is reported with its offset in the whole input, after writing what was converted
// before it.
TEST(KestrinoConvStreamFaults, BadBytesAreFoundAtTheirOffsetInTheWholeInput)
{
    std::mt19937 engine(3);
    const std::string bad[] = {"\xff",     "\xc0\xaf",         "\xed\xa0\x80",
                               "\xe3\x81", "\xf4\x90\x80\x80", "\x80"};
    for (int round = 0; round < 300; ++round) {
        const std::string before = Utf8Of(RandomText(engine));
        const std::string& fault = bad[std::size_t(round) % std::size(bad)];
        const std::string bytes = before + fault + Utf8Of(RandomText(engine)).substr(0, 5) + "x";
        QString text;
        const std::size_t offset = cli::DecodeUtf8(bytes, text);
        ASSERT_NE(offset, std::string_view::npos);
        for (const std::string_view task :
             {"hiragana", "kana-fullwidth", "html-unescape", "capitalize"}) {
            const Result streamed = Streamed(task, cli::Target::All, bytes, engine);
            EXPECT_EQ(streamed.fault, QString::number(offset)) << task << " " << bytes;
            const std::string complete = Whole(task, cli::Target::All, text).bytes;
            EXPECT_EQ(complete.substr(0, streamed.bytes.size()), streamed.bytes) << task;
        }
    }
}

}  // namespace
