/*
 * Finds and replaces in the editor's document from a bar below it. Typing a pattern or toggling an
 * option builds a TextSearch and starts an incremental step from origin_; after a pause the lines
 * are copied in timed slices and a worker thread counts every match, and the marks it returns are
 * shown in the editor. A step answers from those marks by binary search while the count is
 * current, otherwise it searches line by line in slices of about SliceMs, wrapping round the
 * document. generation_ grows with every change of pattern, options or text, and a snapshot or
 * count begun for an older generation is dropped. selecting_ marks selection changes made here, so
 * SelectionMoved leaves origin_ and the replace range alone.
 */
#include "mirabek/TFindBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace mirabek {
namespace {

using editor::TextMark;
using editor::TextPos;

// A pause in typing before the whole text is counted again.
constexpr int CountDelayMs = 150;
// How long one slice of a step may hold the window before the events are seen to.
constexpr int SliceMs = 15;

// A longer selection is hardly meant as the text to find.
constexpr int LongestSelectedPattern = 1000;

// Also compared with the count label's text in Found, to tell whether the label says nothing was
// found.
const QString NotFoundText = QStringLiteral("見つかりません");
const QString ReadOnlyNote = QStringLiteral("読み取り専用の文書は置換できません");

// A mark lies on one line: it starts at col and ends at col + length.
TextPos StartOf(const TextMark& mark)
{
    return TextPos{mark.line, mark.col};
}

TextPos EndOf(const TextMark& mark)
{
    return TextPos{mark.line, mark.col + mark.length};
}

// The comparator lower_bound uses on marks in document order: it finds the first mark that starts
// at or after pos.
bool StartsBefore(const TextMark& mark, TextPos pos)
{
    return StartOf(mark) < pos;
}

}  // namespace

TFindBar::TFindBar(editor::TEditor* editor, QWidget* parent) : QWidget(parent), editor_(editor)
{
    setObjectName(QStringLiteral("FindBar"));
    BuildLayout();
    hide();

    countDelay_.setSingleShot(true);
    countDelay_.setInterval(CountDelayMs);
    connect(&countDelay_, &QTimer::timeout, this, &TFindBar::StartCount);
    seekSlice_.setSingleShot(true);
    // An interval of 0 runs the next slice as soon as the pending events have been handled.
    seekSlice_.setInterval(0);
    connect(&seekSlice_, &QTimer::timeout, this, &TFindBar::ContinueSeek);
    snapshotSlice_.setSingleShot(true);
    snapshotSlice_.setInterval(0);
    connect(&snapshotSlice_, &QTimer::timeout, this, &TFindBar::CopySlice);
    // The worker's result arrives through this watcher on the bar's thread.
    connect(&countWatcher_, &QFutureWatcherBase::finished, this, &TFindBar::CountDone);

    connect(EditFind, &QLineEdit::textChanged, this, &TFindBar::PatternChanged);
    for (QCheckBox* option : {CheckMatchCase, CheckRegex, CheckKanaWidth})
        connect(option, &QCheckBox::toggled, this, &TFindBar::PatternChanged);
    connect(ButtonNext, &QPushButton::clicked, this, &TFindBar::FindNext);
    connect(ButtonPrev, &QPushButton::clicked, this, &TFindBar::FindPrevious);
    connect(ButtonReplace, &QPushButton::clicked, this, &TFindBar::Replace);
    connect(ButtonReplaceAll, &QPushButton::clicked, this, &TFindBar::ReplaceAll);
    // Enter and Shift+Enter belong to the fields, not to a default button.
    EditFind->installEventFilter(this);
    EditReplace->installEventFilter(this);
    // WidgetWithChildrenShortcut lets Esc close the bar while a field inside it has the focus.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &TFindBar::CloseBar,
                  Qt::WidgetWithChildrenShortcut);

    // Text edits invalidate the count; caret moves record origin_ and the replace range.
    connect(&editor_->Lines(), &editor::EditorDocument::LinesChanged, this, &TFindBar::TextChanged);
    connect(editor_, &editor::TEditor::CaretMoved, this, &TFindBar::SelectionMoved);
}

TFindBar::~TFindBar()
{
    // The worker holds its own copies; it only needs telling that nobody waits for it.
    if (cancelCount_)
        *cancelCount_ = true;
}

