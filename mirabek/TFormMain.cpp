/*
 * Implements the main window of a text editor: it builds the editor with its find bar and
 * external-change bar, then the actions, menus, tool bar, status fields and a recovery keeper that
 * writes unsaved text aside. Every command that replaces the text (new, open, drop, recent file,
 * reopen in another code page, restore) goes through the same steps: ask about unsaved changes
 * where it applies, load, reset the lossy/read-only state, set the name and re-arm ExternalChanges
 * with the file identity. Saving goes through SaveFile or SaveFileAs, whose true/false result
 * QuerySave and ExternalChange rely on. The first show applies stored settings, offers left
 * recovery copies and only then opens a command-line file; destruction stores settings only if the
 * window was shown. The conversion commands all rewrite the selection through
 * ConvertSelectionWith.
 */
#include "mirabek/TFormMain.h"

#include "appsupport/HelpWindow.h"
#include "appsupport/MessageBoxes.h"
#include "appsupport/TAppIni.h"
#include "appsupport/TApplication.h"
#include "appsupport/TFormMirabekAboutBox.h"
#include "conversion/StringUtility.h"
#include "conversion/TStringConvertFunction.h"
#include "editor/EditorProp.h"
#include "editor/TEditor.h"
#include "mirabek/CodePageNames.h"
#include "mirabek/ExternalChange.h"
#include "mirabek/GoToLine.h"
#include "mirabek/RecoveryKeeper.h"
#include "mirabek/TFindBar.h"
#include "mirabek/TFormGeneralConfig.h"
#include "mirabek/TFormStyleEditor.h"
#include "mirabek/TMirabekGeneralConfig.h"
#include "mirabek/TRecentFilesMenu.h"
#include "mirabek/TRecoveryDialog.h"
#include "mirabek/TSaveAsDialog.h"
#include "mirabek/TStatusFields.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/FileIdentity.h"
#include "platform/LocaleMapping.h"
#include "platform/SystemLocale.h"

#include <QAction>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWheelEvent>

namespace mirabek {
namespace {

// Context number handed to HelpWindow::ShowContext by the topic-search command.
constexpr int kHelpContextTopics = 1;
// Section and ident under which the editor properties live in the application ini file.
// LoadEditorProp and SaveEditorProp must use the same pair, or saved settings would not be found
// again.
const QString kEditorPropSection = QStringLiteral("EditorProp");
const QString kEditorPropIdent = QStringLiteral("Default");

// The desktop theme's picture for a standard command, else our own.
QIcon ThemeIcon(const QString& name)
{
    // QIcon::fromTheme returns the fallback when the theme has no icon of that name, so
    // "document-new" falls back to ":/mirabek/icons/document-new.svg".
    return QIcon::fromTheme(
        name, QIcon(QStringLiteral(":/mirabek/icons/") + name + QStringLiteral(".svg")));
}

// Unlike ThemeIcon, this skips the theme lookup and always takes the bundled resource. It is used
// for the conversion commands.
QIcon OwnIcon(const QString& name)
{
    return QIcon(QStringLiteral(":/mirabek/icons/") + name + QStringLiteral(".svg"));
}

// Name used in the title and in messages. An empty name (an untitled document) gives the fixed
// untitled label; any other path gives only its last component, so "dir/a.txt" shows as "a.txt".
QString DisplayName(const QString& fileName)
{
    return fileName.isEmpty() ? QStringLiteral("無題") : QFileInfo(fileName).fileName();
}

// When both files exist, canonical paths are compared, so symbolic links and ".." parts resolve to
// one file. canonicalFilePath is empty for a missing file, so otherwise the absolute paths are
// compared.
bool SameFile(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.exists() && second.exists())
        return first.canonicalFilePath() == second.canonicalFilePath();
    return first.absoluteFilePath() == second.absoluteFilePath();
}

// Shared setup of the open and save dialogs. Preselecting the current file makes the dialog start
// in its folder; with an empty name the dialog keeps its default location.
void PrepareFileDialog(QFileDialog& dialog, const QString& objectName, const QString& fileName)
{
    dialog.setObjectName(objectName);
    dialog.setNameFilters(
        {QStringLiteral("テキスト文書(*.txt)"), QStringLiteral("すべてのファイル(*)")});
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
}

}  // namespace

// The order matters. The editor comes first because the find bar, ExternalChange, the actions and
// the recovery keeper all refer to FEditor. BuildActions must run before BuildMenus and
// BuildToolBar, which add the action pointers. SetFileName comes last because it touches
// MenuReopen, which BuildFileSubmenus creates.
TFormMain::TFormMain(const QStringList& commandLineFiles, QWidget* parent)
    : QMainWindow(parent), commandLineFiles_(commandLineFiles)
{
    setObjectName(QStringLiteral("FormMain"));

    FEditor = new editor::TEditor(this);
    FEditor->setObjectName(QStringLiteral("FEditor"));
    // Caret, left bar and ruler are held in local copies here, so each change takes effect only
    // through the matching Set call.
    editor::TEditorCaret caret = FEditor->Caret();
    caret.FreeCaret = false;
    FEditor->SetCaret(caret);
    editor::TEditorLeftbar leftbar = FEditor->Leftbar();
    leftbar.Visible = true;
    FEditor->SetLeftbar(leftbar);
    editor::TEditorRuler ruler = FEditor->Ruler();
    ruler.Visible = true;
    FEditor->SetRuler(ruler);
    FindBar = new TFindBar(FEditor);
    // ExternalChange gets two callbacks: one re-reads the file, and one saves and returns
    // SaveFile's result, so a cancelled save reports false back.
    ExternalChanges = new ExternalChange(
        this, FEditor, [this] { ReloadFile(); }, [this] { return SaveFile(); });
    QWidget* clientArea = EditorWithFindBar(FEditor, FindBar);
    // The layout of the client area is taken to be a QBoxLayout. Index 0 makes the external-change
    // bar the first item, ahead of the editor and find bar.
    static_cast<QBoxLayout*>(clientArea->layout())->insertWidget(0, ExternalChanges->Bar());
    setCentralWidget(clientArea);
    // Editor properties are loaded before FormShow runs ApplyGeneralConfig, so a font stored in
    // the general config overrides the font from these properties.
    LoadEditorProp();

    BuildActions();
    BuildMenus();
    BuildToolBar();
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);
    StatusFields = new TStatusFields(StatusBar1, FEditor);
    // The keeper reads the file name through a callback rather than a stored copy, so it follows
    // every later SetFileName.
    Recovery = new RecoveryKeeper(
        FEditor->Lines(), [this] { return FileName; }, RecoveryFolder(), this);
    // A failed recovery write only shows a status-bar message; editing goes on undisturbed.
    connect(Recovery, &RecoveryKeeper::WriteFailed, StatusBar1,
            [this](const QString& message) { StatusBar1->showMessage(message); });

    // Drops are accepted over the whole window; dragEnterEvent and dropEvent decide what is
    // actually opened.
    setAcceptDrops(true);
    // Every wheel event of the text passes here first.
    FEditor->viewport()->installEventFilter(this);

    // The designed client area lies below the menu bar.
    resize(735, 529 + menuBar()->sizeHint().height());
    // Gives the initial untitled title and disables the reopen submenu until a file has a name.
    SetFileName(QString());
    FEditor->setFocus();
}

