/*
 * Drives the main window's file commands against real files in a temporary folder: Save As in
 * every offered encoding and line break, checked byte for byte; refusal of encodings that cannot
 * hold the text; reopening in another code page; the recent-files list kept in an ini file across
 * windows and restarts; and the status-bar fields. The window raises modal boxes and dialogs from
 * inside the command being called, so each test arranges its answers with WhenModalOf or Answer
 * before that command runs. SaveAs packages that arrangement for the save dialog. Handlers can be
 * chained through their last argument when one box leads to another.
 */
#include "mirabek/CodePageNames.h"
#include "mirabek/TFormMain.h"
#include "mirabek/TRecentFilesMenu.h"
#include "mirabek/TSaveAsDialog.h"
#include "mirabek/TStatusFields.h"
#include "tests/mirabek/WindowTestSupport.h"

#include "editor/TEditor.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/MemIniFile.h"
#include "platform/SystemLocale.h"
#include "tests/appsupport/XdgSandbox.h"
#include "tests/support/FileBytes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using mirabek::TFormMain;
using mirabek::TSaveAsDialog;
using platform::LineBreak;

namespace {

// In the next save dialog: shows it to `seen`, chooses the format and the file (or cancels
// when path is empty), after arranging `next`.
void SaveAs(const QString& path, unsigned codePage, bool mark, LineBreak lineBreak,
            std::function<void(TSaveAsDialog*)> seen = {}, std::function<void()> next = {})
{
    // The handler runs once the save dialog is modal. seen gets the dialog before anything in it
    // is changed. next runs before the dialog closes, so the handler for the box the chosen file
    // raises afterwards is in place before this dialog is accepted.
    WhenModalOf<QFileDialog>([=](QFileDialog* fileDialog) {
        auto* dialog = qobject_cast<TSaveAsDialog*>(fileDialog);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), QStringLiteral("SaveDialog1"));
        if (seen)
            seen(dialog);
        if (next)
            next();
        // An empty path cancels only after seen and next have run, so a test can look at the
        // dialog's preselection without saving anything.
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->SelectFormat(codePage, mark, lineBreak);
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    });
}

class FileCommands : public WindowTest {
protected:
    // This is the recent-files ini inside the sandboxed config folder. Tests read exactly what the
    // window wrote and never touch the user's own settings.
    QString RecentIni() const
    {
        return sandbox_.ConfigHome() + QStringLiteral("/Kestrino/Mirabek/mirabek-recent.ini");
    }

    // The field is chosen by a pointer to a member of TStatusFields, so a test names the label
    // directly, for example &TStatusFields::LabelEncoding.
    static QString Field(const TFormMain& window, QLabel* mirabek::TStatusFields::*label)
    {
        return (window.StatusFields->*label)->text();
    }
};

// One encoding's expected bytes, split so that every output can be assembled as prefix, nihon,
// break, a, break. cr and lf are kept apart because in the UTF-16 rows each is two bytes, and CRLF
// is built from the two.
struct EncodingRow {
    const char* name;
    unsigned codePage;
    bool mark;
    QByteArray prefix;  // the mark
    QByteArray nihon;   // "日本"
    QByteArray a;       // "a"
    QByteArray cr;
    QByteArray lf;
};

