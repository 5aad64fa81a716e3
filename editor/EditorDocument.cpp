/*
 * Keeps the text as a vector of lines, never empty, and maps positions to offsets that count every
 * line break as two units (CR LF), whatever the file format. Line starts are computed lazily into
 * lineStart_; offsetsValid_ marks how many leading entries are correct, and Splice lowers it after
 * an edit. Every change goes through Replace, which records an Edit of LF-joined removed and
 * inserted text. Replace either opens a step of its own or joins the step opened by BeginStep and
 * closed by EndStep. Steps with the same nonzero merge key can fold into one undo step. The
 * selection is saved for each history state through selectionSource_, so that Undo and Redo can
 * restore it.
 */
#include "editor/EditorDocument.h"

#include "editor/CellWidth.h"
#include "platform/Exception.h"
#include "platform/SystemLocale.h"

#include <algorithm>

namespace editor {
namespace {

// Splits at CR LF, CR and LF.
QStringList SplitLines(const QString& text)
{
    // Each break closes a piece, and the rest after the last break is appended too, so the result
    // is never empty: "" gives one empty piece and "a\r\nb\n" gives "a", "b", "".
    QStringList pieces;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        pieces.append(text.mid(start, i - start));
        // A CR followed by LF is a single break; skipping the LF keeps it from closing an empty
        // piece.
        if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    pieces.append(text.mid(start));
    return pieces;
}

}  // namespace

EditorDocument::EditorDocument(QObject* parent) : QObject(parent)
{
    // Until a file is read, text is saved as new files are on this platform: the system code
    // page without a mark, lines ending in LF.
    format_.codePage = platform::SystemCodePage();
    format_.lineBreak = platform::LineBreak::Lf;
}

QString EditorDocument::Text() const
{
    return TextBetween(TextPos{0, 0}, End());
}

qsizetype EditorDocument::Length() const
{
    // With lines "ab" and "c" the starts are 0 and 4 (2 + 2 for the break), so the length is 5.
    EnsureOffsets(Count() - 1);
    return lineStart_[static_cast<size_t>(Count() - 1)] + lines_.back().size();
}

void EditorDocument::SetText(const QString& text)
{
    const int oldCount = Count();
    const QStringList pieces = SplitLines(text);
    lines_.assign(pieces.begin(), pieces.end());
    // Only the first start, 0, is kept valid; EnsureOffsets resizes lineStart_ to the new line
    // count when it is next asked.
    offsetsValid_ = 1;
    // Replacing the whole text starts a new history, so nothing before it can be undone.
    ResetHistory();
    emit LinesChanged(0, oldCount, Count());
    NoteModified();
}

void EditorDocument::Clear()
{
    SetText(QString());
}

void EditorDocument::LoadFromFile(const QString& fileName)
{
    Load(platform::ReadTextFile(fileName));
}

void EditorDocument::LoadFromFile(const QString& fileName, unsigned codePage)
{
    Load(platform::ReadTextFileAs(fileName, codePage));
}

void EditorDocument::SetFormat(const platform::TextFileFormat& format)
{
    format_ = format;
    emit FormatChanged();
}

void EditorDocument::Load(platform::TextFileContent content)
{
    const int oldCount = Count();
    std::vector<QString> lines;
    lines.reserve(static_cast<size_t>(content.lines.size()) + 1);
    for (QString& line : content.lines)
        lines.push_back(std::move(line));
    content.lines.clear();
    // The empty last line stands for the final break, so SaveToFile can find it again; it also
    // keeps at least one line when the file has none.
    if (lines.empty() || content.format.finalLineBreak)
        lines.emplace_back();
    // The swap leaves the old lines in the local vector, which clear and shrink_to_fit then
    // release.
    lines_.swap(lines);
    lines.clear();
    lines.shrink_to_fit();
    format_ = content.format;
    lossy_ = content.lossy;
    offsetsValid_ = 1;
    lineStart_.assign(1, 0);
    ResetHistory();
    emit LinesChanged(0, oldCount, Count());
    emit FormatChanged();
    NoteModified();
}

platform::FileIdentity EditorDocument::SaveToFile(const QString& fileName,
                                                  const platform::SaveOptions& options) const
{
    platform::TextFileFormat format = format_;
    // This is the reverse of Load: an empty last line after others means the text ended in a
    // break, so it is not written and finalLineBreak carries it. A lone empty line saves as no
    // lines.
    const bool finalBreak = Count() > 1 && lines_.back().isEmpty();
    format.finalLineBreak = finalBreak;
    QStringList lines;
    lines.reserve(Count());
    for (int i = 0; i < Count() - (finalBreak ? 1 : 0); ++i)
        lines.append(lines_[static_cast<size_t>(i)]);
    // Writing would turn such characters into "?" for good; the caller may choose another
    // encoding (SetFormat) and save again. The one encoding both checks and makes the bytes.
    bool complete = true;
    const QByteArray bytes = platform::EncodeTextFile(lines, format, &complete);
    // An encoding that loses characters throws, naming the file, before SaveFileSafely writes
    // anything.
    if (!complete)
        throw platform::Exception(
            QStringLiteral(
                "\"%1\" には、この文字コードで保存できない文字が含まれています。文字コードを変えて保存してください。")
                .arg(fileName));
    return platform::SaveFileSafely(fileName, bytes, options);
}

bool EditorDocument::CanEncode(const platform::TextFileFormat& format) const
{
    // A slice of lines at a time: the lines are shared, not copied, but a list of two million
    // of them would still cost its own tens of megabytes.
    constexpr int SliceLines = 4096;
    QStringList slice;
    slice.reserve(SliceLines);
    for (int first = 0; first < Count(); first += SliceLines) {
        slice.clear();
        for (int line = first; line < std::min(Count(), first + SliceLines); ++line)
            slice.append(lines_[static_cast<size_t>(line)]);
        // Stops at the first slice that cannot be encoded.
        if (!platform::CanEncodeTextFile(slice, format))
            return false;
    }
    return true;
}

void EditorDocument::EnsureOffsets(int line) const
{
    // After lines were added or removed, the vector is resized and the valid count is capped at
    // the new line count.
    if (lineStart_.size() != lines_.size()) {
        lineStart_.resize(lines_.size());
        offsetsValid_ = std::min(offsetsValid_, Count());
    }
    lineStart_[0] = 0;
    offsetsValid_ = std::max(offsetsValid_, 1);
    // Only the starts up to the requested line are filled; each is the previous start plus that
    // line's length plus 2 for CR LF.
    while (offsetsValid_ <= line) {
        const size_t i = static_cast<size_t>(offsetsValid_);
        lineStart_[i] = lineStart_[i - 1] + lines_[i - 1].size() + 2;
        ++offsetsValid_;
    }
}

qsizetype EditorDocument::OffsetOf(TextPos pos) const
{
    pos = Clamp(pos);
    EnsureOffsets(pos.line);
    return lineStart_[static_cast<size_t>(pos.line)] + pos.col;
}

TextPos EditorDocument::PosAt(qsizetype offset) const
{
    // Length() fills every line start, which the upper_bound over all lines below relies on.
    offset = std::clamp<qsizetype>(offset, 0, Length());
    const auto begin = lineStart_.begin();
    // This takes the last line whose start is not past offset. An offset on a break, for example 3
    // with line "ab" starting at 0, is clamped to column 2 below.
    const int line = static_cast<int>(std::upper_bound(begin, begin + Count(), offset) - begin) - 1;
    const QString& text = lines_[static_cast<size_t>(line)];
    int col = static_cast<int>(
        std::min<qsizetype>(offset - lineStart_[static_cast<size_t>(line)], text.size()));
    if (InsideSurrogatePair(text, col))
        --col;
    return TextPos{line, col};
}

TextPos EditorDocument::Clamp(TextPos pos) const
{
    // A line before the document maps to its start and one after it to End(); the column is
    // clamped to the line and moved back off the low half of a surrogate pair.
    if (pos.line < 0)
        return TextPos{0, 0};
    if (pos.line >= Count())
        return End();
    const QString& text = lines_[static_cast<size_t>(pos.line)];
    pos.col = std::clamp(pos.col, 0, static_cast<int>(text.size()));
    if (InsideSurrogatePair(text, pos.col))
        --pos.col;
    return pos;
}

TextPos EditorDocument::End() const
{
    return TextPos{Count() - 1, static_cast<int>(lines_.back().size())};
}

QString EditorDocument::JoinedBetween(TextPos from, TextPos to, QStringView lineBreak) const
{
    // The positions must already be valid; TextBetween clamps them, and LfTextBetween is reached
    // from Replace after it clamps.
    if (to <= from)
        return QString();
    if (from.line == to.line)
        return lines_[static_cast<size_t>(from.line)].mid(from.col, to.col - from.col);
    // This is an upper bound for the reservation: it counts whole first and last lines and one
    // break more than are used.
    qsizetype total = 0;
    for (int i = from.line; i <= to.line; ++i)
        total += lines_[static_cast<size_t>(i)].size() + lineBreak.size();
    QString result;
    result.reserve(total);
    result += QStringView(lines_[static_cast<size_t>(from.line)]).mid(from.col);
    for (int i = from.line + 1; i < to.line; ++i) {
        result += lineBreak;
        result += lines_[static_cast<size_t>(i)];
    }
    result += lineBreak;
    result += QStringView(lines_[static_cast<size_t>(to.line)]).left(to.col);
    return result;
}

QString EditorDocument::LfTextBetween(TextPos from, TextPos to) const
{
    return JoinedBetween(from, to, u"\n");
}

QString EditorDocument::TextBetween(TextPos from, TextPos to) const
{
    return JoinedBetween(Clamp(from), Clamp(to), u"\r\n");
}

// The length once each lone CR or LF becomes CR LF: "a\nb" gives 4, "a\r\nb" gives 4, and "\r"
// gives 2.
qsizetype EditorDocument::InsertedLength(const QString& text)
{
    qsizetype length = text.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\n' && (i == 0 || text.at(i - 1) != u'\r'))
            ++length;
        else if (c == u'\r' && (i + 1 >= text.size() || text.at(i + 1) != u'\n'))
            ++length;
    }
    return length;
}

