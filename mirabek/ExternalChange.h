#pragma once

#include "platform/FileIdentity.h"
#include "platform/SafeSave.h"

#include <QFileSystemWatcher>
#include <QFrame>
#include <QFutureWatcher>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace editor {
class TEditor;
}

namespace mirabek {

// The strip above the text that tells of a change another program made to the file. It never
// takes the focus: typing goes on in the text while it shows.
class TFileChangeBar : public QFrame {
    Q_OBJECT

public:
    explicit TFileChangeBar(QWidget* parent = nullptr);

    // canReload: whether there is a file to read again (not after a deletion).
    void ShowMessage(const QString& message, bool canReload);

    QLabel* Message;
    QPushButton* ButtonReload;
    QPushButton* ButtonIgnore;
};

// Watches the open document's file for changes made by other programs: a file watcher on the
// file and its folder (which sees replacement by rename and deletion), a look each time the
// window becomes active, and always one just before a save. Looks that may read the file run on
// a worker thread, so the window never waits for them. An unmodified document shows the bar; a
// modified one asks what to do.
class ExternalChange : public QObject {
    Q_OBJECT

public:
    // reload: reads the file again into the document, keeping the caret line; save: saves the
    // document as Ctrl+S does, true when written.
    ExternalChange(QWidget* window, editor::TEditor* editor, std::function<void()> reload,
                   std::function<bool()> save);
    ~ExternalChange() override;

    TFileChangeBar* Bar() const { return bar_; }

    // The document now holds this file as it was when identity was taken (before reading it, or
    // as written); an empty name for an untitled document. lookAgain: look at once whether it
    // changed meanwhile (after a read, which takes time).
    void Track(const QString& fileName, const platform::FileIdentity& identity, bool lookAgain);

    enum class SaveStep {
        Write,  // go on with the save
        Skip,   // nothing to write: the document is unmodified and the file unchanged
        Cancel  // the user cancelled, or chose to read the file again
    };
    // Looks at the file before a save, and asks when another program changed it.
    SaveStep BeforeSave(bool modified);
    // What the save must check, and the recovery folder for the old content of a save in place.
    platform::SaveOptions SaveOptions() const;

    // Starts a look at the file on a worker thread; the answer shows when it comes.
    void LookSoon();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Answer { Reload, Overwrite, Cancel };
    Answer AskAboutChange();
    void StartLook();
    void Show(const platform::FileCheck& check);
    void ReloadChosen();
    void IgnoreChosen();
    void WatchPaths();

    QWidget* window_;
    editor::TEditor* editor_;
    std::function<void()> reload_;
    std::function<bool()> save_;
    TFileChangeBar* bar_;
    QFileSystemWatcher watcher_;
    QTimer settle_;  // programs write in steps: one look after they pause
    QFutureWatcher<platform::FileCheck> look_;
    bool lookPending_ = false;
    quint64 generation_ = 0;  // a look started before the last Track is stale
    quint64 lookGeneration_ = 0;

    QString fileName_;
    platform::FileIdentity identity_;
    // The file as last found changed: what 無視 and 上書き保存 accept as the new base.
    platform::FileIdentity seen_;
    // A change the user already answered with キャンセル is not asked again until it changes.
    std::optional<platform::FileIdentity> dismissed_;
    bool asking_ = false;
};

}  // namespace mirabek