TEST_F(FileCommands, SaveAsWritesEveryEncodingAndLineBreakByteForByte)
{
    const EncodingRow encodings[] = {
        {"UTF-8", 65001, false, "", "\xE6\x97\xA5\xE6\x9C\xAC", "a", "\r", "\n"},
        {"UTF-8 with mark", 65001, true, "\xEF\xBB\xBF", "\xE6\x97\xA5\xE6\x9C\xAC", "a", "\r",
         "\n"},
        {"UTF-16 LE", 1200, true, "\xFF\xFE", "\xE5\x65\x2C\x67", QByteArray("a\0", 2),
         QByteArray("\r\0", 2), QByteArray("\n\0", 2)},
        {"UTF-16 BE", 1201, true, "\xFE\xFF", "\x65\xE5\x67\x2C", QByteArray("\0a", 2),
         QByteArray("\0\r", 2), QByteArray("\0\n", 2)},
        {"Windows-31J", 932, false, "", "\x93\xFA\x96\x7B", "a", "\r", "\n"},
        {"EUC-JP", 20932, false, "", "\xC6\xFC\xCB\xDC", "a", "\r", "\n"},
        {"ISO-2022-JP", 50220, false, "", "\x1B$BF|K\\\x1B(B", "a", "\r", "\n"},
    };
    // An EUC-JP file with CR breaks: the dialog starts at the document's own format.
    WriteBytes(Path("euc.txt"), "\xC6\xFC\xCB\xDC\ra\r");
    // The document's loaded format is the first baseline: the first dialog must preselect the code
    // page and CR breaks read from euc.txt.
    auto window = Start({Path("euc.txt")});
    ASSERT_EQ(window->FEditor->Lines()[0], QStringLiteral("日本"));
    platform::TextFileFormat expected = window->FEditor->Lines().Format();
    ASSERT_EQ(expected.codePage, 20932u);
    ASSERT_EQ(expected.lineBreak, LineBreak::Cr);

    int number = 0;
    for (const EncodingRow& row : encodings) {
        // Every row is saved with all three breaks, 7 rows times 3 for 21 saves. Each save goes to
        // a new out<n>.txt, so no save overwrites an earlier one.
        for (const LineBreak lineBreak : {LineBreak::CrLf, LineBreak::Lf, LineBreak::Cr}) {
            SCOPED_TRACE(std::string(row.name) + " " +
                         mirabek::LineBreakName(lineBreak).toStdString());
            const QString path = Path(QStringLiteral("out%1.txt").arg(++number));
            // CRLF is the row's cr followed by its lf. For UTF-16 LE that gives four bytes, not a
            // literal two-byte CRLF.
            const QByteArray lineBreakBytes = lineBreak == LineBreak::CrLf ? row.cr + row.lf
                                              : lineBreak == LineBreak::Cr ? row.cr
                                                                           : row.lf;
            // Each dialog starts at what the last Save As chose.
            platform::TextFileFormat preselected;
            // expected becomes the document's format after each save, so this checks that each
            // dialog starts at the last choice. For example, the second save (UTF-8 with LF) opens
            // preselected to UTF-8, no mark and CRLF, which is what the first save chose.
            SaveAs(path, row.codePage, row.mark, lineBreak,
                   [&preselected](TSaveAsDialog* dialog) { preselected = dialog->Format(); });
            ASSERT_TRUE(window->SaveFileAs());
            EXPECT_EQ(preselected.codePage, expected.codePage);
            EXPECT_EQ(preselected.byteOrderMark, expected.byteOrderMark);
            EXPECT_EQ(preselected.lineBreak, expected.lineBreak);
            // The document's two lines are written in the chosen format, each followed by the
            // chosen break.
            EXPECT_EQ(ReadBytes(path),
                      row.prefix + row.nihon + lineBreakBytes + row.a + lineBreakBytes);
            expected = window->FEditor->Lines().Format();
            EXPECT_EQ(expected.codePage, row.codePage);
            EXPECT_EQ(expected.byteOrderMark, row.mark);
            EXPECT_EQ(Field(*window, &mirabek::TStatusFields::LabelEncoding),
                      mirabek::EncodingName(expected));
            EXPECT_EQ(Field(*window, &mirabek::TStatusFields::LabelLineBreak),
                      mirabek::LineBreakName(lineBreak));
        }
    }
    // After the last pass number is 21, and the window names out21.txt: each Save As makes the new
    // file the document's file.
    EXPECT_EQ(window->FileName, Path(QStringLiteral("out%1.txt").arg(number)));
}

