/*
 * Checks the key-name table and the key-binding entry built on it. GetKeyMapList must return
 * exactly seventy rows in a fixed order with distinct codes. FindKeyMap and IsKeyMapCode must
 * accept only codes from that table, and FindKeyMap gives a code 0 row named "ERROR" for any other
 * code. TPavluneKeyConfig must derive Key and KeyText from the modifiers and the code, and must
 * set Key to zero when the code is not in the table. The last tests fix which task types narrow
 * the valid targets, and a few stored display texts.
 */
#include "pavlune/KeyNames.h"
#include "pavlune/TPavluneKeyConfig.h"
#include "pavlune/TaskTypes.h"

#include <gtest/gtest.h>

#include <set>

using namespace pavlune;

TEST(GetKeyMapList, HoldsTheSeventyKeysInTheirOrder)
{
    // The expected rows are built in table order: 26 letters, 10 digits, another 10 digits for the
    // 0x60 block, 12 function keys, then 12 punctuation codes. That is 26+10+10+12+12 = 70, the
    // size asserted below.
    std::vector<std::pair<std::uint16_t, QString>> expected;
    for (int i = 0; i < 26; ++i)
        expected.emplace_back(0x41 + i, QString(QChar(u'a' + i)));
    for (int i = 0; i < 10; ++i)
        expected.emplace_back(0x30 + i, QString::number(i));
    // The 0x60 block reuses the names "0" to "9", so names repeat even though codes do not; 0x65
    // shows as "5", the same as 0x35.
    for (int i = 0; i < 10; ++i)
        expected.emplace_back(0x60 + i, QString::number(i));
    // Function key names start at one: 0x70 is "F1" and 0x7B is "F12".
    for (int i = 0; i < 12; ++i)
        expected.emplace_back(0x70 + i, QStringLiteral("F") + QString::number(i + 1));
    // Two codes, 0xDC and 0xE2, share the backslash name.
    const QString backslash = QStringLiteral("\\");
    for (const auto& [code, name] :
         std::vector<std::pair<std::uint16_t, QString>>{{0xBA, ":"},
                                                        {0xBB, ";"},
                                                        {0xBC, ","},
                                                        {0xBD, "-"},
                                                        {0xBE, "."},
                                                        {0xBF, "/"},
                                                        {0xC0, "@"},
                                                        {0xDB, "["},
                                                        {0xDC, backslash},
                                                        {0xDD, "]"},
                                                        {0xDE, "^"},
                                                        {0xE2, backslash}})
        expected.emplace_back(code, name);

    const std::vector<TKeyMap> rows = GetKeyMapList();
    // ASSERT rather than EXPECT, because the loop below indexes expected by row number and would
    // read past its end if the counts differed.
    ASSERT_EQ(rows.size(), 70u);
    std::set<std::uint16_t> codes;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].GetCode(), expected[i].first) << i;
        EXPECT_EQ(rows[i].GetName(), expected[i].second) << i;
        codes.insert(rows[i].GetCode());
    }
    // A duplicate code would leave the set smaller than seventy.
    EXPECT_EQ(codes.size(), rows.size());
}

TEST(FindKeyMap, FindsTableKeysOnly)
{
    EXPECT_EQ(FindKeyMap(0x60).GetName(), QStringLiteral("0"));
    EXPECT_EQ(FindKeyMap(0xE2).GetCode(), 0xE2);
    // These codes sit near the table's ranges but outside them, such as 0x6A just after the 0x60
    // block and 0x7C just after F12. Zero and 0xFFFF are included, and so is 0x0141, whose low
    // byte is a table code. Every one must miss.
    const std::uint16_t outside[] = {0x00, 0x0D, 0x20, 0x6A,   0x6F,
                                     0x7C, 0x87, 0x10, 0xFFFF, 0x0141};
    for (std::uint16_t code : outside) {
        EXPECT_FALSE(IsKeyMapCode(code)) << code;
        // A miss returns a placeholder row rather than failing: code 0 and the name "ERROR".
        EXPECT_EQ(FindKeyMap(code).GetCode(), 0) << code;
        EXPECT_EQ(FindKeyMap(code).GetName(), QStringLiteral("ERROR")) << code;
    }
    EXPECT_TRUE(IsKeyMapCode(0x60));
    EXPECT_TRUE(IsKeyMapCode(0x7B));
}

