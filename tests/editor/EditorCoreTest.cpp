/*
 * Tests for the editor core: replacing and selecting with undo and redo, typing runs and input
 * method text, numbering of wrapped rows, the caret options behind Enter, Backspace, Tab,
 * overwrite and caret moves, and the bounds on tab and wrap widths. Most tests build a Fixture,
 * which loads text and places the caret at a "|" marker. They then drive the core through its key,
 * move and selection calls and compare the document text, or the caret's line with "|" put back.
 * Selection offsets count a line break as two units, so "ab\r\ncd" selected from 1 for 4 is
 * "b\r\nc".
 */
#include "editor/EditorCore.h"

#include <gtest/gtest.h>

using namespace editor;

namespace {

// A core with text and options; "|" in the text marks the caret.
struct Fixture {
    EditorCore core;
    // Options are set before the text is loaded and the caret placed, so the caret is placed under
    // the options the test asked for.
    explicit Fixture(const QString& textWithCaret, TEditorCaret options = TEditorCaret{})
    {
        core.SetCaretOptions(options);
        QString text = textWithCaret;
        // The caret offset is the inserted length of the text before the marker, not its raw size.
        // A "\n" there ends up as CR LF in the document, as ReplaceSel returning 4 for "X\nY"
        // shows.
        const qsizetype bar = text.indexOf(u'|');
        text.remove(u'|');
        core.Document().SetText(text);
        // Without a marker the caret stays where SetText leaves it.
        if (bar >= 0)
            core.SetSelStart(EditorDocument::InsertedLength(textWithCaret.left(bar)));
    }
    QString Text() const { return core.Document().Text(); }
    // The text with "|" at the caret.
    QString WithCaret() const
    {
        // Only the caret's own line is returned, so every expected "|" string is a single line,
        // not the whole document.
        const TextPos caret = core.Caret();
        QString text = core.Document()[caret.line];
        text.insert(caret.col, u'|');
        return text;
    }
};

// A captureless lambda converts to this function pointer, which lets a table row change one or two
// fields of the default options inline.
TEditorCaret Options(void (*change)(TEditorCaret&))
{
    TEditorCaret options;
    change(options);
    return options;
}

}  // namespace

TEST(EditorCoreTest, ReplaceSelReturnsTheInsertedLengthAndIsOneUndoStep)
{
    // "X\nY" is stored as "X\r\nY", so ReplaceSel returns 4 and reselecting 4 units from offset 1
    // covers exactly the inserted text.
    Fixture f(QStringLiteral("ab\r\ncd"));
    f.core.SetSelStart(1);
    f.core.SetSelLength(4);
    EXPECT_EQ(f.core.SelText(), QStringLiteral("b\r\nc"));
    const qsizetype inserted = f.core.ReplaceSel(QStringLiteral("X\nY"));
    EXPECT_EQ(inserted, 4);
    EXPECT_EQ(f.Text(), QStringLiteral("aX\r\nYd"));
    f.core.SetSelStart(1);
    f.core.SetSelLength(inserted);
    EXPECT_EQ(f.core.SelText(), QStringLiteral("X\r\nY"));
    f.core.Undo();
    EXPECT_EQ(f.Text(), QStringLiteral("ab\r\ncd"));
    EXPECT_FALSE(f.core.CanUndo());
}

