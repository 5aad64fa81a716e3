/*
 * Exercises the main window's find bar against its editor: opening it from the menu and keys,
 * incremental search from the caret, next and previous with wrap notes, kana and width folding,
 * replacing one match or all of them with undo, in-selection ranges, bad regular expressions,
 * read-only documents and go to line. Selections and notes change as soon as the pattern or a
 * button does, so tests check them immediately. The count of all matches and the match marks come
 * from work on the global thread pool, announced by CountFinished, so tests that read them wait
 * for that signal first.
 */
#include "mirabek/TFindBar.h"

#include "editor/TEditor.h"
#include "mirabek/TFormMain.h"
#include "platform/CodePage.h"
#include "platform/SystemLocale.h"
#include "tests/appsupport/XdgSandbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using editor::TextMark;
using editor::TextPos;
using mirabek::TFindBar;
using mirabek::TFormMain;

// gtest prints failing QString and TextPos values through these PrintTo overloads. It finds them
// by argument-dependent lookup, so each sits in its type's namespace.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace editor {
inline void PrintTo(const TextPos& pos, std::ostream* out)
{
    *out << '(' << pos.line << ',' << pos.col << ')';
}
}  // namespace editor

namespace {

class FindBar : public testing::Test {
protected:
    void SetUp() override
    {
        // The system code page is fixed to UTF-8 so that loading and counting do not depend on the
        // host locale.
        platform::SetSystemCodePage(platform::CodePageUtf8);
        window_ = std::make_unique<TFormMain>();
        window_->show();
        window_->activateWindow();
        // The focus checks in the tests need an active window, so setup stops here if the window
        // never becomes active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        editor_ = window_->FEditor;
        bar_ = window_->FindBar;
    }

    // Text as if typed into the editor, the caret then moved to offset.
    void Open(const QString& text, qsizetype caret = 0)
    {
        editor_->Lines().SetText(text);
        editor_->SetSelStart(caret);
    }
    // The whole pattern at once (QTest types Latin-1 only).
    void TypePattern(const QString& pattern)
    {
        // Clearing first makes setText a real change even when the new pattern equals the old one.
        bar_->EditFind->clear();
        bar_->EditFind->setText(pattern);
    }
    void Enter(Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(bar_->EditFind, Qt::Key_Return, modifiers);
    }
    bool WaitForCount()
    {
        // The spy only sees counts that finish after it is made. If a count ended earlier, this
        // wait fails after 5 s.
        QSignalSpy counted(bar_, &TFindBar::CountFinished);
        return counted.wait(5000);
    }
    TextPos SelStart() const { return editor_->Core().SelectionStart(); }
    TextPos SelEnd() const { return editor_->Core().SelectionEnd(); }
    QString Text() const { return editor_->Lines().Text(); }

    XdgSandbox sandbox_;
    std::unique_ptr<TFormMain> window_;
    editor::TEditor* editor_ = nullptr;
    TFindBar* bar_ = nullptr;
};

}  // namespace

TEST_F(FindBar, SearchMenuFollowsTheEditMenuAndItsKeysReachTheBarFromTheText)
{
    const QList<QAction*> menus = window_->menuBar()->actions();
    const qsizetype edit = menus.indexOf(window_->MenuEdit->menuAction());
    ASSERT_GE(edit, 0);
    EXPECT_EQ(menus.value(edit + 1), window_->MenuSearch->menuAction());
    EXPECT_EQ(window_->MenuSearch->title(), QStringLiteral("検索(&S)"));
    // F3 belongs to ActionConvZen, so stepping to the next match from the text is tested on Ctrl+G
    // below.
    EXPECT_EQ(window_->ActionConvZen->shortcut(), QKeySequence(Qt::Key_F3));

    Open(QStringLiteral("abc abc"));
    editor_->setFocus();
    EXPECT_TRUE(bar_->isHidden());
    QTest::keyClick(editor_, Qt::Key_F, Qt::ControlModifier);
    // Ctrl+F shows the find row only; the replace field appears later with Ctrl+R.
    ASSERT_FALSE(bar_->isHidden());
    EXPECT_TRUE(bar_->EditFind->hasFocus());
    EXPECT_TRUE(bar_->EditReplace->isHidden());
    QTest::keyClicks(bar_->EditFind, QStringLiteral("abc"));
    // Ctrl+G from the text steps on, as Enter does in the bar.
    editor_->setFocus();
    QTest::keyClick(editor_, Qt::Key_G, Qt::ControlModifier);
    // Typing selected the first "abc" at (0,0), so Ctrl+G goes on to the second one at column 4.
    EXPECT_EQ(SelStart(), (TextPos{0, 4}));
    QTest::keyClick(editor_, Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(bar_->EditReplace->isHidden());
    // Editing keys in the field edit the field, never the match selected in the text.
    bar_->EditFind->setCursorPosition(0);
    // If Delete and Ctrl+Z had reached the editor, the selected "abc" in the text would be gone.
    // In the field, Delete removes the "a" and Ctrl+Z brings it back.
    QTest::keyClick(bar_->EditFind, Qt::Key_Delete);
    QTest::keyClick(bar_->EditFind, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), QStringLiteral("abc abc"));
    EXPECT_EQ(bar_->EditFind->text(), QStringLiteral("abc"));

    // Escape closes the bar, takes the marks away and gives the text the keys again.
    ASSERT_TRUE(WaitForCount());
    // The finished count marks both occurrences of "abc".
    EXPECT_EQ(editor_->MatchMarks().size(), 2u);
    QTest::keyClick(bar_->EditFind, Qt::Key_Escape);
    EXPECT_TRUE(bar_->isHidden());
    EXPECT_TRUE(editor_->hasFocus());
    EXPECT_TRUE(editor_->MatchMarks().empty());
}