TextPos EditorDocument::EndOf(TextPos start, const QString& lfText) const
{
    // This is where lfText ends when inserted at start: at {2,5}, "xy" ends at {2,7}, and
    // "xy\nabc" ends at {3,3}.
    const qsizetype lastBreak = lfText.lastIndexOf(u'\n');
    if (lastBreak < 0)
        return TextPos{start.line, start.col + static_cast<int>(lfText.size())};
    return TextPos{start.line + static_cast<int>(lfText.count(u'\n')),
                   static_cast<int>(lfText.size() - lastBreak - 1)};
}

TextPos EditorDocument::Splice(TextPos from, TextPos to, const QStringList& pieces)
{
    const size_t first = static_cast<size_t>(from.line);
    const size_t removed = static_cast<size_t>(to.line - from.line + 1);
    // The suffix and head are copied before the slots they come from are overwritten.
    const QString suffix = lines_[static_cast<size_t>(to.line)].mid(to.col);
    QString head = lines_[first].left(from.col);
    // With one piece the end column includes the kept head: replacing from {0,2} with "xyz" ends
    // at {0,5}. Otherwise it is the last piece's length.
    const TextPos end{
        from.line + static_cast<int>(pieces.size()) - 1,
        static_cast<int>((pieces.size() == 1 ? head.size() : 0) + pieces.last().size())};

    std::vector<QString> added;
    added.reserve(static_cast<size_t>(pieces.size()));
    for (qsizetype i = 0; i < pieces.size(); ++i)
        added.push_back(pieces.at(i));
    added.front().prepend(head);
    added.back().append(suffix);

    // Existing slots are reused by moving pieces into them, and only the difference is erased or
    // inserted. pieces is never empty, since SplitLines always returns a piece.
    const auto at = lines_.begin() + static_cast<std::ptrdiff_t>(first);
    const size_t common = std::min(removed, added.size());
    std::move(added.begin(), added.begin() + static_cast<std::ptrdiff_t>(common), at);
    if (removed > common)
        lines_.erase(at + static_cast<std::ptrdiff_t>(common),
                     at + static_cast<std::ptrdiff_t>(removed));
    else if (added.size() > common)
        lines_.insert(at + static_cast<std::ptrdiff_t>(common),
                      std::make_move_iterator(added.begin() + static_cast<std::ptrdiff_t>(common)),
                      std::make_move_iterator(added.end()));
    // Starts of lines up to from.line depend only on earlier lines, so they stay valid.
    offsetsValid_ = std::min(offsetsValid_, from.line + 1);
    emit ChangingFrom(from);
    emit LinesChanged(from.line, static_cast<int>(removed), static_cast<int>(added.size()));
    return end;
}

