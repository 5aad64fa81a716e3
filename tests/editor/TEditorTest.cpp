/*
 * Drives the TEditor widget with real Qt events on an offscreen QApplication: key presses,
 * input-method events, mouse clicks and drags, scroll bar actions, the context menu and window
 * shortcuts. Results are read from the text through Lines(), from the caret and selection, and
 * from pixels grabbed from the viewport. Each fixture case makes a new 600×400 editor, shows it
 * and gives it focus, so that focus, painting and blinking behave as in a live window. Sizes are
 * measured in cells taken from the difference between two CaretRect values, so the checks do not
 * depend on the font's pixel size.
 */
#include "editor/TEditor.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMainWindow>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTextCharFormat>

#include <memory>

using namespace editor;

namespace {

// One application for the whole run, gone before static destruction begins.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The platform has to be chosen before the QApplication is constructed; widgets need a
        // QApplication rather than a QGuiApplication.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    // QApplication keeps references to argc and argv, so these members must outlive app_, which
    // TearDown resets first.
    int argc_ = 1;
    char name_[32] = "editor_widget_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

// gtest owns the environment and tears it down after the last test, before static destruction
// begins.
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Each test gets a new, shown and focused editor; unique_ptr destroys it after the test, before
// the next SetUp.
class TEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        editor = std::make_unique<TEditor>();
        editor->resize(600, 400);
        editor->show();
        editor->setFocus();
    }
    QString Text() const { return editor->Lines().Text(); }
    // Where the caret stands when it is at offset; leaves it there.
    QPoint PointAt(qsizetype offset)
    {
        // Moving the caret is how the point is found, so callers that want the caret elsewhere
        // must set it again afterward.
        editor->SetSelStart(offset);
        return editor->CaretRect().center();
    }
    void SendMove(QPoint to)
    {
        // A move with no button causing it but the left button held, which is what the editor sees
        // during a drag; the global position is mapped from the viewport.
        QMouseEvent move(QEvent::MouseMove, to, editor->viewport()->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->viewport(), &move);
    }
    bool InView(QRect rect) const
    {
        // Only the horizontal extent is checked: the rectangle must lie between the viewport's
        // left and right edges.
        return rect.left() >= 0 && rect.right() < editor->viewport()->width();
    }
    std::unique_ptr<TEditor> editor;
};

}  // namespace

