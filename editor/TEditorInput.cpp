/*
 * Turns keyboard, input method, mouse and clipboard activity into calls on the EditorCore, and
 * keeps the caret blink, preedit and drag state that the renderer and the other handlers read.
 * ClaimsKey and event() decide which keys reach keyPressEvent, which maps them to core moves and
 * edits. Input method text stays in view_.preedit until it is committed, and inputCommits_ counts
 * commits so CommitPreedit can tell whether the input method inserted its own text. A left press
 * either starts a selection, which move events and the auto-scroll timer extend, or arms a drag of
 * the selection that the release completes.
 */
#include "editor/TEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextFormat>

namespace editor {
namespace {

// The auto-scroll tick while a drag selection is held past an edge: one SelectToPointer call every
// 50 ms, so 20 steps a second.
constexpr int AutoScrollMs = 50;

}  // namespace

// ---- input ----

bool TEditor::ClaimsKey(const QKeyEvent* key)
{
    // Keypad and group-switch flags are dropped, so a keypad arrow or a key typed with a switched
    // layout counts as the plain key.
    const Qt::KeyboardModifiers modifiers =
        key->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    // Any Alt or Meta combination is left to the window, even with an editing key.
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier))
        return false;
    const bool control = modifiers & Qt::ControlModifier;
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
    case Qt::Key_Insert:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    case Qt::Key_Tab:
        // Ctrl+Tab is left to the window; Tab without Ctrl is claimed.
        return !control;
    default:
        break;
    }
    if (key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F35)
        return false;
    // Among Ctrl combinations, only the platform's undo, redo, clipboard and select-all bindings
    // are claimed, plus Ctrl+Y without Shift, which keyPressEvent treats as redo.
    if (control) {
        for (const QKeySequence::StandardKey command :
             {QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Cut, QKeySequence::Copy,
              QKeySequence::Paste, QKeySequence::SelectAll})
            if (key->matches(command))
                return true;
        return key->key() == Qt::Key_Y && !(modifiers & Qt::ShiftModifier);
    }
    // Any other key is claimed when it types a printable character, meaning its first unit is
    // neither a control code below 0x20 nor DEL.
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F;
}

bool TEditor::event(QEvent* event)
{
    // Keys the control edits with are its own: a window shortcut on the same key (Del for a
    // delete command) must not take them away.
    if (event->type() == QEvent::ShortcutOverride && ClaimsKey(static_cast<QKeyEvent*>(event))) {
        // Accepting a ShortcutOverride makes Qt deliver the key to this widget as a KeyPress
        // instead of firing the shortcut.
        event->accept();
        return true;
    }
    // Tab is text here, not a focus move.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // Tab is handled here, before QWidget::event would use it to move the focus; Ctrl+Tab
            // and Alt+Tab still take the normal path.
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TEditor::keyPressEvent(QKeyEvent* event)
{
    // Every key shows the caret and restarts its blink, so the caret stays visible while typing.
    RestartBlink();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    // Platform bindings are tested before the key switch, so a binding such as Ctrl+Z never
    // reaches the typing branch.
    if (event->matches(QKeySequence::Undo)) {
        Undo();
    } else if (event->matches(QKeySequence::Redo) ||
               (control && !shift && event->key() == Qt::Key_Y)) {
        Redo();
    } else if (event->matches(QKeySequence::Cut)) {
        CutToClipboard();
    } else if (event->matches(QKeySequence::Copy)) {
        CopyToClipboard();
    } else if (event->matches(QKeySequence::Paste)) {
        PasteFromClipboard();
    } else if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
    } else {
        switch (event->key()) {
        case Qt::Key_Left:
            core_.MoveCaret(control ? CaretMove::WordLeft : CaretMove::Left, shift);
            break;
        case Qt::Key_Right:
            core_.MoveCaret(control ? CaretMove::WordRight : CaretMove::Right, shift);
            break;
        case Qt::Key_Up:
            // Ctrl+Up and Ctrl+Down scroll the view by one row and leave the caret where it is.
            if (control)
                ScrollLines(-1);
            else
                core_.MoveCaret(CaretMove::Up, shift);
            break;
        case Qt::Key_Down:
            if (control)
                ScrollLines(1);
            else
                core_.MoveCaret(CaretMove::Down, shift);
            break;
        case Qt::Key_Home:
            core_.MoveCaret(control ? CaretMove::DocStart : CaretMove::Home, shift);
            break;
        case Qt::Key_End:
            core_.MoveCaret(control ? CaretMove::DocEnd : CaretMove::End, shift);
            break;
        case Qt::Key_PageUp:
            // A page is the number of rows visible at this moment; Shift extends the selection
            // across it.
            core_.MoveRows(-View().VisibleRows(), shift);
            break;
        case Qt::Key_PageDown:
            core_.MoveRows(View().VisibleRows(), shift);
            break;
        case Qt::Key_Insert:
            // Only an unmodified Insert toggles overwrite, but the viewport is repainted in every
            // case.
            if (!shift && !control)
                core_.SetOverwrite(!core_.Overwrite());
            viewport()->update();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            core_.KeyEnter();
            break;
        case Qt::Key_Backspace:
            core_.KeyBackspace();
            break;
        case Qt::Key_Delete:
            core_.KeyDelete();
            break;
        case Qt::Key_Tab:
            core_.KeyTab();
            break;
        default: {
            const QString text = event->text();
            // Alt and Meta with a letter are commands (a menu's access key that no menu took), not
            // text; AltGr arrives without these modifiers and still types.
            const bool command =
                control || (event->modifiers() & (Qt::AltModifier | Qt::MetaModifier));
            if (text.isEmpty() || command || text.at(0).unicode() < 0x20 ||
                text.at(0).unicode() == 0x7F) {
                // Unhandled keys go to the base class so they can reach the parent; returning here
                // skips the accept below.
                QAbstractScrollArea::keyPressEvent(event);
                return;
            }
            core_.TypeText(text);
        }
        }
    }
    event->accept();
}