TextPos EditorDocument::Replace(TextPos from, TextPos to, const QString& text)
{
    from = Clamp(from);
    to = Clamp(to);
    if (to < from)
        std::swap(from, to);
    const QStringList pieces = SplitLines(text);
    // An empty range replaced by empty text changes nothing and records no edit.
    if (from == to && text.isEmpty())
        return from;
    // Inside an open step the selection was already taken by BeginStep. While replaying, the
    // history is not touched.
    if (!replaying_ && openSteps_ == 0)
        pendingSelection_ = CurrentSelection();
    Edit edit{from, LfTextBetween(from, to), pieces.join(u'\n')};
    const TextPos end = Splice(from, to, pieces);
    if (!replaying_) {
        pending_.edits.push_back(std::move(edit));
        // An edit outside a step becomes a step of its own with key 0, which never merges.
        if (openSteps_ == 0) {
            pendingKey_ = 0;
            EndStep();
        }
    }
    NoteModified();
    return end;
}

void EditorDocument::BeginStep(int mergeKey)
{
    // Steps nest; only the outermost BeginStep starts a pending step and takes its key and
    // selection.
    if (openSteps_++ == 0) {
        pending_ = Step{};
        pendingKey_ = mergeKey;
        pendingSelection_ = CurrentSelection();
    }
}