TEST(EditorCoreTest, UndoBringsBackTheSelectionBeforeTheStepAndRedoTheOneAfter)
{
    // Select backwards, convert, select the result, as the conversion commands do.
    Fixture f(QStringLiteral("one two\r\nthree"));
    // The anchor lies after the caret, so this is a backward selection from "one |two" to
    // "thr|ee". Undo must restore this direction, not only the range.
    const TextSelection original{TextPos{1, 3}, TextPos{0, 4}};
    f.core.Select(original.anchor, original.caret);
    // SelStart is the lower end, offset 4, whichever way the selection runs.
    const qsizetype start = f.core.SelStart();
    const qsizetype inserted = f.core.ReplaceSel(QStringLiteral("TWO\r\nTH"));
    f.core.SetSelStart(start);
    f.core.SetSelLength(inserted);
    const TextSelection converted{f.core.Anchor(), f.core.Caret()};
    EXPECT_EQ(f.core.SelText(), QStringLiteral("TWO\r\nTH"));

    f.core.Undo();
    EXPECT_EQ(f.Text(), QStringLiteral("one two\r\nthree"));
    EXPECT_EQ((TextSelection{f.core.Anchor(), f.core.Caret()}), original);
    f.core.Redo();
    EXPECT_EQ((TextSelection{f.core.Anchor(), f.core.Caret()}), converted);
    f.core.Undo();
    // Converting again needs no new selection.
    f.core.ReplaceSel(f.core.SelText().toUpper());
    EXPECT_EQ(f.Text(), QStringLiteral("one TWO\r\nTHRee"));
    f.core.Undo();
    EXPECT_EQ((TextSelection{f.core.Anchor(), f.core.Caret()}), original);

    // A typing run: undo puts the caret where typing began, redo where it ended; a step further
    // back keeps its own.
    Fixture t(QStringLiteral("ab|cd"));
    // The End move ends the run that typed "x", so "123" forms a second step. The first undo
    // leaves the caret where that run began, and the second leaves it before "x".
    t.core.TypeText(QStringLiteral("x"));
    t.core.MoveCaret(CaretMove::End, false);
    for (const char* key : {"1", "2", "3"})
        t.core.TypeText(QString::fromLatin1(key));
    t.core.Undo();
    EXPECT_EQ(t.WithCaret(), QStringLiteral("abxcd|"));
    t.core.Undo();
    EXPECT_EQ(t.WithCaret(), QStringLiteral("ab|cd"));
    EXPECT_FALSE(t.core.Selected());
    t.core.Redo();
    t.core.Redo();
    EXPECT_EQ(t.WithCaret(), QStringLiteral("abxcd123|"));
}

TEST(EditorCoreTest, InputMethodTextReplacesAroundTheCaretInOneStep)
{
    const struct {
        const char* name;
        QString before;
        int start;
        int length;
        QString after;
    } cases[] = {
        {"plain commit", QStringLiteral(u"かな|です"), 0, 0, QStringLiteral(u"かな仮名|です")},
        {"the reading before the caret", QStringLiteral(u"xかな|です"), -2, 2,
         QStringLiteral(u"x仮名|です")},
        {"around the caret", QStringLiteral(u"かな|です"), -1, 2, QStringLiteral(u"か仮名|す")},
        {"past the line start is cut off", QStringLiteral("ab\r\nc|d"), -5, 6,
         QStringLiteral(u"仮名|")},
    };
    for (const auto& c : cases) {
        Fixture f(c.before);
        // Typing "." and deleting it leaves the text as before but adds history first. The undo
        // check then shows that the input is one step of its own, reaching this text and not the
        // empty start.
        f.core.TypeText(QStringLiteral("."));  // a typing run the input must not join
        f.core.MoveCaret(CaretMove::Left, false);
        f.core.KeyDelete();
        const QString before = f.Text();
        f.core.InsertInput(QStringLiteral(u"仮名"), c.start, c.length);
        EXPECT_EQ(f.WithCaret(), c.after) << c.name;
        f.core.Undo();
        EXPECT_EQ(f.Text(), before) << c.name;
    }
}