TEST_F(FindBar, TypingSelectsTheFirstMatchFromTheCaretAndTheWholeTextIsCounted)
{
    // Offset 1 is inside the first "ab", so the search from the caret skips (0,0) and selects
    // (0,4).
    Open(QStringLiteral("abc abd\r\nxab abc"), 1);
    window_->ActionSearchFind->trigger();
    QTest::keyClicks(bar_->EditFind, QStringLiteral("ab"));
    EXPECT_EQ(SelStart(), (TextPos{0, 4}));
    EXPECT_EQ(SelEnd(), (TextPos{0, 6}));
    // Searched again from the same place as the pattern grows, round the end when need be.
    QTest::keyClicks(bar_->EditFind, QStringLiteral("c"));
    EXPECT_EQ(SelStart(), (TextPos{1, 4}));
    QTest::keyClick(bar_->EditFind, Qt::Key_Backspace);
    EXPECT_EQ(SelStart(), (TextPos{0, 4}));
    ASSERT_TRUE(WaitForCount());
    // "2 / 4" means the selected match at (0,4) is the second of four in text order. Each mark is
    // {line, col, length}.
    EXPECT_EQ(bar_->LabelCount->text(), QStringLiteral("2 / 4 件"));
    EXPECT_EQ(editor_->MatchMarks(),
              (std::vector<TextMark>{{0, 0, 2}, {0, 4, 2}, {1, 1, 2}, {1, 4, 2}}));

    TypePattern(QStringLiteral("zz"));
    // With no match, the selection is dropped, not left on the old one.
    EXPECT_FALSE(editor_->Selected());
    EXPECT_EQ(bar_->LabelCount->text(), QStringLiteral("見つかりません"));
    // The text changing counts again.
    editor_->Lines().SetText(QStringLiteral("zz zz zz"));
    ASSERT_TRUE(WaitForCount());
    // The new text holds three "zz", counted without the pattern being typed again.
    EXPECT_EQ(bar_->LabelCount->text(), QStringLiteral("3 件"));
}

// The same steps whether the count of the whole text is in or the lines are searched outward.
TEST_F(FindBar, NextAndPreviousGoRoundTheEndsWithANote)
{
    const QString wrappedForward = QStringLiteral("末尾から先頭に戻りました");
    const QString wrappedBack = QStringLiteral("先頭から末尾に戻りました");
    for (const bool counted : {false, true}) {
        SCOPED_TRACE(counted ? "counted" : "searched outward");
        // Closing between passes starts each pass from a closed bar with no count in.
        bar_->CloseBar();
        Open(QStringLiteral("x one\r\ntwo x\r\nx"));
        window_->ActionSearchFind->trigger();
        TypePattern(QStringLiteral("x"));
        if (counted) {
            ASSERT_TRUE(WaitForCount());
        }
        EXPECT_EQ(SelStart(), (TextPos{0, 0}));
        Enter();
        // From (0,0) Enter goes to (1,4), then (2,0), then wraps to (0,0) and sets the forward
        // note.
        EXPECT_EQ(SelStart(), (TextPos{1, 4}));
        EXPECT_TRUE(bar_->LabelNote->text().isEmpty());
        Enter();
        EXPECT_EQ(SelStart(), (TextPos{2, 0}));
        Enter();
        EXPECT_EQ(SelStart(), (TextPos{0, 0}));
        EXPECT_EQ(bar_->LabelNote->text(), wrappedForward);
        Enter(Qt::ShiftModifier);
        EXPECT_EQ(SelStart(), (TextPos{2, 0}));
        EXPECT_EQ(bar_->LabelNote->text(), wrappedBack);
        if (counted) {
            // Wrapping backwards lands on the third of three matches.
            EXPECT_EQ(bar_->LabelCount->text(), QStringLiteral("3 / 3 件"));
        }
        // Previous from (2,0) selects the one-character match at (1,4). A step without a wrap
        // clears the note.
        bar_->ButtonPrev->click();
        EXPECT_EQ(SelStart(), (TextPos{1, 4}));
        EXPECT_EQ(SelEnd(), (TextPos{1, 5}));
        EXPECT_TRUE(bar_->LabelNote->text().isEmpty());
    }
}