void EditorDocument::EndStep()
{
    // Inner EndStep calls only close a level. A call with none open, as from Replace, goes on to
    // record the step.
    if (openSteps_ > 0 && --openSteps_ > 0)
        return;
    // A step without edits leaves the history, and any redo steps, as they were.
    if (pending_.edits.empty())
        return;
    // A new step drops the redo steps past index_. A clean state among them can no longer be
    // reached, hence -1.
    steps_.resize(static_cast<size_t>(index_));
    stateSelections_.resize(static_cast<size_t>(index_) + 1);
    if (cleanIndex_ > index_)
        cleanIndex_ = -1;
    // Merging needs the same nonzero key, the previous step's merge still open, and the current
    // state not being the saved one.
    const bool merge = pendingKey_ != 0 && mergeOpen_ && index_ > 0 && index_ != cleanIndex_ &&
                       steps_.back().mergeKey == pendingKey_;
    if (merge) {
        auto& edits = steps_.back().edits;
        edits.insert(edits.end(), std::make_move_iterator(pending_.edits.begin()),
                     std::make_move_iterator(pending_.edits.end()));
    } else {
        pending_.mergeKey = pendingKey_;
        steps_.push_back(std::move(pending_));
        stateSelections_[static_cast<size_t>(index_)] = pendingSelection_;
        stateSelections_.emplace_back();  // known once the editor moves on from it
    }
    pendingSelection_.reset();
    pending_ = Step{};
    index_ = static_cast<int>(steps_.size());
    // The next step may merge only if this one had a key; Undo, Redo and SetModified close the
    // merge.
    mergeOpen_ = pendingKey_ != 0;
    NoteModified();
}

TextSelection EditorDocument::Undo()
{
    if (!CanUndo())
        return TextSelection{};
    // This stores the selection of the state being left, so that Redo or Undo back to it can
    // restore it.
    NoteStateSelection();
    mergeOpen_ = false;
    replaying_ = true;
    const Step& step = steps_[static_cast<size_t>(index_ - 1)];
    TextPos caret;
    // Edits are reverted last first; each puts back its removed text over the range its inserted
    // text now spans.
    for (auto edit = step.edits.rbegin(); edit != step.edits.rend(); ++edit)
        caret = Splice(edit->start, EndOf(edit->start, edit->inserted), SplitLines(edit->removed));
    replaying_ = false;
    --index_;
    NoteModified();
    // This returns the selection saved for the state reached, or a caret at the end of the last
    // edit replayed.
    return stateSelections_[static_cast<size_t>(index_)].value_or(TextSelection{caret, caret});
}

TextSelection EditorDocument::Redo()
{
    if (!CanRedo())
        return TextSelection{};
    NoteStateSelection();
    mergeOpen_ = false;
    replaying_ = true;
    const Step& step = steps_[static_cast<size_t>(index_)];
    TextPos caret;
    for (const Edit& edit : step.edits)
        caret = Splice(edit.start, EndOf(edit.start, edit.removed), SplitLines(edit.inserted));
    replaying_ = false;
    ++index_;
    NoteModified();
    return stateSelections_[static_cast<size_t>(index_)].value_or(TextSelection{caret, caret});
}

std::optional<TextSelection> EditorDocument::CurrentSelection() const
{
    if (!selectionSource_)
        return std::nullopt;
    return selectionSource_();
}

void EditorDocument::NoteStateSelection()
{
    if (const auto selection = CurrentSelection())
        stateSelections_[static_cast<size_t>(index_)] = selection;
}

void EditorDocument::SetModified(bool modified)
{
    forcedModified_ = modified;
    // The current state becomes the clean one. A later merge may not extend this step, since
    // index_ == cleanIndex_ then.
    if (!modified)
        cleanIndex_ = index_;
    mergeOpen_ = false;
    NoteModified();
}

void EditorDocument::ResetHistory()
{
    steps_.clear();
    index_ = 0;
    cleanIndex_ = 0;
    forcedModified_ = false;
    mergeOpen_ = false;
    pending_ = Step{};
    openSteps_ = 0;
    // The one state of an empty history has no selection saved yet.
    stateSelections_.assign(1, std::nullopt);
    pendingSelection_.reset();
}

void EditorDocument::NoteModified()
{
    // The signal fires only when the state changes from what was last reported.
    if (Modified() == reportedModified_)
        return;
    reportedModified_ = !reportedModified_;
    emit ModifiedChanged(reportedModified_);
}

}  // namespace editor
