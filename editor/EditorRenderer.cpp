/*
 * Draws an editor into a QPainter one display row at a time, in cells of fixed width. The text and
 * layout come from the EditorCore, colours and marks from the properties, and the scroll position,
 * preedit and found text from the EditorView. UpdateMetrics derives the cell width, row height and
 * ascent from the font and margins, and ColumnX, TextTop and the bar sizes build on them to place
 * every cell. Paint walks rows from the view's top row and hands each exposed one to PaintRow,
 * which lays the row's clusters out by cell and inserts the preedit at the caret. While painting,
 * widestCells_ keeps the largest row width met, which the widget reads as its horizontal scroll
 * range.
 */
#include "editor/EditorRenderer.h"

#include "editor/CellWidth.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextCharFormat>

namespace editor {
namespace {

constexpr int HideMarkCodePoints = 1000;
// Found text on a light yellow, the current match in orange: both apart from any selection colour.
const QColor MatchBackground(0xFF, 0xEE, 0x80);
const QColor CurrentMatchBackground(0xFF, 0x99, 0x33);

// Index just past the n-th code point of text, or -1 when the text is shorter.
int IndexAfterCodePoints(QStringView text, int n)
{
    int index = 0;
    for (int i = 0; i < n; ++i) {
        if (index >= text.size())
            return -1;
        int units = 1;
        CodePointAt(text, index, &units);
        index += units;
    }
    return index < text.size() ? index : -1;
}

}  // namespace

// Only references are kept, so core, prop and view must outlive the renderer; the metrics are
// taken once here and again only through UpdateMetrics.
EditorRenderer::EditorRenderer(const EditorCore& core, const TEditorProp& prop,
                               const EditorView& view)
    : core_(core), prop_(prop), view_(view)
{
    UpdateMetrics();
}

QFont EditorRenderer::Font() const
{
    QFont font(prop_.Font.Name, prop_.Font.Size);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

void EditorRenderer::UpdateMetrics()
{
    const QFontMetrics metrics(Font());
    // A cell is the wider of a narrow letter and half of a wide character, rounded up: with 8 and
    // 17 pixels the half is 9, so the cell is 9 plus the character margin. The max with 1 keeps a
    // negative margin from giving a zero width, which the ruler divides by.
    const int half = std::max(metrics.horizontalAdvance(QLatin1Char('M')),
                              (metrics.horizontalAdvance(QChar(0x3042)) + 1) / 2);
    cellWidth_ = std::max(1, half + prop_.Margin.Character);
    rowHeight_ = metrics.height() + prop_.Margin.Line;
    ascent_ = metrics.ascent();
}

int EditorRenderer::LeftbarWidth() const
{
    if (!prop_.Leftbar.Visible)
        return 0;
    // Enough digits for the line count, with Column as the minimum, plus one cell of spacing:
    // 12345 lines with Column 4 need 5 digits, so 6 cells.
    const int digits = std::max(prop_.Leftbar.Column,
                                static_cast<int>(QString::number(core_.Document().Count()).size()));
    return (digits + 1) * cellWidth_;
}

int EditorRenderer::RulerHeight() const
{
    return prop_.Ruler.Visible ? QFontMetrics(Font()).height() + 4 : 0;
}

int EditorRenderer::TextLeft() const
{
    return ColumnX(0);
}

int EditorRenderer::ColumnX(int column) const
{
    // A very long line's columns are far more pixels away than an int holds.
    const qint64 x =
        LeftbarWidth() + prop_.Margin.Left + (qint64(column) - view_.firstColumn) * cellWidth_;
    // Column 300000000 at 8 pixels a cell is 2.4 billion, past the int range; clamping to plus or
    // minus 2^30 leaves room for adding a cell width afterwards.
    return static_cast<int>(std::clamp<qint64>(x, -(1 << 30), 1 << 30));
}

int EditorRenderer::TextTop() const
{
    return RulerHeight() + prop_.Margin.Top;
}

int EditorRenderer::VisibleRows() const
{
    // At least one row, even when the area is shorter than the ruler and top margin.
    return std::max(1, (view_.size.height() - TextTop()) / rowHeight_);
}

bool EditorRenderer::CurrentMatchSelected() const
{
    if (!view_.currentMatch)
        return false;
    const TextPos start{view_.currentMatch->line, view_.currentMatch->col};
    const TextPos end{view_.currentMatch->line,
                      view_.currentMatch->col + view_.currentMatch->length};
    // The current match gets its own colour only while the selection covers exactly its units; any
    // other selection takes that highlight away.
    return core_.SelectionStart() == start && core_.SelectionEnd() == end;
}

// ---- drawing ----

QRect EditorRenderer::CaretRect() const
{
    RowRef row = view_.top;
    const RowRef caret = core_.CaretRow();
    int y = TextTop();
    // Counts rows down from the top shown row and stops one row past the bottom edge. A caret far
    // below, or above the top where the loop never runs, leaves row unequal to caret, and the rect
    // is null.
    while (row < caret && y < view_.size.height() + rowHeight_) {
        if (!core_.NextRow(row))
            break;
        y += rowHeight_;
    }
    if (row != caret)
        return QRect();
    const int x = ColumnX(core_.CaretX());
    if (!view_.preedit.text.isEmpty())
        return QRect(x + PreeditCells(view_.preedit.cursor) * cellWidth_, y, 2, rowHeight_);
    return QRect(x, y, core_.Overwrite() ? cellWidth_ : 2, rowHeight_);
}

// Cells of the preedit text up to unit `to`, laid out from the caret's column.
int EditorRenderer::PreeditCells(int to) const
{
    return CellsOf(view_.preedit.text, 0, to, core_.CaretX(), core_.TabWidth());
}

void EditorRenderer::Paint(QPainter& painter, QRect exposed)
{
    // A null rect means the whole area is repainted.
    if (exposed.isNull())
        exposed = QRect(QPoint(0, 0), view_.size);
    painter.setFont(Font());
    painter.fillRect(QRect(QPoint(0, 0), view_.size), ToColor(prop_.Color.Background));
    RowRef row = view_.top;
    int y = TextTop();
    // y moves on before NextRow is asked, so after the text's last row y is the top of the empty
    // area below it, where the leftbar background is filled afterwards.
    while (y < view_.size.height()) {
        // A blinking caret repaints its own row only.
        if (y + rowHeight_ > exposed.top() && y <= exposed.bottom())
            PaintRow(painter, row, y);
        y += rowHeight_;
        if (!core_.NextRow(row))
            break;
    }
    const bool composing = !view_.preedit.text.isEmpty();
    // The caret shows while the widget has focus or the input method composes, unless the input
    // method asked to hide its cursor; overwrite mode gets a translucent black block.
    if (view_.caretShown && (view_.focused || composing) &&
        !(composing && view_.preedit.cursorHidden)) {
        const QRect caret = CaretRect();
        if (!caret.isNull())
            painter.fillRect(caret, core_.Overwrite() && !composing ? QColor(0, 0, 0, 90)
                                                                    : ToColor(prop_.Color.Text));
    }
    if (prop_.Leftbar.Visible)
        painter.fillRect(QRect(0, y, LeftbarWidth(), view_.size.height() - y),
                         ToColor(prop_.Leftbar.BkColor));
    PaintRuler(painter);
}

void EditorRenderer::PaintRow(QPainter& painter, RowRef ref, int y)
{
    const QStringView text = core_.Document().Line(ref.line);
    const EditorLayout& layout = core_.Layout();
    const WrapRow row = layout.RowOf(ref);
    const bool lastRow = !layout.HasRow(ref.line, ref.row + 1);
    const bool lastLine = ref.line + 1 == core_.Document().Count();
    const TextPos selStart = core_.SelectionStart();
    const TextPos selEnd = core_.SelectionEnd();
    const int baseline = y + prop_.Margin.Line / 2 + ascent_;
    // Index past the first HideMarkCodePoints code points; -1 keeps the hide mark off for short
    // lines or when the mark is hidden.
    const int hideAt =
        prop_.Marks.HideMark.Visible ? IndexAfterCodePoints(text, HideMarkCodePoints) : -1;
    // The marks of this line, found by halving; a pointer walks them along the row.
    auto mark = std::lower_bound(view_.matchMarks.begin(), view_.matchMarks.end(), ref.line,
                                 MarkBeforeLine);
    // Must be asked with rising i: it moves past marks that end at or before i and never goes
    // back. With a mark at col 2 of length 3, i = 4 lies inside it, and at i = 5 the pointer moves
    // on to the line's next mark.
    const auto inMark = [&](int i) {
        while (mark != view_.matchMarks.end() && mark->line == ref.line &&
               mark->col + mark->length <= i)
            ++mark;
        return mark != view_.matchMarks.end() && mark->line == ref.line && mark->col <= i;
    };
    // True only when the current match lies on this line and is exactly the selection; its colour
    // then outranks the selection colour below.
    const bool currentShown =
        view_.currentMatch && view_.currentMatch->line == ref.line && CurrentMatchSelected();

    // The underline lies on the row's last pixel line, from the leftbar's edge to the right edge.
    if (prop_.Marks.Underline.Visible && core_.CaretRow() == ref) {
        painter.setPen(ToColor(prop_.Marks.Underline.Color));
        painter.drawLine(LeftbarWidth(), y + rowHeight_ - 1, view_.size.width(),
                         y + rowHeight_ - 1);
    }

    // The preedit text stands at the caret as if inserted there: what follows moves right.
    bool preeditPending = !view_.preedit.text.isEmpty() && core_.CaretRow() == ref;
    // Of a long row only the part from the left edge on is walked (from the caret on while it
    // composes there).
    int cells = 0;
    // DrawFrom gives the unit to start from and sets cells to its cell column. While the preedit
    // sits on this row, the start is pulled back to the caret column when that lies further left,
    // so the walk cannot begin past the insertion point.
    const int from = layout.DrawFrom(
        ref, preeditPending ? std::min(view_.firstColumn, core_.CaretX()) : view_.firstColumn,
        &cells);
    int preeditShift = 0;
    // Paints the preedit at the reached column plus core_.CaretExtra(), and keeps in preeditShift
    // those extra cells plus the preedit's own, which pushes the rest of the row right: with cells
    // 10, extra 2 and a 3-cell preedit, the shift is 5 and the text resumes at column 15.
    const auto paintPreedit = [&] {
        const int column = cells + core_.CaretExtra();
        preeditShift = column - cells + PaintPreedit(painter, column, y, baseline);
        cells += preeditShift;
        preeditPending = false;
    };

    bool clipped = false;
    for (int i = from; i < row.end;) {
        // The preedit goes before the unit at the caret's column, so it looks inserted there.
        if (preeditPending && i >= core_.Caret().col)
            paintPreedit();
        if (ColumnX(cells) > view_.size.width()) {
            // Past the right edge: the rest only counts toward the scroll range (at least a cell a
            // unit).
            cells += row.end - i;
            clipped = true;
            break;
        }
        // A cluster from NextBoundary is drawn as one piece; CellsOf is given the current column
        // and the tab width along with it.
        const int next = NextBoundary(text, i);
        const int width = CellsOf(text, i, next, cells, core_.TabWidth());
        const QRect cell(ColumnX(cells), y, width * cellWidth_, rowHeight_);
        const bool selected = TextPos{ref.line, i} >= selStart && TextPos{ref.line, i} < selEnd;
        const bool current = currentShown && i >= view_.currentMatch->col &&
                             i < view_.currentMatch->col + view_.currentMatch->length;
        const bool found = inMark(i);
        // The current match outranks the selection, which outranks other found text.
        if (current)
            painter.fillRect(cell, CurrentMatchBackground);
        else if (selected)
            painter.fillRect(cell, ToColor(prop_.Color.SelectBackground));
        else if (found)
            painter.fillRect(cell, MatchBackground);
        // Tabs show only their background, and a cluster is drawn only when its cell reaches into
        // the area.
        if (text.at(i) != u'\t' && cell.right() >= 0 && cell.left() < view_.size.width()) {
            // The match colours are light whatever the scheme: dark text keeps them readable.
            const bool onMark = current || (found && !selected);
            painter.setPen(onMark ? QColor(Qt::black)
                                  : ToColor(selected ? prop_.Color.SelectText : prop_.Color.Text));
            // Control characters below 0x20 are drawn in caret notation: 0x01 plus 0x40 gives ^A.
            if (text.at(i).unicode() < 0x20)
                painter.drawText(QPointF(cell.left(), baseline),
                                 QStringLiteral("^") + QChar(text.at(i).unicode() + 0x40));
            else
                painter.drawText(QPointF(cell.left(), baseline), text.mid(i, next - i).toString());
        }
        // The hide mark is a 2-pixel bar just right of the cluster that ends exactly at hideAt.
        if (i + (next - i) == hideAt) {
            painter.fillRect(QRect(cell.right() + 1, y, 2, rowHeight_),
                             ToColor(prop_.Marks.HideMark.Color));
        }
        cells += width;
        i = next;
    }
    if (preeditPending && !clipped)
        paintPreedit();
    // The preedit's shift is taken off, so composing text does not widen the recorded scroll
    // range.
    widestCells_ = std::max(widestCells_, cells - preeditShift);
    // On a line's last row, a selection running past the row's end gets one extra cell, which
    // shows the selected line break.
    if (TextPos{ref.line, row.end} >= selStart && TextPos{ref.line, row.end} < selEnd && lastRow)
        painter.fillRect(QRect(ColumnX(cells), y, cellWidth_, rowHeight_),
                         ToColor(prop_.Color.SelectBackground));

    const QPointF markAt(ColumnX(cells), baseline);
    if (clipped) {
        // The row's end and its marks lie past the right edge.
    } else if (!lastRow && prop_.Marks.WrapMark.Visible) {
        painter.setPen(ToColor(prop_.Marks.WrapMark.Color));
        painter.drawText(markAt, QStringLiteral("<"));
    }
    // A return mark goes on the last row of every line but the last; the last line gets the EOF
    // mark instead, and rows that wrap get the wrap mark.
    if (!clipped && lastRow && !lastLine && prop_.Marks.RetMark.Visible) {
        painter.setPen(ToColor(prop_.Marks.RetMark.Color));
        painter.drawText(markAt, QStringLiteral(u"↓"));
    }
    if (!clipped && lastRow && lastLine && prop_.Marks.EofMark.Visible) {
        painter.setPen(ToColor(prop_.Marks.EofMark.Color));
        painter.drawText(markAt, QStringLiteral("[EOF]"));
    }

    // Filled after the text, so text scrolled left under the leftbar is covered; the number goes
    // only on a line's first row, counted from 1 unless ZeroBase is set.
    if (prop_.Leftbar.Visible) {
        const QRect bar(0, y, LeftbarWidth(), rowHeight_);
        painter.fillRect(bar, ToColor(prop_.Leftbar.BkColor));
        if (ref.row == 0) {
            painter.setPen(ToColor(prop_.Leftbar.Color));
            const int number = ref.line + (prop_.Leftbar.ZeroBase ? 0 : 1);
            painter.drawText(bar.adjusted(0, 0, -cellWidth_ / 2, 0),
                             Qt::AlignRight | Qt::AlignVCenter, QString::number(number));
        }
    }
}

int EditorRenderer::PaintPreedit(QPainter& painter, int column, int y, int baseline)
{
    const int left = ColumnX(column);
    int cells = 0;
    for (int i = 0; i < view_.preedit.text.size();) {
        const int next = NextBoundary(view_.preedit.text, i);
        const int width = CellsOf(view_.preedit.text, i, next, column + cells, core_.TabWidth());
        const QRect cell(ColumnX(column + cells), y, width * cellWidth_, rowHeight_);
        // The input method marks the clause it is converting with its own colours.
        QTextCharFormat format;
        // Attributes are checked in order, so the last one covering unit i wins. A unit with no
        // background of its own gets the editor background, which covers the row's text under it.
        for (const QInputMethodEvent::Attribute& attribute : view_.preedit.formats)
            if (i >= attribute.start && i < attribute.start + attribute.length)
                format = attribute.value.value<QTextFormat>().toCharFormat();
        const bool ownBackground = format.background().style() != Qt::NoBrush;
        painter.fillRect(cell, ownBackground ? format.background()
                                             : QBrush(ToColor(prop_.Color.Background)));
        painter.setPen(format.foreground().style() != Qt::NoBrush ? format.foreground().color()
                                                                  : ToColor(prop_.Color.Text));
        if (view_.preedit.text.at(i) != u'\t')
            painter.drawText(QPointF(cell.left(), baseline), view_.preedit.text.mid(i, next - i));
        cells += width;
        i = next;
    }
    painter.setPen(ToColor(prop_.Color.Text));
    // An underline two pixels above the row's bottom spans every preedit cell.
    painter.drawLine(left, y + rowHeight_ - 2, ColumnX(column + cells) - 1, y + rowHeight_ - 2);
    return cells;
}

void EditorRenderer::PaintRuler(QPainter& painter)
{
    if (!prop_.Ruler.Visible)
        return;
    const int height = RulerHeight();
    painter.fillRect(QRect(0, 0, view_.size.width(), height), ToColor(prop_.Ruler.BkColor));
    painter.setPen(ToColor(prop_.Ruler.Color));
    const qint64 left = LeftbarWidth() + prop_.Margin.Left - qint64(view_.firstColumn) * cellWidth_;
    // first is the first column right of the leftbar: with leftbar 48, margin 4, firstColumn 10
    // and cell 8, left is -28 and first is 76 / 8 = 9. last reaches one column past the right
    // edge, so a partly shown tick is drawn.
    const int first = static_cast<int>(std::max<qint64>(0, (LeftbarWidth() - left) / cellWidth_));
    const int last = static_cast<int>((view_.size.width() - left) / cellWidth_ + 1);
    QFont small = Font();
    small.setPointSizeF(small.pointSizeF() * 0.75);
    painter.setFont(small);
    for (int column = first; column <= last; ++column) {
        const int x = ColumnX(column);
        // Full-height ticks every 10 columns, half height every 5 and quarter height otherwise;
        // labels go only on nonzero tens.
        const int tick = column % 10 == 0 ? height : column % 5 == 0 ? height / 2 : height / 4;
        painter.drawLine(x, height - tick, x, height - 1);
        if (column % 10 == 0 && column > 0)
            painter.drawText(QPointF(x + 2, height - 3), QString::number(column));
    }
    // Shades the caret's column across the ruler in a lighter MarkColor.
    painter.fillRect(QRect(ColumnX(core_.CaretX()), 0, cellWidth_, height),
                     QColor(ToColor(prop_.Ruler.MarkColor)).lighter(150));
    // Puts back the full-size font the rows use.
    painter.setFont(Font());
}

}  // namespace editor