TEST_F(FindBar, KanaAndWidthOptionFindsHalfWidthKatakanaFromHiragana)
{
    Open(QStringLiteral("これはｶﾞｲﾄﾞです"));
    window_->ActionSearchFind->trigger();
    TypePattern(QStringLiteral("がいど"));
    // Without the option, hiragana does not match half-width katakana. Clicking it searches again
    // at once and selects the match.
    EXPECT_EQ(bar_->LabelCount->text(), QStringLiteral("見つかりません"));
    bar_->CheckKanaWidth->click();
    EXPECT_EQ(editor_->SelText(), QStringLiteral("ｶﾞｲﾄﾞ"));
    ASSERT_TRUE(WaitForCount());
    EXPECT_EQ(bar_->LabelCount->text(), QStringLiteral("1 / 1 件"));
}

TEST_F(FindBar, ReplaceChangesTheSelectedMatchAndSelectsTheNext)
{
    Open(QStringLiteral("cat cat\r\ncat"));
    window_->ActionSearchReplace->trigger();
    TypePattern(QStringLiteral("cat"));
    QTest::keyClicks(bar_->EditReplace, QStringLiteral("dog"));
    // Return in the replace field replaces the selected first match and selects the next, at
    // (0,4).
    QTest::keyClick(bar_->EditReplace, Qt::Key_Return);
    EXPECT_EQ(Text(), QStringLiteral("dog cat\r\ncat"));
    EXPECT_EQ(SelStart(), (TextPos{0, 4}));
    bar_->ButtonReplace->click();
    bar_->ButtonReplace->click();
    EXPECT_EQ(Text(), QStringLiteral("dog dog\r\ndog"));
    // Nothing left: the last replacement stays, the bar says so.
    bar_->ButtonReplace->click();
    EXPECT_EQ(Text(), QStringLiteral("dog dog\r\ndog"));
    EXPECT_EQ(bar_->LabelCount->text(), QStringLiteral("見つかりません"));
    // Each replacement is its own undo step.
    editor_->Undo();
    EXPECT_EQ(Text(), QStringLiteral("dog dog\r\ncat"));
}

TEST_F(FindBar, ReplaceAllIsOneUndoStepAndSaysHowMany)
{
    for (const bool counted : {false, true}) {
        SCOPED_TRACE(counted ? "counted" : "not counted yet");
        const QString original = QStringLiteral("a-a\r\nb\r\nba (a)");
        Open(original, 2);
        window_->ActionSearchReplace->trigger();
        bar_->CheckRegex->setChecked(true);
        TypePattern(QStringLiteral("a(\\))?"));
        bar_->EditReplace->setText(QStringLiteral("[\\1]"));
        if (counted) {
            ASSERT_TRUE(WaitForCount());
        }
        bar_->ButtonReplaceAll->click();
        EXPECT_EQ(Text(), QStringLiteral("[]-[]\r\nb\r\nb[] ([)]"));
        EXPECT_EQ(bar_->LabelNote->text(), QStringLiteral("4 件置換しました"));
        editor_->Undo();
        EXPECT_EQ(Text(), original);
        // One undo restores the whole text and leaves nothing more to undo.
        EXPECT_FALSE(editor_->CanUndo());
        bar_->CheckRegex->setChecked(false);
    }
}

TEST_F(FindBar, ReplaceAllInTheSelectionLeavesTheRestAlone)
{
    Open(QStringLiteral("a\r\na a\r\na\r\na"), 3);
    editor_->SetSelLength(8);  // "a a\r\na\r\n"
    window_->ActionSearchReplace->trigger();
    // With text selected, the replace bar opens with In selection checked.
    EXPECT_TRUE(bar_->CheckInSelection->isChecked());
    TypePattern(QStringLiteral("a"));  // selects a match: the range stays the one chosen
    bar_->EditReplace->setText(QStringLiteral("bb"));
    bar_->ButtonReplaceAll->click();
    EXPECT_EQ(Text(), QStringLiteral("a\r\nbb bb\r\nbb\r\na"));
    EXPECT_EQ(bar_->LabelNote->text(), QStringLiteral("3 件置換しました"));
    // After replacement the selection covers the changed range, now longer.
    EXPECT_EQ(editor_->SelText(), QStringLiteral("bb bb\r\nbb\r\n"));
    editor_->Undo();
    EXPECT_EQ(Text(), QStringLiteral("a\r\na a\r\na\r\na"));
}