TEST_F(FileCommands, AnEncodingThatCannotHoldTheTextIsRefusedAndNothingIsWritten)
{
    WriteBytes(Path("emoji.txt"), "\xF0\x9F\x98\x80 smile\n");
    auto window = Start({Path("emoji.txt")});
    // Typing makes the document modified. The later check that it still is shows that the refused
    // saves left the document as it was.
    window->FEditor->Core().TypeText(QStringLiteral("x"));

    // Refused, chosen again, refused again, cancelled.
    SeenBox first;
    SeenBox second;
    // The nesting orders the handlers. The Save As to sjis.txt raises a question, answered yes,
    // which brings the dialog back. That dialog chooses jis.txt, and the question it raises is
    // cancelled. Each step arranges the next handler before its own box closes.
    SaveAs(Path("sjis.txt"), 932, false, LineBreak::CrLf, {}, [&] {
        Answer(QStringLiteral("はい(&Y)"), &first, [&] {
            SaveAs(Path("jis.txt"), 50220, false, LineBreak::Lf, {},
                   [&] { Answer(QStringLiteral("キャンセル"), &second); });
        });
    });
    EXPECT_FALSE(window->SaveFileAs());
    EXPECT_EQ(first.title, QStringLiteral("確認"));
    EXPECT_TRUE(first.text.contains(QStringLiteral("Shift_JIS (Windows-31J) で保存できない文字")))
        << first.text.toStdString();
    EXPECT_TRUE(second.text.contains(QStringLiteral("ISO-2022-JP"))) << second.text.toStdString();
    // Neither target exists afterwards: the refusal comes before any byte is written.
    EXPECT_FALSE(QFileInfo::exists(Path("sjis.txt")));
    EXPECT_FALSE(QFileInfo::exists(Path("jis.txt")));
    EXPECT_EQ(window->FEditor->Lines()[0], QStringLiteral("x😀 smile"));
    EXPECT_TRUE(window->FEditor->Modified());
    // The document keeps the code page it was loaded with. A refused Save As does not switch the
    // format.
    EXPECT_EQ(window->FEditor->Lines().Format().codePage, 65001u);
    EXPECT_EQ(window->FileName, Path("emoji.txt"));
}

TEST_F(FileCommands, ReopenInAnEncodingAsksFirstAndReadsStrictly)
{
    auto window = Start();
    // With no file open there is nothing to reopen, so the menu stays disabled until a file is
    // loaded.
    EXPECT_FALSE(window->MenuReopen->menuAction()->isEnabled());

    // The file's bytes come from the platform converter. The final save can then be compared
    // against the very same bytes.
    const QByteArray sjis =
        platform::UTF16ToAnsi(QStringLiteral("日本語のメモです。\r\n二行目\r\n"), 932);
    WriteBytes(Path("memo.txt"), sjis);
    window->OpenFile(Path("memo.txt"));
    ASSERT_EQ(window->FEditor->Lines().Format().codePage, 932u);
    EXPECT_TRUE(window->MenuReopen->menuAction()->isEnabled());
    // Actions are found by object name: ActionReopen followed by the code page number.
    QAction* asEucJp = window->MenuReopen->findChild<QAction*>(QStringLiteral("ActionReopen20932"));
    QAction* asWindows31J =
        window->MenuReopen->findChild<QAction*>(QStringLiteral("ActionReopen932"));
    ASSERT_TRUE(asEucJp && asWindows31J);

    window->FEditor->Core().TypeText(QStringLiteral("x"));
    SeenBox question;
    // The question comes because the document is modified. Answering no leaves the typed text and
    // the modified flag in place.
    Answer(QStringLiteral("いいえ(&N)"), &question);
    asEucJp->trigger();
    EXPECT_TRUE(question.text.contains(QStringLiteral("memo.txt"))) << question.text.toStdString();
    EXPECT_EQ(window->FEditor->Lines()[0], QStringLiteral("x日本語のメモです。"));
    EXPECT_TRUE(window->FEditor->Modified());

    // Shift_JIS bytes are no EUC-JP: read with substitutes, read-only, and said so.
    SeenBox warning;
    // Yes to the question; the chained handler then takes the warning box raised by the strict
    // read.
    Answer(QStringLiteral("はい(&Y)"), nullptr,
           [&warning] { Answer(QStringLiteral("OK"), &warning); });
    asEucJp->trigger();
    EXPECT_EQ(warning.title, QStringLiteral("警告"));
    EXPECT_TRUE(warning.text.contains(QStringLiteral("EUC-JP"))) << warning.text.toStdString();
    // Bytes the encoding cannot decode are read as U+FFFD, and the document opens read-only, so
    // the substitutes cannot be saved over the file.
    EXPECT_TRUE(window->FEditor->ReadOnly());
    EXPECT_FALSE(window->FEditor->Modified());
    EXPECT_TRUE(window->FEditor->Lines()[0].contains(QChar(0xFFFD)));
    EXPECT_EQ(Field(*window, &mirabek::TStatusFields::LabelEncoding), QStringLiteral("EUC-JP"));
    EXPECT_EQ(Field(*window, &mirabek::TStatusFields::LabelLineBreak), QStringLiteral("CRLF"));

    // And back, without a question: nothing was changed.
    asWindows31J->trigger();
    // Reopening an unmodified document asks nothing, and a clean read clears the read-only state.
    EXPECT_FALSE(window->FEditor->ReadOnly());
    EXPECT_EQ(window->FEditor->Lines()[0], QStringLiteral("日本語のメモです。"));
    EXPECT_EQ(window->FEditor->Lines()[1], QStringLiteral("二行目"));
    EXPECT_EQ(Field(*window, &mirabek::TStatusFields::LabelEncoding),
              QStringLiteral("Shift_JIS (Windows-31J)"));
    EXPECT_TRUE(window->SaveFile());
    // The round trip through EUC-JP and back leaves the saved bytes identical to the original.
    EXPECT_EQ(ReadBytes(Path("memo.txt")), sjis);

    // A file that is gone: an error, and the document stays.
    window->FEditor->Core().TypeText(QStringLiteral("y"));
    ASSERT_TRUE(QFile::remove(Path("memo.txt")));
    Answer(QStringLiteral("はい(&Y)"));
    // The question is answered yes and the read then fails on the missing file. The exception
    // reaches the caller, and the typed text and the modified flag survive.
    EXPECT_THROW(window->ReopenWithCodePage(932), platform::Exception);
    EXPECT_EQ(window->FEditor->Lines()[0], QStringLiteral("y日本語のメモです。"));
    EXPECT_TRUE(window->FEditor->Modified());
}