void TFindBar::BuildLayout()
{
    // The widgets are children of the bar, which owns and deletes them.
    const auto field = [this](const char* name, const QString& placeholder) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setPlaceholderText(placeholder);
        edit->setMinimumWidth(220);
        return edit;
    };
    const auto button = [this](const char* name, const QString& caption, const QString& tip) {
        auto* created = new QPushButton(caption, this);
        created->setObjectName(QString::fromLatin1(name));
        created->setToolTip(tip);
        // Not auto-default and not focused by a click, so the focus stays in the field and Enter
        // goes through eventFilter.
        created->setAutoDefault(false);
        created->setFocusPolicy(Qt::TabFocus);
        return created;
    };
    const auto option = [this](const char* name, const QString& caption, const QString& tip = {}) {
        auto* box = new QCheckBox(caption, this);
        box->setObjectName(QString::fromLatin1(name));
        box->setToolTip(tip);
        return box;
    };
    const auto label = [this](const char* name) {
        auto* created = new QLabel(this);
        created->setObjectName(QString::fromLatin1(name));
        return created;
    };

    EditFind = field("EditFind", QStringLiteral("検索する文字列"));
    EditReplace = field("EditReplace", QStringLiteral("置換後の文字列"));
    ButtonPrev =
        button("ButtonPrev", QStringLiteral("前を検索"), QStringLiteral("前を検索 (Shift+Enter)"));
    ButtonNext = button("ButtonNext", QStringLiteral("次を検索"),
                        QStringLiteral("次を検索 (Enter, Ctrl+G)"));
    ButtonReplace = button("ButtonReplace", QStringLiteral("置換"),
                           QStringLiteral("選択している文字列を置換して、次を検索します (Enter)"));
    ButtonReplaceAll =
        button("ButtonReplaceAll", QStringLiteral("すべて置換"),
               QStringLiteral("一致する文字列をすべて置換します。元に戻すと一度で戻ります"));
    CheckMatchCase = option("CheckMatchCase", QStringLiteral("大文字と小文字を区別する"));
    CheckRegex = option("CheckRegex", QStringLiteral("正規表現"));
    CheckKanaWidth =
        option("CheckKanaWidth", QStringLiteral("かな・幅を区別しない"),
               QStringLiteral("ひらがなとカタカナ、全角と半角を同じ文字として検索します"));
    CheckInSelection = option("CheckInSelection", QStringLiteral("選択範囲のみ"),
                              QStringLiteral("すべて置換を、選択した範囲の中だけで行います"));
    LabelCount = label("LabelCount");
    LabelNote = label("LabelNote");
    LabelError = label("LabelError");
    // A long note or error is cut at the window's edge rather than widening the window.
    for (QLabel* message : {LabelNote, LabelError})
        message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QPalette errorPalette = LabelError->palette();
    errorPalette.setColor(QPalette::WindowText, QColor(0xC0, 0x00, 0x00));
    LabelError->setPalette(errorPalette);

    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("ButtonClose"));
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("閉じる (Esc)"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &TFindBar::CloseBar);

    auto* findLabel = new QLabel(QStringLiteral("検索:"), this);
    auto* replaceLabel = new QLabel(QStringLiteral("置換:"), this);

    auto* findRow = new QHBoxLayout;
    findRow->addWidget(ButtonPrev);
    findRow->addWidget(ButtonNext);
    findRow->addSpacing(8);
    findRow->addWidget(LabelCount);
    findRow->addSpacing(8);
    findRow->addWidget(LabelNote, 1);
    findRow->addWidget(close);

    auto* replaceButtons = new QWidget(this);
    auto* replaceRow = new QHBoxLayout(replaceButtons);
    replaceRow->setContentsMargins(0, 0, 0, 0);
    replaceRow->addWidget(ButtonReplace);
    replaceRow->addWidget(ButtonReplaceAll);
    replaceRow->addWidget(CheckInSelection);
    replaceRow->addStretch(1);
    // Kept together so ShowBar can show or hide the replace row as a whole.
    replaceRow_ = {replaceLabel, EditReplace, replaceButtons};

    auto* optionRow = new QHBoxLayout;
    optionRow->addWidget(CheckMatchCase);
    optionRow->addWidget(CheckRegex);
    optionRow->addWidget(CheckKanaWidth);
    optionRow->addSpacing(8);
    optionRow->addWidget(LabelError, 1);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 3, 6, 3);
    grid->setVerticalSpacing(2);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(EditFind, 0, 1);
    grid->addLayout(findRow, 0, 2);
    grid->addWidget(replaceLabel, 1, 0);
    grid->addWidget(EditReplace, 1, 1);
    grid->addWidget(replaceButtons, 1, 2);
    // The option row spans the field and button columns.
    grid->addLayout(optionRow, 2, 1, 1, 2);
    grid->setColumnStretch(2, 1);
}