TFormMain::~TFormMain()
{
    // A window that was never shown never applied the stored settings in FormShow, so writing now
    // would store its untouched default geometry and font.
    if (!shownOnce_)
        return;
    // A settings file that cannot be written is shown, and the program ends as asked.
    appsupport::TApplication::ShowingExceptions([this] { FormDestroy(); });
}

// The window is the parent and so owns every action. A non-empty hint becomes both the tool tip
// and the status-bar tip; an empty hint leaves both unset.
QAction* TFormMain::NewAction(const char* name, const QString& caption, const QString& hint)
{
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty()) {
        action->setToolTip(hint);
        action->setStatusTip(hint);
    }
    return action;
}

// Creates and wires every command. The fields filled here must exist before BuildMenus and
// BuildToolBar place them.
void TFormMain::BuildActions()
{
    ActionFileNew = NewAction("ActionFileNew", QStringLiteral("新規(&N)"), QStringLiteral("新規"));
    ActionFileNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    ActionFileNew->setIcon(ThemeIcon(QStringLiteral("document-new")));
    connect(ActionFileNew, &QAction::triggered, this, &TFormMain::ActionFileNewExecute);

    ActionFileOpen =
        NewAction("ActionFileOpen", QStringLiteral("開く(&O)"), QStringLiteral("開く"));
    ActionFileOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    ActionFileOpen->setIcon(ThemeIcon(QStringLiteral("document-open")));
    connect(ActionFileOpen, &QAction::triggered, this, &TFormMain::ActionFileOpenExecute);

    ActionFileSave =
        NewAction("ActionFileSave", QStringLiteral("上書き保存(&S)"), QStringLiteral("上書き保存"));
    ActionFileSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    ActionFileSave->setIcon(ThemeIcon(QStringLiteral("document-save")));
    connect(ActionFileSave, &QAction::triggered, this, [this] { SaveFile(); });

    ActionFileSaveAs = NewAction("ActionFileSaveAs", QStringLiteral("名前を付けて保存(&A)"),
                                 QStringLiteral("名前を付けて保存"));
    connect(ActionFileSaveAs, &QAction::triggered, this, [this] { SaveFileAs(); });

    ActionFileClose =
        NewAction("ActionFileClose", QStringLiteral("閉じる(&X)"), QStringLiteral("閉じる"));
    // Closing goes through closeEvent, so the unsaved-changes question applies to this command
    // too.
    connect(ActionFileClose, &QAction::triggered, this, &QWidget::close);

    ActionEditUndo =
        NewAction("ActionEditUndo", QStringLiteral("元に戻す(&U)"), QStringLiteral("元に戻す"));
    ActionEditUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    ActionEditUndo->setIcon(ThemeIcon(QStringLiteral("edit-undo")));
    connect(ActionEditUndo, &QAction::triggered, FEditor, &editor::TEditor::Undo);

    ActionEditRedo = NewAction("ActionEditRedo", QStringLiteral("やり直し"));
    ActionEditRedo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    connect(ActionEditRedo, &QAction::triggered, FEditor, &editor::TEditor::Redo);

    ActionEditCut =
        NewAction("ActionEditCut", QStringLiteral("切り取り(&T)"), QStringLiteral("切り取り"));
    ActionEditCut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    ActionEditCut->setIcon(ThemeIcon(QStringLiteral("edit-cut")));
    connect(ActionEditCut, &QAction::triggered, FEditor, &editor::TEditor::CutToClipboard);

    ActionEditCopy =
        NewAction("ActionEditCopy", QStringLiteral("コピー(&C)"), QStringLiteral("コピー"));
    ActionEditCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    ActionEditCopy->setIcon(ThemeIcon(QStringLiteral("edit-copy")));
    connect(ActionEditCopy, &QAction::triggered, FEditor, &editor::TEditor::CopyToClipboard);

    ActionEditPaste =
        NewAction("ActionEditPaste", QStringLiteral("貼り付け(&P)"), QStringLiteral("貼り付け"));
    ActionEditPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    ActionEditPaste->setIcon(ThemeIcon(QStringLiteral("edit-paste")));
    connect(ActionEditPaste, &QAction::triggered, FEditor, &editor::TEditor::PasteFromClipboard);

    ActionEditDel = NewAction("ActionEditDel", QStringLiteral("削除(&L)"), QStringLiteral("削除"));
    ActionEditDel->setShortcut(QKeySequence(Qt::Key_Delete));
    connect(ActionEditDel, &QAction::triggered, FEditor, &editor::TEditor::ClearSelection);

    ActionEditDeleteRow = NewAction("ActionEditDeleteRow", QStringLiteral("一行削除"));
    // Deletes the caret's row whether or not anything is selected.
    connect(ActionEditDeleteRow, &QAction::triggered, this,
            [this] { FEditor->DeleteRow(FEditor->Row()); });

    ActionEditSelectAll = NewAction("ActionEditSelectAll", QStringLiteral("すべて選択(&A)"),
                                    QStringLiteral("すべて選択"));
    connect(ActionEditSelectAll, &QAction::triggered, FEditor, &editor::TEditor::SelectAll);

    // The indent commands work on selected lines only.
    const auto indentAction = [this](const char* name, const QString& caption,
                                     QKeySequence shortcut, void (editor::TEditor::*indent)()) {
        QAction* action = NewAction(name, caption);
        action->setShortcut(shortcut);
        connect(action, &QAction::triggered, this, [this, indent] {
            if (FEditor->Selected())
                (FEditor->*indent)();
        });
        addAction(action);  // reachable by its shortcut without a menu item
        return action;
    };
    ActionEditIndent =
        indentAction("ActionEditIndent", QStringLiteral("インデント"),
                     QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_I), &editor::TEditor::SelIndent);
    ActionEditUnindent =
        indentAction("ActionEditUnindent", QStringLiteral("アンインデント"),
                     QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_U), &editor::TEditor::SelUnIndent);
    ActionEditTabIndent = indentAction("ActionEditTabIndent", QStringLiteral("タブインデント"),
                                       QKeySequence(), &editor::TEditor::SelTabIndent);
    ActionEditTabUnIndent = indentAction(
        "ActionEditTabUnIndent", QStringLiteral("タブアンインデント"),
        QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_G), &editor::TEditor::SelTabUnIndent);

    // Connects straight to a TFindBar member, which is why FindBar is built in the constructor
    // before BuildActions runs.
    const auto searchAction = [this](const char* name, const QString& caption, const QString& hint,
                                     QKeySequence shortcut, void (TFindBar::*run)()) {
        QAction* action = NewAction(name, caption, hint);
        action->setShortcut(shortcut);
        connect(action, &QAction::triggered, FindBar, run);
        return action;
    };
    ActionSearchFind = searchAction("ActionSearchFind", QStringLiteral("検索(&F)"),
                                    QStringLiteral("文字列を検索します"),
                                    QKeySequence(Qt::CTRL | Qt::Key_F), &TFindBar::ShowFind);
    ActionSearchNext = searchAction("ActionSearchNext", QStringLiteral("次を検索(&N)"),
                                    QStringLiteral("次を検索します"),
                                    QKeySequence(Qt::CTRL | Qt::Key_G), &TFindBar::FindNext);
    ActionSearchPrev =
        searchAction("ActionSearchPrev", QStringLiteral("前を検索(&P)"),
                     QStringLiteral("前を検索します"), QKeySequence(), &TFindBar::FindPrevious);
    ActionSearchReplace = searchAction("ActionSearchReplace", QStringLiteral("置換(&R)"),
                                       QStringLiteral("文字列を置換します"),
                                       QKeySequence(Qt::CTRL | Qt::Key_R), &TFindBar::ShowReplace);
    ActionSearchGoToLine = NewAction("ActionSearchGoToLine", QStringLiteral("指定行へ移動(&L)"),
                                     QStringLiteral("指定した行へ移動します"));
    ActionSearchGoToLine->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(ActionSearchGoToLine, &QAction::triggered, this, [this] { GoToLine(FEditor, this); });

    ActionStyleFont =
        NewAction("ActionStyleFont", QStringLiteral("フォント(&F)"), QStringLiteral("フォント"));
    connect(ActionStyleFont, &QAction::triggered, this, [this] {
        // The dialog starts from the current editor font; Cancel leaves the font as it was. The
        // new font is stored only at destruction, by FormDestroy and SaveEditorProp.
        QFontDialog dialog(FEditor->Font(), this);
        dialog.setObjectName(QStringLiteral("FontDialog1"));
        if (dialog.exec() == QDialog::Accepted)
            FEditor->SetFont(dialog.selectedFont());
    });

    ActionStyleEditor = NewAction("ActionStyleEditor", QStringLiteral("環境設定(&E)"));
    connect(ActionStyleEditor, &QAction::triggered, this, [this] {
        // The style dialog edits FEditor directly. The properties are written to the ini file only
        // when the dialog is accepted.
        TFormStyleEditor dialog(this);
        dialog.SetEditor(FEditor);
        if (dialog.exec() == QDialog::Accepted)
            SaveEditorProp();
    });

    ActionConfigGeneral = NewAction("ActionConfigGeneral", QStringLiteral("全般設定(&G)"));
    connect(ActionConfigGeneral, &QAction::triggered, this, [this] {
        TFormGeneralConfig dialog(this);
        dialog.exec();
    });

    ActionHelpTopic = NewAction("ActionHelpTopic", QStringLiteral("トピックの検索(&H)"));
    connect(ActionHelpTopic, &QAction::triggered, this,
            [] { appsupport::HelpWindow::ShowContext(kHelpContextTopics); });

    ActionHelpAbout = NewAction("ActionHelpAbout", QStringLiteral("バージョン情報(&H)"));
    connect(ActionHelpAbout, &QAction::triggered, this, [this] {
        appsupport::TFormMirabekAboutBox box(this);
        box.exec();
    });

    // Builds conversion actions without connecting them; they are connected below. A bare
    // Qt::Key_F1 converts implicitly to QKeySequence. F1 to F10 follow the menu order, with
    // mnemonics 1 to 0; the half-width kana command has no key.
    const auto conversion = [this](const char* name, const QString& caption, const QString& hint,
                                   QKeySequence shortcut, const QString& icon) {
        QAction* action = NewAction(name, caption, hint);
        action->setShortcut(shortcut);
        action->setIcon(OwnIcon(icon));
        return action;
    };
    ActionConvHira = conversion("ActionConvHira", QStringLiteral("ひらがな(&1)"),
                                QStringLiteral("ひらがなに変換します"), Qt::Key_F1,
                                QStringLiteral("conv-hiragana"));
    ActionConvKata = conversion("ActionConvKata", QStringLiteral("カタカナ(&2)"),
                                QStringLiteral("カタカナに変換します"), Qt::Key_F2,
                                QStringLiteral("conv-katakana"));
    ActionConvZen = conversion("ActionConvZen", QStringLiteral("全角文字(&3)"),
                               QStringLiteral("全角文字に変換します"), Qt::Key_F3,
                               QStringLiteral("conv-fullwidth"));
    ActionConvHan = conversion("ActionConvHan", QStringLiteral("半角文字(&4)"),
                               QStringLiteral("半角文字に変換します"), Qt::Key_F4,
                               QStringLiteral("conv-halfwidth"));
    ActionConvLower =
        conversion("ActionConvLower", QStringLiteral("小文字(&5)"),
                   QStringLiteral("小文字に変換します"), Qt::Key_F5, QStringLiteral("conv-lower"));
    ActionConvUpper =
        conversion("ActionConvUpper", QStringLiteral("大文字(&6)"),
                   QStringLiteral("大文字に変換します"), Qt::Key_F6, QStringLiteral("conv-upper"));
    ActionConvHtmlEscape = conversion("ActionConvHtmlEscape", QStringLiteral("HTMLエスケープ(&7)"),
                                      QStringLiteral("HTMLとして意味を持つ文字をエスケープします"),
                                      Qt::Key_F7, QStringLiteral("conv-html-escape"));
    ActionConvHtmlUnescape =
        conversion("ActionConvHtmlUnescape", QStringLiteral("HTMLエスケープ解除(&8)"),
                   QStringLiteral("HTMLのエスケープされた文字をアンエスケープします"), Qt::Key_F8,
                   QStringLiteral("conv-html-unescape"));
    ActionConvUrlEscape = conversion("ActionConvUrlEscape", QStringLiteral("URLエスケープ(&9)"),
                                     QStringLiteral("URLとして意味を持つ文字をエスケープします"),
                                     Qt::Key_F9, QStringLiteral("conv-url-escape"));
    ActionConvUrlUnescape =
        conversion("ActionConvUrlUnescape", QStringLiteral("URLエスケープ解除(&0)"),
                   QStringLiteral("URLのエスケープされた文字をアンエスケープします"), Qt::Key_F10,
                   QStringLiteral("conv-url-unescape"));
    ActionConvHankakuKana = conversion("ActionConvHankakuKana", QStringLiteral("半角カナ→全角"),
                                       QStringLiteral("半角カナを全角に変換します"), QKeySequence(),
                                       QStringLiteral("conv-kana-fullwidth"));

    using platform::LCMAP_FULLWIDTH;
    using platform::LCMAP_HALFWIDTH;
    using platform::LCMAP_HIRAGANA;
    using platform::LCMAP_KATAKANA;
    using platform::LCMAP_LOWERCASE;
    using platform::LCMAP_UPPERCASE;
    // The six case and width conversions share ConvertSelection with one platform locale-mapping
    // flag each. The escape and kana commands call their own conversion functions.
    connect(ActionConvHira, &QAction::triggered, this,
            [this] { ConvertSelection(LCMAP_HIRAGANA); });
    connect(ActionConvKata, &QAction::triggered, this,
            [this] { ConvertSelection(LCMAP_KATAKANA); });
    connect(ActionConvZen, &QAction::triggered, this,
            [this] { ConvertSelection(LCMAP_FULLWIDTH); });
    connect(ActionConvHan, &QAction::triggered, this,
            [this] { ConvertSelection(LCMAP_HALFWIDTH); });
    connect(ActionConvLower, &QAction::triggered, this,
            [this] { ConvertSelection(LCMAP_LOWERCASE); });
    connect(ActionConvUpper, &QAction::triggered, this,
            [this] { ConvertSelection(LCMAP_UPPERCASE); });
    connect(ActionConvHtmlEscape, &QAction::triggered, this,
            &TFormMain::ActionConvHtmlEscapeExecute);
    connect(ActionConvHtmlUnescape, &QAction::triggered, this,
            &TFormMain::ActionConvHtmlUnescapeExecute);
    connect(ActionConvUrlEscape, &QAction::triggered, this, &TFormMain::ActionConvUrlEscapeExecute);
    connect(ActionConvUrlUnescape, &QAction::triggered, this,
            &TFormMain::ActionConvUrlUnescapeExecute);
    connect(ActionConvHankakuKana, &QAction::triggered, this,
            &TFormMain::ActionConvHankakuKanaExecute);
}