TEST_F(FindBar, BadRegularExpressionShowsWhyAndChangesNothing)
{
    Open(QStringLiteral("a(b"), 1);
    window_->ActionSearchReplace->trigger();
    bar_->CheckRegex->setChecked(true);
    TypePattern(QStringLiteral("a("));
    // An invalid pattern shows its error and leaves the count empty.
    EXPECT_FALSE(bar_->LabelError->text().isEmpty());
    EXPECT_TRUE(bar_->LabelCount->text().isEmpty());
    bar_->EditReplace->setText(QStringLiteral("x"));
    bar_->ButtonNext->click();
    bar_->ButtonReplace->click();
    bar_->ButtonReplaceAll->click();
    // Next, Replace and Replace All leave both the text and the caret at (0,1).
    EXPECT_EQ(Text(), QStringLiteral("a(b"));
    EXPECT_EQ(SelStart(), (TextPos{0, 1}));
    // Plain text again: the same pattern is found.
    bar_->CheckRegex->setChecked(false);
    EXPECT_TRUE(bar_->LabelError->text().isEmpty());
    EXPECT_EQ(editor_->SelText(), QStringLiteral("a("));
}

TEST_F(FindBar, ReadOnlyDocumentIsNotReplaced)
{
    Open(QStringLiteral("aaa"));
    editor_->SetReadOnly(true);
    window_->ActionSearchReplace->trigger();
    TypePattern(QStringLiteral("a"));
    bar_->EditReplace->setText(QStringLiteral("b"));
    bar_->ButtonReplace->click();
    EXPECT_EQ(bar_->LabelNote->text(), QStringLiteral("読み取り専用の文書は置換できません"));
    // Replace All is refused as well: the text is unchanged and no undo step is recorded.
    bar_->ButtonReplaceAll->click();
    EXPECT_EQ(Text(), QStringLiteral("aaa"));
    EXPECT_FALSE(editor_->CanUndo());
}

// A count still running when the text changes is thrown away, never shown over the new text.
TEST_F(FindBar, CountOfATextThatHasSinceChangedIsNotApplied)
{
    // A million lines keep the background count running long enough for the text to change under
    // it.
    constexpr int lines = 1'000'000;
    editor_->Lines().SetText(QStringLiteral("a\n").repeated(lines));
    window_->ActionSearchFind->trigger();
    TypePattern(QStringLiteral("a"));
    // Waiting for a busy worker and an empty label proves the change below lands while the count
    // is still running.
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return QThreadPool::globalInstance()->activeThreadCount() > 0; }, 5000));
    ASSERT_TRUE(bar_->LabelCount->text().isEmpty()) << "counted before the text could change";
    // The spy exists before the change, so a new count that finishes quickly is not missed.
    QSignalSpy counted(bar_, &TFindBar::CountFinished);
    editor_->Lines().SetText(QStringLiteral("b\r\na"));
    // The old count ends (cancelled) and its answer arrives; the new one may be in already.
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 5000));
    QCoreApplication::processEvents();
    // At most the one mark of the new text: none of the old count's million marks are applied.
    EXPECT_LE(editor_->MatchMarks().size(), 1u);
    EXPECT_NE(bar_->LabelCount->text(), QStringLiteral("%1 件").arg(lines));
    // The new count may already have signalled; the spy holds that signal, and otherwise the test
    // waits for it.
    ASSERT_TRUE(!counted.isEmpty() || counted.wait(5000));
    EXPECT_EQ(bar_->LabelCount->text(), QStringLiteral("1 件"));
    EXPECT_EQ(editor_->MatchMarks(), (std::vector<TextMark>{{1, 0, 1}}));
}

TEST_F(FindBar, GoToLineMovesTheCaretToTheStartOfTheLine)
{
    Open(QStringLiteral("one\r\ntwo\r\nthree"), 2);
    QString label;
    // The dialog is modal and blocks trigger(), so it is answered from a zero-delay timer that
    // fires inside the dialog's event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        label = dialog->labelText();
        EXPECT_EQ(dialog->intValue(), 1);
        dialog->setIntValue(99);  // held to the last line
        dialog->accept();
    });
    window_->ActionSearchGoToLine->trigger();
    EXPECT_EQ(label, QStringLiteral("行番号 (1 - 3):"));
    EXPECT_EQ(SelStart(), (TextPos{2, 0}));
    EXPECT_FALSE(editor_->Selected());
}
