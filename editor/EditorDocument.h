#pragma once

#include "platform/SafeSave.h"
#include "platform/TextFile.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace editor {

// A place in the text: line and UTF-16 unit within the line.
struct TextPos {
    int line = 0;
    int col = 0;
    auto operator<=>(const TextPos&) const = default;
};

// A selection as the caret sees it: the caret may stand before the anchor.
struct TextSelection {
    TextPos anchor;
    TextPos caret;
    bool operator==(const TextSelection&) const = default;
};

// The document's lines with their edit history. Offsets count UTF-16 units of the whole
// text with each line break counting two (CR LF).
class EditorDocument : public QObject {
    Q_OBJECT
public:
    explicit EditorDocument(QObject* parent = nullptr);

    int Count() const { return static_cast<int>(lines_.size()); }
    const QString& operator[](int line) const { return lines_[static_cast<size_t>(line)]; }
    // A line's text, valid until the document changes.
    QStringView Line(int line) const { return lines_[static_cast<size_t>(line)]; }
    int LineLength(int line) const
    {
        return static_cast<int>(lines_[static_cast<size_t>(line)].size());
    }
    // The whole text, lines joined by CR LF.
    QString Text() const;
    // A copy of the lines (implicitly shared, so cheap) that a worker thread may read while
    // the document goes on changing.
    std::vector<QString> LinesSnapshot() const { return lines_; }
    void SetText(const QString& text);  // empties the history
    qsizetype Length() const;

    // Empties text and history.
    void Clear();
    // Replaces text and history by the file's lines; throws platform::Exception when it cannot be
    // read.
    void LoadFromFile(const QString& fileName);
    // The same, decoded in the code page given instead of the one detected.
    void LoadFromFile(const QString& fileName, unsigned codePage);
    // Writes in the encoding, mark, line breaks and final break read last, keeping what the file
    // is (platform::SaveFileSafely); returns the identity of the file written. Throws
    // platform::Exception, leaving the file untouched, when it cannot be written or when the
    // encoding cannot hold every character of the text.
    platform::FileIdentity SaveToFile(const QString& fileName,
                                      const platform::SaveOptions& options = {}) const;
    const platform::TextFileFormat& Format() const { return format_; }
    void SetFormat(const platform::TextFileFormat& format);
    // The last load replaced bytes it could not decode by U+FFFD.
    bool LoadWasLossy() const { return lossy_; }
    // Whether the format's code page holds every character of the text (SaveToFile would not
    // refuse).
    bool CanEncode() const { return CanEncode(format_); }
    // Whether another format's code page would hold every character of the text.
    bool CanEncode(const platform::TextFileFormat& format) const;

    // Offsets in CR LF units. PosAt moves an offset inside a CR LF pair, inside a surrogate
    // pair or past the end back to the nearest valid place.
    qsizetype OffsetOf(TextPos pos) const;
    TextPos PosAt(qsizetype offset) const;
    TextPos Clamp(TextPos pos) const;
    TextPos End() const;
    // The text between two places, lines joined by CR LF.
    QString TextBetween(TextPos from, TextPos to) const;
    // Length in CR LF units of a text as it would be inserted (CR LF, CR or LF each count two).
    static qsizetype InsertedLength(const QString& text);

    // Replaces [from, to) by text (CR LF, CR and LF each break a line); returns the end of the
    // inserted text. Recorded in the history as part of the current step.
    TextPos Replace(TextPos from, TextPos to, const QString& text);

    // History. An edit outside BeginStep/EndStep is a step of its own. Steps begun with
    // mergeKey != 0 join the previous step when it had the same key and merging was not broken.
    void BeginStep(int mergeKey = 0);
    void EndStep();
    void BreakMerge() { mergeOpen_ = false; }
    bool CanUndo() const { return index_ > 0; }
    bool CanRedo() const { return index_ < static_cast<int>(steps_.size()); }
    // Each returns the selection that belongs to the text afterwards: the one last seen in that
    // state of the history (read from the selection source when a step begins and when undo or
    // redo leaves a state), else the caret where the step's edits end.
    TextSelection Undo();
    TextSelection Redo();
    // Where the editor's selection is read from; without one, undo and redo only place the caret.
    void SetSelectionSource(std::function<TextSelection()> source)
    {
        selectionSource_ = std::move(source);
    }

    bool Modified() const { return forcedModified_ || index_ != cleanIndex_; }
    void SetModified(bool modified);

signals:
    // The text before `from` stays as it was through the change that LinesChanged reports next
    // (an edit, an undo or a redo; a new text reports no such place).
    void ChangingFrom(TextPos from);
    // Lines [first, first + removed) were replaced by `added` lines.
    void LinesChanged(int first, int removed, int added);
    void ModifiedChanged(bool modified);
    // The encoding, mark or line breaks to write with changed (a load, or SetFormat).
    void FormatChanged();

private:
    struct Edit {
        TextPos start;
        QString removed;   // lines joined by LF
        QString inserted;  // lines joined by LF
    };
    struct Step {
        std::vector<Edit> edits;
        int mergeKey = 0;
    };

    void Load(platform::TextFileContent content);
    TextPos Splice(TextPos from, TextPos to, const QStringList& pieces);
    TextPos EndOf(TextPos start, const QString& lfText) const;
    QString LfTextBetween(TextPos from, TextPos to) const;
    // The text between two places, lines joined by lineBreak, built in one allocation.
    QString JoinedBetween(TextPos from, TextPos to, QStringView lineBreak) const;
    void ResetHistory();
    void NoteModified();  // signals a change of Modified
    void EnsureOffsets(int line) const;
    std::optional<TextSelection> CurrentSelection() const;
    void NoteStateSelection();  // remembers the selection of the state the history is in

    std::vector<QString> lines_{QString()};
    platform::TextFileFormat format_;
    bool lossy_ = false;

    std::vector<Step> steps_;
    int index_ = 0;
    int cleanIndex_ = 0;  // -1: the saved state is no longer in the history
    bool forcedModified_ = false;
    bool reportedModified_ = false;
    int openSteps_ = 0;
    bool mergeOpen_ = false;
    Step pending_;
    int pendingKey_ = 0;
    bool replaying_ = false;
    // The selection last seen in each state of the history (state i: after i steps).
    std::vector<std::optional<TextSelection>> stateSelections_{std::nullopt};
    std::optional<TextSelection> pendingSelection_;  // where the pending step began
    std::function<TextSelection()> selectionSource_;

    // Offset of each line's start, valid for lines below offsetsValid_.
    mutable std::vector<qsizetype> lineStart_{0};
    mutable int offsetsValid_ = 1;
};

}  // namespace editor