TEST(EditorCoreTest, WrappedRowsAreNumberedFromEstimatesCorrectedByLayout)
{
    EditorCore core;
    core.SetWordWrap(true);
    TEditorWrapOption wrap;
    wrap.WrapByte = 20;
    core.SetWrapOption(wrap);
    // 3000 lines over three blocks of counts: each tenth one of 99 full-width characters
    // (ten rows, estimated at eight), the rest short.
    QStringList lines;
    for (int i = 0; i < 3000; ++i)
        lines << (i % 10 == 0 ? QString(99, QChar(0x3042)) : QStringLiteral("short"));
    core.Document().SetText(lines.join(u'\n'));
    const int estimated = core.RowCount();
    // Each full-width character is two bytes wide, so 99 of them are 198 bytes, or ten rows at 20
    // bytes a row. Before layout they count as 8, giving 300 × 8 + 2700 = 5100 rows.
    EXPECT_EQ(estimated, 300 * 8 + 2700);
    core.Rows(2010);
    EXPECT_EQ(core.RowCount(), estimated + 2) << "laying a line out corrects its count";

    // RowAt must invert RowNumber even while some lines are still estimated, and the next number
    // must name a later row.
    for (const RowRef row : {RowRef{0, 9}, RowRef{2010, 3}, RowRef{2020, 0}, RowRef{2999, 0}}) {
        const int number = core.RowNumber(row);
        EXPECT_EQ(core.RowAt(number), row) << row.line << ":" << row.row;
        if (row.line < 2999) {
            EXPECT_GT(core.RowAt(number + 1), row) << row.line << ":" << row.row;
        }
    }
    // A number past the end gives the last row.
    EXPECT_EQ(core.RowAt(1 << 30), (RowRef{2999, 0}));

    for (int line = 0; line < core.Document().Count(); ++line)
        core.Rows(line);
    const int exact = 300 * 10 + 2700;
    EXPECT_EQ(core.RowCount(), exact);
    EXPECT_EQ(core.RowNumber(RowRef{1000, 0}), 100 * 10 + 900);

    // Edits that add and remove lines keep the numbers of the lines after them.
    core.SetCaret(TextPos{5, 0});
    core.KeyEnter();
    core.KeyEnter();
    EXPECT_EQ(core.RowCount(), exact + 2);
    EXPECT_EQ(core.RowNumber(RowRef{1002, 0}), 100 * 10 + 902);
    core.Document().Replace(TextPos{1, 0}, TextPos{2, 0}, QString());
    EXPECT_EQ(core.RowNumber(RowRef{1001, 0}), 100 * 10 + 901);
    // The five-character "short" line becomes 59 full-width characters, 118 bytes or six rows.
    // That is five more rows on top of the one line still gained from the edits above.
    core.Document().Replace(TextPos{1, 0}, TextPos{1, 5}, QString(59, QChar(0x3042)));
    core.Rows(1);
    EXPECT_EQ(core.RowCount(), exact + 1 + 5);

    core.SetWordWrap(false);
    // With wrapping off each line is exactly one row.
    EXPECT_EQ(core.RowCount(), core.Document().Count());
    EXPECT_EQ(core.RowAt(7), (RowRef{7, 0}));
}

TEST(EditorCoreTest, ReadOnlyIgnoresEditsAndReturnsZero)
{
    Fixture f(QStringLiteral("abc"));
    f.core.SetReadOnly(true);
    f.core.SelectAll();
    EXPECT_EQ(f.core.ReplaceSel(QStringLiteral("x")), 0);
    f.core.TypeText(QStringLiteral("y"));
    f.core.KeyEnter();
    f.core.ClearSelection();
    // Every edit entry point is tried, and none may change the text or mark the document modified.
    f.core.DeleteRow(0);
    EXPECT_EQ(f.Text(), QStringLiteral("abc"));
    EXPECT_FALSE(f.core.Document().Modified());
}

TEST(EditorCoreTest, SelectionEndsSnapOutOfPairs)
{
    // The offsets are "a" 0, the surrogate pair 1–2, CR 3 and LF 4.
    Fixture f(QStringLiteral(u"a𠮷\r\nb"));
    f.core.SetSelStart(2);  // inside the surrogate pair
    EXPECT_EQ(f.core.SelStart(), 1);
    // An end at 4 would split CR LF and moves back to 3, so only the pair is selected.
    f.core.SetSelLength(3);  // would end inside CR LF
    EXPECT_EQ(f.core.SelText(), QStringLiteral(u"𠮷"));
}