// ---- opening and closing ----

void TFindBar::ShowFind()
{
    ShowBar(false);
}

void TFindBar::ShowReplace()
{
    ShowBar(true);
}

void TFindBar::ShowBar(bool replace)
{
    for (QWidget* widget : replaceRow_)
        widget->setVisible(replace);
    const bool wasHidden = isHidden();
    show();
    const editor::EditorCore& core = editor_->Core();
    // A selection that is the current match was made by the bar itself and is not taken as the
    // user's pattern or range.
    const bool ownSelection = core.Selected() && !SelectionIsCurrentMatch();
    // Lines selected for a replacement are what it works in; a word selected is what to find.
    if (replace && ownSelection && core.SelectionStart().line != core.SelectionEnd().line)
        CheckInSelection->setChecked(true);
    QString pattern = EditFind->text();
    // Only a single-line selection of at most LongestSelectedPattern units becomes the pattern;
    // with regular expressions on it is escaped, so "a.b" becomes "a\.b" and matches only itself.
    if (ownSelection && core.SelectionStart().line == core.SelectionEnd().line &&
        core.SelectionEnd().col - core.SelectionStart().col <= LongestSelectedPattern)
        pattern = CheckRegex->isChecked() ? QRegularExpression::escape(editor_->SelText())
                                          : editor_->SelText();
    if (pattern != EditFind->text()) {
        EditFind->setText(pattern);  // searches and counts through PatternChanged
    } else if (wasHidden && search_) {
        Invalidate();
        StartCount();
    }
    EditFind->setFocus();
    // Selected so that typing replaces the old pattern.
    EditFind->selectAll();
}

void TFindBar::CloseBar()
{
    hide();
    // Ending the step, the timers and the generation drops any result still on its way.
    seek_.reset();
    seekSlice_.stop();
    countDelay_.stop();
    Invalidate();
    editor_->SetMatchMarks({});
    editor_->SetCurrentMatch(std::nullopt);
    LabelNote->clear();
    editor_->setFocus();
}

bool TFindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == EditFind || watched == EditReplace)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift+Enter goes back from either field; plain Enter replaces from the replace field and
        // finds from the find field. Returning true keeps the key from reaching anything else.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                FindPrevious();
            else if (watched == EditReplace)
                Replace();
            else
                FindNext();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- what the search is, and when it stops holding ----

void TFindBar::Invalidate()
{
    // Any snapshot or count from the old generation is dropped when it arrives; the worker's flag
    // is set so it can stop early, and a fresh flag is made for the next count.
    ++generation_;
    if (cancelCount_) {
        *cancelCount_ = true;
        cancelCount_.reset();
    }
}

bool TFindBar::PrepareSearch()
{
    // search_ stays null for an empty or invalid pattern, and then steps, counts and replacements
    // do nothing.
    search_.reset();
    pattern_ = EditFind->text();
    options_.matchCase = CheckMatchCase->isChecked();
    options_.regularExpression = CheckRegex->isChecked();
    options_.ignoreKanaWidth = CheckKanaWidth->isChecked();
    LabelError->clear();
    if (pattern_.isEmpty())
        return false;
    auto search = std::make_unique<TextSearch>(pattern_, options_);
    if (!search->IsValid()) {
        LabelError->setText(search->ErrorText());
        LabelError->setToolTip(search->ErrorText());  // the label may be cut at the window's edge
        return false;
    }
    search_ = std::move(search);
    return true;
}