void TEditor::inputMethodEvent(QInputMethodEvent* event)
{
    // A replacement with no commit text still removes the replaced text, so both cases go to
    // InsertInput.
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        // Each converted piece the input method hands over is an undo step of its own, together
        // with the text around the caret it asks to replace.
        core_.InsertInput(event->commitString(), event->replacementStart(),
                          event->replacementLength());
        ++inputCommits_;
    }
    view_.preedit.text = event->preeditString();
    // Without a Cursor attribute, the preedit cursor sits at the end of the preedit text.
    view_.preedit.cursor = static_cast<int>(view_.preedit.text.size());
    view_.preedit.cursorHidden = false;
    view_.preedit.formats.clear();
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            view_.preedit.cursor =
                std::clamp(attribute.start, 0, static_cast<int>(view_.preedit.text.size()));
            // A Cursor attribute of length 0 hides the cursor inside the preedit.
            view_.preedit.cursorHidden = attribute.length == 0;
        } else if (attribute.type == QInputMethodEvent::TextFormat &&
                   attribute.value.canConvert<QTextFormat>()) {
            // Only text formats are kept for drawing the preedit; other attribute types are
            // ignored.
            view_.preedit.formats << attribute;
        }
    }
    RestartBlink();
    EnsureCaretVisible();
    viewport()->update();
    // Tells the input method that the caret rectangle changed, so its candidate window follows the
    // preedit.
    if (QGuiApplication::inputMethod())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
    event->accept();
}

void TEditor::CommitPreedit()
{
    if (view_.preedit.text.isEmpty())
        return;
    // The text is copied before commit(), because a commit arriving through inputMethodEvent
    // replaces view_.preedit.
    const QString text = view_.preedit.text;
    const int commits = inputCommits_;
    // An input method that commits its own preedit does it from commit() or reset(), through
    // inputMethodEvent; one that drops it leaves the text to be inserted here.
    if (QInputMethod* method = QGuiApplication::inputMethod()) {
        method->commit();
        if (inputCommits_ == commits)
            method->reset();
    }
    // Neither commit() nor reset() produced a commit, so the saved preedit is inserted here as one
    // undo step.
    if (inputCommits_ == commits)
        core_.InsertInput(text);
    view_.preedit.text.clear();
    view_.preedit.formats.clear();
    viewport()->update();
}

void TEditor::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    RestartBlink();
}

void TEditor::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // No blinking without focus. The caret is left in its shown state, so it is visible at once
    // when focus returns.
    blinkTimer_.stop();
    view_.caretShown = true;
    viewport()->update();
}