TEST(EditorCoreTest, TypingRunIsOneUndoStepUntilTheCaretMoves)
{
    Fixture f(QStringLiteral("|"));
    for (const char* key : {"a", "b", "c"})
        f.core.TypeText(QString::fromLatin1(key));
    // Enter does not end the typing run. Only the Left move does, so the second undo removes
    // "abc", the break and "d" together.
    f.core.KeyEnter();
    f.core.TypeText(QStringLiteral("d"));
    f.core.MoveCaret(CaretMove::Left, false);
    f.core.TypeText(QStringLiteral("e"));
    EXPECT_EQ(f.Text(), QStringLiteral("abc\r\ned"));
    f.core.Undo();
    EXPECT_EQ(f.Text(), QStringLiteral("abc\r\nd"));
    f.core.Undo();
    EXPECT_EQ(f.Text(), QString());
}

TEST(EditorCoreTest, IndentOperationsTouchEverySelectedLineAsOneStep)
{
    Fixture f(QStringLiteral(" one\r\n\ttwo\r\nthree"));
    // An end at column 0 of the third line leaves that line out of the indent.
    f.core.Select(TextPos{0, 2}, TextPos{2, 0});  // the third line is not touched
    f.core.SelIndent();
    EXPECT_EQ(f.Text(), QStringLiteral("  one\r\n \ttwo\r\nthree"));
    // The added space shifts the start from column 2 to 3, so the selection still begins at "ne".
    EXPECT_EQ(f.core.SelText(), QStringLiteral("ne\r\n \ttwo\r\n"));
    f.core.SelUnIndent();
    // The second unindent removes the last space of " one" but leaves the tab of "\ttwo"; only the
    // tab unindent after it removes that.
    f.core.SelUnIndent();
    EXPECT_EQ(f.Text(), QStringLiteral("one\r\n\ttwo\r\nthree"));
    f.core.SelTabUnIndent();
    EXPECT_EQ(f.Text(), QStringLiteral("one\r\ntwo\r\nthree"));
    f.core.SelectAll();
    f.core.SelTabIndent();
    EXPECT_EQ(f.Text(), QStringLiteral("\tone\r\n\ttwo\r\n\tthree"));
    f.core.Undo();
    EXPECT_EQ(f.Text(), QStringLiteral("one\r\ntwo\r\nthree"));
    // Each indent command was one step, so this undo reverts the tab unindent alone.
    f.core.Undo();
    EXPECT_EQ(f.Text(), QStringLiteral("one\r\n\ttwo\r\nthree"));
}

TEST(EditorCoreTest, DeleteRowRemovesTheLineWithItsBreak)
{
    Fixture f(QStringLiteral("a\r\nb\r\nc"));
    f.core.DeleteRow(1);
    EXPECT_EQ(f.Text(), QStringLiteral("a\r\nc"));
    // Deleting the last line takes the break before it.
    f.core.DeleteRow(1);
    EXPECT_EQ(f.Text(), QStringLiteral("a"));
    f.core.DeleteRow(0);
    EXPECT_EQ(f.Text(), QString());
    f.core.Undo();
    f.core.Undo();
    EXPECT_EQ(f.Text(), QStringLiteral("a\r\nc"));
}

TEST(EditorCoreTest, EnterIndentsAsTheOptionsSay)
{
    const struct {
        const char* name;
        QString before;
        TEditorCaret options;
        QString newLine;  // the new line with the caret
    } cases[] = {
        {"auto indent copies spaces, full-width spaces and tabs", QStringLiteral(u"  \t　x|"),
         TEditorCaret{}, QStringLiteral(u"  \t　|")},
        {"no auto indent", QStringLiteral("  x|"),
         Options([](TEditorCaret& o) { o.AutoIndent = false; }), "|"},
        {"tab indent turns spaces into tabs and keeps full-width ones",
         QStringLiteral(u"     　   x|"), Options([](TEditorCaret& o) {
             // With four spaces per tab, the leading five spaces become one tab and a space. The
             // full-width space and the three spaces after it, too few for a tab, stay as they
             // are.
             o.TabIndent = true;
             o.TabSpaceCount = 4;
         }),
         QStringLiteral(u"\t 　   |")},
        {"previous line's indent on a blank line", QStringLiteral(u"  　a\r\n|"),
         Options([](TEditorCaret& o) { o.PrevSpaceIndent = true; }), QStringLiteral("    |")},
        {"a blank line without the option", QStringLiteral(u"  　a\r\n|"), TEditorCaret{}, "|"},
        {"indent stops at the caret", QStringLiteral("  | x"), TEditorCaret{},
         QStringLiteral("  | x")},
    };
    for (const auto& c : cases) {
        Fixture f(c.before, c.options);
        f.core.KeyEnter();
        EXPECT_EQ(f.WithCaret(), c.newLine) << c.name;
    }
}