void TFindBar::PatternChanged()
{
    Invalidate();
    LabelNote->clear();
    if (!PrepareSearch()) {
        seek_.reset();
        seekSlice_.stop();
        countDelay_.stop();
        editor_->SetMatchMarks({});
        LabelCount->clear();
        // A match found for the pattern as it was is no longer one.
        if (SelectionIsCurrentMatch()) {
            // selecting_ keeps this caret move from becoming the new origin_.
            selecting_ = true;
            editor_->Core().SetCaret(origin_);
            selecting_ = false;
        }
        editor_->SetCurrentMatch(std::nullopt);
        return;
    }
    // An incremental step from origin_ follows the pattern as it is typed; the count waits for a
    // pause.
    StartSeek(true, true);
    if (!isHidden())
        countDelay_.start();
}

void TFindBar::TextChanged()
{
    // ReplaceAll calls this once after all its edits.
    if (replacingAll_)
        return;  // once at the end
    Invalidate();
    LabelNote->clear();  // a wrap or a count of replacements was about the text before
    // A step searching slices would go on over lines that have moved.
    seek_.reset();
    seekSlice_.stop();
    if (search_ && !isHidden())
        countDelay_.start();
}

void TFindBar::SelectionMoved()
{
    if (selecting_)
        return;
    const editor::EditorCore& core = editor_->Core();
    // origin_ follows the caret; the replace range is updated only while something is selected, so
    // clearing the selection keeps the last range for "in selection".
    origin_ = core.SelectionStart();
    if (core.Selected()) {
        scopeStart_ = core.SelectionStart();
        scopeEnd_ = core.SelectionEnd();
    }
}

// ---- counting on the worker ----

void TFindBar::StartCount()
{
    if (!search_ || isHidden())
        return;
    snapshot_.clear();
    snapshot_.reserve(static_cast<size_t>(editor_->Lines().Count()));
    // Tied to the generation it was started for, so a change between slices abandons it.
    snapshotGeneration_ = generation_;
    CopySlice();
}

void TFindBar::CopySlice()
{
    // Anything that changes the pattern, the options or the text also starts the count over.
    if (snapshotGeneration_ != generation_ || !search_ || isHidden()) {
        snapshot_ = {};
        return;
    }
    const editor::EditorDocument& document = editor_->Lines();
    QElapsedTimer clock;
    clock.start();
    while (snapshot_.size() < static_cast<size_t>(document.Count())) {
        snapshot_.push_back(document[static_cast<int>(snapshot_.size())]);
        // The clock is read only every 4096 lines; once a slice has run SliceMs, the next one
        // waits for the events in between.
        if (snapshot_.size() % 4096 == 0 && clock.elapsed() >= SliceMs) {
            snapshotSlice_.start();
            return;
        }
    }
    // A count still running for an older snapshot is told to stop.
    if (cancelCount_)
        *cancelCount_ = true;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    cancelCount_ = cancel;
    // The worker builds a search of its own: nothing it reads is touched by this thread.
    countWatcher_.setFuture(
        QtConcurrent::run([lines = std::exchange(snapshot_, {}), pattern = pattern_,
                           options = options_, cancel, generation = generation_] {
            const TextSearch search(pattern, options);
            const std::vector<DocumentMatch> found = FindAllMatches(lines, search, cancel.get());
            Count count{generation, {}};
            count.marks.reserve(found.size());
            for (const DocumentMatch& match : found)
                count.marks.push_back(TextMark{match.line, match.col, match.length});
            return count;
        }));
}

void TFindBar::CountDone()
{
    QFuture<Count> future = countWatcher_.future();
    // Nothing to show when the future holds no result.
    if (future.resultCount() == 0)
        return;
    Count count = future.takeResult();
    // Counted for a pattern, options or text that have changed since: partial or out of place.
    if (count.generation != generation_ || isHidden())
        return;
    // The generation whose marks the editor now shows.
    countedGeneration_ = count.generation;
    editor_->SetMatchMarks(std::move(count.marks));
    ShowCount();
    if (seek_)
        SeekInMarks();  // a step still searching slices is answered at once
    emit CountFinished();
}

void TFindBar::ShowCount()
{
    if (!search_ || !CountCurrent())
        return;
    const std::vector<TextMark>& marks = editor_->MatchMarks();
    if (marks.empty()) {
        LabelCount->setText(NotFoundText);
        return;
    }
    // Which match is selected, while the selection is one of them.
    if (SelectionIsCurrentMatch()) {
        const TextMark current = *editor_->CurrentMatch();
        const auto at =
            std::lower_bound(marks.begin(), marks.end(), StartOf(current), StartsBefore);
        if (at != marks.end() && *at == current) {
            LabelCount->setText(
                QStringLiteral("%1 / %2 件").arg(at - marks.begin() + 1).arg(marks.size()));
            return;
        }
    }
    LabelCount->setText(QStringLiteral("%1 件").arg(marks.size()));
}

