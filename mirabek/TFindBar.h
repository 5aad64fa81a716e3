#pragma once

#include "editor/TEditor.h"
#include "mirabek/TextSearch.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mirabek {

// The find and replace bar under the text. Typing searches from where the caret was. The
// matches of the whole text are counted and marked on a worker thread over a snapshot of the
// lines, started anew whenever the pattern, an option or the text changes, so that a large
// text never holds up the window; a step to the next or previous match uses the worker's
// matches once they are in, and until then searches outward from the caret a slice of lines
// at a time between events.
class TFindBar : public QWidget {
    Q_OBJECT

public:
    explicit TFindBar(editor::TEditor* editor, QWidget* parent = nullptr);
    ~TFindBar() override;

    // Opens the bar for finding (ShowFind) or with the replace row (ShowReplace), the selected
    // text of one line taken as the pattern, the find field focused.
    void ShowFind();
    void ShowReplace();
    // Hides the bar, takes the marks off the text and gives the focus back to the text.
    void CloseBar();
    // The next or previous match from the selection, round the ends of the text; without a
    // pattern, the bar opens instead.
    void FindNext();
    void FindPrevious();
    // Replaces the selection when it is a match, then selects the next match.
    void Replace();
    // Replaces every match (inside the selection with CheckInSelection) as one undo step.
    void ReplaceAll();

    QLineEdit* EditFind;
    QLineEdit* EditReplace;
    QPushButton* ButtonPrev;
    QPushButton* ButtonNext;
    QPushButton* ButtonReplace;
    QPushButton* ButtonReplaceAll;
    QCheckBox* CheckMatchCase;
    QCheckBox* CheckRegex;
    QCheckBox* CheckKanaWidth;
    QCheckBox* CheckInSelection;
    QLabel* LabelCount;  // "12 件", "見つかりません"
    QLabel* LabelNote;   // wrap-around and replace notes
    QLabel* LabelError;  // why the pattern is not a regular expression

signals:
    // The marks and count of the whole text are in for the pattern, options and text of now.
    void CountFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether a valid pattern is there to step with; clears the last note when there is, and
    // opens the bar with `show` when nothing has been typed yet.
    bool Ready(void (TFindBar::*show)());
    // A step to a match, searched a slice of lines at a time.
    struct Seek {
        bool forward = true;
        editor::TextPos from;  // forward: matches starting here or later; backward: earlier
        std::optional<editor::TextMark> skip;  // forward: the selected match, not found again
        int line = 0;                          // the line searched next
        qint64 linesLeft = 0;  // the first line is searched twice: both ends of the round
        bool wrapped = false;
        bool incremental = false;  // typing: searched from origin_, which stays
    };
    struct Count {
        std::uint64_t generation = 0;
        std::vector<editor::TextMark> marks;
    };

    void BuildLayout();
    void ShowBar(bool replace);
    // The pattern, an option or the text changed: what was found or counted no longer holds.
    void Invalidate();
    void PatternChanged();
    void TextChanged();
    void SelectionMoved();
    // Rebuilds the search from the field and options; false (the error shown) for none.
    bool PrepareSearch();
    void StartCount();
    // Copies the lines for the worker a slice at a time between events: a copy of two million
    // lines at once would hold the window up noticeably. An edit meanwhile drops the copy.
    void CopySlice();
    void CountDone();
    bool CountCurrent() const { return countedGeneration_ == generation_; }
    void StartSeek(bool forward, bool incremental);
    void ContinueSeek();
    // Searches one line for the seek's match; true when found (seek_ is then done).
    bool SeekInLine(int line, bool firstVisit);
    void SeekInMarks();
    void Found(editor::TextMark match, bool wrapped);
    void NotFound(bool restore);
    void SelectMatch(editor::TextMark match);
    bool SelectionIsCurrentMatch() const;
    // The selection as a match of the current search, when it is one.
    std::optional<editor::TextMark> SelectedMatch() const;
    void ShowCount();

    editor::TEditor* editor_;
    std::vector<QWidget*> replaceRow_;
    // The search for the pattern and options of now; null while there is none.
    std::unique_ptr<TextSearch> search_;
    QString pattern_;
    SearchOptions options_;
    std::uint64_t generation_ = 1;
    std::uint64_t countedGeneration_ = 0;
    std::shared_ptr<std::atomic<bool>> cancelCount_;
    QFutureWatcher<Count> countWatcher_;
    QTimer countDelay_;
    std::vector<QString> snapshot_;
    std::uint64_t snapshotGeneration_ = 0;
    QTimer snapshotSlice_;
    std::optional<Seek> seek_;
    QTimer seekSlice_;
    // Where typing searches from: the caret as the user left it, or the start of the match
    // last stepped to.
    editor::TextPos origin_;
    // The range 選択範囲のみ works in: the last selection the user made, not one the bar made.
    editor::TextPos scopeStart_;
    editor::TextPos scopeEnd_;
    bool selecting_ = false;     // the bar itself moves the selection
    bool replacingAll_ = false;  // its edits are noted once, at the end
};

// The editor with the bar under it, as one widget for a window's client area.
QWidget* EditorWithFindBar(editor::TEditor* editor, TFindBar* bar);

}  // namespace mirabek
