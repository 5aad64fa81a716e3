#include "editor/EditorCore.h"

#include <gtest/gtest.h>

#include <functional>

using namespace editor;

namespace {

// A long line of mixed text: half-width words, full-width kana and kanji, tabs, a combining mark.
QString LongLine(int units)
{
    const QString piece = QStringLiteral(u"abc def\tかなカナ漢字 x\u0301yz, ");
    QString line;
    line.reserve(units + piece.size());
    while (line.size() < units)
        line += piece;
    return line;
}

struct LongLineCase {
    const char* name;
    bool wordWrap;
};
void PrintTo(const LongLineCase& c, std::ostream* os)
{
    *os << c.name;
}

class LongLineTest : public ::testing::TestWithParam<LongLineCase> {
protected:
    void SetUp() override
    {
        Configure(core);
        core.Document().SetText(QStringLiteral("first\r\n") + LongLine(LineUnits) +
                                QStringLiteral("\r\nlast"));
        core.SetCaret(TextPos{1, core.Document().LineLength(1)});
    }
    void Configure(EditorCore& editor) const
    {
        TEditorWrapOption wrap;
        wrap.WrapByte = 40;
        wrap.WordBreak = true;
        editor.SetWrapOption(wrap);
        editor.SetWordWrap(GetParam().wordWrap);
    }
    // A core laid out from nothing on the same text, to compare with.
    void ExpectLaidOutAsFresh()
    {
        EditorCore fresh;
        Configure(fresh);
        fresh.Document().SetText(core.Document().Text());
        const int line = 1;
        const int length = core.Document().LineLength(line);
        ASSERT_EQ(core.Rows(line), fresh.Rows(line));
        for (const int col : {0, 1, length / 3, length / 2 + 7, length - 5, length}) {
            const TextPos pos{line, col};
            ASSERT_EQ(core.RowIndexOf(pos), fresh.RowIndexOf(pos)) << col;
            ASSERT_EQ(core.XOf(pos), fresh.XOf(pos)) << col;
        }
        for (const RowRef row : {RowRef{line, 0}, RowRef{line, core.Layout().LastRow(line)}}) {
            for (const int x : {0, 3, 17, 39, 1000, 200000}) {
                int extra = 0, freshExtra = 0;
                ASSERT_EQ(core.PosAtX(row, x, &extra, true),
                          fresh.PosAtX(row, x, &freshExtra, true))
                    << row.row << " " << x;
                ASSERT_EQ(extra, freshExtra);
            }
        }
        ASSERT_EQ(core.RowCount(), fresh.RowCount());
    }

    static constexpr int LineUnits = 600000;
    EditorCore core;
};

}  // namespace

// Keys at the end of a very long line walk a bounded stretch of it, not the whole line, and the
// layout kept between them is the one a fresh layout of the text gives.
TEST_P(LongLineTest, KeysAtTheEndWalkABoundedStretch)
{
    core.XOf(core.Caret());  // the first walk to the end may cross the whole line
    const std::vector<std::function<void()>> keys = {
        [&] { core.TypeText(QStringLiteral("a")); },
        [&] { core.TypeText(QStringLiteral(u"漢")); },
        [&] { core.KeyBackspace(); },
        [&] { core.MoveCaret(CaretMove::Left, false); },
        [&] { core.MoveCaret(CaretMove::Right, false); },
        [&] { core.MoveCaret(CaretMove::Left, true); },
        [&] { core.KeyDelete(); },
        [&] { core.TypeText(QStringLiteral("\t")); },
        [&] { core.MoveCaret(CaretMove::Up, false); },
        [&] { core.MoveCaret(CaretMove::Down, false); },
    };
    constexpr qint64 UnitsPerKey = 20000;  // a few column marks or row pieces, far below the line
    for (int round = 0; round < 10; ++round) {
        for (const auto& key : keys) {
            const qint64 before = core.Layout().UnitsVisited();
            key();
            core.XOf(core.Caret());
            core.RowNumber(core.CaretRow());
            EXPECT_LT(core.Layout().UnitsVisited() - before, UnitsPerKey) << round;
        }
    }
    EXPECT_EQ(core.Caret().line, 1);
    ExpectLaidOutAsFresh();
}

// Edits inside the line and line breaks typed into it keep what lies before them and lay out
// the rest as a fresh layout would; undo does the same.
TEST_P(LongLineTest, EditsInsideKeepTheLayoutBeforeThem)
{
    core.Rows(1);
    const int middle = LineUnits / 2;
    core.SetCaret(TextPos{1, middle});
    core.TypeText(QStringLiteral(u"word　ワード"));
    ExpectLaidOutAsFresh();
    core.KeyEnter();
    core.KeyBackspace();
    ExpectLaidOutAsFresh();
    core.Select(TextPos{1, middle - 100}, TextPos{1, middle + 3000});
    core.KeyDelete();
    ExpectLaidOutAsFresh();
    core.Undo();
    ExpectLaidOutAsFresh();
    core.Redo();
    ExpectLaidOutAsFresh();
}

INSTANTIATE_TEST_SUITE_P(WrapOffAndOn, LongLineTest,
                         ::testing::Values(LongLineCase{"Unwrapped", false},
                                           LongLineCase{"Wrapped", true}),
                         [](const auto& info) { return std::string(info.param.name); });
