/*
 * Hosts an editor in a scroll area: a core holds the text and caret, a renderer paints it, and an
 * EditorView shared by both carries the scroll position, preedit and found text. Property setters
 * copy into prop_, and those that affect layout or caret behaviour pass through ApplyProp to the
 * core. The vertical bar counts display rows and the horizontal bar counts cells. UpdateScrollBars
 * sets both ranges with signals blocked, and scrollContentsBy turns the user's bar moves back into
 * view_.top. paintEvent copies size, scroll column and focus into view_ before painting, then
 * queues a scroll bar update when painting met wider rows or a changed row count.
 */
#include "editor/TEditor.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace editor {

TEditor::TEditor(QWidget* parent) : QAbstractScrollArea(parent)
{
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Each caret move restarts blinking, scrolls the caret into view and tells the input method
    // where the cursor and text now are.
    connect(&core_, &EditorCore::CaretChanged, this, [this] {
        RestartBlink();
        EnsureCaretVisible();
        viewport()->update();
        if (QGuiApplication::inputMethod())
            QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImSurroundingText |
                                                   Qt::ImCursorPosition);
        emit CaretMoved();
    });
    connect(&core_, &EditorCore::LayoutChanged, this, [this] {
        UpdateScrollBars();
        viewport()->update();
    });
    connect(&core_.Document(), &EditorDocument::ModifiedChanged, this, &TEditor::ModifiedChanged);
    connect(&core_, &EditorCore::OverwriteChanged, this, &TEditor::OverwriteChanged);
    connect(&core_.Document(), &EditorDocument::LinesChanged, this,
            [this](int first, int removed, int added) {
                if (first == 0 && added == Lines().Count())
                    renderer_.ResetWidth();  // a new text: the scroll range starts over
                MoveMarks(first, removed, added);
            });
    // Set only by user actions on the bar, so scrollContentsBy can tell them apart from values set
    // in code.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this] { scrollingFromBar_ = true; });
    ApplyProp();
}

// ---- properties ----

void TEditor::Assign(const TEditorProp& prop)
{
    prop_ = prop;
    // Clamped before the core sees it.
    prop_.Bound();
    ApplyProp();
}

void TEditor::ApplyProp()
{
    core_.SetCaretOptions(prop_.Caret);
    core_.SetWrapOption(prop_.WrapOption);
    core_.SetWordWrap(prop_.WordWrap);
    // Read back from the core, so prop_ holds the values the core reports.
    prop_.Caret = core_.CaretOptions();
    prop_.WrapOption = core_.WrapOption();
    const bool horizontal =
        prop_.ScrollBars == TScrollBars::Horizontal || prop_.ScrollBars == TScrollBars::Both;
    const bool vertical =
        prop_.ScrollBars == TScrollBars::Vertical || prop_.ScrollBars == TScrollBars::Both;
    // Wrapped rows can still be wider than a narrow window.
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    QPalette pal = viewport()->palette();
    // The viewport's own background matches the editor background between paints.
    pal.setColor(QPalette::Base, ToColor(prop_.Color.Background));
    viewport()->setPalette(pal);
    renderer_.ResetWidth();  // the rows may be laid out anew; painting measures them again
    UpdateMetrics();
}

QFont TEditor::Font() const
{
    return renderer_.Font();
}

void TEditor::SetFont(const QFont& font)
{
    prop_.Font.Name = font.family();
    // A font sized in pixels reports a point size of -1, so the previous size is kept.
    prop_.Font.Size = font.pointSize() > 0 ? font.pointSize() : prop_.Font.Size;
    UpdateMetrics();
}

void TEditor::SetCaret(const TEditorCaret& caret)
{
    prop_.Caret = caret;
    ApplyProp();
}

void TEditor::SetMarks(const TEditorMarks& marks)
{
    prop_.Marks = marks;
    viewport()->update();
}

void TEditor::SetWordWrap(bool on)
{
    prop_.WordWrap = on;
    ApplyProp();
}

void TEditor::SetWrapOption(const TEditorWrapOption& option)
{
    prop_.WrapOption = option;
    ApplyProp();
}

void TEditor::SetLeftbar(const TEditorLeftbar& leftbar)
{
    prop_.Leftbar = leftbar;
    viewport()->update();
}

