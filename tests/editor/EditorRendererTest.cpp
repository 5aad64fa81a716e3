// The editor painted into an image, without a display: rows, marks, selection, found text, caret
// and preedit land in the cells where they belong.
#include "editor/EditorRenderer.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>

using namespace editor;

namespace {

// Creates one QGuiApplication for the whole test run, on the offscreen platform, so that painting
// into images works without a display.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The platform variable has to be set before the application object is built, because the
        // application chooses its platform when it is constructed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    // argc_, name_ and argv_ are members because QGuiApplication keeps references to its arguments
    // for as long as it lives; argv_ ends with the null pointer that argv conventionally needs.
    int argc_ = 1;
    char name_[32] = "editor_renderer_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

// Registered during static initialisation, so the environment exists before any test runs; gtest
// owns the object and runs TearDown after the last test.
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

using ColorTest = std::function<bool(QColor)>;

int CountPixels(const QImage& image, QRect area, const ColorTest& match)
{
    // The area is clipped to the image first, so a probe rectangle that reaches past an edge only
    // counts the pixels that exist.
    area = area.intersected(image.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += match(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

bool Near(QColor c, QColor want)
{
    // A tolerance of 40 per channel accepts antialiased edges that are blended toward the
    // background.
    return std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40 &&
           std::abs(c.blue() - want.blue()) < 40;
}
ColorTest Is(QColor want)
{
    return [want](QColor c) { return Near(c, want); };
}
bool Dark(QColor c)
{
    // A lightness below 100 counts glyph ink as dark; pure red, with a lightness of about 127,
    // does not count.
    return c.lightness() < 100;
}

// An editor with its renderer, painted on demand into an image of the view's size.
struct Painted {
    // The renderer holds the core, prop and view by reference, so these three members have to be
    // declared, and therefore constructed, before it.
    EditorCore core;
    TEditorProp prop;
    EditorView view;
    EditorRenderer renderer{core, prop, view};

    explicit Painted(const TEditorProp& properties, QSize size = QSize(640, 240))
    {
        // The properties are copied and bounded first, so the core and the renderer's metrics are
        // both set from the bounded values.
        prop = properties;
        prop.Bound();
        core.SetCaretOptions(prop.Caret);
        core.SetWrapOption(prop.WrapOption);
        core.SetWordWrap(prop.WordWrap);
        renderer.UpdateMetrics();
        view.size = size;
        view.focused = true;
    }
    QImage Paint()
    {
        // A new RGB32 image the size of the view each call; every pixel's colour comes from what
        // the renderer paints.
        QImage image(view.size, QImage::Format_RGB32);
        QPainter painter(&image);
        renderer.Paint(painter);
        return image;
    }
    // The cells [column, column + cells) of a display row counted from the top of the view.
    QRect Cells(int row, int column, int cells) const
    {
        // Cell (row, column) starts at TextLeft + column × CellPixels and TextTop + row ×
        // RowHeight. The height is two pixels short of a row, so marks and underlines drawn at the
        // row's bottom stay out of the probe.
        return QRect(renderer.TextLeft() + column * renderer.CellPixels(),
                     renderer.TextTop() + row * renderer.RowHeight(), cells * renderer.CellPixels(),
                     renderer.RowHeight() - 2);
    }
};

}  // namespace

TEST(EditorRendererTest, WrappedRowsCarryTheirMarksAndFullWidthTextTakesTwoCells)
{
    TEditorProp prop;
    prop.Caret.FreeCaret = false;
    prop.WordWrap = true;
    // With a wrap width of 20 cells, the fifteen full-width characters of the first line, two
    // cells each, fill display row 0 with ten characters and put five on row 1, so "漢字" is on row
    // 2 and "end" on row 3.
    prop.WrapOption.WrapByte = 20;
    prop.Leftbar.Visible = true;
    prop.Leftbar.Color = 0x000000;
    prop.Ruler.Visible = true;
    prop.Marks.RetMark = TEditorMark{true, 0xFF0000};
    prop.Marks.EofMark = TEditorMark{true, 0x00C000};
    prop.Marks.WrapMark = TEditorMark{true, 0x0000FF};
    prop.Marks.Underline = TEditorMark{true, 0xFF00FF};
    Painted p(prop);
    p.core.Document().SetText(QStringLiteral(u"あいうえおかきくけこさしすせそ\r\n漢字\r\nend"));
    p.core.SetCaret(TextPos{2, 1});
    const QImage image = p.Paint();

    // A band of 40 cells, twice the wrap width, so marks drawn after the text still fall inside
    // it.
    const auto band = [&](int row) { return p.Cells(row, 0, 40); };
    const ColorTest red = Is(Qt::red), blue = Is(Qt::blue), green = Is(QColor(0, 0xC0, 0));
    EXPECT_GT(CountPixels(image, band(0), blue), 0) << "wrap mark after the first row";
    EXPECT_EQ(CountPixels(image, band(1), blue), 0);
    EXPECT_EQ(CountPixels(image, band(0), red), 0);
    EXPECT_GT(CountPixels(image, band(1), red), 0) << "return mark after the wrapped line";
    EXPECT_GT(CountPixels(image, band(2), red), 0) << "return mark after 漢字";
    EXPECT_EQ(CountPixels(image, band(3), red), 0);
    EXPECT_GT(CountPixels(image, band(3), green), 0) << "[EOF] after the last line";
    // The underline is probed in a two-pixel strip just above row 4's top, while the check that
    // follows finds none at the bottom of row 2.
    const int underline = p.Cells(4, 0, 0).top() - 1;
    EXPECT_GT(CountPixels(image, QRect(0, underline - 1, image.width(), 2), Is(Qt::magenta)), 0)
        << "underline of the caret's row";
    EXPECT_EQ(
        CountPixels(image, QRect(0, p.Cells(3, 0, 0).top() - 2, image.width(), 2), Is(Qt::magenta)),
        0);

    // Ten full-width characters fill the twenty cells of the first row, five the second.
    EXPECT_GT(CountPixels(image, p.Cells(0, 18, 2), Dark), 0);
    // Row 1 holds five full-width characters in cells 0 to 9, so cells 8 and 9 have ink and the
    // probe from cell 11 onward must find none.
    EXPECT_GT(CountPixels(image, p.Cells(1, 8, 2), Dark), 0);
    EXPECT_EQ(CountPixels(image, p.Cells(1, 11, 6), Dark), 0);
    // Real glyphs, not one box shape for every kana.
    EXPECT_NE(image.copy(p.Cells(0, 0, 2)), image.copy(p.Cells(0, 2, 2)));
    // Line numbers in the left bar, one per line, not per wrapped row.
    const QRect bar0(0, p.Cells(0, 0, 0).top(), p.renderer.LeftbarWidth(), p.renderer.RowHeight());
    // With the bar colour set to black, dark pixels in row 0's bar come from its line number; row
    // 1 continues the same line and must have no number.
    EXPECT_GT(CountPixels(image, bar0, Dark), 0);
    EXPECT_EQ(CountPixels(image, bar0.translated(0, p.renderer.RowHeight()), Dark), 0);
}

TEST(EditorRendererTest, SelectionFoundTextAndTheCurrentMatchHaveTheirOwnBackgrounds)
{
    TEditorProp prop;
    prop.Color.SelectBackground = 0x0000FF;
    Painted p(prop);
    p.core.Document().SetText(QStringLiteral("abcdef ghijkl mnopqr"));
    // Each TextMark gives a line, a start column and a length. The two colours are the exact
    // backgrounds the renderer is expected to use for found text and for the current match.
    p.view.matchMarks = {TextMark{0, 7, 3}, TextMark{0, 14, 3}};
    const QColor found(0xFF, 0xEE, 0x80), current(0xFF, 0x99, 0x33);

    // The current match is drawn as such only while it is the selection.
    p.view.currentMatch = TextMark{0, 14, 3};
    // The selection covers columns 0 to 3 and not the current match, so the current-match colour
    // must appear nowhere.
    p.core.Select(TextPos{0, 0}, TextPos{0, 3});
    QImage image = p.Paint();
    EXPECT_GT(CountPixels(image, p.Cells(0, 0, 3), Is(Qt::blue)), 0);
    EXPECT_EQ(CountPixels(image, p.Cells(0, 3, 4), Is(Qt::blue)), 0);
    EXPECT_GT(CountPixels(image, p.Cells(0, 7, 3), Is(found)), 0);
    EXPECT_GT(CountPixels(image, p.Cells(0, 14, 3), Is(found)), 0);
    EXPECT_EQ(CountPixels(image, p.Cells(0, 10, 4), Is(found)), 0);
    EXPECT_EQ(CountPixels(image, image.rect(), Is(current)), 0);

    // Selecting exactly the current match's span switches that span to the current-match colour in
    // place of the selection blue.
    p.core.Select(TextPos{0, 14}, TextPos{0, 17});
    image = p.Paint();
    EXPECT_GT(CountPixels(image, p.Cells(0, 14, 3), Is(current)), 0);
    EXPECT_EQ(CountPixels(image, p.Cells(0, 14, 3), Is(Qt::blue)), 0);
    EXPECT_GT(CountPixels(image, p.Cells(0, 7, 3), Is(found)), 0);
}

TEST(EditorRendererTest, CaretAndPreeditStandWhereTheCaretIs)
{
    TEditorProp prop;
    prop.Color.Text = 0x000000;
    Painted p(prop);
    p.core.Document().SetText(QStringLiteral("abcd\r\nefgh"));
    p.core.SetCaret(TextPos{1, 2});
    const QRect caret = p.renderer.CaretRect();
    // The caret's rectangle starts at the top left of cell 2 on row 1.
    EXPECT_EQ(caret.topLeft(), p.Cells(1, 2, 0).topLeft());
    // A stripe four pixels wide around the caret's left edge, kept short of the row's bottom,
    // picks up the caret and little of the glyphs beside it.
    const QRect beside(caret.left() - 1, caret.top(), 4, caret.height() - 2);
    // The caret is drawn while focused and shown; the glyphs around it are not in its stripe.
    const int shown = CountPixels(p.Paint(), beside, Dark);
    p.view.caretShown = false;
    const int blinkedOff = CountPixels(p.Paint(), beside, Dark);
    p.view.caretShown = true;
    p.view.focused = false;
    const int unfocused = CountPixels(p.Paint(), beside, Dark);
    EXPECT_GT(shown, blinkedOff);
    // A caret blinked off and an unfocused caret must both leave only the glyphs, giving equal
    // counts.
    EXPECT_EQ(blinkedOff, unfocused);

    // A preedit of two full-width characters stands at the caret and pushes "gh" four cells on.
    p.view.focused = true;
    // Two full-width characters take four cells, so PreeditCells(2) is 4 and the caret moves from
    // cell 2 to cell 6.
    p.view.preedit = Preedit{QStringLiteral(u"かな"), 2, false, {}};
    EXPECT_EQ(p.renderer.PreeditCells(2), 4);
    EXPECT_EQ(p.renderer.CaretRect().left(), p.Cells(1, 6, 0).left());
    const QImage image = p.Paint();
    EXPECT_GT(CountPixels(image, p.Cells(1, 2, 4), Dark), 0);
    EXPECT_GT(CountPixels(image, p.Cells(1, 6, 2), Dark), 0) << "gh after the preedit";
    // "gh" fills cells 6 and 7 after the preedit, so nothing may be drawn from cell 9 onward.
    EXPECT_EQ(CountPixels(image, p.Cells(1, 9, 4), Dark), 0);
}

TEST(EditorRendererTest, HideMarkFollowsTheThousandthCharacter)
{
    TEditorProp prop;
    prop.Marks.HideMark = TEditorMark{true, 0x00FFFF};
    Painted p(prop);
    // The line has 1004 characters, and the view is scrolled so that column 1000 falls inside it.
    p.core.Document().SetText(QString(1000, u'x') + QStringLiteral("yyyy"));
    p.view.firstColumn = 990;
    const QImage image = p.Paint();
    const QRect at = p.Cells(0, 1000, 0);
    // The mark has to sit within three pixels of the boundary after the 1000th character, and no
    // mark may appear to its left.
    EXPECT_GT(CountPixels(image, QRect(at.left() - 3, at.top(), 6, at.height()), Is(Qt::cyan)), 0);
    EXPECT_EQ(CountPixels(image, QRect(0, at.top(), at.left() - 4, at.height()), Is(Qt::cyan)), 0);
    // The four characters after the boundary are still drawn past the mark.
    EXPECT_GT(CountPixels(image, QRect(at.left() + 3, at.top(), 30, at.height()), Dark), 0);
}