TEST(EditorCoreTest, BackspaceUnindentGoesToTheIndentAbove)
{
    const QString text = QStringLiteral("a\r\n  b\r\n\r\n      c\r\n      |d");
    Fixture f(text);
    // The nearest line above with a smaller indent is "  b"; the blank line and "      c", with an
    // equal indent, are passed over. The next Backspace goes to the indent of "a", which is 0.
    f.core.KeyBackspace();
    EXPECT_EQ(f.WithCaret(), QStringLiteral("  |d"));
    f.core.KeyBackspace();
    EXPECT_EQ(f.WithCaret(), QStringLiteral("|d"));
    Fixture off(text, Options([](TEditorCaret& o) { o.BackSpaceUnIndent = false; }));
    off.core.KeyBackspace();
    // Without the option a single space is deleted.
    EXPECT_EQ(off.WithCaret(), QStringLiteral("     |d"));
}

TEST(EditorCoreTest, FreeCaretFillsWithSpacesWhenTyping)
{
    Fixture f(QStringLiteral("ab|\r\nlonger line"));
    // The default options have a free caret, so the caret moves past the end of "ab" to cell 4.
    f.core.MoveCaret(CaretMove::Right, false);
    f.core.MoveCaret(CaretMove::Right, false);
    EXPECT_EQ(f.core.CaretX(), 4);
    f.core.TypeText(QStringLiteral("x"));
    EXPECT_EQ(f.WithCaret(), QStringLiteral("ab  x|"));
    f.core.Undo();
    // The two filling spaces belong to the same step as the "x" and go with it.
    EXPECT_EQ(f.core.Document()[0], QStringLiteral("ab"));
}

TEST(EditorCoreTest, VerticalMovesFollowFreeRowAndKeepCaret)
{
    const QString text = QStringLiteral("0123456789|\r\nab\r\n0123456789");
    const struct {
        const char* name;
        TEditorCaret options;
        int xOnShort;
        int xAfter;
        int colOnShort;
    } cases[] = {
        {"plain", Options([](TEditorCaret& o) { o.FreeCaret = false; }), 2, 2, 2},
        {"keep caret", Options([](TEditorCaret& o) {
             o.FreeCaret = false;
             o.KeepCaret = true;
         }),
         2, 10, 2},
        {"free row", Options([](TEditorCaret& o) {
             o.FreeCaret = false;
             o.FreeRow = true;
         }),
         10, 10, 2},
        {"free caret", TEditorCaret{}, 10, 10, 2},
    };
    for (const auto& c : cases) {
        Fixture f(text, c.options);
        f.core.MoveCaret(CaretMove::Down, false);
        EXPECT_EQ(f.core.CaretX(), c.xOnShort) << c.name;
        EXPECT_EQ(f.core.Caret().col, c.colOnShort) << c.name;
        f.core.MoveCaret(CaretMove::Down, false);
        EXPECT_EQ(f.core.CaretX(), c.xAfter) << c.name;
    }
    // With free row any other move puts the caret back within the line.
    Fixture f(text, Options([](TEditorCaret& o) {
                  o.FreeCaret = false;
                  o.FreeRow = true;
              }));
    // From cell 10 on "ab" the Left move starts at column 2 and lands at column 1.
    f.core.MoveCaret(CaretMove::Down, false);
    f.core.MoveCaret(CaretMove::Left, false);
    EXPECT_EQ(f.WithCaret(), QStringLiteral("a|b"));
}