void TEditor::SetRuler(const TEditorRuler& ruler)
{
    prop_.Ruler = ruler;
    viewport()->update();
}

// ---- found text ----

void TEditor::SetMatchMarks(std::vector<TextMark> marks)
{
    view_.matchMarks = std::move(marks);
    viewport()->update();
}

void TEditor::SetCurrentMatch(std::optional<TextMark> match)
{
    view_.currentMatch = match;
    viewport()->update();
}

void TEditor::MoveMarks(int first, int removed, int added)
{
    // A current match at or after the first changed line may no longer be where it was, so it is
    // dropped.
    if (view_.currentMatch && view_.currentMatch->line >= first)
        view_.currentMatch.reset();
    if (view_.matchMarks.empty())
        return;
    const auto from =
        std::lower_bound(view_.matchMarks.begin(), view_.matchMarks.end(), first, MarkBeforeLine);
    const auto to = std::lower_bound(from, view_.matchMarks.end(), first + removed, MarkBeforeLine);
    if (added != removed)
        for (auto mark = to; mark != view_.matchMarks.end(); ++mark)
            mark->line += added - removed;
    view_.matchMarks.erase(from, to);
}

// ---- metrics and scrolling ----

void TEditor::UpdateMetrics()
{
    renderer_.UpdateMetrics();
    UpdateScrollBars();
    EnsureCaretVisible();
    viewport()->update();
}

void TEditor::UpdateScrollBars()
{
    // Keeps the top row inside the text after lines or rows disappeared.
    view_.top.line = std::clamp(view_.top.line, 0, Lines().Count() - 1);
    view_.top.row = std::max(0, view_.top.row);
    // A row index past the line's rows falls back to its last row.
    if (!core_.Layout().HasRow(view_.top.line, view_.top.row))
        view_.top.row = core_.Layout().LastRow(view_.top.line);
    QScrollBar* vertical = verticalScrollBar();
    // Blocked so that setting the value does not call scrollContentsBy and move the view again.
    const QSignalBlocker blocker(vertical);
    vertical->setRange(0, std::max(0, core_.RowCount() - 1));
    vertical->setPageStep(View().VisibleRows());
    vertical->setValue(core_.RowNumber(view_.top));
    QScrollBar* horizontal = horizontalScrollBar();
    // Counts the columns that fit right of the leftbar; the range allows one cell past the widest
    // row. With 800 pixels, leftbar 48, margin 4 and cell 8 that is 93 columns, and 200 content
    // cells give a maximum of 108.
    const int columns =
        std::max(1, (viewport()->width() - View().LeftbarWidth() - prop_.Margin.Left) /
                        renderer_.CellPixels());
    horizontal->setRange(0, std::max(0, ContentCells() + 1 - columns));
    horizontal->setPageStep(columns);
}

// The widest of the rows painted so far, the wrap width when wrapping, and the end of any preedit
// text.
int TEditor::ContentCells() const
{
    int cells = renderer_.WidestCells();
    if (core_.WordWrap())
        cells = std::max(cells, core_.WrapOption().WrapByte);
    if (!view_.preedit.text.isEmpty())
        cells = std::max(cells, core_.CaretX() + View().PreeditCells(
                                                     static_cast<int>(view_.preedit.text.size())));
    return cells;
}

void TEditor::scrollContentsBy(int, int)
{
    QScrollBar* vertical = verticalScrollBar();
    // Only a bar value that differs from the top row's number moves the view; the pixel deltas are
    // ignored.
    if (vertical->value() != core_.RowNumber(view_.top)) {
        // The bar's end is the text's end, however far the estimated rows are off.
        const int lastLine = Lines().Count() - 1;
        // Row numbers rest on estimated row counts, so the bar's maximum maps straight to the last
        // row of the last line rather than through RowAt.
        view_.top = vertical->value() >= vertical->maximum()
                        ? RowRef{lastLine, core_.Layout().LastRow(lastLine)}
                        : core_.RowAt(vertical->value());
        if (scrollingFromBar_)
            KeepCaretOnScreen();
    }
    scrollingFromBar_ = false;
    viewport()->update();
}

