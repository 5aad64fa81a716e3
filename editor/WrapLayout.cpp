/*
 * Measures text in display cells and splits one line into display rows for word wrap. CellsOf and
 * CellWidthAt count cells, with tabs running to the next stop. NextBoundary and PrevBoundary step
 * over whole characters, keeping zero-width marks with their base. WrapRowsFrom fills each row
 * with whole characters up to WrapByte cells, then moves the break for hanging punctuation, for
 * characters kept off a row's start or end, and for ASCII words.
 */
#include "editor/WrapLayout.h"

#include "editor/CellWidth.h"

#include <limits>

namespace editor {

int CellWidthAt(QStringView line, int index, int column, int tabWidth)
{
    // A tab fills to the next stop: at column 5 with stops of 4, it takes 4 - 5 % 4 = 3 cells.
    if (line.at(index) == u'\t')
        return tabWidth - column % tabWidth;
    // The low half of a surrogate pair counts nothing; the high half carries the character's
    // width.
    if (line.at(index).isLowSurrogate() && InsideSurrogatePair(line, index))
        return 0;
    return CellWidth(CodePointAt(line, index));
}

int CellsOf(QStringView line, int from, int to, int column, int tabWidth)
{
    int cells = column;
    // The running column is passed on, so each tab is measured where it lands: "a\tb" from column
    // 0 with stops of 4 is 1 + 3 + 1 = 5 cells.
    for (int i = from; i < to; ++i)
        cells += CellWidthAt(line, i, cells, tabWidth);
    return cells - column;
}

int NextBoundary(QStringView line, int index)
{
    const int size = static_cast<int>(line.size());
    if (index >= size)
        return size;
    int units = 1;
    CodePointAt(line, index, &units);
    index += units;
    // Zero-width code points from 0x20 up join the character before them; a tab or a control
    // character starts a new character.
    while (index < size && line.at(index) != u'\t') {
        const char32_t cp = CodePointAt(line, index, &units);
        if (CellWidth(cp) != 0 || cp < 0x20)
            break;
        index += units;
    }
    return index;
}

int PrevBoundary(QStringView line, int index)
{
    while (index > 0) {
        --index;
        if (InsideSurrogatePair(line, index))
            --index;
        if (index == 0 || line.at(index) == u'\t')
            return index;
        const char32_t cp = CodePointAt(line, index);
        if (CellWidth(cp) != 0 || cp < 0x20)
            return index;
    }
    return 0;
}

namespace {

bool IsWordUnit(QChar c)
{
    // Only ASCII letters and digits count as word characters.
    return c.unicode() < 0x80 && (c.isLetterOrNumber());
}

bool Contains(const QString& set, QStringView line, int index, int end)
{
    // An empty set matches nothing.
    return !set.isEmpty() && set.contains(line.mid(index, end - index));
}

}  // namespace

std::vector<WrapRow> WrapLine(QStringView line, const WrapSettings& settings, bool hasReturn)
{
    if (!settings.wordWrap)
        return {WrapRow{0, static_cast<int>(line.size()), false}};
    bool atEnd = false;
    return WrapRowsFrom(line, 0, settings, hasReturn, std::numeric_limits<int>::max(), &atEnd);
}

std::vector<WrapRow> WrapRowsFrom(QStringView line, int start, const WrapSettings& settings,
                                  bool hasReturn, int maxRows, bool* atEnd)
{
    const int size = static_cast<int>(line.size());
    const TEditorWrapOption& option = settings.option;
    const int width = option.WrapByte;
    std::vector<WrapRow> rows;
    *atEnd = true;
    while (true) {
        if (static_cast<int>(rows.size()) >= maxRows) {
            *atEnd = false;
            return rows;
        }
        // As many whole characters as fit.
        int cells = 0;
        int end = start;
        while (end < size) {
            const int next = NextBoundary(line, end);
            const int w = CellsOf(line, end, next, cells, settings.tabWidth);
            // The first character of a row is always taken, even when it is wider than the row, so
            // each pass advances.
            if (cells + w > width && end > start)
                break;
            cells += w;
            end = next;
        }
        if (end >= size) {
            // A last row that fills the width exactly leaves no room for the return mark, which
            // then gets an empty row of its own unless FollowRetMark lets it follow.
            const bool full = cells >= width;
            rows.push_back(WrapRow{start, size, false});
            if (hasReturn && full && !option.FollowRetMark)
                rows.push_back(WrapRow{size, size, false});
            return rows;
        }

        const int nextEnd = NextBoundary(line, end);
        const int prevStart = PrevBoundary(line, end);
        WrapRow row{start, end, false};
        // A character from PunctuationStr at the break hangs on this row, past the width.
        if (option.FollowPunctuation && Contains(option.PunctuationStr, line, end, nextEnd)) {
            row = WrapRow{start, nextEnd, true};
        } else if (Contains(option.FollowStr, line, end, nextEnd)) {
            // A character from FollowStr must not start a row. It hangs on this row, or with
            // Leading the character before it moves down too, unless that would empty the row.
            if (!option.Leading)
                row = WrapRow{start, nextEnd, true};
            else if (prevStart > start)
                row.end = prevStart;
        } else if (Contains(option.LeadStr, line, prevStart, end)) {
            // A character from LeadStr must not end a row, so it moves to the next row unless it
            // is the row's only character.
            if (prevStart > start)
                row.end = prevStart;
        } else if (option.WordBreak && IsWordUnit(line.at(end)) && IsWordUnit(line.at(end - 1))) {
            // A break inside an ASCII word moves the whole word to the next row when the word fits
            // in one row: with width 10 and a word from unit 6 to 14, the row ends at 6.
            int runStart = end;
            while (runStart > start && IsWordUnit(line.at(runStart - 1)))
                --runStart;
            // Only whether the run fits a row matters: no need to look further than that.
            int runEnd = end;
            while (runEnd < size && runEnd - runStart <= width && IsWordUnit(line.at(runEnd)))
                ++runEnd;
            if (runStart > start && runEnd - runStart <= width)
                row.end = runStart;
        }
        if (row.hangs && row.end >= size) {
            // The line ends with the hanging character: its return mark follows it.
            rows.push_back(row);
            if (hasReturn && !option.FollowRetMark)
                rows.push_back(WrapRow{size, size, false});
            return rows;
        }
        rows.push_back(row);
        start = row.end;
    }
}

}  // namespace editor