// ---- steps to a match ----

bool TFindBar::Ready(void (TFindBar::*show)())
{
    // show is ShowFind or ShowReplace, called through the member pointer.
    if (!search_) {
        // Nothing typed yet: the bar opens to ask for it.
        if (EditFind->text().isEmpty())
            (this->*show)();
        return false;
    }
    LabelNote->clear();
    return true;
}

void TFindBar::FindNext()
{
    if (Ready(&TFindBar::ShowFind))
        StartSeek(true, false);
}

void TFindBar::FindPrevious()
{
    if (Ready(&TFindBar::ShowFind))
        StartSeek(false, false);
}

void TFindBar::StartSeek(bool forward, bool incremental)
{
    seekSlice_.stop();
    seek_.reset();
    if (!search_)
        return;
    const editor::EditorCore& core = editor_->Core();
    Seek seek;
    seek.forward = forward;
    seek.incremental = incremental;
    if (incremental) {
        // Clamped because edits since origin_ was recorded may have shortened the text.
        seek.from = editor_->Lines().Clamp(origin_);
    } else if (forward) {
        // From the end of the selection; an empty match selected there is not found again.
        seek.from = core.SelectionEnd();
        // Example: a selection (4,2)-(4,5) gives from (4,5) and skip (4,2,3); an empty selection
        // at (4,5) gives skip (4,5,0).
        if (core.SelectionStart().line == seek.from.line)
            seek.skip = TextMark{seek.from.line, core.SelectionStart().col,
                                 seek.from.col - core.SelectionStart().col};
    } else {
        seek.from = core.SelectionStart();
    }
    seek.line = seek.from.line;
    seek.linesLeft = static_cast<qint64>(editor_->Lines().Count()) + 1;
    seek_ = seek;
    if (CountCurrent())
        SeekInMarks();
    else
        ContinueSeek();
}

void TFindBar::ContinueSeek()
{
    if (!seek_)
        return;
    // A count may have arrived between slices; from then on the marks answer the step.
    if (CountCurrent()) {
        SeekInMarks();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const int count = editor_->Lines().Count();
    while (seek_->linesLeft > 0) {
        // Only the first visit has linesLeft at its starting value; the last visit is the same
        // line again after the round.
        const bool firstVisit = seek_->linesLeft == static_cast<qint64>(count) + 1;
        if (SeekInLine(seek_->line, firstVisit))
            return;
        --seek_->linesLeft;
        if (seek_->forward) {
            if (++seek_->line == count) {
                seek_->line = 0;
                seek_->wrapped = true;
            }
        } else if (--seek_->line < 0) {
            seek_->line = count - 1;
            seek_->wrapped = true;
        }
        // The rest waits for the next slice, after the window has handled its events.
        if (seek_->linesLeft > 0 && clock.elapsed() >= SliceMs) {
            seekSlice_.start();
            return;
        }
    }
    // A whole round without a match: an incremental step also restores the caret.
    NotFound(seek_->incremental);
}

bool TFindBar::SeekInLine(int line, bool firstVisit)
{
    const Seek& seek = *seek_;
    const std::vector<LineMatch> matches = search_->FindInLine(editor_->Lines()[line]);
    // On the line the step starts from, the first visit takes the matches on the way out and the
    // second, after the round, the ones left.
    const auto wanted = [&](const LineMatch& match) {
        if (line != seek.from.line)
            return true;
        const TextPos start{line, match.col};
        if (seek.forward) {
            if (!firstVisit)
                return start <= seek.from;
            return start >= seek.from &&
                   !(seek.skip && *seek.skip == TextMark{line, match.col, match.length});
        }
        // Example going back from (3,5): the first visit takes matches starting before column 5,
        // the second those at 5 or after, the nearest first since matches are walked from the end.
        return firstVisit ? start < seek.from : start >= seek.from;
    };
    const auto found = [&](const LineMatch& match) {
        Found(TextMark{line, match.col, match.length}, seek_->wrapped);
    };
    if (seek.forward) {
        for (const LineMatch& match : matches) {
            if (wanted(match)) {
                found(match);
                return true;
            }
        }
    } else {
        for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
            if (wanted(*match)) {
                found(*match);
                return true;
            }
        }
    }
    return false;
}