void TEditor::RestartBlink()
{
    const int flashTime = QApplication::cursorFlashTime();
    // Toggling at half the flash time gives one full on-off cycle per flash time: a flash time of
    // 1000 ms means 500 ms shown, then 500 ms hidden.
    if (hasFocus() && flashTime > 0)
        blinkTimer_.start(flashTime / 2, this);
    else
        blinkTimer_.stop();
    // The viewport is repainted only when the caret was hidden, so restarting the blink while
    // typing costs no extra paint.
    if (!view_.caretShown) {
        view_.caretShown = true;
        viewport()->update();
    }
}

void TEditor::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == autoScrollTimer_.timerId()) {
        // Selecting to a place past the edge scrolls it into view, a row or column a tick.
        SelectToPointer();
        return;
    }
    if (event->timerId() != blinkTimer_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    if (QApplication::cursorFlashTime() <= 0) {
        RestartBlink();  // blinking was switched off meanwhile
        return;
    }
    view_.caretShown = !view_.caretShown;
    // Only the caret's rectangle is repainted, widened by one pixel on each side.
    viewport()->update(View().CaretRect().adjusted(-1, 0, 1, 0));
}

QVariant TEditor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        // Composing is refused while read-only, so no preedit appears for text that cannot be
        // inserted.
        return !ReadOnly();
    case Qt::ImCursorRectangle: {
        QRect rect = View().CaretRect();
        // When the renderer gives no caret rectangle, a 2-pixel-wide, row-high box at the top left
        // of the text area is reported instead, so the candidate window still has a place.
        if (rect.isNull())
            rect = QRect(View().TextLeft(), View().TextTop(), 2, renderer_.RowHeight());
        // Viewport coordinates are shifted by the viewport's position into the widget coordinates
        // the input method expects.
        return QRectF(rect.translated(viewport()->pos()));
    }
    case Qt::ImFont:
        return Font();
    case Qt::ImSurroundingText:
        // The surrounding text is only the caret's line, so the positions below are columns within
        // that line.
        return Lines()[core_.Caret().line];
    case Qt::ImCursorPosition:
        return core_.Caret().col;
    case Qt::ImAnchorPosition:
        // An anchor on another line cannot be expressed within this line, so the caret column is
        // reported, as if nothing were selected.
        return core_.Anchor().line == core_.Caret().line ? core_.Anchor().col : core_.Caret().col;
    case Qt::ImCurrentSelection:
        return SelText();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

TextPos TEditor::HitTest(const QPoint& point, int* extra) const
{
    // The loop steps one row forward for each whole row height below the text top and stops at the
    // last row. With TextTop 20 and RowHeight 16, y 50 passes 36 only, giving the row after the
    // top one.
    RowRef row = view_.top;
    for (int y = View().TextTop() + renderer_.RowHeight(); y <= point.y();
         y += renderer_.RowHeight())
        if (!core_.NextRow(row))
            break;
    // A point above the text top maps to the row before the top one, so selecting above the text
    // reaches it.
    if (point.y() < View().TextTop())
        core_.PrevRow(row);
    // The column is fractional. With first visible column 10 at x 40 and 8-pixel cells, x 60 gives
    // 10 + 20 / 8 = 12.5 cells.
    const int firstColumn = horizontalScrollBar()->value();
    const double x = firstColumn + static_cast<double>(point.x() - View().ColumnX(firstColumn)) /
                                       renderer_.CellPixels();
    return core_.PosNearX(row, x, extra, core_.CaretOptions().FreeCaret);
}

void TEditor::mousePressEvent(QMouseEvent* event)
{
    // A press of any button first turns a running composition into text, so moving the caret does
    // not strand the preedit.
    CommitPreedit();
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    int extra = 0;
    const TextPos pos = HitTest(event->position().toPoint(), &extra);
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // A plain press inside the selection with SelMove on only arms a drag; the caret stays put
    // until the pointer moves or the button is released.
    if (!shift && core_.CaretOptions().SelMove && core_.Selected() &&
        pos >= core_.SelectionStart() && pos < core_.SelectionEnd()) {
        dragPending_ = true;
        pressedAt_ = event->position().toPoint();
        return;
    }
    // Shift extends the selection from the anchor; extra passes on the cells past the hit place
    // that HitTest reported.
    core_.SetCaret(pos, shift, extra);
    selecting_ = true;
    pointer_ = event->position().toPoint();
}

void TEditor::SelectToPointer()
{
    int extra = 0;
    core_.SetCaret(HitTest(pointer_, &extra), true, extra);
}