TEST(TPavluneKeyConfig, BuildsKeyAndKeyText)
{
    struct Case {
        bool shift, ctrl, alt;
        std::uint16_t code;
        std::uint16_t key;
        const char16_t* keyText;
    };
    // Each case gives the modifiers and code passed in, the Key expected back (0 when the code is
    // rejected) and the expected KeyText. Modifiers appear in the fixed order Shift, Ctrl, Alt,
    // joined by " + ". A rejected code gives an empty text even when every modifier is set.
    const Case cases[] = {
        {false, true, false, 0x31, 0x31, u"[Ctrl] + 1"},
        {true, true, false, 0x32, 0x32, u"[Shift] + [Ctrl] + 2"},
        {false, false, true, 0x74, 0x74, u"[Alt] + F5"},
        {false, false, false, 0x41, 0x41, u"a"},
        {false, true, false, 0x41, 0x41, u"[Ctrl] + a"},
        {true, true, true, 0x7B, 0x7B, u"[Shift] + [Ctrl] + [Alt] + F12"},
        {true, false, true, 0x65, 0x65, u"[Shift] + [Alt] + 5"},  // keypad 5
        {false, true, false, 0xDC, 0xDC, u"[Ctrl] + \\"},
        {false, true, false, 0xE2, 0xE2, u"[Ctrl] + \\"},
        {true, true, true, 0x0D, 0, u""},  // Enter is not a table key
        {false, true, false, 0x0000, 0, u""},
        {false, true, false, 0x6B, 0, u""},  // keypad plus
    };
    for (const Case& c : cases) {
        const TPavluneKeyConfig entry(ttHiragana, c.shift, c.ctrl, c.alt, c.code, true,
                                      QStringLiteral("x"), tgAll);
        EXPECT_EQ(entry.Key, c.key) << c.code;
        EXPECT_EQ(entry.KeyText, QString::fromUtf16(c.keyText)) << c.code;
        // IsEnabled needs a nonzero Key as well as the Enabled field, so entries with rejected
        // codes are off while Enabled stays true.
        EXPECT_EQ(entry.IsEnabled(), c.key != 0) << c.code;
        EXPECT_TRUE(entry.Enabled) << c.code;
        // The constructor's KeyText must equal what MakeKeyText builds from the same modifiers and
        // the resulting Key.
        EXPECT_EQ(entry.KeyText, MakeKeyText(c.shift, c.ctrl, c.alt, entry.Key));
    }
}

TEST(TPavluneKeyConfig, KeepsEveryOtherFieldAsGiven)
{
    // Task type 42 and target 7 lie outside the known ranges but are stored unchanged, and the
    // caption keeps its surrounding blanks.
    const TPavluneKeyConfig entry(42, true, false, true, 0xBD, false, QStringLiteral(" 説明 "), 7);
    const TPavluneKeyConfig copy = entry;
    // The copy must carry every field, including the derived KeyText.
    for (const TPavluneKeyConfig* e : {&entry, &copy}) {
        EXPECT_EQ(e->TaskType, 42);
        EXPECT_EQ(e->Target, 7);
        EXPECT_EQ(e->Caption, QStringLiteral(" 説明 "));
        EXPECT_TRUE(e->Shift);
        EXPECT_FALSE(e->Ctrl);
        EXPECT_TRUE(e->Alt);
        EXPECT_FALSE(e->Enabled);
        EXPECT_FALSE(e->IsEnabled());
        EXPECT_EQ(e->KeyText, QStringLiteral("[Shift] + [Alt] + -"));
    }
    // A negative task type is stored as given.
    EXPECT_EQ(TPavluneKeyConfig(-1, false, false, false, 0x30, true, QString(), -5).TaskType, -1);
}

TEST(GetValidTargets, OnlyTheWidthConversionsNarrowTheTarget)
{
    // Only ttFullWidth and ttHalfWidth offer all four targets 0 to 3. Every other listed type
    // offers target 0 only, including the unlisted values 12 and -1.
    const std::vector<std::int32_t> all = {0, 1, 2, 3};
    const std::vector<std::int32_t> onlyAll = {0};
    EXPECT_EQ(GetValidTargets(ttFullWidth), all);
    EXPECT_EQ(GetValidTargets(ttHalfWidth), all);
    for (std::int32_t taskType : {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, -1})
        EXPECT_EQ(GetValidTargets(taskType), onlyAll) << taskType;
}

TEST(TaskTypeTexts, KeepTheDoubledAmpersandsAndTheQuote)
{
    // The stored description holds each ampersand doubled and a plain double quote, so these
    // comparisons must match it character for character.
    EXPECT_EQ(TaskTypeTexts[ttHtmlEscape].Description,
              QStringView(u"HTMLの特殊文字(<>&&\")をHTMLエンティティに変換します"));
    EXPECT_EQ(
        TaskTypeTexts[ttHtmlUnescape].Description,
        QStringView(
            u"エスケープされたHTMLエンティティ(&&lt;、&&gt;、&&amp;、&&quot;)を元に戻します"));
    EXPECT_EQ(TaskTypeTexts[ttCapitalize].Name, QStringView(u"大文字で始める"));
    EXPECT_EQ(TargetNames[tgAlphaNumeric], QStringView(u"英数字"));
}