void TFindBar::SeekInMarks()
{
    const std::vector<TextMark>& marks = editor_->MatchMarks();
    if (marks.empty()) {
        NotFound(seek_->incremental);
        return;
    }
    const Seek seek = *seek_;
    // at is the first mark starting at or after seek.from.
    auto at = std::lower_bound(marks.begin(), marks.end(), seek.from, StartsBefore);
    if (seek.forward) {
        // The selected match is passed over so the step does not find it again.
        if (at != marks.end() && seek.skip && *at == *seek.skip)
            ++at;
        if (at != marks.end())
            Found(*at, false);
        else
            Found(marks.front(), true);
    } else if (at != marks.begin()) {
        Found(*(at - 1), false);
    } else {
        // Nothing before from: wraps to the last mark.
        Found(marks.back(), true);
    }
}

void TFindBar::Found(TextMark match, bool wrapped)
{
    // Read before seek_ is reset.
    const bool forward = seek_->forward;
    const bool incremental = seek_->incremental;
    seek_.reset();
    SelectMatch(match);
    // Only a full step moves origin_; an incremental step keeps it, so each added character is
    // searched from the same place.
    if (!incremental)
        origin_ = StartOf(match);
    if (wrapped)
        LabelNote->setText(forward ? QStringLiteral("末尾から先頭に戻りました")
                                   : QStringLiteral("先頭から末尾に戻りました"));
    if (CountCurrent())
        ShowCount();
    else if (LabelCount->text() == NotFoundText)
        LabelCount->clear();  // the count that follows says how many
}

void TFindBar::NotFound(bool restore)
{
    seek_.reset();
    // The caret goes back to origin_ only when the selection is still the bar's own match, not one
    // the user made.
    if (restore && SelectionIsCurrentMatch()) {
        selecting_ = true;
        editor_->Core().SetCaret(origin_);
        selecting_ = false;
    }
    editor_->SetCurrentMatch(std::nullopt);
    LabelCount->setText(NotFoundText);
}

void TFindBar::SelectMatch(TextMark match)
{
    selecting_ = true;
    // The current match is set before selecting, so SelectionIsCurrentMatch holds as soon as the
    // selection changes.
    editor_->SetCurrentMatch(match);
    editor_->Core().Select(StartOf(match), EndOf(match));
    selecting_ = false;
}

bool TFindBar::SelectionIsCurrentMatch() const
{
    const std::optional<TextMark> current = editor_->CurrentMatch();
    const editor::EditorCore& core = editor_->Core();
    return current && core.SelectionStart() == StartOf(*current) &&
           core.SelectionEnd() == EndOf(*current);
}

std::optional<TextMark> TFindBar::SelectedMatch() const
{
    if (!search_)
        return std::nullopt;
    const editor::EditorCore& core = editor_->Core();
    const TextPos start = core.SelectionStart();
    const TextPos end = core.SelectionEnd();
    // A selection spanning lines, or an empty one, is never a match here.
    if (start.line != end.line || start == end)
        return std::nullopt;
    // The selection's line is searched again, so a match the user selected by hand counts as well,
    // not only the one the bar selected.
    for (const LineMatch& match : search_->FindInLine(editor_->Lines()[start.line]))
        if (match.col == start.col && match.col + match.length == end.col)
            return TextMark{start.line, match.col, match.length};
    return std::nullopt;
}

// ---- replacing ----

void TFindBar::Replace()
{
    if (!Ready(&TFindBar::ShowReplace))
        return;
    const std::optional<TextMark> match = SelectedMatch();
    if (!match) {
        // Nothing to replace yet: the first press only finds the next match.
        StartSeek(true, false);
        return;
    }
    if (editor_->ReadOnly()) {
        LabelNote->setText(ReadOnlyNote);
        return;
    }
    // The search builds the replacement from the line and the match, which regular-expression
    // replacement patterns may need.
    const QString replacement = search_->Replacement(
        editor_->Lines()[match->line], LineMatch{match->col, match->length}, EditReplace->text());
    selecting_ = true;
    // selecting_ keeps this edit's caret move from changing origin_ or the replace range.
    editor_->ReplaceSel(replacement);
    selecting_ = false;
    // On from the end of the replacement, which is not searched again.
    StartSeek(true, false);
}