// Menus appear in the bar in creation order. BuildFileSubmenus inserts the reopen and recent-files
// submenus between Save As and Close.
void TFormMain::BuildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    const auto menu = [bar](const char* name, const QString& title) {
        QMenu* created = bar->addMenu(title);
        created->setObjectName(QString::fromLatin1(name));
        return created;
    };
    MenuFile = menu("MenuFile", QStringLiteral("ファイル(&F)"));
    MenuFile->addActions({ActionFileNew, ActionFileOpen, ActionFileSave, ActionFileSaveAs});
    BuildFileSubmenus();
    MenuFile->addSeparator();
    MenuFile->addAction(ActionFileClose);

    MenuEdit = menu("MenuEdit", QStringLiteral("編集(&E)"));
    MenuEdit->addActions({ActionEditUndo, ActionEditRedo});
    MenuEdit->addSeparator();
    MenuEdit->addActions(
        {ActionEditCut, ActionEditCopy, ActionEditPaste, ActionEditDel, ActionEditDeleteRow});
    MenuEdit->addSeparator();
    MenuEdit->addAction(ActionEditSelectAll);
    // Undo is enabled as the menu opens; nothing else changes it.
    connect(MenuEdit, &QMenu::aboutToShow, this,
            [this] { ActionEditUndo->setEnabled(FEditor->CanUndo()); });

    MenuSearch = menu("MenuSearch", QStringLiteral("検索(&S)"));
    MenuSearch->addActions(
        {ActionSearchFind, ActionSearchNext, ActionSearchPrev, ActionSearchReplace});
    MenuSearch->addSeparator();
    MenuSearch->addAction(ActionSearchGoToLine);

    MenuConvert = menu("MenuConvert", QStringLiteral("変換(&C)"));
    MenuConvert->addActions({ActionConvHira, ActionConvKata, ActionConvZen, ActionConvHan,
                             ActionConvLower, ActionConvUpper, ActionConvHtmlEscape,
                             ActionConvHtmlUnescape, ActionConvUrlEscape, ActionConvUrlUnescape,
                             ActionConvHankakuKana});

    MenuStyle = menu("MenuStyle", QStringLiteral("書式(&C)"));
    MenuStyle->addActions({ActionStyleFont, ActionStyleEditor});

    MenuConfig = menu("MenuConfig", QStringLiteral("設定(&G)"));
    MenuConfig->addAction(ActionConfigGeneral);

    MenuHelp = menu("MenuHelp", QStringLiteral("ヘルプ(&H)"));
    MenuHelp->addActions({ActionHelpTopic, ActionHelpAbout});
}