TEST_F(FileCommands, RecentFilesSurviveARestartAndGoneFilesAreGreyed)
{
    WriteBytes(Path("a.txt"), "a\n");
    // The ampersand checks that the menu text escapes it (shown doubled below), so it is not taken
    // as a mnemonic.
    WriteBytes(Path("b&c.txt"), "b\n");
    {
        auto window = Start({Path("a.txt")});
        window->OpenFile(Path("b&c.txt"));
        SaveAs(Path("saved.txt"), 65001, false, LineBreak::Lf);
        ASSERT_TRUE(window->SaveFileAs());
        // Opening a.txt again moves it to the front instead of adding a second entry.
        window->OpenFile(Path("a.txt"));  // again: moves to the front, once
    }
    // Deleting the file after the first window is gone lets the restarted window find it missing.
    ASSERT_TRUE(QFile::remove(Path("b&c.txt")));
    EXPECT_TRUE(QFileInfo::exists(RecentIni()));

    auto window = Start();
    // The menu is filled on aboutToShow, so the signal is emitted by hand before its actions are
    // read.
    emit window->MenuRecentFiles->aboutToShow();
    const QList<QAction*> items = window->MenuRecentFiles->actions();
    ASSERT_GE(items.size(), 4);
    // Entries are numbered most recent first: a.txt was opened last, saved.txt came from the Save
    // As, and b&c.txt came before that.
    EXPECT_EQ(items[0]->text(), QStringLiteral("&1 ") + Path("a.txt"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("&2 ") + Path("saved.txt"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("&3 ") + Path("b&&c.txt"));
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_TRUE(items[1]->isEnabled());
    // The missing file stays listed, but disabled.
    EXPECT_FALSE(items[2]->isEnabled());
    EXPECT_TRUE(items[3]->isSeparator());

    // saved.txt holds the text "b" because it was saved from the document opened from b&c.txt.
    items[1]->trigger();
    EXPECT_EQ(window->FileName, Path("saved.txt"));
    EXPECT_EQ(window->FEditor->Lines()[0], QStringLiteral("b"));

    window->MenuRecentFiles->ActionClear->trigger();
    EXPECT_TRUE(window->MenuRecentFiles->Files().isEmpty());
    // Clearing also empties the RecentFiles section on disk, not only the menu.
    EXPECT_TRUE(
        platform::MemIniFile(RecentIni()).ReadSection(QStringLiteral("RecentFiles")).isEmpty());
}

TEST_F(FileCommands, TwoWindowsKeepEachOthersRecentFiles)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        WriteBytes(Path(name), "x\n");
    auto first = Start({Path("a.txt")});
    auto second = Start({Path("b.txt")});
    // The first window's list includes b.txt, which only the second window opened, so the stored
    // list is shared rather than each window keeping its own copy.
    first->OpenFile(Path("c.txt"));
    EXPECT_EQ(first->MenuRecentFiles->Files(),
              QStringList({Path("c.txt"), Path("b.txt"), Path("a.txt")}));
}

TEST_F(FileCommands, AnUnreadableRecentFilesListIsReportedOnceAndLeftAlone)
{
    // A folder at the ini's path makes the list impossible to read as a file.
    QDir().mkpath(RecentIni());  // a folder where the file belongs
    SeenBox atStart;
    // The error box appears while the window starts, so its answer is arranged before Start.
    Answer(QStringLiteral("OK"), &atStart);
    WriteBytes(Path("a.txt"), "a\n");
    auto window = Start({Path("a.txt")});
    EXPECT_EQ(atStart.title, QStringLiteral("Mirabek"));
    EXPECT_EQ(window->FileName, Path("a.txt"));
    // The list still works in memory for this session, while the folder on disk is left untouched.
    EXPECT_EQ(window->MenuRecentFiles->Files(), QStringList({Path("a.txt")}));
    EXPECT_TRUE(QFileInfo(RecentIni()).isDir());
}

TEST_F(FileCommands, StatusBarFieldsFollowLoadCaretAndInsertKeyBesideTheHints)
{
    // The file begins with a UTF-8 mark, and its first line holds a character outside the BMP, as
    // the assertion below shows.
    WriteBytes(Path("bom.txt"),
               "\xEF\xBB\xBF\xF0\xA0\x80\x8B\xE3\x81\x82\xE3\x81\x84\r\n\xE4\xBA\x8C\r\n");
    auto window = Start({Path("bom.txt")});
    ASSERT_EQ(window->FEditor->Lines()[0], QStringLiteral("𠀋あい"));
    const auto field = [&window](QLabel* mirabek::TStatusFields::*label) {
        return Field(*window, label);
    };
    EXPECT_EQ(field(&mirabek::TStatusFields::LabelCaret), QStringLiteral("行 1, 列 1"));
    EXPECT_EQ(field(&mirabek::TStatusFields::LabelEncoding), QStringLiteral("UTF-8 (BOM付き)"));
    EXPECT_EQ(field(&mirabek::TStatusFields::LabelLineBreak), QStringLiteral("CRLF"));
    EXPECT_EQ(field(&mirabek::TStatusFields::LabelOverwrite), QStringLiteral("挿入"));

    // The surrogate pair is one column, whichever way the caret crosses it.
    QTest::keyClick(window->FEditor, Qt::Key_End);
    EXPECT_EQ(field(&mirabek::TStatusFields::LabelCaret), QStringLiteral("行 1, 列 4"));
    QTest::keyClick(window->FEditor, Qt::Key_Left);
    QTest::keyClick(window->FEditor, Qt::Key_Left);
    EXPECT_EQ(field(&mirabek::TStatusFields::LabelCaret), QStringLiteral("行 1, 列 2"));
    QTest::keyClick(window->FEditor, Qt::Key_Left);
    EXPECT_EQ(field(&mirabek::TStatusFields::LabelCaret), QStringLiteral("行 1, 列 1"));
    // The line changing under the caret's place is counted anew.
    QTest::keyClick(window->FEditor, Qt::Key_End);
    // Replacing the two units of the pair with "ab" makes the line four characters long, so End
    // now reports column 5.
    window->FEditor->Lines().Replace({0, 0}, {0, 2}, QStringLiteral("ab"));
    QTest::keyClick(window->FEditor, Qt::Key_End);
    EXPECT_EQ(field(&mirabek::TStatusFields::LabelCaret), QStringLiteral("行 1, 列 5"));
    window->FEditor->SetModified(false);
    QTest::keyClick(window->FEditor, Qt::Key_Down);
    QTest::keyClick(window->FEditor, Qt::Key_Home);
    EXPECT_EQ(field(&mirabek::TStatusFields::LabelCaret), QStringLiteral("行 2, 列 1"));

    // Insert toggles between insert and overwrite, and the field follows each press.
    QTest::keyClick(window->FEditor, Qt::Key_Insert);
    EXPECT_EQ(field(&mirabek::TStatusFields::LabelOverwrite), QStringLiteral("上書き"));
    QTest::keyClick(window->FEditor, Qt::Key_Insert);
    EXPECT_EQ(field(&mirabek::TStatusFields::LabelOverwrite), QStringLiteral("挿入"));

    // A command's long hint shows on the left while the fields stay.
    window->ActionFileOpen->showStatusText(window.get());
    EXPECT_EQ(window->StatusBar1->currentMessage(), QStringLiteral("開く"));
    EXPECT_TRUE(window->StatusFields->LabelCaret->isVisible());

    window->ActionFileNew->trigger();
    EXPECT_EQ(field(&mirabek::TStatusFields::LabelCaret), QStringLiteral("行 1, 列 1"));
}

}  // namespace
