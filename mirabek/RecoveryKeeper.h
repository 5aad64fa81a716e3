#pragma once

#include "mirabek/RecoveryStore.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>

namespace editor {
class EditorDocument;
}

namespace mirabek {

// When a copy is written while the document changes.
struct RecoveryTiming {
    int quietMs = 2000;     // after the last change
    int longestMs = 30000;  // after the first change not yet written
};

// Keeps a recovery copy of a document while it has unsaved changes: written a moment after typing
// stops, and at the latest a while after the first change not yet in a copy, so continuous typing
// is covered too. The text is taken on this thread (lines shared, not copied) and written on a
// writer thread of its own, so typing goes on while a large document is written. Once the
// document has no unsaved changes (saved, undone to the saved state, replaced), the copy goes.
class RecoveryKeeper : public QObject {
    Q_OBJECT

public:
    RecoveryKeeper(editor::EditorDocument& document, std::function<QString()> fileName,
                   QString folder, QObject* parent = nullptr, RecoveryTiming timing = {});
    // Waits for a write in progress; the copy stays, as after a crash.
    ~RecoveryKeeper() override;

    // Writes the copy on this thread at once when the document has unsaved changes (the session
    // ends, or a signal asks the program to). False, with the reason reported, when it could not.
    bool WriteNow();
    // From now on the copy is left as it is, whatever happens to the document: the program ends.
    void Stop();
    // The unsaved changes are given up (the window closes with them): the copy goes.
    void Discard();
    // The document now continues a left copy: it writes and removes that copy from now on, and the
    // file stamp of the copy stays the one it had.
    void Adopt(LeftCopy& left);

signals:
    // A copy could not be written; said once until a copy is written again.
    void WriteFailed(const QString& message);
    // The writer thread finished writing or removing the copy.
    void CopyChanged();

private:
    struct Writer;
    void NoteChange();
    void NoteModified(bool modified);
    void Schedule();
    RecoverySnapshot Snapshot() const;
    // The writer thread takes the latest wish: a snapshot to write, or none (remove).
    void Request(std::optional<RecoverySnapshot> wish);
    void Finished(const QString& error);
    // The copy on disk already shows every change.
    bool WrittenAlready() const;

    editor::EditorDocument& document_;
    std::function<QString()> fileName_;
    RecoveryTiming timing_;
    QTimer quiet_;
    QTimer longest_;
    // The file as the document last matched it, taken at the first change after a clean state.
    std::optional<FileStamp> stamp_;
    quint64 changes_ = 0;  // changes seen while modified
    bool stopped_ = false;
    bool failureShown_ = false;
    std::shared_ptr<Writer> writer_;
    QThreadPool pool_;
};

}  // namespace mirabek