void TFormMain::BuildToolBar()
{
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->addActions({ActionFileNew, ActionFileOpen, ActionFileSave});
    ToolBar1->addSeparator();
    ToolBar1->addActions({ActionEditCut, ActionEditCopy, ActionEditPaste});
    ToolBar1->addSeparator();
    // The tool bar takes MenuConvert's action list, so BuildMenus must run first, and any
    // conversion added to that menu shows here as well.
    ToolBar1->addActions(MenuConvert->actions());
}

// Without an ini file the editor keeps its built-in defaults. Otherwise the stored properties are
// read into a temporary and copied over with Assign.
void TFormMain::LoadEditorProp()
{
    const appsupport::TAppIni ini;
    if (!QFileInfo::exists(ini.FileName))
        return;
    editor::TEditorProp prop;
    prop.ReadIni(ini.FileName, kEditorPropSection, kEditorPropIdent);
    FEditor->Assign(prop);
}

// Copies the editor's current properties and writes them under the same section and ident that
// LoadEditorProp reads. It runs when the style dialog is accepted and in FormDestroy.
void TFormMain::SaveEditorProp()
{
    const appsupport::TAppIni ini;
    editor::TEditorProp prop;
    FEditor->AssignTo(prop);
    prop.WriteIni(ini.FileName, kEditorPropSection, kEditorPropIdent);
}