TEST_F(TEditorTest, KeysEditMoveAndSelect)
{
    QTest::keyClicks(editor.get(), QStringLiteral("  abc"));
    // Return starts the new line with the two spaces of the line above, as the expected text
    // shows.
    QTest::keyClick(editor.get(), Qt::Key_Return);
    QTest::keyClicks(editor.get(), QStringLiteral("de"));
    EXPECT_EQ(Text(), QStringLiteral("  abc\r\n  de"));
    QTest::keyClick(editor.get(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(editor.get(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(editor->SelText(), QStringLiteral("de"));
    // Tab with "de" selected replaces the selection with a tab character.
    QTest::keyClick(editor.get(), Qt::Key_Tab);
    EXPECT_EQ(Text(), QStringLiteral("  abc\r\n  \t"));
    QTest::keyClick(editor.get(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(editor->SelStart(), 0);
    QTest::keyClick(editor.get(), Qt::Key_Insert);
    QTest::keyClicks(editor.get(), QStringLiteral("XY"));
    EXPECT_EQ(editor->Lines()[0], QStringLiteral("XYabc"));
    // A letter with Alt or Meta is a command nobody took, not text.
    QTest::keyClick(editor.get(), Qt::Key_F, Qt::AltModifier);
    QTest::keyClick(editor.get(), Qt::Key_F, Qt::MetaModifier);
    EXPECT_EQ(editor->Lines()[0], QStringLiteral("XYabc"));
    QTest::keyClick(editor.get(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(editor->Row(), 1);
    // Ctrl+Z restores the two spaces that the overtyping replaced, while the earlier edits keep
    // the document modified.
    QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->Lines()[0], QStringLiteral("  abc"));
    EXPECT_TRUE(editor->Modified());
}

TEST_F(TEditorTest, PreeditPushesTheFollowingTextAsideUntilCommitted)
{
    editor->Lines().SetText(QStringLiteral("abc\r\nxyz"));
    editor->SetSelStart(0);
    const QRect origin = editor->CaretRect();
    editor->SetSelStart(1);
    // The input method's cursor rectangle with the caret at column 1, the reference that later
    // positions are measured from.
    const QRectF before = editor->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    const int cell = editor->CaretRect().left() - origin.left();  // "a" takes one cell
    // A cell wider than two pixels keeps the division in cursorCells meaningful.
    ASSERT_GT(cell, 2);
    // Gives how many cells the input method's cursor has moved right from column 1, and checks
    // that it stayed on the same row.
    const auto cursorCells = [&] {
        const QRectF rect = editor->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
        EXPECT_EQ(rect.top(), before.top());
        return (rect.left() - before.left()) / cell;
    };

    // Composing "にほん" with the input method's cursor after "にほ" and "ほ" as the clause it
    // converts.
    QTextCharFormat clause;
    clause.setBackground(Qt::red);
    // The Cursor attribute puts the input method's cursor at index 2 of "にほん", and the TextFormat
    // attribute colours index 1, "ほ", red.
    QInputMethodEvent preedit(
        QStringLiteral(u"にほん"),
        {{QInputMethodEvent::Cursor, 2, 1, {}}, {QInputMethodEvent::TextFormat, 1, 1, clause}});
    QApplication::sendEvent(editor.get(), &preedit);
    EXPECT_EQ(editor->PreeditText(), QStringLiteral(u"にほん"));
    EXPECT_EQ(Text(), QStringLiteral("abc\r\nxyz"));
    EXPECT_EQ(editor->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("abc"));
    // The cursor after two full-width characters is four cells past column 1.
    EXPECT_EQ(cursorCells(), 4);

    const QImage image = editor->viewport()->grab().toImage();
    const auto count = [&](int firstCell, int cells, const auto& match) {
        int found = 0;
        // Cells are counted from column 0, so the preedit starts at cell 1: "に" in cells 1 and 2,
        // "ほ" in 3 and 4, "ん" in 5 and 6, and "bc" in 7 and 8.
        const QRect area(origin.left() + firstCell * cell, origin.top(), cells * cell,
                         origin.height() - 3);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                found += match(image.pixelColor(x, y)) ? 1 : 0;
        return found;
    };
    const auto red = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    const auto ink = [](QColor c) { return c.lightness() < 128; };
    EXPECT_EQ(count(1, 2, red), 0);
    EXPECT_GT(count(3, 2, red), 0) << "the converted clause in the input method's colour";
    EXPECT_GT(count(7, 2, ink), 0) << "\"bc\" moved past the preedit";
    EXPECT_EQ(count(9, 4, ink), 0);

    // Without attributes the input method's cursor goes to the end of the preedit, six cells on.
    QInputMethodEvent atEnd(QStringLiteral(u"にほん"), {});
    QApplication::sendEvent(editor.get(), &atEnd);
    EXPECT_EQ(cursorCells(), 6);

    // Each commit is an undo step of its own, apart from the typing after it.
    QInputMethodEvent commit;
    // The commit inserts "日本" at column 1 and clears the preedit, leaving the caret at column 3,
    // four cells past column 1.
    commit.setCommitString(QStringLiteral(u"日本"));
    QApplication::sendEvent(editor.get(), &commit);
    EXPECT_EQ(Text(), QStringLiteral(u"a日本bc\r\nxyz"));
    EXPECT_TRUE(editor->PreeditText().isEmpty());
    EXPECT_EQ(cursorCells(), 4);
    QInputMethodEvent next;
    next.setCommitString(QStringLiteral(u"語"));
    QApplication::sendEvent(editor.get(), &next);
    // "語" and the typed "s" follow the first commit, and the undo loop below takes off the "s",
    // then "語", then "日本", one step each.
    QTest::keyClicks(editor.get(), QStringLiteral("s"));
    EXPECT_EQ(editor->Lines()[0], QStringLiteral(u"a日本語sbc"));
    for (const QString& expected :
         {QStringLiteral(u"a日本語bc"), QStringLiteral(u"a日本bc"), QStringLiteral("abc")}) {
        editor->Undo();
        EXPECT_EQ(editor->Lines()[0], expected);
    }
}

TEST_F(TEditorTest, CaretBlinksOnlyWhileFocusedAndShowsAgainOnKeys)
{
    // The flash time is shared by the whole application, so the old value is restored at the end
    // for the tests that follow.
    const int flashTime = QApplication::cursorFlashTime();
    // A short flash time, so a blink happens well within the two-second waits.
    QApplication::setCursorFlashTime(200);
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    editor->setFocus();
    ASSERT_TRUE(editor->hasFocus());
    editor->Lines().SetText(QStringLiteral("abc"));
    editor->SetSelStart(1);
    const auto drawn = [&] { return editor->viewport()->grab().toImage(); };
    const QImage shown = drawn();

    QImage hidden;
    // The first grab that differs from the shown image is the caret in its hidden phase.
    EXPECT_TRUE(QTest::qWaitFor([&] { return (hidden = drawn()) != shown; }, 2000));
    // Right and then Left leave the caret at column 1, where it was, so any change in the image
    // comes from blinking.
    QTest::keyClick(editor.get(), Qt::Key_Right);
    QTest::keyClick(editor.get(), Qt::Key_Left);
    EXPECT_EQ(drawn(), shown) << "a key shows the caret at once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawn() == hidden; }, 2000)) << "and blinking goes on";

    // Losing focus hides the caret at once, and gaining focus shows it again at once.
    editor->clearFocus();
    EXPECT_EQ(drawn(), hidden);
    editor->setFocus();
    EXPECT_EQ(drawn(), shown);

    // A flash time of 0 turns blinking off; the wait of 300 ms is longer than the 200 ms cycle
    // used above.
    QApplication::setCursorFlashTime(0);
    QTest::keyClick(editor.get(), Qt::Key_Right);
    QTest::keyClick(editor.get(), Qt::Key_Left);
    QTest::qWait(300);
    EXPECT_EQ(drawn(), shown) << "a flash time of 0 keeps the caret steady";
    QApplication::setCursorFlashTime(flashTime);
}

TEST_F(TEditorTest, ContextMenuOffersTheEditCommands)
{
    editor->Lines().SetText(QStringLiteral(u"一行目\r\n二行目"));
    // The caller owns the returned menu, and its actions are found by object name as children of
    // the menu.
    std::unique_ptr<QMenu> menu(editor->CreateContextMenu());
    QStringList captions;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            captions << action->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral(u"元に戻す"), QStringLiteral(u"やり直し"),
                                     QStringLiteral(u"切り取り"), QStringLiteral(u"コピー"),
                                     QStringLiteral(u"貼り付け"), QStringLiteral(u"削除"),
                                     QStringLiteral(u"すべて選択")}));
    // Copy is disabled while nothing is selected; Select All then gives the next menu something to
    // copy.
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("MenuCopy"))->isEnabled());
    menu->findChild<QAction*>(QStringLiteral("MenuSelectAll"))->trigger();

    menu.reset(editor->CreateContextMenu());
    ASSERT_TRUE(menu->findChild<QAction*>(QStringLiteral("MenuCopy"))->isEnabled());
    menu->findChild<QAction*>(QStringLiteral("MenuCopy"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral(u"一行目\r\n二行目"));
    // Delete removes the whole selection, and the next menu's Undo brings the text back.
    menu->findChild<QAction*>(QStringLiteral("MenuDelete"))->trigger();
    EXPECT_EQ(Text(), QString());

    menu.reset(editor->CreateContextMenu());
    menu->findChild<QAction*>(QStringLiteral("MenuUndo"))->trigger();
    EXPECT_EQ(Text(), QStringLiteral(u"一行目\r\n二行目"));
    // A read-only editor disables the commands that would change the text.
    editor->SetReadOnly(true);
    menu.reset(editor->CreateContextMenu());
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("MenuPaste"))->isEnabled());
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("MenuDelete"))->isEnabled());
}