void TEditor::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (dragPending_) {
        // A selection moves only once the pointer has gone far enough to mean it.
        if (!dragging_ &&
            (point - pressedAt_).manhattanLength() < QApplication::startDragDistance())
            return;
        // Once dragging starts, it stays on for the rest of the press, even if the pointer returns
        // near the press point.
        dragging_ = true;
        viewport()->setCursor(Qt::DragMoveCursor);
        return;
    }
    if (selecting_ && (event->buttons() & Qt::LeftButton)) {
        pointer_ = point;
        SelectToPointer();
        // The text area excludes the left bar and everything above the text top. Inside it the
        // auto-scroll timer stops; outside it the timer runs.
        const QRect text(View().LeftbarWidth(), View().TextTop(),
                         viewport()->width() - View().LeftbarWidth(),
                         viewport()->height() - View().TextTop());
        if (text.contains(point))
            autoScrollTimer_.stop();
        else if (!autoScrollTimer_.isActive())
            autoScrollTimer_.start(AutoScrollMs, this);
    }
}

void TEditor::mouseReleaseEvent(QMouseEvent* event)
{
    autoScrollTimer_.stop();
    int extra = 0;
    const TextPos pos = HitTest(event->position().toPoint(), &extra);
    // A drag moves the selected text to the release point. A press in the selection that never
    // moved places the caret there instead, dropping the selection.
    if (dragging_)
        core_.MoveSelectionTo(pos);
    else if (dragPending_)
        core_.SetCaret(pos, false, extra);
    dragPending_ = dragging_ = selecting_ = false;
    viewport()->setCursor(Qt::IBeamCursor);
}

void TEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    int extra = 0;
    // Only the hit place picks the word; the cells past it are not used here.
    core_.SelectWordAt(HitTest(event->position().toPoint(), &extra));
}

// ---- clipboard and menu ----

void TEditor::CopyToClipboard()
{
    // Copying with nothing selected leaves the clipboard unchanged.
    if (core_.Selected())
        QGuiApplication::clipboard()->setText(SelText());
}

void TEditor::CutToClipboard()
{
    if (!core_.Selected() || ReadOnly())
        return;
    // Cut is a copy followed by ClearSelection, the same call the menu's delete item runs;
    // read-only text is neither copied nor changed.
    CopyToClipboard();
    core_.ClearSelection();
}

void TEditor::PasteFromClipboard()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (ReadOnly() || !data || !data->hasText())
        return;
    // The pasted text replaces the selection as one undo step; a clipboard without text does
    // nothing.
    core_.ReplaceSel(data->text());
}

QMenu* TEditor::CreateContextMenu()
{
    // The menu is parented to the editor. Its enabled states are taken now and do not follow
    // changes made while it is open.
    auto* menu = new QMenu(this);
    const bool editable = !ReadOnly();
    const bool selected = core_.Selected();
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    // Each table row holds an item's object name, caption, enabled state, the member it runs, and
    // whether a separator follows.
    const struct {
        const char* name;
        QString caption;
        bool enabled;
        void (TEditor::*run)();
        bool separatorAfter;
    } items[] = {
        {"MenuUndo", QStringLiteral(u"元に戻す"), editable && CanUndo(), &TEditor::Undo, false},
        {"MenuRedo", QStringLiteral(u"やり直し"), editable && CanRedo(), &TEditor::Redo, true},
        {"MenuCut", QStringLiteral(u"切り取り"), editable && selected, &TEditor::CutToClipboard,
         false},
        {"MenuCopy", QStringLiteral(u"コピー"), selected, &TEditor::CopyToClipboard, false},
        {"MenuPaste", QStringLiteral(u"貼り付け"), editable && clip && clip->hasText(),
         &TEditor::PasteFromClipboard, false},
        {"MenuDelete", QStringLiteral(u"削除"), editable && selected, &TEditor::ClearSelection,
         true},
        {"MenuSelectAll", QStringLiteral(u"すべて選択"), true, &TEditor::SelectAll, false},
    };
    for (const auto& item : items) {
        QAction* action = menu->addAction(item.caption, this, item.run);
        action->setObjectName(QLatin1String(item.name));
        action->setEnabled(item.enabled);
        if (item.separatorAfter)
            menu->addSeparator();
    }
    return menu;
}

void TEditor::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = CreateContextMenu();
    // The menu deletes itself when closed and popup does not block, so nothing here frees it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace editor