void TFormMain::setVisible(bool visible)
{
    // Only the first request to show takes this path. Hiding, or showing again later, passes
    // straight through, and a hide before the first show does not set shownOnce_.
    if (visible && !shownOnce_) {
        shownOnce_ = true;
        // Stored placement is applied before the window is mapped, so it never moves in view.
        FormShow();
        QMainWindow::setVisible(true);
        // Called after the window is mapped, so the recovery dialog has a visible parent to sit
        // over.
        OfferLeftCopies();
        return;
    }
    QMainWindow::setVisible(visible);
}

void TFormMain::FormShow()
{
    // An unreadable settings file is reported and left alone; the window opens with defaults.
    appsupport::TApplication::ShowingExceptions([this] { ApplyGeneralConfig(); });
    // On the first show the editor is unmodified, so QuerySave passes. This resets to an empty
    // untitled document with no file tracked.
    ActionFileNewExecute();
}

void TFormMain::ApplyGeneralConfig()
{
    // Building the config reads the stored values; a failure there throws out to ShowingExceptions
    // in FormShow.
    TMirabekGeneralConfig config;
    if (config.SaveFont) {
        QFont font = FEditor->Font();
        // Point size and family are changed on a copy of the current font, so its other attributes
        // are kept.
        font.setPointSize(config.FontSize);
        font.setFamily(config.FontName);
        FEditor->SetFont(font);
    }
    if (config.SaveWindow) {
        // Each call changes one coordinate and keeps the other from the current geometry. The end
        // state equals move(left, top) followed by resize(width, height).
        move(config.WindowLeft, y());
        resize(width(), config.WindowHeight);
        move(x(), config.WindowTop);
        resize(config.WindowWidth, height());
    }
}

void TFormMain::FormDestroy()
{
    // Only the groups whose Save flag is set get the current values; the others keep what the
    // config loaded. Editor properties are written in every case.
    TMirabekGeneralConfig config;
    if (config.SaveFont) {
        config.FontSize = FEditor->Font().pointSize();
        config.FontName = FEditor->Font().family();
    }
    if (config.SaveWindow) {
        // The frame's position and the client size: what move and resize take back next time.
        config.WindowLeft = pos().x();
        config.WindowHeight = size().height();
        config.WindowTop = pos().y();
        config.WindowWidth = size().width();
    }
    SaveEditorProp();
}

void TFormMain::OpenCommandLineFile()
{
    // std::exchange empties the stored list, so any later call finds nothing to open.
    const QStringList files = std::exchange(commandLineFiles_, {});
    // Only the first path that names an existing regular file is opened; directories and missing
    // paths are skipped, and later files are ignored. For ["dir", "a.txt", "b.txt"], only a.txt
    // opens.
    for (const QString& file : files) {
        if (QFileInfo(file).isFile()) {
            OpenFile(file);
            return;
        }
    }
}

void TFormMain::OfferLeftCopies()
{
    // Copies left in the recovery folder are claimed here. With none, the command-line file opens
    // straight after the first show.
    std::vector<LeftCopy> copies = ClaimLeftCopies(RecoveryFolder());
    if (copies.empty()) {
        // Once the window is up and the queue has drained.
        QTimer::singleShot(0, this, &TFormMain::OpenCommandLineFile);
        return;
    }
    // Window-modal from the moment the window appears, so no key reaches the text before.
    auto* dialog = new TRecoveryDialog(std::move(copies), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &TRecoveryDialog::RestoreChosen, this, &TFormMain::RestoreCopy);
    // The command-line file is opened on any answer. If a copy was restored, the editor is
    // modified, so OpenFile's QuerySave asks before the file replaces it.
    connect(dialog, &QDialog::finished, this, &TFormMain::OpenCommandLineFile);
    dialog->open();
}