TEST(EditorCoreTest, NextLineLetsLeftAndRightCrossLineEnds)
{
    TEditorCaret on;
    on.FreeCaret = false;
    on.NextLine = true;
    Fixture f(QStringLiteral("ab|\r\ncd"), on);
    f.core.MoveCaret(CaretMove::Right, false);
    EXPECT_EQ(f.core.Caret(), (TextPos{1, 0}));
    f.core.MoveCaret(CaretMove::Left, false);
    EXPECT_EQ(f.core.Caret(), (TextPos{0, 2}));
    on.NextLine = false;
    f.core.SetCaretOptions(on);
    f.core.MoveCaret(CaretMove::Right, false);
    EXPECT_EQ(f.core.Caret(), (TextPos{0, 2}));
}

TEST(EditorCoreTest, InTabLetsTheCaretStandInsideATab)
{
    TEditorCaret options;
    options.TabSpaceCount = 4;
    Fixture off(QStringLiteral("|\tx"), options);
    // With InTab off, one move crosses the whole four-cell tab.
    off.core.MoveCaret(CaretMove::Right, false);
    EXPECT_EQ(off.core.CaretX(), 4);

    options.InTab = true;
    Fixture on(QStringLiteral("|\tx"), options);
    on.core.MoveCaret(CaretMove::Right, false);
    on.core.MoveCaret(CaretMove::Right, false);
    EXPECT_EQ(on.core.CaretX(), 2);
    // Typing inside the tab turns its four cells into spaces, two before the "y" and two after it.
    on.core.TypeText(QStringLiteral("y"));
    EXPECT_EQ(on.WithCaret(), QStringLiteral("  y|  x"));
}

TEST(EditorCoreTest, SoftTabInsertsSpacesToTheNextStop)
{
    TEditorCaret options;
    options.SoftTab = true;
    options.TabSpaceCount = 4;
    Fixture f(QStringLiteral(u"あ|"), options);
    // "あ" fills cells 0–1, so two spaces reach the next stop at 4.
    f.core.KeyTab();
    EXPECT_EQ(f.WithCaret(), QStringLiteral(u"あ  |"));
    options.SoftTab = false;
    f.core.SetCaretOptions(options);
    f.core.KeyTab();
    EXPECT_EQ(f.WithCaret(), QStringLiteral(u"あ  \t|"));
}

TEST(EditorCoreTest, OverwriteReplacesCharactersWithinTheLine)
{
    Fixture f(QStringLiteral(u"a|bあ\r\nz"));
    f.core.SetOverwrite(true);
    // "b" and the full-width "あ" are replaced one character each, X and Y. Z and W are added at
    // the line end, and the break is not overwritten.
    f.core.TypeText(QStringLiteral("XYZW"));
    EXPECT_EQ(f.Text(), QStringLiteral("aXYZW\r\nz"));
}

TEST(EditorCoreTest, BoundsOfTabAndWrapWidth)
{
    // The tab width is clamped to between 2 and 8, with odd values taken down to the even number
    // below.
    const std::pair<int, int> tabs[] = {{0, 2}, {1, 2}, {3, 2}, {5, 4}, {7, 6}, {8, 8}, {100, 8}};
    for (const auto& [in, out] : tabs)
        EXPECT_EQ(BoundTabSpaceCount(in), out) << in;
    // The wrap width is clamped to between 20 and 250.
    const std::pair<int, int> wraps[] = {{10, 20}, {20, 20}, {80, 80}, {250, 250}, {999, 250}};
    for (const auto& [in, out] : wraps)
        EXPECT_EQ(BoundWrapByte(in), out) << in;
    EditorCore core;
    TEditorWrapOption option;
    option.WrapByte = 5;
    core.SetWrapOption(option);
    // SetWrapOption applies the same bound, so 5 is stored as 20.
    EXPECT_EQ(core.WrapOption().WrapByte, 20);
}

