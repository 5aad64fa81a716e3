// The control as drawn on a real X server (run under Xvfb): Japanese glyphs, the marks and
// the wrapped rows land where they belong. Leaves editor-view.png in the working folder.
#include "editor/TEditor.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QProcess>
#include <QTest>

#include <functional>
#include <memory>

using namespace editor;

namespace {

// One application for the whole run, gone before static destruction begins.
class QtEnvironment : public ::testing::Environment {
public:
    // Qt needs argc and argv to stay valid for as long as the QApplication lives. Both are members
    // of this environment, and argv points into a writable array rather than a string literal.
    void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[32] = "editor_view_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

// Running the registration as a namespace-scope initializer adds the environment before main
// starts the tests. gtest owns the pointer it is given, and the variable is kept only for that
// side effect.
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// The area is clipped to the image first, so a band that reaches past the bottom edge counts only
// its visible pixels. QRect's right and bottom are inclusive, so QRect(0,0,2,2) visits four
// pixels.
int CountPixels(const QImage& image, QRect area, const std::function<bool(QColor)>& match)
{
    area = area.intersected(image.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += match(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

// The thresholds are loose because antialiasing blends the mark colours into the background. Green
// only asks for 150 because the EOF mark is 0x00C000, which has a green channel of 192.
bool Red(QColor c)
{
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}
bool Green(QColor c)
{
    return c.green() > 150 && c.red() < 90 && c.blue() < 90;
}
bool Blue(QColor c)
{
    return c.blue() > 180 && c.red() < 90 && c.green() < 90;
}
bool Magenta(QColor c)
{
    return c.red() > 180 && c.blue() > 180 && c.green() < 90;
}
// A pixel counts as glyph ink when its HSL lightness is under 100 of 255.
bool Dark(QColor c)
{
    return c.lightness() < 100;
}

}  // namespace

TEST(TEditorViewTest, JapaneseTextMarksAndWrappedRowsAreDrawn)
{
    TEditor editor;
    TEditorProp prop;
    prop.Caret.FreeCaret = false;
    prop.WordWrap = true;
    prop.WrapOption.WrapByte = 20;
    prop.Leftbar.Visible = true;
    prop.Ruler.Visible = true;
    prop.Marks.RetMark = TEditorMark{true, 0xFF0000};
    prop.Marks.EofMark = TEditorMark{true, 0x00C000};
    prop.Marks.WrapMark = TEditorMark{true, 0x0000FF};
    prop.Marks.Underline = TEditorMark{true, 0xFF00FF};
    editor.Assign(prop);
    editor.Lines().SetText(QStringLiteral(u"あいうえおかきくけこさしすせそ\r\n漢字\r\nend"));
    editor.resize(640, 300);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));

    // Row bands: line 0 takes two rows, then line 1, then line 2.
    editor.SetSelStart(0);
    const QRect first = editor.CaretRect();
    editor.SetSelStart(2);
    const QRect afterTwo = editor.CaretRect();
    // Index 2 is two full-width characters, that is four cells, past index 0. A 40-pixel gap would
    // give cell = 10; the check against 2 stops the test on a degenerate layout.
    const int cell = (afterTwo.left() - first.left()) / 4;
    ASSERT_GT(cell, 2);
    // The caret goes to the start of "end", the fourth row, so its underline should sit at the
    // foot of band 3.
    editor.SetSelStart(EditorDocument::InsertedLength(
        QStringLiteral(u"あいうえおかきくけこさしすせそ\r\n漢字\r\n")));
    // The caret move has to repaint before the viewport is grabbed.
    QApplication::processEvents();
    const QImage image = editor.viewport()->grab().toImage();
    image.save(QStringLiteral("editor-view.png"));

    const int height = first.height();
    // Bands are stacked at the caret's row height. Each drops its bottom two pixels, the strip
    // where the underline is checked.
    const auto band = [&](int row) {
        return QRect(first.left(), first.top() + row * height, image.width() - first.left(),
                     height - 2);
    };
    EXPECT_GT(CountPixels(image, band(0), Blue), 0) << "wrap mark after the first row";
    EXPECT_EQ(CountPixels(image, band(1), Blue), 0);
    EXPECT_EQ(CountPixels(image, band(0), Red), 0);
    EXPECT_GT(CountPixels(image, band(1), Red), 0) << "return mark after the wrapped line";
    EXPECT_GT(CountPixels(image, band(2), Red), 0) << "return mark after 漢字";
    EXPECT_EQ(CountPixels(image, band(3), Red), 0);
    EXPECT_GT(CountPixels(image, band(3), Green), 0) << "[EOF] after the last line";
    EXPECT_GT(CountPixels(image, QRect(0, first.top() + 4 * height - 2, image.width(), 2), Magenta),
              0)
        << "underline of the caret's row";

    // Each full-width character fills two cells: the wrapped row holds ten of them.
    const QRect tenthCell(first.left() + 18 * cell, first.top(), 2 * cell, height - 2);
    // On row 1, nothing may be drawn from half a cell past the 20-cell width onward.
    const QRect beyond(first.left() + 20 * cell + cell / 2, first.top() + height, 4 * cell,
                       height - 2);
    EXPECT_GT(CountPixels(image, tenthCell, Dark), 0);
    EXPECT_EQ(CountPixels(image, beyond, Dark), 0);

    // Real glyphs, not one box shape for every kana.
    const QImage a = image.copy(first.left(), first.top(), 2 * cell, height);
    // The second kana's two cells. If every kana were drawn as the same box shape, this would
    // equal the first kana's image.
    const QImage i = image.copy(first.left() + 2 * cell, first.top(), 2 * cell, height);
    EXPECT_GT(CountPixels(a, a.rect(), Dark), 0);
    EXPECT_NE(a, i);
}

// A line of 1000 x's and then "yyyy". The cyan mark must sit at the caret placed on index 1000,
// and nowhere to its left on that row.
TEST(TEditorViewTest, HideMarkFollowsTheThousandthCharacter)
{
    TEditor editor;
    TEditorProp prop;
    prop.Marks.HideMark = TEditorMark{true, 0x00FFFF};
    editor.Assign(prop);
    editor.Lines().SetText(QString(1000, u'x') + QStringLiteral("yyyy"));
    editor.resize(640, 200);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    editor.SetSelStart(1000);  // scrolls the 1000th character into view
    QApplication::processEvents();
    const QRect caret = editor.CaretRect();
    const QImage image = editor.viewport()->grab().toImage();
    // Stricter than the shared helpers, so that cyan cannot be confused with the green or blue
    // marks.
    const auto cyan = [](QColor c) { return c.green() > 200 && c.blue() > 200 && c.red() < 60; };
    EXPECT_GT(CountPixels(image, QRect(caret.left() - 3, caret.top(), 6, caret.height()), cyan), 0);
    // This region ends four pixels left of the caret, which keeps it clear of the six-pixel window
    // checked above.
    EXPECT_EQ(CountPixels(image, QRect(0, caret.top(), caret.left() - 4, caret.height()), cyan), 0);
    // The rest of the line is still drawn.
    EXPECT_GT(CountPixels(image, QRect(caret.left() + 3, caret.top(), 40, caret.height()), Dark),
              0);
}

// Real key presses from the X server: Del edits the text although the window has a Del command,
// while a function key still reaches the window.
TEST(TEditorViewTest, RealKeysReachTheControlBeforeTheWindowShortcuts)
{
    QMainWindow window;
    auto* editor = new TEditor;
    window.setCentralWidget(editor);
    int deleteCommands = 0;
    int f1Commands = 0;
    auto* del = new QAction(&window);
    del->setShortcut(QKeySequence(Qt::Key_Delete));
    QObject::connect(del, &QAction::triggered, [&] { ++deleteCommands; });
    auto* f1 = new QAction(&window);
    f1->setShortcut(QKeySequence(Qt::Key_F1));
    QObject::connect(f1, &QAction::triggered, [&] { ++f1Commands; });
    // Both actions become window shortcuts, so they compete for the keys with the focused editor.
    window.addActions({del, f1});
    window.resize(400, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The editor must hold focus so that real key events are routed to it first.
    editor->setFocus();
    editor->Lines().SetText(QStringLiteral("abc"));
    // The caret sits after 'a', so Delete should remove 'b' and leave "ac".
    editor->SetSelStart(1);

    // xdotool sends the key through the X server, so it takes the same shortcut path as a real key
    // press. QProcess::execute returns the exit code, negative if xdotool could not start or
    // crashed.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("key"), QStringLiteral("Delete")}),
              0);
    // qWaitFor keeps processing events until the text changes or 2000 ms pass.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return editor->Lines().Text() == QStringLiteral("ac"); }, 2000));
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F1")}),
        0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f1Commands == 1; }, 2000));
    // Delete went to the editor and never fired the window action. F1 fired its action exactly
    // once and left the text unchanged.
    EXPECT_EQ(deleteCommands, 0);
    EXPECT_EQ(editor->Lines().Text(), QStringLiteral("ac"));
}
