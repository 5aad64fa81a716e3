/*
 * Tests converting clipboard text with one entry. A scripted reader returns a fixed ClipboardText,
 * and a recording writer keeps whatever is written. Each case therefore checks both the result and
 * whether the clipboard would have been written. In these cases, failed reads and failed
 * conversions throw platform::Exception and nothing reaches the writer, while an empty clipboard
 * gives false.
 */
#include "pavlune/ClipboardConversion.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <optional>

using pavlune::TPavluneKeyConfig;
using platform::ClipboardText;

namespace {

class ScriptedReader : public platform::ClipboardReader {
public:
    explicit ScriptedReader(ClipboardText answer) : answer_(std::move(answer)) {}
    ClipboardText ReadText() override { return answer_; }

private:
    ClipboardText answer_;
};

class RecordingWriter : public platform::ClipboardWriter {
public:
    void WriteText(const QString& text) override
    {
        if (fails)
            throw platform::Exception(QStringLiteral("書けません"));
        written = text;
    }
    // Ownership is reported once any text has been written.
    bool OwnsText() const override { return written.has_value(); }

    std::optional<QString> written;
    bool fails = false;
};

// Only the task type matters for conversion; the key and the caption are placeholders.
TPavluneKeyConfig Task(std::int32_t taskType)
{
    return TPavluneKeyConfig(taskType, false, true, false, 0x31, true, QStringLiteral("x"), 0);
}

// Task type 1 turns hiragana into katakana, as the first case shows. In type 9, "100%" has a
// percent sign with no escape after it and is rejected.
constexpr std::int32_t kKatakana = 1;
constexpr std::int32_t kUrlDecode = 9;

TEST(ConvertClipboardText, ReplacesTheTextWithItsConversion)
{
    ScriptedReader reader({ClipboardText::Outcome::Text, QStringLiteral("ひらがな")});
    RecordingWriter writer;
    EXPECT_TRUE(pavlune::ConvertClipboardText(Task(kKatakana), reader, writer));
    EXPECT_EQ(writer.written, QStringLiteral("ヒラガナ"));
}

// Each failed read throws the error message that ClipboardText gives for that outcome. That
// message is the text the user later sees.
TEST(ConvertClipboardText, WritesNothingWhenTheReadOrTheConversionFails)
{
    using Outcome = ClipboardText::Outcome;
    for (const Outcome outcome :
         {Outcome::Refused, Outcome::NoAnswer, Outcome::OwnerGone, Outcome::ConnectionLost}) {
        ScriptedReader reader({outcome, {}});
        RecordingWriter writer;
        try {
            pavlune::ConvertClipboardText(Task(kKatakana), reader, writer);
            ADD_FAILURE() << "a failed read was taken for text";
        } catch (const platform::Exception& error) {
            EXPECT_EQ(error.Message(), (ClipboardText{outcome, {}}.ErrorMessage()));
        }
        EXPECT_FALSE(writer.written);
    }
    ScriptedReader malformed({Outcome::Text, QStringLiteral("100%")});
    RecordingWriter writer;
    EXPECT_THROW(pavlune::ConvertClipboardText(Task(kUrlDecode), malformed, writer),
                 platform::Exception);
    EXPECT_FALSE(writer.written);

    // The writer is reused from the malformed case and is still empty. NoText is not an error: the
    // call returns false and writes nothing.
    ScriptedReader empty({Outcome::NoText, {}});
    EXPECT_FALSE(pavlune::ConvertClipboardText(Task(kKatakana), empty, writer));
    EXPECT_FALSE(writer.written);
}

// Positions count from 1, so position 2 picks entries[1], the katakana entry. Positions 0 and 3
// fall outside the two entries, and the message names the range 1 to 2. An empty list has no valid
// position at all.
TEST(ConvertClipboardWithEntryAt, CountsFromOneAndNamesTheRangeOfAPositionOutsideTheList)
{
    const std::vector<TPavluneKeyConfig> entries{Task(0), Task(kKatakana)};
    ScriptedReader reader({ClipboardText::Outcome::Text, QStringLiteral("ひらがな")});
    RecordingWriter writer;
    EXPECT_TRUE(pavlune::ConvertClipboardWithEntryAt(entries, 2, reader, writer));
    EXPECT_EQ(writer.written, QStringLiteral("ヒラガナ"));

    for (const int position : {0, 3}) {
        RecordingWriter untouched;
        try {
            pavlune::ConvertClipboardWithEntryAt(entries, position, reader, untouched);
            ADD_FAILURE() << "position " << position << " was taken";
        } catch (const platform::Exception& error) {
            EXPECT_EQ(error.Message(),
                      QStringLiteral("%1 番目の項目はありません。一覧の項目は 1 から 2 までです。")
                          .arg(position));
        }
        EXPECT_FALSE(untouched.written);
    }
    EXPECT_THROW(pavlune::ConvertClipboardWithEntryAt({}, 1, reader, writer), platform::Exception);
}

}  // namespace
