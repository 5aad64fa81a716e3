/*
 * Lays out the document's lines as display rows on demand, finds cell columns and places, and
 * numbers rows for the scroll bar. Each line's layout is cached in layouts_ and dropped on change.
 * A long line is laid out piecemeal: rows 512 at a time while wrapped, column marks while not. Row
 * numbering keeps an estimate per line in lineRows_ with sums per block of 1024 lines in
 * rowBlocks_; laying a line out corrects its estimate through NoteRowCount. ChangingFrom must come
 * before the LinesChanged it belongs to, or the long line's layout is not kept.
 */
#include "editor/EditorLayout.h"

#include <algorithm>
#include <limits>

namespace editor {
namespace {

// LayoutOf empties the whole cache once it holds this many lines, so any earlier layout may be
// gone after a call for another line.
constexpr int RowCacheLimit = 8192;
constexpr int UnwrappedVirtualLimit = 4096;
// RowNumber adds at most all block sums plus 1023 line counts.
constexpr size_t RowBlockLines = 1024;
// Lines at least this long are laid out piecemeal: so many rows at a time while wrapped, column
// marks so many units apart while not.
constexpr int LongLineUnits = 1 << 16;
constexpr int RowsPerPiece = 512;
constexpr int MarkUnits = 4096;
// How far before an edit a row's or a mark's place may depend on the text: a row looks past its
// end at the next character and at most a row's width of a word.
constexpr int MarkLookahead = 64;
// A row's place may depend on this many units before an edit; for a wrap width of 80 that is 176.
int RowLookahead(int wrapWidth)
{
    return 2 * (wrapWidth + 8);
}

}  // namespace

bool EditorLayout::SetWordWrap(bool on)
{
    // An unchanged setting keeps the layouts and reports false.
    if (wrap_.wordWrap == on)
        return false;
    wrap_.wordWrap = on;
    Invalidate();
    return true;
}

void EditorLayout::SetWrapOption(const TEditorWrapOption& option)
{
    wrap_.option = option;
    // EstimatedRows divides by WrapByte, so the bounded value is what is stored.
    wrap_.option.WrapByte = BoundWrapByte(option.WrapByte);
    Invalidate();
}

bool EditorLayout::SetTabWidth(int width)
{
    if (wrap_.tabWidth == width)
        return false;
    wrap_.tabWidth = width;
    Invalidate();
    return true;
}

void EditorLayout::Invalidate()
{
    layouts_.clear();
    columnMemo_ = ColumnMemo{};
    // Clearing lineRows_ is enough for the block sums: CountRows rebuilds rowBlocks_ and resets
    // rowBlocksSummed_ when it finds lineRows_ empty.
    lineRows_.clear();
}

void EditorLayout::LinesChanged(int first, int removed, int added)
{
    // The memo may describe the old text of a changed line.
    columnMemo_ = ColumnMemo{};
    // A long line edited inside keeps its layout before the edit; the others are laid out anew.
    std::optional<LineLayout> kept;
    // Only when the change begins on the first replaced line, that line still exists and is long;
    // its layout is moved out here, before the cache is cleared below, and put back at the end.
    if (changeFrom_ && changeFrom_->line == first && added > 0 && IsLong(first)) {
        const auto found = layouts_.find(first);
        if (found != layouts_.end()) {
            kept = std::move(*found);
            KeepBefore(*kept, changeFrom_->col);
        }
    }
    // A later change without ChangingFrom, such as a new text, must not reuse this place.
    changeFrom_.reset();
    // Equal counts leave every other line at its index, so only the replaced lines lose their
    // layouts and get fresh estimates.
    if (removed == added) {
        for (int line = first; line < first + added; ++line) {
            layouts_.remove(line);
            NoteRowCount(line, EstimatedRows(line));
        }
    } else {
        // Lines after the change moved, so every cached key may name another line now.
        layouts_.clear();
        // The line count before the change, e.g. 10 lines now with 3 added and 1 removed gives 8.
        const size_t countBefore = static_cast<size_t>(document_.Count() - added + removed);
        // Counts that were never taken, or that belong to another count of lines, cannot be
        // patched.
        if ((first == 0 && added == document_.Count()) || lineRows_.size() != countBefore) {
            lineRows_.clear();  // a new text: counted again when next asked for
        } else {
            const auto at = lineRows_.begin() + first;
            lineRows_.erase(at, at + removed);
            std::vector<int> estimates(static_cast<size_t>(added));
            for (int i = 0; i < added; ++i)
                estimates[static_cast<size_t>(i)] = EstimatedRows(first + i);
            lineRows_.insert(lineRows_.begin() + first, estimates.begin(), estimates.end());
            rowBlocks_.resize((lineRows_.size() + RowBlockLines - 1) / RowBlockLines);
            // Blocks before the one holding `first` keep their sums; e.g. first = 2500 keeps
            // blocks 0 and 1, and SumRowBlocks adds up the rest again.
            rowBlocksSummed_ =
                std::min(rowBlocksSummed_, static_cast<size_t>(first) / RowBlockLines);
        }
    }
    if (kept) {
        layouts_.insert(first, std::move(*kept));
        // The kept layout is partial now, so its line's count is estimated from the rows still
        // known.
        NoteRowCount(first, EstimatedRows(first));
    }
}

void EditorLayout::KeepBefore(LineLayout& layout, int col) const
{
    const int rowReach = RowLookahead(wrap_.option.WrapByte);
    auto& rows = layout.rows;
    // Drops each row that ends within the lookahead of the edit; with wrap width 80 and an edit at
    // unit 10000, rows ending past 9824 go, and Extend resumes from the last row left.
    while (!rows.empty() && rows.back().end + rowReach > col)
        rows.pop_back();
    layout.complete = false;
    auto& marks = layout.marks;
    // The first mark, at unit 0 and cell 0, is always kept, so MarkBefore always has a mark to
    // start from.
    while (marks.size() > 1 && marks.back().unit + MarkLookahead > col)
        marks.pop_back();
    layout.marksComplete = false;
}

bool EditorLayout::IsLong(int line) const
{
    return document_.LineLength(line) >= LongLineUnits;
}

// ---- layout ----

EditorLayout::LineLayout& EditorLayout::LayoutOf(int line) const
{
    auto found = layouts_.find(line);
    if (found != layouts_.end())
        return *found;
    if (layouts_.size() >= RowCacheLimit)
        layouts_.clear();
    return *layouts_.insert(line, LineLayout{});
}

void EditorLayout::Extend(int line, LineLayout& layout, int row, int unit) const
{
    if (layout.complete)
        return;
    const QStringView text = document_.Line(line);
    const bool hasReturn = line < document_.Count() - 1;
    auto& rows = layout.rows;
    // Short or unwrapped lines are laid out whole in one call; only long wrapped lines go piece by
    // piece.
    if (!wrap_.wordWrap || !IsLong(line)) {
        rows = WrapLine(text, wrap_, hasReturn);
        layout.complete = true;
        unitsVisited_ += wrap_.wordWrap ? text.size() : 0;
    } else {
        // Goes on until the row asked for exists and the last row starts past `unit`; with unit -1
        // only the row matters, with row 0 only the unit.
        while (!layout.complete && (static_cast<int>(rows.size()) <= row || rows.empty() ||
                                    rows.back().start <= unit)) {
            // Each piece continues where the last known row ends.
            const int start = rows.empty() ? 0 : rows.back().end;
            bool atEnd = false;
            const auto piece = WrapRowsFrom(text, start, wrap_, hasReturn, RowsPerPiece, &atEnd);
            rows.insert(rows.end(), piece.begin(), piece.end());
            layout.complete = atEnd;
            unitsVisited_ += rows.back().end - start;
        }
    }
    // Corrects the line's estimate in the row counts.
    NoteRowCount(line, layout);
}

const std::vector<WrapRow>& EditorLayout::Rows(int line) const
{
    LineLayout& layout = LayoutOf(line);
    Extend(line, layout, std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
    return layout.rows;
}

WrapRow EditorLayout::RowOf(RowRef ref) const
{
    LineLayout& layout = LayoutOf(ref.line);
    // Rows are indexed without a check, so the row must exist (see HasRow).
    Extend(ref.line, layout, ref.row, -1);
    return layout.rows[static_cast<size_t>(ref.row)];
}

bool EditorLayout::HasRow(int line, int row) const
{
    LineLayout& layout = LayoutOf(line);
    Extend(line, layout, row, -1);
    // A negative row lays nothing out beyond the first piece and reports false.
    return row >= 0 && row < static_cast<int>(layout.rows.size());
}

int EditorLayout::LastRow(int line) const
{
    return static_cast<int>(Rows(line).size()) - 1;
}

// ---- row numbers ----

int EditorLayout::EstimatedRows(int line) const
{
    // Without wrap each line is one row.
    if (!wrap_.wordWrap)
        return 1;
    // The rows known of a long line, and for the rest between half-width and full-width text:
    // one and a half cells a unit.
    qint64 known = 0;
    int from = 0;
    const auto found = layouts_.constFind(line);
    if (found != layouts_.constEnd() && !found->rows.empty()) {
        if (found->complete)
            return static_cast<int>(found->rows.size());
        known = static_cast<qint64>(found->rows.size());
        from = found->rows.back().end;
    }
    // In 64 bits, since length times three can pass int. E.g. a 1000-unit line at width 80: 1500
    // cells, (1500 + 79) / 80 = 19 rows; an empty line still counts 1.
    const qint64 cells = qint64(document_.LineLength(line) - from) * 3 / 2;
    return static_cast<int>(std::min<qint64>(
        std::numeric_limits<int>::max(),
        known + std::max<qint64>(1, (cells + wrap_.option.WrapByte - 1) / wrap_.option.WrapByte)));
}

void EditorLayout::CountRows() const
{
    // Counts are taken once, when word wrap is on and nothing is counted; every line gets an
    // estimate and every block is left to be summed.
    if (!lineRows_.empty() || !wrap_.wordWrap)
        return;
    lineRows_.resize(static_cast<size_t>(document_.Count()));
    for (int line = 0; line < document_.Count(); ++line)
        lineRows_[static_cast<size_t>(line)] = EstimatedRows(line);
    rowBlocks_.assign((lineRows_.size() + RowBlockLines - 1) / RowBlockLines, 0);
    rowBlocksSummed_ = 0;
}

void EditorLayout::NoteRowCount(int line, const LineLayout& layout) const
{
    // Ignored until rows are counted.
    if (static_cast<size_t>(line) >= lineRows_.size())
        return;
    // A line laid out in part counts at least a row more than is known of it.
    const int known = static_cast<int>(layout.rows.size());
    // A partial layout counts at least one row more than is known, since the line goes on past its
    // last known row.
    NoteRowCount(line, layout.complete ? known : std::max(known + 1, EstimatedRows(line)));
}

void EditorLayout::NoteRowCount(int line, int rows) const
{
    if (static_cast<size_t>(line) >= lineRows_.size())
        return;
    int& count = lineRows_[static_cast<size_t>(line)];
    const size_t block = static_cast<size_t>(line) / RowBlockLines;
    // Only blocks already summed are adjusted by the difference; unsummed blocks read the new
    // count when summed.
    if (block < rowBlocksSummed_)
        rowBlocks_[block] += rows - count;
    count = rows;
}

void EditorLayout::SumRowBlocks() const
{
    CountRows();
    // Resumes from the first unsummed block, so after an edit only blocks from the edit's block on
    // are added up again.
    for (; rowBlocksSummed_ < rowBlocks_.size(); ++rowBlocksSummed_) {
        const size_t first = rowBlocksSummed_ * RowBlockLines;
        const size_t last = std::min(lineRows_.size(), first + RowBlockLines);
        qint64 sum = 0;
        for (size_t line = first; line < last; ++line)
            sum += lineRows_[line];
        rowBlocks_[rowBlocksSummed_] = sum;
    }
}

int EditorLayout::RowCount() const
{
    if (!wrap_.wordWrap)
        return document_.Count();
    SumRowBlocks();
    qint64 total = 0;
    for (const qint64 block : rowBlocks_)
        total += block;
    return static_cast<int>(std::min<qint64>(total, std::numeric_limits<int>::max()));
}

int EditorLayout::RowNumber(RowRef row) const
{
    if (!wrap_.wordWrap)
        return row.line;
    const int rowLine = std::clamp(row.line, 0, document_.Count() - 1);
    HasRow(rowLine, row.row);  // the line laid out to the row, so that RowAt finds it again
    SumRowBlocks();
    const size_t line = static_cast<size_t>(rowLine);
    const size_t block = line / RowBlockLines;
    qint64 number = row.row;
    for (size_t b = 0; b < block; ++b)
        number += rowBlocks_[b];
    for (size_t l = block * RowBlockLines; l < line; ++l)
        number += lineRows_[l];
    return static_cast<int>(std::min<qint64>(number, std::numeric_limits<int>::max()));
}

RowRef EditorLayout::RowAt(int number) const
{
    const int lastLine = document_.Count() - 1;
    if (!wrap_.wordWrap)
        return RowRef{std::clamp(number, 0, lastLine), 0};
    SumRowBlocks();
    qint64 left = std::max(0, number);
    size_t block = 0;
    // Whole blocks are skipped while the number lies past them, stopping at the last block, and
    // lines stop at the last line, so a number past the end lands on the last line.
    while (block + 1 < rowBlocks_.size() && left >= rowBlocks_[block])
        left -= rowBlocks_[block++];
    size_t line = block * RowBlockLines;
    while (static_cast<int>(line) < lastLine && left >= lineRows_[line])
        left -= lineRows_[line++];
    // Laying the line out may correct its estimate; the row stays within it.
    const int row = static_cast<int>(std::min<qint64>(left, std::numeric_limits<int>::max()));
    if (HasRow(static_cast<int>(line), row))
        return RowRef{static_cast<int>(line), row};
    return RowRef{static_cast<int>(line), LastRow(static_cast<int>(line))};
}

int EditorLayout::RowIndexOf(TextPos pos) const
{
    LineLayout& layout = LayoutOf(pos.line);
    Extend(pos.line, layout, 0, pos.col);
    const auto& rows = layout.rows;
    // The first row starting after the column; the row before it holds the column, so a column at
    // a row boundary belongs to the later row.
    const auto after =
        std::upper_bound(rows.begin(), rows.end(), pos.col,
                         [](int col, const WrapRow& row) { return col < row.start; });
    return std::max(0, static_cast<int>(after - rows.begin()) - 1);
}

int EditorLayout::XOf(TextPos pos, int extra) const
{
    const WrapRow row = RowOf(RowRef{pos.line, RowIndexOf(pos)});
    ColumnMemo& memo = columnMemo_;
    // The memo is reused only on the same row at or after its column; otherwise the count starts
    // again at the row start with 0 cells.
    if (memo.line != pos.line || memo.rowStart != row.start || memo.col > pos.col)
        memo = ColumnMemo{pos.line, row.start, row.start, 0};
    // On a long unwrapped line more than 4096 units ahead of the memo, starting from a column mark
    // avoids walking the units in between.
    if (!wrap_.wordWrap && pos.col - memo.col > MarkUnits && IsLong(pos.line)) {
        const ColumnMark mark = MarkBefore(pos.line, LayoutOf(pos.line), pos.col, false);
        if (mark.unit > memo.col)
            memo = ColumnMemo{pos.line, row.start, mark.unit, static_cast<int>(mark.cells)};
    }
    memo.cells += CellsOf(document_.Line(pos.line), memo.col, pos.col, memo.cells, wrap_.tabWidth);
    unitsVisited_ += pos.col - memo.col;
    memo.col = pos.col;
    return memo.cells + extra;
}

EditorLayout::ColumnMark EditorLayout::MarkBefore(int line, LineLayout& layout, qint64 at,
                                                  bool byCells) const
{
    auto& marks = layout.marks;
    // By cells, a mark past the cell column was reached; by units, the next mark would lie past
    // the unit.
    const auto reached = [&] {
        return byCells ? marks.back().cells > at : marks.back().unit + MarkUnits > at;
    };
    if (!layout.marksComplete && !reached()) {
        const QStringView text = document_.Line(line);
        const int size = static_cast<int>(text.size());
        int unit = marks.back().unit;
        qint64 cells = marks.back().cells;
        const int walkedFrom = unit;
        while (!layout.marksComplete && !reached()) {
            const int markAt = marks.back().unit + MarkUnits;
            // Walks whole characters, so a mark may land a little past markAt but always on a
            // character boundary.
            while (unit < markAt && unit < size) {
                const int next = NextBoundary(text, unit);
                cells += CellsOf(text, unit, next, static_cast<int>(cells), wrap_.tabWidth);
                unit = next;
            }
            // The line's end sets no mark; the marks are complete.
            if (unit >= size)
                layout.marksComplete = true;
            else
                marks.push_back(ColumnMark{unit, cells});
        }
        unitsVisited_ += unit - walkedFrom;
    }
    const auto after =
        byCells ? std::upper_bound(marks.begin(), marks.end(), at,
                                   [](qint64 x, const ColumnMark& mark) { return x < mark.cells; })
                : std::upper_bound(
                      marks.begin(), marks.end(), at,
                      [](qint64 unit, const ColumnMark& mark) { return unit < mark.unit; });
    // The first mark is at 0, so for a place at or after 0 there is always one before.
    return *(after - 1);
}

int EditorLayout::DrawFrom(RowRef ref, int x, int* cells) const
{
    *cells = 0;
    const WrapRow row = RowOf(ref);
    // Wrapped rows, short lines and x at or before 0 are drawn from the row start at cell 0.
    if (wrap_.wordWrap || !IsLong(ref.line) || x <= 0)
        return row.start;
    const ColumnMark mark = MarkBefore(ref.line, LayoutOf(ref.line), x, true);
    *cells = static_cast<int>(mark.cells);
    return mark.unit;
}

TextPos EditorLayout::PosAtX(RowRef ref, int x, int* extra, bool allowVirtual, bool inTab) const
{
    const QStringView text = document_.Line(ref.line);
    ref.row = std::max(0, ref.row);
    // A row past the line's last row is taken as its last row.
    if (!HasRow(ref.line, ref.row))
        ref.row = LastRow(ref.line);
    const WrapRow row = RowOf(ref);
    const bool lastRow = !HasRow(ref.line, ref.row + 1);
    int cells = 0;
    int col = DrawFrom(ref, x, &cells);
    const int walkedFrom = col;
    *extra = 0;
    while (col < row.end) {
        const int next = NextBoundary(text, col);
        const int width = CellsOf(text, col, next, cells, wrap_.tabWidth);
        // Stops before the character that would cross x; with inTab a tab there takes the place
        // and the cells past its start go to extra.
        if (cells + width > x) {
            if (text.at(col) == u'\t' && inTab) {
                *extra = x - cells;
                return TextPos{ref.line, col};
            }
            break;
        }
        cells += width;
        col = next;
    }
    unitsVisited_ += col - walkedFrom;
    // On a row that is not the line's last, the row's end belongs to the next row, so the place
    // steps back one character.
    if (!lastRow && col >= row.end)
        col = PrevBoundary(text, row.end);
    if (lastRow && col == row.end && allowVirtual && x > cells)
        *extra = std::min(x, VirtualLimit()) - cells;
    if (*extra < 0)
        *extra = 0;
    return TextPos{ref.line, col};
}

TextPos EditorLayout::PosNearX(RowRef ref, double x, int* extra, bool allowVirtual,
                               bool inTab) const
{
    x = std::max(0.0, x);
    TextPos pos = PosAtX(ref, static_cast<int>(x), extra, allowVirtual, inTab);
    if (*extra > 0)  // past the line end or inside a tab: the nearest cell boundary
        return PosAtX(ref, static_cast<int>(x + 0.5), extra, allowVirtual, inTab);
    const QStringView text = document_.Line(pos.line);
    const int rowIndex = RowIndexOf(pos);
    const WrapRow row = RowOf(RowRef{pos.line, rowIndex});
    const int next = NextBoundary(text, pos.col);
    const bool lastRow = !HasRow(pos.line, rowIndex + 1);
    if (pos.col >= row.end || (next >= row.end && !lastRow))
        return pos;  // the place after belongs to the next row
    const int start = XOf(pos);
    const int width = CellsOf(text, pos.col, next, start, wrap_.tabWidth);
    // Past half the character's width the place after is nearer; e.g. a 2-cell character at cell
    // 10 with x = 11.2 gives 1.2 > 1.
    if (x - start > width / 2.0)
        pos.col = next;
    return pos;
}

bool EditorLayout::NextRow(RowRef& row) const
{
    if (HasRow(row.line, row.row + 1)) {
        ++row.row;
        return true;
    }
    if (row.line + 1 < document_.Count()) {
        row = RowRef{row.line + 1, 0};
        return true;
    }
    return false;
}

bool EditorLayout::PrevRow(RowRef& row) const
{
    if (row.row > 0) {
        --row.row;
        return true;
    }
    if (row.line > 0) {
        // LastRow lays the previous line out to its end.
        row = RowRef{row.line - 1, LastRow(row.line - 1)};
        return true;
    }
    return false;
}

int EditorLayout::VirtualLimit() const
{
    // Wrapped, a caret goes no further past the end than the wrap width.
    return wrap_.wordWrap ? wrap_.option.WrapByte : UnwrappedVirtualLimit;
}

}  // namespace editor