void TFormMain::RestoreCopy(LeftCopy& copy)
{
    appsupport::TApplication::ShowingExceptions([&] {
        // A copy that cannot be read throws here and stays for a later start.
        const QString text = copy.ReadText();
        const RecoveryHeader header = copy.Header();
        // From here the keeper owns the restored copy.
        Recovery->Adopt(copy);
        FEditor->Clear();
        editor::EditorDocument& document = FEditor->Lines();
        document.SetText(text);
        document.SetFormat(header.format);
        // Marked modified so that closing or opening another file asks to save, and the restored
        // text is not dropped silently.
        FEditor->SetModified(true);
        FEditor->ShowTop();
        // The text comes from the copy rather than a decoded file, so it is editable whatever
        // state the previous document had.
        lossyFile_ = false;
        ApplyLossyState();
        SetFileName(header.fileName);
        // The user is told below when the file changed; saving then writes over it.
        ExternalChanges->Track(header.fileName, platform::CaptureFileIdentity(header.fileName),
                               false);
        // An untitled copy has no file on disk to compare. For a named one, any difference between
        // the current stamp and the stamp recorded in the header triggers the warning.
        if (!header.fileName.isEmpty() && StampOf(header.fileName) != header.fileStamp) {
            appsupport::ShowWarning(
                this,
                QStringLiteral("ファイル %1 は、この変更が保存されないうちにほかで変更されて"
                               "います。\n保存すると、その変更は復元した内容で置き換わります。")
                    .arg(DisplayName(header.fileName)));
        }
    });
}

// The single place that keeps FileName, the window title and the reopen submenu in step. The
// submenu is disabled for an untitled document because ReopenWithCodePage needs a file; for
// "dir/a.txt" the title reads "a.txt - " followed by the application name.
void TFormMain::SetFileName(const QString& name)
{
    FileName = name;
    setWindowTitle(DisplayName(name) + QStringLiteral(" - ") + QCoreApplication::applicationName());
    MenuReopen->menuAction()->setEnabled(!name.isEmpty());
}

void TFormMain::ActionFileNewExecute()
{
    // Cancel, or a save that fails, leaves the current document as it is.
    if (!QuerySave())
        return;
    // Clearing keeps the encoding and line breaks of the last file opened.
    FEditor->Clear();
    FEditor->SetModified(false);
    lossyFile_ = false;
    ApplyLossyState();
    SetFileName(QString());
    // An empty path with an empty identity stops any watching of the previous file.
    ExternalChanges->Track(QString(), {}, false);
}

void TFormMain::ActionFileOpenExecute()
{
    QFileDialog dialog(this);
    PrepareFileDialog(dialog, QStringLiteral("OpenDialog1"), FileName);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // In ExistingFile mode only existing files can be chosen. Cancel, or an empty selection, does
    // nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    OpenFile(dialog.selectedFiles().constFirst());
}

// Shared by the open dialog, the recent-files menu, drops and the command line, so the
// unsaved-changes question applies to all of them. The absolute path keeps FileName independent of
// the working folder.
void TFormMain::OpenFile(const QString& path)
{
    if (!QuerySave())
        return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Taken before the read, so that a change made while it reads is seen afterwards.
    const platform::FileIdentity identity = platform::CaptureFileIdentity(absolute);
    // Loading replaces text and history only once the whole file has been read; a file that
    // cannot be read throws before anything changes.
    FEditor->Lines().LoadFromFile(absolute);
    FEditor->ShowTop();
    FEditor->SetModified(false);
    // True when parts had to be replaced by substitutes. ApplyLossyState then makes the editor
    // read-only, and SaveFile routes to Save As.
    lossyFile_ = FEditor->Lines().LoadWasLossy();
    ApplyLossyState();
    SetFileName(absolute);
    ExternalChanges->Track(absolute, identity, true);
    // Only a successful load reaches this, so only files that were read enter the recent list.
    MenuRecentFiles->Remember(absolute);
    if (lossyFile_) {
        // The warning comes last, so the window already shows the file and its name when it
        // appears.
        appsupport::ShowWarning(
            this,
            QStringLiteral("ファイル %1 はどの文字コードでも正しく読み取れませんでした。\n"
                           "読み取れない部分を「\uFFFD」に置き換えて、読み取り専用で開きました。\n"
                           "元のファイルを守るため、保存するときは別の名前を付けてください。")
                .arg(DisplayName(absolute)));
    }
}

// The only place that turns lossyFile_ into the editor's read-only state; each caller sets
// lossyFile_ first and then calls this.
void TFormMain::ApplyLossyState()
{
    FEditor->SetReadOnly(lossyFile_);
}

bool TFormMain::SaveFile()
{
    // A file read with substitutes is never written over: its own bytes would be lost.
    if (FileName.isEmpty() || lossyFile_)
        return SaveFileAs();
    // True means the document counts as saved, including Skip, where nothing is written; false
    // means the user cancelled. QuerySave and the ExternalChange callback act on this result.
    switch (ExternalChanges->BeforeSave(FEditor->Modified())) {
    case ExternalChange::SaveStep::Skip:
        return true;
    case ExternalChange::SaveStep::Cancel:
        return false;
    case ExternalChange::SaveStep::Write:
        break;
    }
    // The read-only question comes before the write. Answering No returns false and leaves the
    // modified mark set.
    if (!ConfirmWriteProtected(FileName) ||
        !WriteDocument(FileName, ExternalChanges->SaveOptions()))
        return false;
    // Cleared only after WriteDocument returned; if the write throws, the exception propagates and
    // the document stays marked modified.
    FEditor->SetModified(false);
    MenuRecentFiles->Remember(FileName);
    return true;
}