TEST_F(TEditorTest, ClickPlacesTheCaretInFixedPitchCells)
{
    TEditorProp prop;
    // FreeCaret is turned off, so a click past the end of a line puts the caret at the line's end.
    prop.Caret.FreeCaret = false;
    editor->Assign(prop);
    editor->Lines().SetText(QStringLiteral(u"あいうえお\r\nabc"));
    editor->SetSelStart(0);
    const QRect origin = editor->CaretRect();
    editor->SetSelStart(2);  // after "あい": four cells
    const QRect afterTwo = editor->CaretRect();
    editor->SetSelStart(0);
    // A click one pixel right of the caret's centre at column 2 must land on column 2.
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, afterTwo.center() + QPoint(1, 0));
    EXPECT_EQ(editor->SelStart(), 2);
    const int cell = (afterTwo.left() - origin.left()) / 4;
    // Twenty cells across on the next row is past the end of "abc", so the caret is clamped to
    // (1,3).
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {},
                      QPoint(origin.left() + cell * 20, origin.center().y() + origin.height()));
    EXPECT_EQ(editor->Core().Caret(), (TextPos{1, 3}));
}

TEST_F(TEditorTest, ScrollingOneLineAndLockScroll)
{
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QString::number(i);
    editor->Lines().SetText(lines.join(u'\n'));
    editor->SetSelStart(0);
    editor->ScrollLines(3);
    EXPECT_EQ(editor->TopRow().line, 3);
    EXPECT_EQ(editor->Row(), 0);
    editor->ScrollLines(-1);
    EXPECT_EQ(editor->TopRow().line, 2);

    TEditorCaret caret = editor->Caret();
    // With LockScroll on, scrolling also carries the caret, keeping it on the top row; a page step
    // leaves it at or below the top line.
    caret.LockScroll = true;
    editor->SetCaret(caret);
    editor->ScrollLines(10);
    EXPECT_GE(editor->TopRow().line, 10);
    EXPECT_EQ(editor->Row(), editor->TopRow().line);
    editor->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_GE(editor->Row(), editor->TopRow().line);
}

