#pragma once

#include "editor/EditorDocument.h"
#include "editor/WrapLayout.h"

#include <QHash>

#include <optional>
#include <vector>

namespace editor {

// A display row: a line and the index of one of its wrap rows.
struct RowRef {
    int line = 0;
    int row = 0;
    auto operator<=>(const RowRef&) const = default;
};

// Where the document's text stands on screen: the display rows of each line, the cell column of
// a place and the place at a cell column, and the numbering of display rows for the scroll bar.
// Lines are laid out on demand and kept until they change. A long line is laid out from its start
// only as far as asked for, and an edit keeps what lies before it, so that work at the end of a
// very long line costs about the same as anywhere else once the line has been walked.
class EditorLayout {
public:
    explicit EditorLayout(const EditorDocument& document) : document_(document) {}

    const WrapSettings& Settings() const { return wrap_; }
    // Each drops what was laid out when the setting changes; true when it did.
    bool SetWordWrap(bool on);
    void SetWrapOption(const TEditorWrapOption& option);  // bounds the wrap width
    bool SetTabWidth(int width);

    // Everything laid out so far is stale.
    void Invalidate();
    // The document's text before `from` stays as it was through the next LinesChanged.
    void ChangingFrom(TextPos from) { changeFrom_ = from; }
    // Lines [first, first + removed) of the document were replaced by `added` lines.
    void LinesChanged(int first, int removed, int added);

    // All display rows of a line (a long line is laid out to its end).
    const std::vector<WrapRow>& Rows(int line) const;
    // One display row, which must exist; whether a line has a row; a line's last row.
    WrapRow RowOf(RowRef row) const;
    bool HasRow(int line, int row) const;
    int LastRow(int line) const;
    int RowIndexOf(TextPos pos) const;
    // Cell column of a place within its display row, plus extra cells past it.
    int XOf(TextPos pos, int extra = 0) const;
    // The place in a display row at cell column x; extra receives the cells past it where the
    // caret may stand there (past the line end when allowVirtual, inside a tab when inTab).
    TextPos PosAtX(RowRef row, int x, int* extra, bool allowVirtual, bool inTab) const;
    // The same for a pointer at a fractional cell column: the nearest place, not the one before.
    TextPos PosNearX(RowRef row, double x, int* extra, bool allowVirtual, bool inTab) const;
    bool NextRow(RowRef& row) const;
    bool PrevRow(RowRef& row) const;
    // Display rows of the whole text and the number of a row among them, for the scroll bar:
    // exact for the lines laid out so far, estimated from their length for the others, so that
    // a large file is never laid out whole. Without word wrap a line is one row.
    int RowCount() const;
    int RowNumber(RowRef row) const;
    RowRef RowAt(int number) const;  // the row with that number, or the nearest one
    // The widest a caret may stand past a line's end, in cells.
    int VirtualLimit() const;
    // A character boundary of the row at or before cell column x where drawing the part of the
    // row from x on may begin; cells receives its cell column.
    int DrawFrom(RowRef row, int x, int* cells) const;

    // Units of text the layout has walked so far: the work it has done.
    qint64 UnitsVisited() const { return unitsVisited_; }

private:
    // A cell column known at a character boundary of an unwrapped line.
    struct ColumnMark {
        int unit = 0;
        qint64 cells = 0;
    };
    // What is known of one line's layout.
    struct LineLayout {
        std::vector<WrapRow> rows;  // from the line start on; all of them once complete
        bool complete = false;
        // An unwrapped long line: cell columns every few thousand units from the start, as far
        // as they have been walked.
        std::vector<ColumnMark> marks{ColumnMark{}};
        bool marksComplete = false;
    };

    LineLayout& LayoutOf(int line) const;
    // Lays a line out until it has row `row` and a row starting past `unit`, or to its end.
    void Extend(int line, LineLayout& layout, int row, int unit) const;
    // Drops what an edit from unit `col` on may have changed.
    void KeepBefore(LineLayout& layout, int col) const;
    // The last column mark at or before a unit (byCells false) or a cell column (true).
    ColumnMark MarkBefore(int line, LineLayout& layout, qint64 at, bool byCells) const;
    bool IsLong(int line) const;
    int EstimatedRows(int line) const;
    void CountRows() const;
    void NoteRowCount(int line, const LineLayout& layout) const;
    void NoteRowCount(int line, int rows) const;
    void SumRowBlocks() const;

    const EditorDocument& document_;
    WrapSettings wrap_;
    std::optional<TextPos> changeFrom_;
    mutable qint64 unitsVisited_ = 0;

    mutable QHash<int, LineLayout> layouts_;
    // The last cell column XOf worked out. The caret's column is asked for several times per
    // edit, and on a very long line each answer would walk the line again; a later place on the
    // same row goes on from here.
    struct ColumnMemo {
        int line = -1;
        int rowStart = 0;
        int col = 0;
        int cells = 0;
    };
    mutable ColumnMemo columnMemo_;
    // Display rows per line while word wrap is on (empty until asked for), and their sums per
    // block of lines, valid for the blocks below rowBlocksSummed_.
    mutable std::vector<int> lineRows_;
    mutable std::vector<qint64> rowBlocks_;
    mutable size_t rowBlocksSummed_ = 0;
};

}  // namespace editor