bool TFormMain::SaveFileAs()
{
    editor::EditorDocument& document = FEditor->Lines();
    // The dialog offers the document's current format as its starting choice.
    TSaveAsDialog dialog(document.Format(), this);
    PrepareFileDialog(dialog, QStringLiteral("SaveDialog1"), FileName);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    QString path;
    platform::TextFileFormat format;
    // Loops until a usable name and format are chosen. Refusing to overwrite a lossy file, or
    // asking for another code page, shows the same dialog again with its state kept; any cancel
    // returns false with nothing written.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        path = QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
        // SameFile also catches the lossy file reached by another spelling, such as a symbolic
        // link or a path with "..".
        if (lossyFile_ && SameFile(path, FileName)) {
            appsupport::ShowWarning(
                this,
                QStringLiteral("ファイル %1 は正しく読み取れなかったため、上書きできません。\n"
                               "別の名前を付けて保存してください。")
                    .arg(DisplayName(FileName)));
            continue;
        }
        if (!ConfirmWriteProtected(path))
            return false;
        format = dialog.Format();
        // Checks the text against the format just chosen, for example characters the chosen code
        // page cannot hold.
        if (document.CanEncode(format))
            break;
        // Nothing is written in an encoding that would turn characters into "?".
        const QString question =
            QStringLiteral("この文書には %1 で保存できない文字が含まれています。\n"
                           "文字コードを選び直しますか？")
                .arg(CodePageName(format.codePage));
        if (appsupport::AskConfirmation(this, question, QMessageBox::Yes | QMessageBox::Cancel) !=
            QMessageBox::Yes)
            return false;
    }
    const platform::TextFileFormat previous = document.Format();
    // SaveToFile writes in the document's own format, so the format is set before the write. On
    // any exception it is put back before rethrowing, leaving the document as it was.
    document.SetFormat(format);
    // The user chose the name, and the dialog asked before replacing a file there.
    platform::SaveOptions options;
    // A fresh SaveOptions rather than ExternalChanges->SaveOptions() as in SaveFile; only
    // asideFolder is set.
    options.asideFolder = RecoveryFolder();
    platform::FileIdentity identity;
    try {
        identity = document.SaveToFile(path, options);
    } catch (...) {
        document.SetFormat(previous);
        throw;
    }
    FEditor->SetModified(false);
    // The new file holds exactly the editor's text, so editing is allowed again.
    lossyFile_ = false;
    ApplyLossyState();
    SetFileName(path);
    ExternalChanges->Track(path, identity, false);
    MenuRecentFiles->Remember(path);
    return true;
}