TEST_F(TEditorTest, AssignBoundsThePropertiesAndHandsThemBack)
{
    TEditorProp prop;
    // A tab count of 5 and a WrapByte of 999 are out of range, and AssignTo gives them back
    // bounded as 4 and 250.
    prop.Caret.TabSpaceCount = 5;
    prop.WrapOption.WrapByte = 999;
    prop.WordWrap = true;
    prop.Leftbar.Visible = true;
    editor->Assign(prop);
    TEditorProp back;
    editor->AssignTo(back);
    EXPECT_EQ(back.Caret.TabSpaceCount, 4);
    EXPECT_EQ(back.WrapOption.WrapByte, 250);
    EXPECT_TRUE(back.WordWrap);
    EXPECT_TRUE(back.Leftbar.Visible);
    QFont font = editor->Font();
    font.setPointSize(15);
    // A font set on the widget is reflected in the properties AssignTo hands back.
    editor->SetFont(font);
    editor->AssignTo(back);
    EXPECT_EQ(back.Font.Size, 15);
}

TEST(TEditorShortcutTest, WindowShortcutsNeverTakeTheEditingKeys)
{
    QMainWindow window;
    auto* editor = new TEditor;
    window.setCentralWidget(editor);
    window.resize(600, 400);
    // For each key, whether the window's action with that shortcut runs (true) or the editor keeps
    // the key for itself (false).
    const struct {
        QKeyCombination key;
        bool window;  // the window's action runs, not the control
    } cases[] = {
        {Qt::Key_Delete, false},
        {Qt::Key_Backspace, false},
        {Qt::ShiftModifier | Qt::Key_Home, false},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Left, false},
        {Qt::ControlModifier | Qt::Key_End, false},
        {Qt::Key_PageDown, false},
        {Qt::Key_Return, false},
        {Qt::Key_Tab, false},
        {Qt::Key_Q, false},
        {Qt::ControlModifier | Qt::Key_Z, false},
        {Qt::ControlModifier | Qt::Key_Y, false},
        {Qt::ControlModifier | Qt::Key_A, false},
        {Qt::ControlModifier | Qt::Key_V, false},
        {Qt::Key_F1, true},
        {Qt::Key_F10, true},
        {Qt::ShiftModifier | Qt::Key_F3, true},
        {Qt::ControlModifier | Qt::Key_N, true},
        {Qt::ControlModifier | Qt::Key_O, true},
        {Qt::ControlModifier | Qt::Key_S, true},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_I, true},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_U, true},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_G, true},
        // The search commands.
        {Qt::ControlModifier | Qt::Key_F, true},
        {Qt::ControlModifier | Qt::Key_G, true},
        {Qt::ControlModifier | Qt::Key_R, true},
        {Qt::ControlModifier | Qt::Key_L, true},
    };
    // One trigger counter per case, increased by the action bound to that case's key.
    std::vector<int> fired(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto* action = new QAction(&window);
        action->setShortcut(QKeySequence(cases[i].key));
        QObject::connect(action, &QAction::triggered, [&fired, i] { ++fired[i]; });
        window.addAction(action);
    }
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    editor->setFocus();
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Each key starts from the same text and caret, so an edit made by one case cannot affect
        // the next.
        editor->Lines().SetText(QStringLiteral("abc\r\ndef"));
        editor->SetSelStart(1);
        // The combination is split into a key and its modifiers for QTest.
        QTest::keyClick(editor, cases[i].key.key(), cases[i].key.keyboardModifiers());
        EXPECT_EQ(fired[i], cases[i].window ? 1 : 0)
            << QKeySequence(cases[i].key).toString().toStdString();
    }

    // Del deletes the next character.
    editor->Lines().SetText(QStringLiteral("abc"));
    editor->SetSelStart(1);
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_EQ(editor->Lines().Text(), QStringLiteral("ac"));
}

