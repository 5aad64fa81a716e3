#include "editor/EditorLayout.h"

#include <algorithm>
#include <limits>

namespace editor {
namespace {

constexpr int RowCacheLimit = 8192;
constexpr int UnwrappedVirtualLimit = 4096;
constexpr size_t RowBlockLines = 1024;

}  // namespace

bool EditorLayout::SetWordWrap(bool on)
{
    if (wrap_.wordWrap == on)
        return false;
    wrap_.wordWrap = on;
    Invalidate();
    return true;
}

void EditorLayout::SetWrapOption(const TEditorWrapOption& option)
{
    wrap_.option = option;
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
    rowCache_.clear();
    columnMemo_ = ColumnMemo{};
    lineRows_.clear();
}

void EditorLayout::LinesChanged(int first, int removed, int added)
{
    columnMemo_ = ColumnMemo{};
    if (removed == added) {
        for (int line = first; line < first + added; ++line) {
            rowCache_.remove(line);
            NoteRowCount(line, EstimatedRows(line));
        }
    } else {
        rowCache_.clear();
        const size_t countBefore = static_cast<size_t>(document_.Count() - added + removed);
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
            rowBlocksSummed_ =
                std::min(rowBlocksSummed_, static_cast<size_t>(first) / RowBlockLines);
        }
    }
}

// ---- layout ----

const std::vector<WrapRow>& EditorLayout::Rows(int line) const
{
    auto found = rowCache_.constFind(line);
    if (found != rowCache_.constEnd())
        return *found;
    if (rowCache_.size() >= RowCacheLimit)
        rowCache_.clear();
    const auto& rows =
        *rowCache_.insert(line, WrapLine(document_[line], wrap_, line < document_.Count() - 1));
    NoteRowCount(line, static_cast<int>(rows.size()));
    return rows;
}

// ---- row numbers ----

int EditorLayout::EstimatedRows(int line) const
{
    if (!wrap_.wordWrap)
        return 1;
    // Between half-width and full-width text: one and a half cells a unit.
    const qint64 cells = document_[line].size() * 3 / 2;
    return static_cast<int>(
        std::max<qint64>(1, (cells + wrap_.option.WrapByte - 1) / wrap_.option.WrapByte));
}

void EditorLayout::CountRows() const
{
    if (!lineRows_.empty() || !wrap_.wordWrap)
        return;
    lineRows_.resize(static_cast<size_t>(document_.Count()));
    for (int line = 0; line < document_.Count(); ++line) {
        const auto cached = rowCache_.constFind(line);
        lineRows_[static_cast<size_t>(line)] =
            cached != rowCache_.constEnd() ? static_cast<int>(cached->size()) : EstimatedRows(line);
    }
    rowBlocks_.assign((lineRows_.size() + RowBlockLines - 1) / RowBlockLines, 0);
    rowBlocksSummed_ = 0;
}

void EditorLayout::NoteRowCount(int line, int rows) const
{
    if (static_cast<size_t>(line) >= lineRows_.size())
        return;
    int& count = lineRows_[static_cast<size_t>(line)];
    const size_t block = static_cast<size_t>(line) / RowBlockLines;
    if (block < rowBlocksSummed_)
        rowBlocks_[block] += rows - count;
    count = rows;
}

void EditorLayout::SumRowBlocks() const
{
    CountRows();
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
    Rows(rowLine);  // the row's own line counted exactly, so that RowAt finds the row again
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
    while (block + 1 < rowBlocks_.size() && left >= rowBlocks_[block])
        left -= rowBlocks_[block++];
    size_t line = block * RowBlockLines;
    while (static_cast<int>(line) < lastLine && left >= lineRows_[line])
        left -= lineRows_[line++];
    // Laying the line out may correct its estimate; the row stays within it.
    const int rows = static_cast<int>(Rows(static_cast<int>(line)).size());
    return RowRef{static_cast<int>(line), static_cast<int>(std::min<qint64>(left, rows - 1))};
}

int EditorLayout::RowIndexOf(TextPos pos) const
{
    const auto& rows = Rows(pos.line);
    const auto after =
        std::upper_bound(rows.begin(), rows.end(), pos.col,
                         [](int col, const WrapRow& row) { return col < row.start; });
    return std::max(0, static_cast<int>(after - rows.begin()) - 1);
}

int EditorLayout::XOf(TextPos pos, int extra) const
{
    const WrapRow& row = Rows(pos.line)[static_cast<size_t>(RowIndexOf(pos))];
    ColumnMemo& memo = columnMemo_;
    if (memo.line != pos.line || memo.rowStart != row.start || memo.col > pos.col)
        memo = ColumnMemo{pos.line, row.start, row.start, 0};
    memo.cells += CellsOf(document_[pos.line], memo.col, pos.col, memo.cells, wrap_.tabWidth);
    memo.col = pos.col;
    return memo.cells + extra;
}

TextPos EditorLayout::PosAtX(RowRef ref, int x, int* extra, bool allowVirtual, bool inTab) const
{
    const QString& text = document_[ref.line];
    const auto& rows = Rows(ref.line);
    ref.row = std::clamp(ref.row, 0, static_cast<int>(rows.size()) - 1);
    const WrapRow& row = rows[static_cast<size_t>(ref.row)];
    const bool lastRow = ref.row + 1 == static_cast<int>(rows.size());
    int col = row.start;
    int cells = 0;
    *extra = 0;
    while (col < row.end) {
        const int next = NextBoundary(text, col);
        const int width = CellsOf(text, col, next, cells, wrap_.tabWidth);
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
    const QString& text = document_[pos.line];
    const auto& rows = Rows(pos.line);
    const int rowIndex = RowIndexOf(pos);
    const WrapRow& row = rows[static_cast<size_t>(rowIndex)];
    const int next = NextBoundary(text, pos.col);
    const bool lastRow = rowIndex + 1 == static_cast<int>(rows.size());
    if (pos.col >= row.end || (next >= row.end && !lastRow))
        return pos;  // the place after belongs to the next row
    const int start = CellsOf(text, row.start, pos.col, 0, wrap_.tabWidth);
    const int width = CellsOf(text, pos.col, next, start, wrap_.tabWidth);
    if (x - start > width / 2.0)
        pos.col = next;
    return pos;
}

bool EditorLayout::NextRow(RowRef& row) const
{
    if (row.row + 1 < static_cast<int>(Rows(row.line).size())) {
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
        row = RowRef{row.line - 1, static_cast<int>(Rows(row.line - 1).size()) - 1};
        return true;
    }
    return false;
}

int EditorLayout::VirtualLimit() const
{
    return wrap_.wordWrap ? wrap_.option.WrapByte : UnwrappedVirtualLimit;
}

}  // namespace editor
