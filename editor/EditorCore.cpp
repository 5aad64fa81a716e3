/*
 * Keeps the editing state behind the editor view: the document and its layout, the caret and
 * anchor, extra_ virtual cells (inside a tab or past a line end) and desiredX_, the column that up
 * and down moves aim for. Every caret move ends in FinishMove or SetCaret, which emit
 * CaretChanged; edits run between BeginStep and EndStep on the document, with MergeTyping or
 * MergeDeleting passed for typing and deleting. Document signals drive the layout, ChangingFrom
 * before a change and LinesChanged after, and OnLinesChanged clamps the caret and anchor into the
 * new text. Read-only mode makes every editing entry point return before touching the document.
 */
#include "editor/EditorCore.h"

#include "editor/CellWidth.h"

#include <algorithm>

namespace editor {
namespace {

bool IsIndentUnit(QChar c)
{
    // Space, tab and U+3000, the ideographic space.
    return c == u' ' || c == u'\t' || c == QChar(0x3000);
}

// Classes of characters that make up a word for the caret's word moves and double clicks.
int CharClass(char32_t cp)
{
    // Classes: 0 blank, 1 other letters, digits and "_", 2 the hiragana block, 3 katakana and
    // half-width katakana, 4 CJK ideographs plus U+3005, 5 the full-width range U+FF10 to U+FF5A,
    // 6 everything else; a word is a run of one class.
    if (cp == u' ' || cp == u'\t' || cp == 0x3000)
        return 0;
    if (cp >= 0x3041 && cp <= 0x309F)
        return 2;
    if ((cp >= 0x30A0 && cp <= 0x30FF) || (cp >= 0xFF66 && cp <= 0xFF9F))
        return 3;
    if ((cp >= 0x3400 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || cp >= 0x20000 ||
        cp == 0x3005)
        return 4;
    if (cp >= 0xFF10 && cp <= 0xFF5A)
        return 5;
    if (QChar::isLetterOrNumber(cp) || cp == u'_')
        return 1;
    return 6;
}

}  // namespace

EditorCore::EditorCore(QObject* parent) : QObject(parent)
{
    // The layout must know the tab width before any text is measured.
    layout_.SetTabWidth(caretOptions_.TabSpaceCount);
    connect(&document_, &EditorDocument::ChangingFrom, this,
            [this](TextPos from) { layout_.ChangingFrom(from); });
    connect(&document_, &EditorDocument::LinesChanged, this, &EditorCore::OnLinesChanged);
    // Lets the document read the current anchor and caret whenever it needs them.
    document_.SetSelectionSource([this] { return TextSelection{anchor_, caret_}; });
}

void EditorCore::SetOverwrite(bool on)
{
    if (on == overwrite_)
        return;
    overwrite_ = on;
    emit OverwriteChanged(on);
}

void EditorCore::SetCaretOptions(const TEditorCaret& options)
{
    caretOptions_ = options;
    // The stored options always hold the bounded tab count, not the value passed in.
    caretOptions_.TabSpaceCount = BoundTabSpaceCount(options.TabSpaceCount);
    if (layout_.SetTabWidth(caretOptions_.TabSpaceCount))
        emit LayoutChanged();
    // Turning free caret off while the caret sits past a line end re-places it through SetCaret,
    // keeping the selection if there is one.
    if (!caretOptions_.FreeCaret && extra_ > 0)
        SetCaret(caret_, Selected());
}

void EditorCore::SetWordWrap(bool on)
{
    if (layout_.SetWordWrap(on))
        emit LayoutChanged();
}

void EditorCore::SetWrapOption(const TEditorWrapOption& option)
{
    layout_.SetWrapOption(option);
    emit LayoutChanged();
}

void EditorCore::OnLinesChanged(int first, int removed, int added)
{
    layout_.LinesChanged(first, removed, added);
    // Text replaced from outside (a load, SetText) may leave the caret past the end.
    const TextPos caret = document_.Clamp(caret_);
    // Virtual cells belong to the old caret position, so they are dropped when clamping moved the
    // caret.
    if (caret != caret_)
        extra_ = 0;
    caret_ = caret;
    anchor_ = document_.Clamp(anchor_);
    emit LayoutChanged();
}

// ---- caret and selection ----

qsizetype EditorCore::SelStart() const
{
    return document_.OffsetOf(SelectionStart());
}

qsizetype EditorCore::SelLength() const
{
    return document_.OffsetOf(SelectionEnd()) - document_.OffsetOf(SelectionStart());
}

void EditorCore::SetSelStart(qsizetype offset)
{
    SetCaret(document_.PosAt(offset));
}

void EditorCore::SetSelLength(qsizetype length)
{
    const qsizetype start = SelStart();
    // A negative length selects nothing from the start rather than extending backwards.
    Select(document_.PosAt(start), document_.PosAt(start + std::max<qsizetype>(0, length)));
}

QString EditorCore::SelText() const
{
    return document_.TextBetween(SelectionStart(), SelectionEnd());
}

void EditorCore::SetCaret(TextPos pos, bool select, int extra)
{
    caret_ = document_.Clamp(pos);
    extra_ = std::max(0, extra);
    if (!select)
        anchor_ = caret_;
    desiredX_ = CaretX();
    emit CaretChanged();
}

void EditorCore::Select(TextPos anchor, TextPos caret)
{
    anchor_ = document_.Clamp(anchor);
    caret_ = document_.Clamp(caret);
    extra_ = 0;
    desiredX_ = CaretX();
    emit CaretChanged();
}

void EditorCore::SelectAll()
{
    Select(TextPos{0, 0}, document_.End());
}

void EditorCore::SelectWordAt(TextPos pos)
{
    pos = document_.Clamp(pos);
    const QString& text = document_[pos.line];
    if (text.isEmpty()) {
        SetCaret(pos);
        return;
    }
    // At the line end the character before the caret decides the word, so in "foo bar" a click at
    // col 7 selects cols 4 to 7, "bar".
    int at = pos.col < text.size() ? pos.col : PrevBoundary(text, pos.col);
    const int cls = CharClass(CodePointAt(text, at));
    int start = at;
    while (start > 0) {
        const int prev = PrevBoundary(text, start);
        if (CharClass(CodePointAt(text, prev)) != cls)
            break;
        start = prev;
    }
    int end = NextBoundary(text, at);
    while (end < text.size() && CharClass(CodePointAt(text, end)) == cls)
        end = NextBoundary(text, end);
    Select(TextPos{pos.line, start}, TextPos{pos.line, end});
}

void EditorCore::FinishMove(bool select, bool vertical)
{
    if (!select)
        anchor_ = caret_;
    // Vertical moves leave desiredX_ alone, so several up or down moves through short lines return
    // to the starting column.
    if (!vertical)
        desiredX_ = CaretX();
    document_.BreakMerge();
    emit CaretChanged();
}

void EditorCore::MoveCaret(CaretMove move, bool select)
{
    const QString* text = &document_[caret_.line];
    // Measured before any change below, since the tab test refers to the caret's position on
    // entry.
    const bool inTab = extra_ > 0 && caret_.col < text->size() && text->at(caret_.col) == u'\t';
    const bool vertical = move == CaretMove::Up || move == CaretMove::Down;
    // Only free caret keeps a place past the line end once the caret moves other than up and down.
    if (!vertical && !inTab && extra_ > 0 && !caretOptions_.FreeCaret) {
        extra_ = 0;
        desiredX_ = CaretX();
    }
    if (!select && Selected() && (move == CaretMove::Left || move == CaretMove::Right)) {
        // Left or Right without Shift collapses a selection to its near edge instead of moving.
        caret_ = move == CaretMove::Left ? SelectionStart() : SelectionEnd();
        extra_ = 0;
        FinishMove(false, false);
        return;
    }

    switch (move) {
    case CaretMove::Left:
        if (extra_ > 0) {
            --extra_;
        } else if (caret_.col > 0) {
            caret_.col = PrevBoundary(*text, caret_.col);
            // Stepping left onto a tab puts the caret on its last cell: a tab 4 cells wide gives
            // extra_ 3.
            if (caretOptions_.InTab && text->at(caret_.col) == u'\t')
                extra_ = CellWidthAt(*text, caret_.col, XOf(caret_), TabWidth()) - 1;
        } else if (caretOptions_.NextLine && caret_.line > 0) {
            --caret_.line;
            caret_.col = static_cast<int>(document_[caret_.line].size());
        }
        break;
    case CaretMove::Right:
        if (caret_.col < text->size()) {
            if (caretOptions_.InTab && text->at(caret_.col) == u'\t' &&
                extra_ + 1 < CellWidthAt(*text, caret_.col, XOf(caret_), TabWidth())) {
                ++extra_;
            } else {
                caret_.col = NextBoundary(*text, caret_.col);
                extra_ = 0;
            }
        } else if (caretOptions_.FreeCaret) {
            // Free caret past the line end adds virtual cells up to the layout's limit.
            if (CaretX() < layout_.VirtualLimit())
                ++extra_;
        } else if (caretOptions_.NextLine && caret_.line + 1 < document_.Count()) {
            caret_ = TextPos{caret_.line + 1, 0};
        }
        break;
    case CaretMove::Up:
    case CaretMove::Down: {
        RowRef row = CaretRow();
        const bool moved = move == CaretMove::Up ? PrevRow(row) : NextRow(row);
        if (moved) {
            const bool keep =
                caretOptions_.FreeCaret || caretOptions_.FreeRow || caretOptions_.KeepCaret;
            // With any of the keep options the target is desiredX_, so the column survives passing
            // through short rows; otherwise the current column is used and desiredX_ follows the
            // new position.
            const int x = keep ? desiredX_ : CaretX();
            caret_ = PosAtX(row, x, &extra_, caretOptions_.FreeCaret || caretOptions_.FreeRow);
            if (!caretOptions_.KeepCaret && !caretOptions_.FreeCaret && !caretOptions_.FreeRow)
                desiredX_ = CaretX();
        }
        break;
    }
    case CaretMove::Home:
        // Home goes to the start of the caret's wrapped row, not of the whole line.
        caret_.col = layout_.RowOf(CaretRow()).start;
        extra_ = 0;
        break;
    case CaretMove::End:
        caret_.col = static_cast<int>(text->size());
        extra_ = 0;
        break;
    case CaretMove::WordLeft:
        extra_ = 0;
        if (caret_.col == 0) {
            if (caret_.line > 0) {
                --caret_.line;
                caret_.col = static_cast<int>(document_[caret_.line].size());
            }
            break;
        }
        // Word left first skips blanks, then the run of the class just before the caret.
        while (caret_.col > 0 &&
               CharClass(CodePointAt(*text, PrevBoundary(*text, caret_.col))) == 0)
            caret_.col = PrevBoundary(*text, caret_.col);
        if (caret_.col > 0) {
            const int cls = CharClass(CodePointAt(*text, PrevBoundary(*text, caret_.col)));
            while (caret_.col > 0 &&
                   CharClass(CodePointAt(*text, PrevBoundary(*text, caret_.col))) == cls)
                caret_.col = PrevBoundary(*text, caret_.col);
        }
        break;
    case CaretMove::WordRight:
        extra_ = 0;
        if (caret_.col >= text->size()) {
            if (caret_.line + 1 < document_.Count())
                caret_ = TextPos{caret_.line + 1, 0};
            break;
        }
        {
            // Word right skips the run of the class at the caret, then the blanks after it, so the
            // caret lands on the next word's start.
            const int cls = CharClass(CodePointAt(*text, caret_.col));
            while (caret_.col < text->size() && CharClass(CodePointAt(*text, caret_.col)) == cls)
                caret_.col = NextBoundary(*text, caret_.col);
            while (caret_.col < text->size() && CharClass(CodePointAt(*text, caret_.col)) == 0)
                caret_.col = NextBoundary(*text, caret_.col);
        }
        break;
    case CaretMove::DocStart:
        caret_ = TextPos{0, 0};
        extra_ = 0;
        break;
    case CaretMove::DocEnd:
        caret_ = document_.End();
        extra_ = 0;
        break;
    }
    FinishMove(select, vertical);
}

void EditorCore::MoveRows(int rows, bool select)
{
    const CaretMove move = rows < 0 ? CaretMove::Up : CaretMove::Down;
    // The anchor is fixed before the loop, since every step moves with select true so that no
    // intermediate FinishMove moves the anchor.
    const TextPos anchor = Selected() || select ? anchor_ : caret_;
    for (int i = 0; i < std::abs(rows); ++i)
        MoveCaret(move, true);
    if (select)
        anchor_ = anchor;
    else
        anchor_ = caret_;
    emit CaretChanged();
}

// ---- edits ----

void EditorCore::DeleteSelectionInStep()
{
    // Must run inside a document step; it opens none itself.
    if (!Selected())
        return;
    const TextPos start = SelectionStart();
    document_.Replace(start, SelectionEnd(), QString());
    caret_ = anchor_ = start;
    extra_ = 0;
}

void EditorCore::ResolveExtra()
{
    if (extra_ == 0)
        return;
    const QString& text = document_[caret_.line];
    // A tab with the caret inside is replaced by as many spaces as its cells and the caret moves
    // extra_ spaces in: a 4-cell tab with extra_ 2 becomes four spaces, caret col plus 2.
    if (caret_.col < text.size() && text.at(caret_.col) == u'\t') {
        const int width = CellWidthAt(text, caret_.col, XOf(caret_), TabWidth());
        document_.Replace(caret_, TextPos{caret_.line, caret_.col + 1}, QString(width, u' '));
        caret_.col += extra_;
    } else if (caretOptions_.FreeCaret) {
        // Past the line end, the virtual cells become real spaces so the text lands where the
        // caret was shown.
        document_.Replace(caret_, caret_, QString(extra_, u' '));
        caret_.col += extra_;
    }
    extra_ = 0;
    anchor_ = caret_;
}

qsizetype EditorCore::ReplaceSel(const QString& text)
{
    if (readOnly_)
        return 0;
    document_.BeginStep();
    const TextPos end = document_.Replace(SelectionStart(), SelectionEnd(), text);
    document_.EndStep();
    SetCaret(end);
    // The count comes from EditorDocument::InsertedLength, so it matches the length measure the
    // document uses for offsets.
    return EditorDocument::InsertedLength(text);
}

void EditorCore::TypeText(const QString& text)
{
    if (readOnly_ || text.isEmpty())
        return;
    // A selection is deleted, or virtual cells made real, in the same step as the insertion, so
    // one undo removes both.
    document_.BeginStep(MergeTyping);
    if (Selected()) {
        DeleteSelectionInStep();
    } else {
        ResolveExtra();
    }
    TextPos to = caret_;
    if (overwrite_) {
        const QString& line = document_[caret_.line];
        // Overwrite covers one line character per typed code point, skipping low surrogates so a
        // pair counts once, and stops at the line end: "ab" over "xyz" at col 0 gives "abz".
        for (qsizetype i = 0; i < text.size() && to.col < line.size(); ++i) {
            if (text.at(i).isLowSurrogate())
                continue;
            to.col = NextBoundary(line, to.col);
        }
    }
    const TextPos end = document_.Replace(caret_, to, text);
    document_.EndStep();
    SetCaret(end);
}

void EditorCore::InsertInput(const QString& text, int replaceStart, int replaceLength)
{
    if (readOnly_)
        return;
    // The merge is broken on both sides, so input method text never joins a neighbouring typing
    // step.
    document_.BreakMerge();
    if (replaceLength <= 0) {
        TypeText(text);
    } else {
        const QString& line = document_[caret_.line];
        const int size = static_cast<int>(line.size());
        // replaceStart and replaceLength are relative to the caret and clamped to the caret's
        // line.
        const TextPos from =
            document_.Clamp(TextPos{caret_.line, std::clamp(caret_.col + replaceStart, 0, size)});
        const TextPos to = document_.Clamp(
            TextPos{caret_.line, std::clamp(caret_.col + replaceStart + replaceLength, 0, size)});
        document_.BeginStep();
        const TextPos end = document_.Replace(from, to, text);
        document_.EndStep();
        SetCaret(end);
    }
    document_.BreakMerge();
}

int EditorCore::LeadingCells(const QString& line, int* units) const
{
    int i = 0;
    while (i < line.size() && IsIndentUnit(line.at(i)))
        ++i;
    if (units)
        *units = i;
    // Only the leading run of spaces, tabs and U+3000 is measured, starting at cell 0.
    return CellsOf(line, 0, i, 0, TabWidth());
}

QString EditorCore::IndentFor(int line, int col) const
{
    if (!caretOptions_.AutoIndent)
        return QString();
    const QString& text = document_[line];
    // On an empty line the previous line's indent is copied as spaces, whatever characters made
    // it.
    if (caretOptions_.PrevSpaceIndent && text.isEmpty() && line > 0)
        return QString(LeadingCells(document_[line - 1]), u' ');
    int units = 0;
    LeadingCells(text, &units);
    // The indent stops at the caret, so Enter inside the indent carries only the part before the
    // caret.
    const QString indent = text.left(std::min(units, col));
    if (!caretOptions_.TabIndent)
        return indent;
    QString result;
    int spaces = 0;
    const auto flushSpaces = [&] {
        // Each run of spaces is converted on its own: with tab width 4, six spaces become one tab
        // and two spaces; tabs and U+3000 are kept as they are.
        result += QString(spaces / TabWidth(), u'\t');
        result += QString(spaces % TabWidth(), u' ');
        spaces = 0;
    };
    for (const QChar c : indent) {
        if (c == u' ') {
            ++spaces;
            continue;
        }
        flushSpaces();
        result += c;
    }
    flushSpaces();
    return result;
}

void EditorCore::KeyEnter()
{
    if (readOnly_)
        return;
    document_.BeginStep(MergeTyping);
    DeleteSelectionInStep();
    extra_ = 0;
    // The indent is taken from the line being split, before the newline goes in.
    const QString indent = IndentFor(caret_.line, caret_.col);
    const TextPos end = document_.Replace(caret_, caret_, QStringLiteral("\n") + indent);
    document_.EndStep();
    SetCaret(end);
}

void EditorCore::KeyBackspace()
{
    if (readOnly_)
        return;
    if (Selected()) {
        ClearSelection();
        return;
    }
    const QString& text = document_[caret_.line];
    const bool inTab = extra_ > 0 && caret_.col < text.size() && text.at(caret_.col) == u'\t';
    // Virtual cells past the line end shrink without changing the text.
    if (extra_ > 0 && !inTab) {
        --extra_;
        FinishMove(false, false);
        return;
    }
    document_.BeginStep(MergeDeleting);
    ResolveExtra();
    // Fetched again, since ResolveExtra may have replaced text on this line.
    const QString& line = document_[caret_.line];
    int units = 0;
    LeadingCells(line, &units);
    if (caret_.col == 0) {
        if (caret_.line > 0) {
            const TextPos prevEnd{caret_.line - 1,
                                  static_cast<int>(document_[caret_.line - 1].size())};
            document_.Replace(prevEnd, caret_, QString());
            caret_ = prevEnd;
        }
    } else if (caretOptions_.BackSpaceUnIndent && units >= caret_.col) {
        const int x = CellsOf(line, 0, caret_.col, 0, TabWidth());
        int target = 0;
        for (int above = caret_.line - 1; above >= 0; --above) {
            const QString& prev = document_[above];
            int prevUnits = 0;
            const int cells = LeadingCells(prev, &prevUnits);
            if (prevUnits == prev.size())
                continue;  // blank lines carry no indent
            if (cells < x) {
                target = cells;
                break;
            }
        }
        // Units of indent are kept while they fit within target, then spaces fill the rest: with
        // tab width 4, "\t\t" and caret col 2 (x 8) with target 6 keep one tab and put two spaces
        // for the second.
        int keep = 0;
        while (keep < caret_.col && CellsOf(line, 0, keep + 1, 0, TabWidth()) <= target)
            ++keep;
        const int pad = target - CellsOf(line, 0, keep, 0, TabWidth());
        const TextPos end =
            document_.Replace(TextPos{caret_.line, keep}, caret_, QString(pad, u' '));
        caret_ = end;
    } else {
        int from = caret_.col - 1;
        // Both halves of a surrogate pair go together.
        if (InsideSurrogatePair(line, from))
            --from;
        document_.Replace(TextPos{caret_.line, from}, caret_, QString());
        caret_.col = from;
    }
    document_.EndStep();
    SetCaret(caret_);
}

void EditorCore::KeyDelete()
{
    if (readOnly_)
        return;
    if (Selected()) {
        ClearSelection();
        return;
    }
    document_.BeginStep(MergeDeleting);
    const QString& text = document_[caret_.line];
    // Deleting inside a tab first turns it into spaces, so only one cell goes.
    if (extra_ > 0 && caret_.col < text.size() && text.at(caret_.col) == u'\t')
        ResolveExtra();
    // Virtual cells past the line end are dropped; Delete then joins the next line at the real
    // line end.
    extra_ = 0;
    const QString& line = document_[caret_.line];
    if (caret_.col < line.size())
        document_.Replace(caret_, TextPos{caret_.line, NextBoundary(line, caret_.col)}, QString());
    else if (caret_.line + 1 < document_.Count())
        document_.Replace(caret_, TextPos{caret_.line + 1, 0}, QString());
    document_.EndStep();
    SetCaret(caret_);
}

void EditorCore::KeyTab()
{
    if (readOnly_)
        return;
    if (!caretOptions_.SoftTab) {
        TypeText(QStringLiteral("\t"));
        return;
    }
    // The spaces reach the next tab stop: with tab width 4 at cell 6, two spaces. With a selection
    // the column of its start counts, since TypeText deletes the selection first.
    const int x = Selected() ? XOf(SelectionStart()) : CaretX();
    TypeText(QString(TabWidth() - x % TabWidth(), u' '));
}

void EditorCore::ClearSelection()
{
    if (readOnly_ || !Selected())
        return;
    document_.BeginStep();
    DeleteSelectionInStep();
    document_.EndStep();
    SetCaret(caret_);
}

void EditorCore::DeleteRow(int row)
{
    if (readOnly_ || row < 0 || row >= document_.Count())
        return;
    document_.BeginStep();
    // A line that is not the last is removed with its line break; the last line takes the break
    // before it, and a single line is emptied.
    if (row + 1 < document_.Count())
        document_.Replace(TextPos{row, 0}, TextPos{row + 1, 0}, QString());
    else if (row > 0)
        document_.Replace(TextPos{row - 1, static_cast<int>(document_[row - 1].size())},
                          document_.End(), QString());
    else
        document_.Replace(TextPos{0, 0}, document_.End(), QString());
    document_.EndStep();
    // The caret goes to column 0 of the same line number, or of the new last line when the last
    // line went.
    SetCaret(TextPos{std::min(row, document_.Count() - 1), 0});
}

void EditorCore::IndentLines(QChar unit, bool add)
{
    if (readOnly_)
        return;
    TextPos start = SelectionStart();
    TextPos end = SelectionEnd();
    // A selection ending at col 0 of a line does not indent that line.
    const int last = (end.line > start.line && end.col == 0) ? end.line - 1 : end.line;
    const bool caretFirst = caret_ < anchor_;
    document_.BeginStep();
    for (int line = start.line; line <= last; ++line) {
        if (add) {
            document_.Replace(TextPos{line, 0}, TextPos{line, 0}, QString(unit));
        } else if (!document_[line].isEmpty() && document_[line].at(0) == unit) {
            document_.Replace(TextPos{line, 0}, TextPos{line, 1}, QString());
        } else {
            continue;
        }
        const int delta = add ? 1 : -1;
        // A selection starting at col 0 keeps that column so the new indent character falls inside
        // the selection; without a selection the caret moves with the text.
        if (line == start.line && (start.col > 0 || !Selected()))
            start.col = std::max(0, start.col + delta);
        if (line == end.line && (end.col > 0 || !Selected()))
            end.col = std::max(0, end.col + delta);
    }
    document_.EndStep();
    // The caret stays at whichever end it was on before.
    if (caretFirst)
        Select(end, start);
    else
        Select(start, end);
}

void EditorCore::Undo()
{
    if (readOnly_ || !document_.CanUndo())
        return;
    const TextSelection selection = document_.Undo();
    Select(selection.anchor, selection.caret);
}

void EditorCore::Redo()
{
    if (readOnly_ || !document_.CanRedo())
        return;
    const TextSelection selection = document_.Redo();
    Select(selection.anchor, selection.caret);
}

void EditorCore::Clear()
{
    document_.Clear();
    SetCaret(TextPos{});
}

void EditorCore::MoveSelectionTo(TextPos target)
{
    if (readOnly_ || !Selected())
        return;
    const TextPos start = SelectionStart();
    const TextPos end = SelectionEnd();
    target = document_.Clamp(target);
    if (target >= start && target <= end)
        return;
    const QString text = SelText();
    const qsizetype length = EditorDocument::InsertedLength(text);
    qsizetype at = document_.OffsetOf(target);
    // Offsets after the selection shift left by its length once it is deleted: selection 2 to 5
    // and target 10 insert at 7.
    if (target > end)
        at -= document_.OffsetOf(end) - document_.OffsetOf(start);
    document_.BeginStep();
    document_.Replace(start, end, QString());
    const TextPos insertAt = document_.PosAt(at);
    document_.Replace(insertAt, insertAt, text);
    document_.EndStep();
    // The moved text ends up selected at its new place.
    Select(insertAt, document_.PosAt(at + length));
}

}  // namespace editor