TEST_F(TEditorTest, ScrollBarCountsWrappedRows)
{
    TEditorProp prop;
    prop.WordWrap = true;
    // Each line holds 99 full-width characters, 198 cells, which at 20 cells per row wraps into 10
    // rows: nine of ten characters and one of nine.
    prop.WrapOption.WrapByte = 20;
    editor->Assign(prop);
    // Fifty lines of ten rows each, so far estimated at eight.
    editor->Lines().SetText(QString(99, QChar(0x3042)).append(u'\n').repeated(50));
    QScrollBar* bar = editor->verticalScrollBar();
    // Before any painting, the maximum may rest on an estimate, but it must already allow at least
    // 400 rows.
    EXPECT_GE(bar->maximum(), 50 * 8);
    editor->viewport()->grab();
    QApplication::processEvents();
    // After a paint and the queued events, the maximum must equal the real row count minus one.
    EXPECT_EQ(bar->maximum(), editor->Core().RowCount() - 1) << "rows drawn correct the estimate";

    bar->setValue(editor->Core().RowNumber(RowRef{30, 4}));
    EXPECT_EQ(editor->TopRow(), (RowRef{30, 4}));
    editor->ScrollLines(6);
    EXPECT_EQ(editor->TopRow(), (RowRef{31, 0}));
    EXPECT_EQ(bar->value(), editor->Core().RowNumber(RowRef{31, 0}));
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(editor->TopRow().line, 50);
}