void TFindBar::ReplaceAll()
{
    if (!Ready(&TFindBar::ShowReplace))
        return;
    if (editor_->ReadOnly()) {
        LabelNote->setText(ReadOnlyNote);
        return;
    }
    seek_.reset();
    seekSlice_.stop();
    editor::EditorDocument& document = editor_->Lines();
    const bool inSelection = CheckInSelection->isChecked();
    // The last range the user selected, clamped to the text as it is now.
    const TextPos from = inSelection ? document.Clamp(scopeStart_) : TextPos{};
    const TextPos to = inSelection ? document.Clamp(scopeEnd_) : document.End();
    if (inSelection && from == to) {
        LabelNote->setText(QStringLiteral("置換する範囲を選択してください"));
        return;
    }

    // A large text with many matches takes a while, searched or replaced.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    std::vector<TextMark> matches;
    // With a current count the matches come from the marks, found by binary search between from
    // and to.
    if (CountCurrent()) {
        const std::vector<TextMark>& marks = editor_->MatchMarks();
        const auto first = std::lower_bound(marks.begin(), marks.end(), from, StartsBefore);
        const auto last = std::lower_bound(first, marks.end(), to, StartsBefore);
        matches.assign(first, last);
    } else {
        // Not counted yet: searched here, the lines of the range only.
        for (int line = from.line; line <= to.line; ++line)
            for (const LineMatch& match : search_->FindInLine(document[line]))
                matches.push_back(TextMark{line, match.col, match.length});
    }
    // Only matches lying wholly inside the range are replaced.
    std::erase_if(
        matches, [&](const TextMark& match) { return StartOf(match) < from || EndOf(match) > to; });
    if (matches.empty()) {
        LabelCount->setText(NotFoundText);
        return;
    }

    // The marks would only be moved about by every edit; the count after the edits brings new ones.
    editor_->SetMatchMarks({});
    editor_->SetCurrentMatch(std::nullopt);
    const QString replaceWith = EditReplace->text();
    // The range's end as an offset, so it can be found again after the edits change the line
    // lengths.
    const qsizetype endOffset = document.OffsetOf(to);
    qsizetype growth = 0;
    selecting_ = true;
    replacingAll_ = true;
    // One undo step for all the edits.
    document.BeginStep();
    // Line by line from the last, each line's matches in one edit: the places of the matches
    // before it stay where they were found.
    for (auto last = matches.end(); last != matches.begin();) {
        auto first = last - 1;
        while (first != matches.begin() && (first - 1)->line == first->line)
            --first;
        const QString& line = document[first->line];
        QString piece;
        int end = first->col;
        for (auto match = first; match != last; ++match) {
            // Example: line "a-b-c", both '-' at columns 1 and 3, replacement "+": the piece is
            // "+b+", and it replaces (line,1)-(line,4).
            piece += QStringView(line).mid(end, match->col - end);
            const QString replacement =
                search_->Replacement(line, LineMatch{match->col, match->length}, replaceWith);
            // growth sums, for each match, the replacement's InsertedLength less the match length;
            // it moves the end of the range.
            growth += editor::EditorDocument::InsertedLength(replacement) - match->length;
            piece += replacement;
            end = match->col + match->length;
        }
        document.Replace(StartOf(*first), TextPos{first->line, end}, piece);
        last = first;
    }
    document.EndStep();
    replacingAll_ = false;
    // One invalidation and one count for all the edits.
    TextChanged();
    if (inSelection)
        editor_->Core().Select(from, document.PosAt(endOffset + growth));
    else
        editor_->Core().SetCaret(StartOf(matches.front()));
    selecting_ = false;
    if (inSelection) {
        // SelectionMoved was held off by selecting_, so the range is recorded here.
        scopeStart_ = editor_->Core().SelectionStart();
        scopeEnd_ = editor_->Core().SelectionEnd();
    }
    LabelNote->setText(QStringLiteral("%1 件置換しました").arg(matches.size()));
}

QWidget* EditorWithFindBar(editor::TEditor* editor, TFindBar* bar)
{
    // The editor takes all the stretch, and the bar sits under it at its own height.
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("ClientArea"));
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(editor, 1);
    layout->addWidget(bar);
    return area;
}

}  // namespace mirabek
