#pragma once

#include "mirabek/WheelRows.h"

#include <QMainWindow>
#include <QStringList>

#include <cstdint>
#include <functional>

class QAction;
class QMenu;
class QToolBar;
class QStatusBar;

namespace editor {
class TEditor;
}

namespace platform {
struct SaveOptions;
}

namespace mirabek {

class ExternalChange;
class LeftCopy;
class RecoveryKeeper;
class TFindBar;
class TRecentFilesMenu;
class TStatusFields;

// Mirabek's main window: one document in the editor control, the file commands, the edit
// commands, and the conversion commands that replace the selection by its converted text.
class TFormMain : public QMainWindow {
    Q_OBJECT

public:
    // commandLineFiles: the program's arguments after Qt's own options; the first that names an
    // existing file is opened once the window is on screen.
    explicit TFormMain(const QStringList& commandLineFiles = {}, QWidget* parent = nullptr);
    ~TFormMain() override;

    // The absolute path of the open document; empty while it has no name.
    QString FileName;
    editor::TEditor* FEditor;
    TFindBar* FindBar;  // under the text, hidden until a search command opens it
    // Changes other programs make to the open file; its bar shows above the text.
    ExternalChange* ExternalChanges;

    QMenu* MenuFile;
    QMenu* MenuEdit;
    QMenu* MenuSearch;
    QMenu* MenuConvert;
    QMenu* MenuStyle;
    QMenu* MenuConfig;
    QMenu* MenuHelp;
    QMenu* MenuReopen;
    TRecentFilesMenu* MenuRecentFiles;
    TStatusFields* StatusFields;
    // The recovery copy of unsaved changes.
    RecoveryKeeper* Recovery;
    QToolBar* ToolBar1;
    QStatusBar* StatusBar1;

    QAction* ActionFileNew;
    QAction* ActionFileOpen;
    QAction* ActionFileSave;
    QAction* ActionFileSaveAs;
    QAction* ActionFileClose;
    QAction* ActionEditUndo;
    QAction* ActionEditRedo;
    QAction* ActionEditCut;
    QAction* ActionEditCopy;
    QAction* ActionEditPaste;
    QAction* ActionEditDel;
    QAction* ActionEditDeleteRow;
    QAction* ActionEditSelectAll;
    QAction* ActionEditIndent;
    QAction* ActionEditUnindent;
    QAction* ActionEditTabIndent;
    QAction* ActionEditTabUnIndent;
    QAction* ActionSearchFind;
    QAction* ActionSearchNext;
    QAction* ActionSearchPrev;
    QAction* ActionSearchReplace;
    QAction* ActionSearchGoToLine;
    QAction* ActionStyleFont;
    QAction* ActionStyleEditor;
    QAction* ActionConfigGeneral;
    QAction* ActionHelpTopic;
    QAction* ActionHelpAbout;
    QAction* ActionConvHira;
    QAction* ActionConvKata;
    QAction* ActionConvZen;
    QAction* ActionConvHan;
    QAction* ActionConvLower;
    QAction* ActionConvUpper;
    QAction* ActionConvHtmlEscape;
    QAction* ActionConvHtmlUnescape;
    QAction* ActionConvUrlEscape;
    QAction* ActionConvUrlUnescape;
    QAction* ActionConvHankakuKana;

    void SetFileName(const QString& name);
    // Asks about unsaved changes, then loads the file. A file that cannot be read leaves the
    // document as it was and throws.
    void OpenFile(const QString& path);
    // True when the document was written.
    bool SaveFile();
    // True when the user chose a name and the document was written.
    bool SaveFileAs();
    // Reads the open file again decoded in the code page given, after asking when the text was
    // changed. A file that cannot be read leaves the document as it was and throws.
    void ReopenWithCodePage(unsigned codePage);
    // True when the caller may go on and discard or replace the document.
    bool QuerySave();
    void SaveEditorProp();

    // Replaces the selection by its mapping with one LCMAP_ flag, selected.
    void ConvertSelection(std::uint32_t flags);

    void ActionFileNewExecute();
    void ActionFileOpenExecute();
    void ActionConvHtmlEscapeExecute();
    void ActionConvHtmlUnescapeExecute();
    void ActionConvUrlEscapeExecute();
    void ActionConvUrlUnescapeExecute();
    void ActionConvHankakuKanaExecute();

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* NewAction(const char* name, const QString& caption, const QString& hint = {});
    void BuildActions();
    void BuildMenus();
    // The reopen and recent-files submenus of the File menu.
    void BuildFileSubmenus();
    void BuildToolBar();
    // Reads the stored editor property set, when there is one, into the editor.
    void LoadEditorProp();
    // Steps before the window first appears: stored font and placement, then a new document.
    void FormShow();
    // Stored font and placement, when the general settings ask for them.
    void ApplyGeneralConfig();
    // Steps at exit: font, placement and editor properties stored.
    void FormDestroy();
    void OpenCommandLineFile();
    // Copies of unsaved changes that ended Mirabeks left: offered before anything else, then the
    // command-line file is opened.
    void OfferLeftCopies();
    void RestoreCopy(LeftCopy& copy);
    // The conversion steps shared by every command: the selection is read, converted (a
    // failure changes nothing), replaced as one undo step and selected again.
    void ConvertSelectionWith(const std::function<QString(const QString&)>& convert);
    // Writes the document to path. A text its encoding cannot hold asks first whether to save
    // it as UTF-8; false when the user declines.
    bool WriteDocument(const QString& path, const platform::SaveOptions& options);
    // A file the user may not write asks first; false when the user declines.
    bool ConfirmWriteProtected(const QString& path);
    // Reads the open file again after another program changed it, the caret kept on its line.
    void ReloadFile();
    void OpenDroppedFiles(const QStringList& paths);
    void ApplyLossyState();

    QStringList commandLineFiles_;
    bool shownOnce_ = false;
    // The open file could only be decoded with substitutes: it must never be saved over.
    bool lossyFile_ = false;
    WheelRows wheelRows_;
};

}  // namespace mirabek