TEST_F(TEditorTest, EveryColumnIsReachableInANarrowWindow)
{
    TEditorProp prop;
    prop.WordWrap = true;
    // 79 characters fit the 80-cell wrap width on a single row, but the narrow window with the
    // left bar cannot show all of them at once.
    prop.WrapOption.WrapByte = 80;
    prop.Leftbar.Visible = true;
    editor->Assign(prop);
    editor->resize(300, 200);
    editor->Lines().SetText(QString(79, u'x') + QStringLiteral("\r\n") + QString(200, u'y'));
    editor->SetSelStart(79);
    EXPECT_GT(editor->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(InView(editor->CaretRect()));

    // ShowTop clears the selection and resets the caret, the horizontal scroll and the top row to
    // the start.
    editor->ShowTop();
    EXPECT_EQ(editor->SelStart(), 0);
    EXPECT_FALSE(editor->Selected());
    EXPECT_EQ(editor->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(editor->TopRow(), (RowRef{0, 0}));

    QScrollBar* bar = editor->horizontalScrollBar();
    // A scroll far past the end stops at the maximum, and maximum plus page step must cover the 80
    // wrapped columns.
    editor->ScrollColumns(1000);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_GE(bar->maximum() + bar->pageStep(), 80);
    editor->ScrollColumns(-3);
    EXPECT_EQ(bar->value(), bar->maximum() - 3);

    // Unwrapped, a wheel's worth of columns moves the text.
    prop.WordWrap = false;
    editor->Assign(prop);
    editor->ShowTop();
    // Painting and processing events lets the layout settle after wrapping is switched off, before
    // the measurements.
    editor->viewport()->grab();
    QApplication::processEvents();
    const QPoint start = PointAt(0);
    // Five columns of scroll move the text, and the caret with it, left on screen.
    editor->ScrollColumns(5);
    EXPECT_EQ(bar->value(), 5);
    EXPECT_LT(editor->CaretRect().center().x(), start.x());
}

TEST_F(TEditorTest, PreeditAndItsCursorStayInView)
{
    editor->resize(300, 200);
    editor->Lines().SetText(QString(30, u'x'));
    editor->SetSelStart(30);
    // Forty full-width characters take 80 cells, more than the narrow view shows after the 30
    // existing characters.
    const QString kana = QString(40, QChar(0x3042));
    QInputMethodEvent atEnd(kana, {});
    QApplication::sendEvent(editor.get(), &atEnd);
    EXPECT_TRUE(InView(editor->CaretRect())) << editor->CaretRect().left();
    // The cursor at the start, then at index 25, must each bring the caret rectangle back into
    // view.
    QInputMethodEvent atStart(kana, {{QInputMethodEvent::Cursor, 0, 1, {}}});
    QApplication::sendEvent(editor.get(), &atStart);
    EXPECT_TRUE(InView(editor->CaretRect())) << editor->CaretRect().left();
    QInputMethodEvent middle(kana, {{QInputMethodEvent::Cursor, 25, 1, {}}});
    QApplication::sendEvent(editor.get(), &middle);
    EXPECT_TRUE(InView(editor->CaretRect())) << editor->CaretRect().left();
}

TEST_F(TEditorTest, PressCommitsThePreeditAndACommitReplacesAroundTheCaret)
{
    editor->Lines().SetText(QStringLiteral("abc\r\nxyz"));
    const QPoint secondLine = PointAt(5);
    editor->SetSelStart(1);
    QInputMethodEvent preedit(QStringLiteral(u"にほん"), {});
    QApplication::sendEvent(editor.get(), &preedit);
    // Pressing the mouse commits the preedit where the caret stood, then the caret moves to the
    // clicked point.
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, secondLine);
    EXPECT_EQ(Text(), QStringLiteral(u"aにほんbc\r\nxyz"));
    EXPECT_TRUE(editor->PreeditText().isEmpty());
    // The commit and the move form one undo step, and the text set by SetText cannot be undone.
    EXPECT_EQ(editor->Core().Caret(), (TextPos{1, 0}));
    editor->Undo();
    EXPECT_EQ(Text(), QStringLiteral("abc\r\nxyz"));
    EXPECT_FALSE(editor->CanUndo());

    // The input method turns the reading "bc" before the caret into 漢字.
    editor->SetSelStart(3);
    QInputMethodEvent commit;
    // The commit replaces the two characters before the caret, "bc", with "漢字", as one undo step.
    commit.setCommitString(QStringLiteral(u"漢字"), -2, 2);
    QApplication::sendEvent(editor.get(), &commit);
    EXPECT_EQ(Text(), QStringLiteral(u"a漢字\r\nxyz"));
    // The two removed characters are replaced by two new ones, so the caret stays at offset 3.
    EXPECT_EQ(editor->SelStart(), 3);
    editor->Undo();
    EXPECT_EQ(Text(), QStringLiteral("abc\r\nxyz"));
}

TEST_F(TEditorTest, DragSelectionScrollsWhileThePointerRestsPastTheEdge)
{
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QString::number(i);
    editor->Lines().SetText(lines.join(u'\n'));
    const QPoint first = PointAt(0);
    QTest::mousePress(editor->viewport(), Qt::LeftButton, {}, first);
    const QPoint below(first.x(), editor->viewport()->height() + 4);
    // Only one move is sent; any further scrolling has to come from the editor itself while the
    // pointer rests below the view.
    SendMove(below);
    const int top = editor->TopRow().line;
    // The top line has to advance at least four lines while the anchor stays at offset 0 and the
    // caret moves below the top.
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->TopRow().line >= top + 4; }, 3000));
    EXPECT_EQ(editor->SelStart(), 0);
    EXPECT_GT(editor->Row(), editor->TopRow().line);

    // Back inside the view, the scrolling stops and the top row stays put.
    SendMove(first);
    const RowRef back = editor->TopRow();
    QTest::qWait(200);
    EXPECT_EQ(editor->TopRow(), back) << "inside the view it stops";
    // A pointer at the top edge scrolls upward, and releasing the button stops it.
    SendMove(QPoint(first.x(), 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->TopRow().line < back.line - 1; }, 3000));
    QTest::mouseRelease(editor->viewport(), Qt::LeftButton, {}, QPoint(first.x(), 0));
    const RowRef released = editor->TopRow();
    QTest::qWait(200);
    EXPECT_EQ(editor->TopRow(), released);
}