bool TFormMain::ConfirmWriteProtected(const QString& path)
{
    // A file that is not write-protected is written without asking; otherwise only Yes counts as
    // consent.
    if (!platform::IsWriteProtected(path))
        return true;
    const QString question =
        QStringLiteral("「%1」は読み取り専用です。上書きしますか？").arg(DisplayName(path));
    return appsupport::AskConfirmation(this, question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

bool TFormMain::WriteDocument(const QString& path, const platform::SaveOptions& options)
{
    editor::EditorDocument& document = FEditor->Lines();
    // Checks the text against the document's current format. If it cannot be held, the user may
    // switch to UTF-8 or cancel the save.
    if (!document.CanEncode()) {
        const QString question =
            QStringLiteral("ファイル %1 の文字コード (%2) では保存できない文字が含まれています。\n"
                           "UTF-8 で保存しますか？")
                .arg(QFileInfo(path).fileName(), CodePageName(document.Format().codePage));
        if (appsupport::AskConfirmation(this, question, QMessageBox::Yes | QMessageBox::Cancel) !=
            QMessageBox::Yes)
            return false;
        // Line breaks stay; a mark tells other programs the file is UTF-8 where they would
        // otherwise read it in the system code page.
        platform::TextFileFormat format = document.Format();
        format.codePage = platform::CodePageUtf8;
        // The mark is written only when the system code page is not UTF-8; on a UTF-8 system the
        // file goes without one.
        format.byteOrderMark = platform::SystemCodePage() != platform::CodePageUtf8;
        document.SetFormat(format);
    }
    // Re-tracks with the identity SaveToFile returns, so this program's own write is the new
    // baseline for ExternalChanges.
    ExternalChanges->Track(path, document.SaveToFile(path, options), false);
    return true;
}

void TFormMain::BuildFileSubmenus()
{
    MenuReopen = MenuFile->addMenu(QStringLiteral("文字コードを指定して開き直す(&R)"));
    MenuReopen->setObjectName(QStringLiteral("MenuReopen"));
    // One action per entry of ReopenCodePages, named "ActionReopen" followed by the code page
    // number.
    for (const unsigned codePage : ReopenCodePages()) {
        QAction* action = MenuReopen->addAction(CodePageName(codePage));
        action->setObjectName(QStringLiteral("ActionReopen%1").arg(codePage));
        connect(action, &QAction::triggered, this,
                [this, codePage] { ReopenWithCodePage(codePage); });
    }
    MenuFile->addSeparator();
    const QString iniFolder = QFileInfo(TMirabekGeneralConfig::GeneralConfigPath()).path();
    // The recent-file list is kept in mirabek-recent.ini next to the general settings file.
    // Choosing an entry goes through OpenFile, so the unsaved-changes question applies.
    MenuRecentFiles = new TRecentFilesMenu(iniFolder + QStringLiteral("/mirabek-recent.ini"), this);
    MenuFile->addMenu(MenuRecentFiles);
    connect(MenuRecentFiles, &TRecentFilesMenu::FileChosen, this, &TFormMain::OpenFile);
}

void TFormMain::ReopenWithCodePage(unsigned codePage)
{
    // An untitled document has no file to read again; its submenu is disabled by SetFileName as
    // well.
    if (FileName.isEmpty())
        return;
    // Unlike QuerySave, this offers no save: the choice is to discard the changes or keep the
    // current text.
    if (FEditor->Modified()) {
        const QString question = QStringLiteral("ファイル %1 の内容は変更されています。\n"
                                                "変更を破棄して %2 で開き直しますか？")
                                     .arg(DisplayName(FileName), CodePageName(codePage));
        if (appsupport::AskConfirmation(this, question, QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes)
            return;
    }
    // As in OpenFile: a file that cannot be read throws before anything changes.
    const platform::FileIdentity identity = platform::CaptureFileIdentity(FileName);
    // The code page is given explicitly instead of being detected. The file name stays the same,
    // so SetFileName is not called.
    FEditor->Lines().LoadFromFile(FileName, codePage);
    ExternalChanges->Track(FileName, identity, true);
    FEditor->ShowTop();
    FEditor->SetModified(false);
    lossyFile_ = FEditor->Lines().LoadWasLossy();
    ApplyLossyState();
    if (lossyFile_) {
        appsupport::ShowWarning(
            this,
            QStringLiteral("ファイル %1 は %2 では正しく読み取れませんでした。\n"
                           "読み取れない部分を「\uFFFD」に置き換えて、読み取り専用で開きました。\n"
                           "元のファイルを守るため、保存するときは別の名前を付けてください。")
                .arg(DisplayName(FileName), CodePageName(codePage)));
    }
}

// Runs from ExternalChange's reload callback without asking about unsaved changes; that decision
// lies with ExternalChange.
void TFormMain::ReloadFile()
{
    const int row = FEditor->Row();
    const platform::FileIdentity identity = platform::CaptureFileIdentity(FileName);
    // As in OpenFile: a file that cannot be read throws before anything changes.
    FEditor->Lines().LoadFromFile(FileName);
    FEditor->SetModified(false);
    lossyFile_ = FEditor->Lines().LoadWasLossy();
    ApplyLossyState();
    ExternalChanges->Track(FileName, identity, true);
    // Keeps the caret's row, clamped to the last line, at column 0. With the caret on row 40 and a
    // reloaded file of 10 lines, the caret goes to row 9.
    FEditor->Core().SetCaret(editor::TextPos{std::min(row, FEditor->Lines().Count() - 1), 0});
}

bool TFormMain::QuerySave()
{
    // Returns true when going on is fine: the document is unmodified, Yes was answered and the
    // save succeeded, or any other answer such as No was given.
    if (!FEditor->Modified())
        return true;
    const QString message = QStringLiteral("ファイル ") + DisplayName(FileName) +
                            QStringLiteral(" の内容は変更されています。\n変更を保存しますか？");
    switch (appsupport::AskConfirmation(this, message)) {
    case QMessageBox::Cancel:
        return false;
    case QMessageBox::Yes:
        return SaveFile();
    default:
        return true;
    }
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    // Refused first: a save that throws inside the question leaves the window open.
    event->ignore();
    // The event is accepted only on true. On Cancel or a failed save the window stays open and the
    // recovery copy is kept.
    if (QuerySave()) {
        // Saved, or given up with No: nothing is left to recover.
        Recovery->Discard();
        event->accept();
    }
}

void TFormMain::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepts any drag that carries URLs, including non-local ones; dropEvent filters them.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent* event)
{
    QStringList paths;
    // Only local-file URLs are kept. If none are left, the delayed call opens nothing.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    event->acceptProposedAction();
    // Opened after the drop has been answered, so the dragging program is not held up by the
    // save question or the load.
    QTimer::singleShot(0, this, [this, paths] { OpenDroppedFiles(paths); });
}

// Follows the same rule as the command line: only the first existing regular file is opened, and
// the rest are ignored.
void TFormMain::OpenDroppedFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (QFileInfo(path).isFile()) {
            OpenFile(path);
            return;
        }
    }
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    // Only wheel events on the editor's viewport are handled here; all other events go to the base
    // filter.
    if (watched == FEditor->viewport() && event->type() == QEvent::Wheel) {
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        // A purely sideways scroll goes on to the control's horizontal scrolling.
        if (delta == 0)
            return false;
        // wheelRows_ adds up the deltas and returns whole rows, so small steps such as touchpad
        // movement build up until a full row is reached. The event is consumed even when no row is
        // scrolled yet.
        if (const int rows = wheelRows_.Add(delta))
            FEditor->ScrollLines(rows);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFormMain::ConvertSelectionWith(const std::function<QString(const QString&)>& convert)
{
    // The start is recorded before the replacement, so the converted text can be reselected from
    // the same place.
    const qsizetype start = FEditor->SelStart();
    const QString selected = FEditor->SelText();
    // A failing conversion throws here, before anything has changed.
    const QString result = convert(selected);
    // Text that converts to itself is left alone: no undo step, no change mark.
    if (result != selected)
        FEditor->ReplaceSel(result);
    FEditor->SetSelStart(start);
    // The length the text takes in the editor: a lone CR or LF of the result becomes a line
    // break of two units there.
    FEditor->SetSelLength(editor::EditorDocument::InsertedLength(result));
}

// The flags are the platform locale-mapping constants from BuildActions, passed unchanged to
// MapString.
void TFormMain::ConvertSelection(std::uint32_t flags)
{
    ConvertSelectionWith(
        [flags](const QString& text) { return TStringConvertFunction::MapString(text, flags); });
}

// Each of these command slots passes one QString-to-QString function to ConvertSelectionWith,
// which takes care of replacing and reselecting.
void TFormMain::ActionConvHtmlEscapeExecute()
{
    ConvertSelectionWith(&StringUtility::HtmlEscape);
}

void TFormMain::ActionConvHtmlUnescapeExecute()
{
    ConvertSelectionWith(&TStringConvertFunction::ConvHtmlUnescape);
}

void TFormMain::ActionConvUrlEscapeExecute()
{
    ConvertSelectionWith(&TStringConvertFunction::ConvUrlEscape);
}

void TFormMain::ActionConvUrlUnescapeExecute()
{
    ConvertSelectionWith(&TStringConvertFunction::ConvUrlUnescape);
}

// Converts half-width kana in the selection to full width, through the same replace-and-reselect
// path.
void TFormMain::ActionConvHankakuKanaExecute()
{
    ConvertSelectionWith(&StringUtility::ToZenkaku);
}

}  // namespace mirabek
