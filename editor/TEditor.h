#pragma once

#include "editor/EditorCore.h"
#include "editor/EditorProp.h"
#include "editor/EditorRenderer.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFont>

#include <optional>
#include <vector>

class QMenu;

namespace editor {

// The text editor control: shows an EditorCore through an EditorRenderer and turns keys, mouse,
// input method and clipboard into its edits (those in TEditorInput.cpp).
// Wheel events arrive at viewport(); an event filter installed there sees them first.
class TEditor : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TEditor(QWidget* parent = nullptr);

    EditorDocument& Lines() { return core_.Document(); }
    const EditorDocument& Lines() const { return core_.Document(); }
    EditorCore& Core() { return core_; }

    bool Modified() const { return Lines().Modified(); }
    void SetModified(bool modified) { Lines().SetModified(modified); }
    bool ReadOnly() const { return core_.ReadOnly(); }
    void SetReadOnly(bool on) { core_.SetReadOnly(on); }

    // Selection in UTF-16 units of the whole text, a line break counting two (CR LF).
    qsizetype SelStart() const { return core_.SelStart(); }
    void SetSelStart(qsizetype offset) { core_.SetSelStart(offset); }
    qsizetype SelLength() const { return core_.SelLength(); }
    void SetSelLength(qsizetype length) { core_.SetSelLength(length); }
    QString SelText() const { return core_.SelText(); }
    bool Selected() const { return core_.Selected(); }
    int Row() const { return core_.Row(); }
    // Replaces the selection as one undo step; returns the inserted length (0 when read-only).
    qsizetype ReplaceSel(const QString& text) { return core_.ReplaceSel(text); }

    bool CanUndo() const { return core_.CanUndo(); }
    bool CanRedo() const { return core_.CanRedo(); }
    void Undo() { core_.Undo(); }
    void Redo() { core_.Redo(); }
    void Clear() { core_.Clear(); }
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    void ClearSelection() { core_.ClearSelection(); }
    void SelectAll() { core_.SelectAll(); }
    void DeleteRow(int row) { core_.DeleteRow(row); }
    void SelIndent() { core_.SelIndent(); }
    void SelUnIndent() { core_.SelUnIndent(); }
    void SelTabIndent() { core_.SelTabIndent(); }
    void SelTabUnIndent() { core_.SelTabUnIndent(); }

    // Scrolls by display rows: negative up, positive down.
    void ScrollLines(int rows);
    // Scrolls by cell columns: negative left, positive right (within the scroll range).
    void ScrollColumns(int cells);
    // Caret to the start of the text, no selection, the view at the top left (after a load).
    void ShowTop();

    // Property groups.
    const TEditorProp& Properties() const { return prop_; }
    void Assign(const TEditorProp& prop);
    void AssignTo(TEditorProp& prop) const { prop.Assign(prop_); }
    QFont Font() const;
    void SetFont(const QFont& font);
    const TEditorCaret& Caret() const { return core_.CaretOptions(); }
    void SetCaret(const TEditorCaret& caret);
    const TEditorMarks& Marks() const { return prop_.Marks; }
    void SetMarks(const TEditorMarks& marks);
    bool WordWrap() const { return prop_.WordWrap; }
    void SetWordWrap(bool on);
    const TEditorWrapOption& WrapOption() const { return core_.WrapOption(); }
    void SetWrapOption(const TEditorWrapOption& option);
    const TEditorLeftbar& Leftbar() const { return prop_.Leftbar; }
    void SetLeftbar(const TEditorLeftbar& leftbar);
    const TEditorRuler& Ruler() const { return prop_.Ruler; }
    void SetRuler(const TEditorRuler& ruler);

    // The control's own menu (元に戻す ... すべて選択) with the enabled states of this moment.
    QMenu* CreateContextMenu();

    // Where the caret is drawn, in viewport coordinates; while the input method composes, the
    // cursor inside its preedit text.
    QRect CaretRect() const { return View().CaretRect(); }
    RowRef TopRow() const { return view_.top; }
    QString PreeditText() const { return view_.preedit.text; }
    // Found text marked on screen: marks sorted by line and column, not overlapping. An edit
    // keeps the marks of the lines it does not touch (moved with them) and drops the others.
    void SetMatchMarks(std::vector<TextMark> marks);
    const std::vector<TextMark>& MatchMarks() const { return view_.matchMarks; }
    // The match drawn in a colour of its own, as long as it is exactly the selection.
    void SetCurrentMatch(std::optional<TextMark> match);
    std::optional<TextMark> CurrentMatch() const { return view_.currentMatch; }

    // Whether the control takes this key itself rather than leave it to a shortcut of its window:
    // editing, moving and typing keys, not function keys nor other Ctrl and Alt combinations.
    static bool ClaimsKey(const QKeyEvent* key);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    void ModifiedChanged(bool modified);
    void CaretMoved();
    // Insert switched between inserting and overwriting typed text.
    void OverwriteChanged(bool on);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void ApplyProp();
    void UpdateMetrics();
    void UpdateScrollBars();
    void EnsureCaretVisible();
    void EnsureColumnVisible(int x);
    int ContentCells() const;  // cells the horizontal scroll range covers
    // A press elsewhere ends composing: the preedit becomes text, one undo step.
    void CommitPreedit();
    void SelectToPointer();
    void KeepCaretOnScreen();
    // The place under a viewport point; extra receives cells past it.
    TextPos HitTest(const QPoint& point, int* extra) const;
    // Shows the caret and starts its blinking over (no blinking while unfocused or when the
    // system's flash time is 0).
    void RestartBlink();
    // The renderer, with the view's size, scroll position and focus as they are now.
    const EditorRenderer& View() const
    {
        SyncView();
        return renderer_;
    }
    void SyncView() const;
    void MoveMarks(int first, int removed, int added);

    EditorCore core_;
    TEditorProp prop_;
    int inputCommits_ = 0;
    QBasicTimer blinkTimer_;
    QBasicTimer autoScrollTimer_;  // runs while a drag selection holds the pointer past an edge
    QPoint pointer_;               // where the pointer was last seen while selecting
    QPoint pressedAt_;
    bool dragPending_ = false;
    bool dragging_ = false;
    bool selecting_ = false;
    bool scrollingFromBar_ = false;
    mutable EditorView view_;
    EditorRenderer renderer_{core_, prop_, view_};
};

}  // namespace editor
