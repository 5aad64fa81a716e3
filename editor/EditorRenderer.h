#pragma once

#include "editor/EditorCore.h"
#include "editor/EditorProp.h"

#include <QColor>
#include <QFont>
#include <QInputMethodEvent>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace editor {

// A stretch of one line marked on screen, in UTF-16 units of that line.
struct TextMark {
    int line = 0;
    int col = 0;
    int length = 0;
    auto operator<=>(const TextMark&) const = default;
};

inline bool MarkBeforeLine(const TextMark& mark, int line)
{
    return mark.line < line;
}

inline QColor ToColor(Rgb rgb)
{
    return QColor::fromRgb(rgb & 0xFFFFFF);
}

// Text the input method is composing at the caret, shown there until it is committed.
struct Preedit {
    QString text;
    int cursor = 0;
    bool cursorHidden = false;
    QList<QInputMethodEvent::Attribute> formats;
};

// Where the view stands and what it shows besides the text: the widget keeps it up to date, the
// renderer reads it.
struct EditorView {
    QSize size;           // of the area painted into
    RowRef top;           // the first display row shown
    int firstColumn = 0;  // the cell column at the left edge
    bool focused = false;
    bool caretShown = true;
    Preedit preedit;
    // Found text: marks sorted by line and column, not overlapping, and the match drawn in a
    // colour of its own as long as it is exactly the selection.
    std::vector<TextMark> matchMarks;
    std::optional<TextMark> currentMatch;
};

// Paints an editor in fixed-pitch cells (a character takes the cells CellWidth gives it) into any
// painter, a widget's or an image's: text, selection, found text, marks, caret, preedit, line
// numbers and ruler. It also answers where things stand on the painted area.
class EditorRenderer {
public:
    EditorRenderer(const EditorCore& core, const TEditorProp& prop, const EditorView& view);

    // Takes the font and margins of the properties again.
    void UpdateMetrics();
    QFont Font() const;
    int CellPixels() const { return cellWidth_; }
    int RowHeight() const { return rowHeight_; }

    int LeftbarWidth() const;
    int RulerHeight() const;
    int TextLeft() const;           // where cell column 0 is drawn
    int ColumnX(int column) const;  // where a cell column is drawn
    int TextTop() const;
    int VisibleRows() const;
    // Where the caret is drawn; while the input method composes, the cursor inside its preedit
    // text. Null when the caret's row is not in view.
    QRect CaretRect() const;
    // Cells of the preedit text up to unit `to`, laid out from the caret's column.
    int PreeditCells(int to) const;
    bool CurrentMatchSelected() const;

    // Paints the view, or the rows of it that meet `exposed`.
    void Paint(QPainter& painter, QRect exposed = QRect());
    // The widest row painted (or made visible) since the last reset, in cells: the horizontal
    // scroll range.
    int WidestCells() const { return widestCells_; }
    void NoteWidth(int cells) { widestCells_ = std::max(widestCells_, cells); }
    void ResetWidth() { widestCells_ = 0; }

private:
    void PaintRow(QPainter& painter, RowRef ref, int y);
    // Draws the preedit text from cell column `column`; returns the cells it takes.
    int PaintPreedit(QPainter& painter, int column, int y, int baseline);
    void PaintRuler(QPainter& painter);

    const EditorCore& core_;
    const TEditorProp& prop_;
    const EditorView& view_;
    int cellWidth_ = 8;
    int rowHeight_ = 16;
    int ascent_ = 12;
    int widestCells_ = 0;
};

}  // namespace editor