TEST(EditorCoreTest, UpAndDownWalkWrappedRows)
{
    EditorCore core;
    TEditorCaret options;
    options.FreeCaret = false;
    core.SetCaretOptions(options);
    core.SetWordWrap(true);
    TEditorWrapOption wrap;
    wrap.WrapByte = 20;
    core.SetWrapOption(wrap);
    // Thirty characters at 20 a row give row 0 for columns 0–19 and row 1 for columns 20–29.
    core.Document().SetText(QString(30, u'x') + QStringLiteral("\r\nshort"));
    core.SetCaret(TextPos{0, 3});
    core.MoveCaret(CaretMove::Down, false);
    EXPECT_EQ(core.Caret(), (TextPos{0, 23}));
    core.MoveCaret(CaretMove::Down, false);
    EXPECT_EQ(core.Caret(), (TextPos{1, 3}));
    core.MoveCaret(CaretMove::Home, false);
    core.MoveCaret(CaretMove::Up, false);
    EXPECT_EQ(core.Caret(), (TextPos{0, 20}));
    core.MoveCaret(CaretMove::Home, false);
    // Home goes to the start of the wrapped row, not of the line.
    EXPECT_EQ(core.Caret(), (TextPos{0, 20}));
}

TEST(EditorCoreTest, WordMovesAndDoubleClickUseCharacterClasses)
{
    Fixture f(QStringLiteral(u"|漢字かなカナ abc"));
    f.core.MoveCaret(CaretMove::WordRight, false);
    // Kanji, hiragana and katakana are separate classes, so the first move stops after "漢字".
    EXPECT_EQ(f.WithCaret(), QStringLiteral(u"漢字|かなカナ abc"));
    f.core.MoveCaret(CaretMove::WordRight, false);
    f.core.MoveCaret(CaretMove::WordRight, false);
    // The third move goes past "カナ" and the space together, to the start of "abc".
    EXPECT_EQ(f.WithCaret(), QStringLiteral(u"漢字かなカナ |abc"));
    f.core.SelectWordAt(TextPos{0, 3});
    EXPECT_EQ(f.core.SelText(), QStringLiteral(u"かな"));
}

TEST(EditorCoreTest, DraggingASelectionMovesIt)
{
    Fixture f(QStringLiteral("one two three"));
    f.core.Select(TextPos{0, 0}, TextPos{0, 4});
    // Column 13 is the end of the line before the move. The moved text stays selected.
    f.core.MoveSelectionTo(TextPos{0, 13});
    EXPECT_EQ(f.Text(), QStringLiteral("two threeone "));
    EXPECT_EQ(f.core.SelText(), QStringLiteral("one "));
    f.core.Undo();
    EXPECT_EQ(f.Text(), QStringLiteral("one two three"));
}

TEST(EditorCoreTest, TextReplacedFromOutsideKeepsTheCaretInside)
{
    Fixture f(QStringLiteral("one\r\ntwo\r\nthree|"));
    f.core.Document().SetText(QStringLiteral("x"));
    EXPECT_EQ(f.core.Caret(), (TextPos{0, 1}));
    EXPECT_EQ(f.core.CaretRow(), (RowRef{0, 0}));
}

TEST(EditorCoreTest, PointerPicksTheNearestCellBoundary)
{
    EditorCore core;
    core.Document().SetText(QStringLiteral(u"aあb"));
    const struct {
        double x;
        int col;
        int extra;
    } cases[] = {{0.4, 0, 0}, {0.6, 1, 0}, {1.9, 1, 0}, {2.1, 2, 0},
                 {3.4, 2, 0}, {3.6, 3, 0}, {4.4, 3, 0}, {6.6, 3, 3}};
    for (const auto& c : cases) {
        int extra = -1;
        EXPECT_EQ(core.PosNearX(RowRef{0, 0}, c.x, &extra, true).col, c.col) << c.x;
        EXPECT_EQ(extra, c.extra) << c.x;
    }
}