TEST_F(TEditorTest, SelectedTextMovesOnlyPastTheDragDistance)
{
    editor->Lines().SetText(QStringLiteral("one two three"));
    const QPoint end = PointAt(13);
    const QPoint inside = PointAt(1);
    const int distance = QApplication::startDragDistance();
    ASSERT_GT(distance, 1);

    editor->Core().Select(TextPos{0, 0}, TextPos{0, 4});
    QTest::mousePress(editor->viewport(), Qt::LeftButton, {}, inside);
    // A move one pixel short of the drag distance is still a click, which puts the caret in the
    // selection without moving any text.
    const QPoint near = inside + QPoint(distance - 1, 0);
    SendMove(near);
    QTest::mouseRelease(editor->viewport(), Qt::LeftButton, {}, near);
    EXPECT_EQ(Text(), QStringLiteral("one two three"));
    EXPECT_FALSE(editor->Selected()) << "a click in the selection places the caret";

    editor->Core().Select(TextPos{0, 0}, TextPos{0, 4});
    QTest::mousePress(editor->viewport(), Qt::LeftButton, {}, inside);
    // A move of exactly the drag distance starts the drag, and dropping at the end moves "one "
    // after "three".
    SendMove(inside + QPoint(distance, 0));
    SendMove(end);
    QTest::mouseRelease(editor->viewport(), Qt::LeftButton, {}, end);
    EXPECT_EQ(Text(), QStringLiteral("two threeone "));
}

TEST_F(TEditorTest, MatchMarksMoveWithEditsAndAreDrawnApartFromTheSelection)
{
    editor->Lines().SetText(QStringLiteral("ab\r\nxab\r\nab"));
    // Each mark is a line, a start column and a length, one for each "ab".
    editor->SetMatchMarks({{0, 0, 2}, {1, 1, 2}, {2, 0, 2}});

    const auto pixels = [&](QRgb rgb) {
        const QImage image = editor->viewport()->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) == (rgb | 0xFF000000u) ? 1 : 0;
        return count;
    };
    const QRgb found = qRgb(0xFF, 0xEE, 0x80);
    const QRgb current = qRgb(0xFF, 0x99, 0x33);
    const int allMarked = pixels(found);
    EXPECT_GT(allMarked, 0);
    EXPECT_EQ(pixels(current), 0);
    // The current match takes its own colour only while it is the selection.
    editor->SetCurrentMatch(TextMark{1, 1, 2});
    EXPECT_EQ(pixels(current), 0);
    // Once selected, the current match takes its own colour and its cells no longer count as found
    // text.
    editor->Core().Select(TextPos{1, 1}, TextPos{1, 3});
    EXPECT_GT(pixels(current), 0);
    EXPECT_LT(pixels(found), allMarked);

    // On a dark scheme the text on a mark is drawn dark, readable on the light mark colour.
    TEditorProp dark;
    editor->AssignTo(dark);
    dark.Color.Text = 0xFFFFFF;
    dark.Color.Background = 0x202020;
    editor->Assign(dark);
    editor->SetSelStart(0);
    // With the caret moved off the match, the text on the marks is expected in pure black even
    // though the scheme's text colour is white.
    const QImage image = editor->viewport()->grab().toImage();
    int black = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            black += image.pixel(x, y) == 0xFF000000u ? 1 : 0;
    EXPECT_GT(black, 0);

    // A line break typed in the first line moves the later marks down and drops the edited line's.
    editor->SetSelStart(2);
    QTest::keyClick(editor.get(), Qt::Key_Return);
    EXPECT_EQ(editor->MatchMarks(), (std::vector<TextMark>{{2, 1, 2}, {3, 0, 2}}));
    EXPECT_FALSE(editor->CurrentMatch());
    // A new text takes every mark away.
    editor->Lines().SetText(QStringLiteral("ab"));
    EXPECT_TRUE(editor->MatchMarks().empty());
}