void TEditor::ScrollLines(int rows)
{
    // Steps one display row at a time and stops at the first or last row.
    for (int i = 0; i < std::abs(rows); ++i) {
        RowRef next = view_.top;
        if (!(rows < 0 ? core_.PrevRow(next) : core_.NextRow(next)))
            break;
        view_.top = next;
    }
    const QSignalBlocker blocker(verticalScrollBar());
    verticalScrollBar()->setValue(core_.RowNumber(view_.top));
    KeepCaretOnScreen();
    viewport()->update();
}

void TEditor::ScrollColumns(int cells)
{
    QScrollBar* horizontal = horizontalScrollBar();
    // The bar clamps the value to its range, and the change reaches scrollContentsBy.
    horizontal->setValue(horizontal->value() + cells);
}

void TEditor::ShowTop()
{
    core_.SetCaret(TextPos{});
    view_.top = RowRef{};
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
}

// With LockScroll the caret follows the scrolled text onto the screen.
void TEditor::KeepCaretOnScreen()
{
    if (!core_.CaretOptions().LockScroll)
        return;
    // bottom is the last row shown. A caret above the top moves to the top row and one below moves
    // to the bottom row, keeping its cell column through PosAtX.
    const RowRef caret = core_.CaretRow();
    RowRef bottom = view_.top;
    for (int i = 1; i < View().VisibleRows(); ++i)
        if (!core_.NextRow(bottom))
            break;
    if (caret >= view_.top && caret <= bottom)
        return;
    const RowRef target = caret < view_.top ? view_.top : bottom;
    int extra = 0;
    const TextPos pos =
        core_.PosAtX(target, core_.CaretX(), &extra, core_.CaretOptions().FreeCaret);
    core_.SetCaret(pos, false, extra);
}

void TEditor::EnsureCaretVisible()
{
    const RowRef caret = core_.CaretRow();
    // Above the top, the caret's row becomes the top. Below the last shown row, the top moves to
    // VisibleRows - 1 rows above the caret, so with 20 visible rows the caret ends on the bottom
    // one.
    if (caret < view_.top) {
        view_.top = caret;
    } else {
        RowRef bottom = view_.top;
        int rows = 1;
        while (rows < View().VisibleRows() && bottom < caret && core_.NextRow(bottom))
            ++rows;
        if (caret > bottom) {
            view_.top = caret;
            for (int i = 1; i < View().VisibleRows(); ++i)
                if (!core_.PrevRow(view_.top))
                    break;
        }
    }
    // The caret's column, or while composing the input method's cursor with as much of its
    // preedit as fits.
    const int x = core_.CaretX();
    // Noted so the horizontal range reaches the caret even where it sits past the end of its row.
    renderer_.NoteWidth(x);
    UpdateScrollBars();
    // The preedit's end is brought into view first and the cursor last, so the cursor stays
    // visible when both do not fit.
    if (!view_.preedit.text.isEmpty()) {
        EnsureColumnVisible(x + View().PreeditCells(static_cast<int>(view_.preedit.text.size())));
        EnsureColumnVisible(x + View().PreeditCells(view_.preedit.cursor));
    } else {
        EnsureColumnVisible(x);
    }
}

void TEditor::EnsureColumnVisible(int x)
{
    QScrollBar* horizontal = horizontalScrollBar();
    const int columns = horizontal->pageStep();
    // With value 0, 93 columns and x 100, the value becomes 8 and x is the last column shown.
    if (x < horizontal->value())
        horizontal->setValue(x);
    else if (x >= horizontal->value() + columns)
        horizontal->setValue(x - columns + 1);
}

void TEditor::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The visible rows and columns change with the size, and with them the page steps and the
    // horizontal range.
    UpdateScrollBars();
}

// ---- drawing ----

void TEditor::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const int widestBefore = renderer_.WidestCells();
    // The renderer reads view_, so it has to be current before painting.
    SyncView();
    renderer_.Paint(painter, event->rect());
    // Rows laid out for the first time correct the estimated row count of their lines.
    if (renderer_.WidestCells() > widestBefore ||
        verticalScrollBar()->maximum() != std::max(0, core_.RowCount() - 1))
        QMetaObject::invokeMethod(this, &TEditor::UpdateScrollBars, Qt::QueuedConnection);
}

void TEditor::SyncView() const
{
    // Written from a const method, so view_ is mutable.
    view_.size = viewport()->size();
    view_.firstColumn = horizontalScrollBar()->value();
    view_.focused = hasFocus();
}

}  // namespace editor
