/*
 * Drives the main editor window through its public actions and members, and checks what it shows,
 * what it writes to disk and which message boxes it raises. Each test builds a window through the
 * fixture's Start and fills temporary files with raw bytes. Before the call that will show a modal
 * box or file dialog, the test registers the answer to it, because those calls block until the box
 * closes. Handlers chain: the callback given to one answer registers the handler for the box that
 * follows, so nested questions such as save, then name, then overwrite are answered in order.
 * Several tests loop over tables of cases, and SCOPED_TRACE names the failing row.
 */
#include "mirabek/TFormMain.h"
#include "tests/mirabek/WindowTestSupport.h"

#include "editor/TEditor.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/MemIniFile.h"
#include "platform/SystemLocale.h"
#include "platform/TextFile.h"
#include "tests/appsupport/XdgSandbox.h"
#include "tests/support/FileBytes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using mirabek::TFormMain;

namespace {

// Says yes to the file dialog's own question whether to replace an existing file.
void ConfirmOverwrite(std::function<void()> next)
{
    // next runs before the Yes click, so the handler for whatever box follows the overwrite
    // question is registered before that box can appear.
    WhenModalOf<QMessageBox>([next](QMessageBox* box) {
        next();
        box->button(QMessageBox::Yes)->click();
    });
}

// Picks a file in the next file dialog, or cancels it when path is empty.
void ChooseFile(const QString& path, std::function<void()> next = {})
{
    // As in ConfirmOverwrite, next is called first, so a follow-up handler is already waiting when
    // accepting or rejecting this dialog opens another box.
    WhenModalOf<QFileDialog>([path, next](QFileDialog* dialog) {
        if (next)
            next();
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides its override
    });
}

// The helpers reach into the window's editor directly, so a test can set up text and selection
// without sending keys or mouse events.
class MirabekWindow : public WindowTest {
protected:
    static void Type(TFormMain& window, const QString& text)
    {
        // This goes through the editor core's typing path rather than Lines().SetText, so the
        // change counts as an edit: the document becomes modified and can be undone, as the
        // unsaved-changes tests expect.
        window.FEditor->Core().TypeText(text);
    }

    static void Select(TFormMain& window, qsizetype start, qsizetype length)
    {
        // The start is set before the length. With start 1 and the selected word's length, the
        // conversion tests select just the text between the brackets.
        window.FEditor->SetSelStart(start);
        window.FEditor->SetSelLength(length);
    }
};

TEST_F(MirabekWindow, CommandLineOpensTheFirstExistingFileByItsAbsolutePath)
{
    WriteBytes(Path("a.txt"), "alpha\n");
    WriteBytes(Path("b.txt"), "beta\n");
    // Relative command-line names are resolved against the current directory, so it must point at
    // the temporary folder before Start. missing.txt is skipped, a.txt, the first name that
    // exists, opens under its absolute path, and b.txt is ignored.
    QDir::setCurrent(files_.path());
    auto window =
        Start({QStringLiteral("missing.txt"), QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    EXPECT_EQ(window->windowTitle(), QStringLiteral("a.txt - Mirabek"));
    EXPECT_EQ(window->FileName, Path("a.txt"));
    EXPECT_EQ(window->FEditor->Lines()[0], QStringLiteral("alpha"));
    EXPECT_FALSE(window->FEditor->Modified());
}

TEST_F(MirabekWindow, StartsWithAnUntitledDocument)
{
    // A missing file on the command line does not stop start-up; the window falls back to an
    // unnamed document.
    auto window = Start({Path("missing.txt")});
    EXPECT_EQ(window->windowTitle(), QStringLiteral("無題 - Mirabek"));
    EXPECT_TRUE(window->FileName.isEmpty());
}

TEST_F(MirabekWindow, UnsavedChangesQuestionAndItsThreeAnswers)
{
    auto window = Start();
    Type(*window, QStringLiteral("メモ"));

    // The SeenBox passed with an answer keeps the title and text of the box answered, so the
    // question's wording can be checked after the action returns.
    SeenBox seen;
    // Cancel must leave both the text and the modified flag untouched, as the next lines check.
    Answer(QStringLiteral("キャンセル"), &seen);
    window->ActionFileNew->trigger();
    EXPECT_EQ(seen.title, QStringLiteral("確認"));
    EXPECT_EQ(seen.text,
              QStringLiteral("ファイル 無題 の内容は変更されています。\n変更を保存しますか？"));
    EXPECT_EQ(window->FEditor->Lines()[0], QStringLiteral("メモ"));
    EXPECT_TRUE(window->FEditor->Modified());

    // Yes on an unnamed document asks for a name; cancelling that dialog is Cancel.
    Answer(QStringLiteral("はい(&Y)"), nullptr, [] { ChooseFile(QString()); });
    window->ActionFileNew->trigger();
    EXPECT_EQ(window->FEditor->Lines()[0], QStringLiteral("メモ"));
    EXPECT_TRUE(window->FEditor->Modified());

    // No discards the edit: the new document is empty, unmodified and has no undo history leading
    // back to the discarded text.
    Answer(QStringLiteral("いいえ(&N)"));
    window->ActionFileNew->trigger();
    EXPECT_EQ(window->FEditor->Lines().Text(), QString());
    EXPECT_FALSE(window->FEditor->Modified());
    EXPECT_FALSE(window->FEditor->CanUndo());
}

TEST_F(MirabekWindow, YesSavesUnderTheChosenNameThenGoesOn)
{
    WriteBytes(Path("next.txt"), "next\n");
    auto window = Start();
    Type(*window, QStringLiteral("first"));
    // The Yes handler registers the file-dialog handler, so the save question and then the name
    // dialog are both answered during OpenFile.
    Answer(QStringLiteral("はい(&Y)"), nullptr, [this] { ChooseFile(Path("saved")); });
    window->OpenFile(Path("next.txt"));
    // The default suffix is added to a name without one.
    EXPECT_EQ(ReadBytes(Path("saved.txt")), QByteArray("first"));
    EXPECT_EQ(window->FileName, Path("next.txt"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("next.txt - Mirabek"));
}

TEST_F(MirabekWindow, SaveOnANamedDocumentWritesWithoutAskingAndKeepsTheCaption)
{
    WriteBytes(Path("memo.txt"), "one\r\n");
    auto window = Start({Path("memo.txt")});
    // The caret starts at the beginning of the line, so "zero " lands before the file's text, and
    // the saved bytes keep the file's CR LF break.
    Type(*window, QStringLiteral("zero "));
    EXPECT_TRUE(window->SaveFile());
    EXPECT_EQ(ReadBytes(Path("memo.txt")), QByteArray("zero one\r\n"));
    EXPECT_FALSE(window->FEditor->Modified());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("memo.txt - Mirabek"));
}

TEST_F(MirabekWindow, AFileThatCannotBeReadLeavesTheDocumentAsItWas)
{
    WriteBytes(Path("memo.txt"), "kept\n");
    auto window = Start({Path("memo.txt")});
    Type(*window, QStringLiteral("edited "));
    // No is registered for the unsaved-changes question that OpenFile asks before reading, so any
    // failure comes from the read, not from a save.
    Answer(QStringLiteral("いいえ(&N)"));
    QDir(files_.path()).mkdir(QStringLiteral("folder"));
    // A folder cannot be read as a file. The throw must leave the text, name, caption, modified
    // flag and undo history exactly as they were before the open.
    EXPECT_THROW(window->OpenFile(Path("folder")), platform::Exception);
    EXPECT_EQ(window->FEditor->Lines()[0], QStringLiteral("edited kept"));
    EXPECT_EQ(window->FileName, Path("memo.txt"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("memo.txt - Mirabek"));
    EXPECT_TRUE(window->FEditor->Modified());
    EXPECT_TRUE(window->FEditor->CanUndo());
}

TEST_F(MirabekWindow, AFailedSaveOnCloseKeepsTheWindowAndTheText)
{
    QDir(files_.path()).mkdir(QStringLiteral("gone"));
    WriteBytes(Path("gone/memo.txt"), "text\n");
    auto window = Start({Path("gone/memo.txt")});
    Type(*window, QStringLiteral("more "));
    // Removing the folder after opening makes the later save to the same path fail.
    ASSERT_TRUE(QDir(Path("gone")).removeRecursively());

    SeenBox error;
    // The Yes handler registers OK for the error box that the failed save raises, and the SeenBox
    // keeps that box's text.
    Answer(QStringLiteral("はい(&Y)"), nullptr, [&error] { Answer(QStringLiteral("OK"), &error); });
    // close() returns false when the close is refused, so a failed save cancels the close instead
    // of losing the edit.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(error.text.contains(QStringLiteral("memo.txt"))) << error.text.toStdString();
    EXPECT_EQ(window->FEditor->Lines()[0], QStringLiteral("more text"));
    EXPECT_TRUE(window->FEditor->Modified());
}

TEST_F(MirabekWindow, CloseAsksAndClosesOnNo)
{
    auto window = Start();
    Type(*window, QStringLiteral("x"));
    Answer(QStringLiteral("キャンセル"));
    // Cancel refuses the close. No closes without saving, and close() then returns true.
    EXPECT_FALSE(window->close());
    Answer(QStringLiteral("いいえ(&N)"));
    EXPECT_TRUE(window->close());
}

// One row per conversion command: a pointer to the TFormMain member that holds its action, the
// text to select, and the text expected in its place.
struct ConversionCase {
    QAction* TFormMain::*action;
    QString selected;
    QString converted;
};

TEST_F(MirabekWindow, EachConversionReplacesTheSelectionSelectedAndUndoable)
{
    const ConversionCase cases[] = {
        {&TFormMain::ActionConvHira, QStringLiteral("カタカナ"), QStringLiteral("かたかな")},
        {&TFormMain::ActionConvKata, QStringLiteral("ひらがな"), QStringLiteral("ヒラガナ")},
        {&TFormMain::ActionConvZen, QStringLiteral("Ab1"), QStringLiteral("Ａｂ１")},
        {&TFormMain::ActionConvHan, QStringLiteral("Ａｂ１"), QStringLiteral("Ab1")},
        {&TFormMain::ActionConvLower, QStringLiteral("ABC"), QStringLiteral("abc")},
        {&TFormMain::ActionConvUpper, QStringLiteral("abc"), QStringLiteral("ABC")},
        {&TFormMain::ActionConvHtmlEscape, QStringLiteral("a<b"), QStringLiteral("a&lt;b")},
        {&TFormMain::ActionConvHtmlUnescape, QStringLiteral("a&lt;b"), QStringLiteral("a<b")},
        {&TFormMain::ActionConvUrlEscape, QStringLiteral("a b\r\nc"), QStringLiteral("a+b%0d%0ac")},
        {&TFormMain::ActionConvUrlUnescape, QStringLiteral("a+b%41"), QStringLiteral("a bA")},
        {&TFormMain::ActionConvHankakuKana, QStringLiteral("ﾃﾞｰﾀ"), QStringLiteral("データ")},
    };
    auto window = Start();
    for (const ConversionCase& row : cases) {
        SCOPED_TRACE(row.selected.toStdString());
        // The brackets around the selection show that the conversion touches only the selected
        // span, not its neighbours.
        const QString before = QStringLiteral("[") + row.selected + QStringLiteral("]");
        window->FEditor->Lines().SetText(before);
        Select(*window, 1, row.selected.size());
        (window.get()->*row.action)->trigger();
        EXPECT_EQ(window->FEditor->Lines().Text(),
                  QStringLiteral("[") + row.converted + QStringLiteral("]"));
        // After the conversion, the result itself is selected from the same start. A single Undo
        // then restores both the original text and the original selection.
        EXPECT_EQ(window->FEditor->SelStart(), 1);
        EXPECT_EQ(window->FEditor->SelText(), row.converted);

        window->FEditor->Undo();
        EXPECT_EQ(window->FEditor->Lines().Text(), before);
        EXPECT_EQ(window->FEditor->SelStart(), 1);
        EXPECT_EQ(window->FEditor->SelText(), row.selected);
    }
}

TEST_F(MirabekWindow, ConvertingTwiceWorksOnTheFirstResult)
{
    auto window = Start();
    window->FEditor->Lines().SetText(QStringLiteral("<"));
    window->FEditor->SelectAll();
    // The second escape works on the "&lt;" that the first one left selected, turning its
    // ampersand into "&amp;". This shows the result stays selected between commands.
    window->ActionConvHtmlEscape->trigger();
    window->ActionConvHtmlEscape->trigger();
    EXPECT_EQ(window->FEditor->Lines().Text(), QStringLiteral("&amp;lt;"));
    EXPECT_EQ(window->FEditor->SelText(), QStringLiteral("&amp;lt;"));
}

TEST_F(MirabekWindow, ABadEscapeChangesNothing)
{
    auto window = Start();
    window->FEditor->Lines().SetText(QStringLiteral("x%zz"));
    Select(*window, 1, 3);
    // "%zz" is not a valid escape. The exception passes out of trigger and no undo step is
    // recorded, so the text, selection and undo history stay as before.
    EXPECT_THROW(window->ActionConvUrlUnescape->trigger(), platform::Exception);
    EXPECT_EQ(window->FEditor->Lines().Text(), QStringLiteral("x%zz"));
    EXPECT_EQ(window->FEditor->SelStart(), 1);
    EXPECT_EQ(window->FEditor->SelLength(), 3);
    EXPECT_FALSE(window->FEditor->CanUndo());
}

TEST_F(MirabekWindow, ALineFeedFromAnEscapeIsSelectedAsTheLineBreakItBecomes)
{
    auto window = Start();
    window->FEditor->Lines().SetText(QStringLiteral("a%0Ab"));
    window->FEditor->SelectAll();
    window->ActionConvUrlUnescape->trigger();
    // The unescaped line feed splits the line in two. Text-based selection reports lines joined
    // with CR LF, so the selection reads "a\r\nb".
    EXPECT_EQ(window->FEditor->Lines().Count(), 2);
    EXPECT_EQ(window->FEditor->SelStart(), 0);
    EXPECT_EQ(window->FEditor->SelText(), QStringLiteral("a\r\nb"));
}

TEST_F(MirabekWindow, AZeroCharacterFromAnEscapeIsKeptAndSaved)
{
    auto window = Start();
    window->FEditor->Lines().SetText(QStringLiteral("a%00b"));
    window->FEditor->SelectAll();
    window->ActionConvUrlUnescape->trigger();
    // A QStringView with an explicit length keeps the zero character, which would otherwise end a
    // plain literal.
    EXPECT_EQ(window->FEditor->Lines()[0], QStringView(u"a\0b", 3).toString());
    // The dialog handler is registered before SaveFileAs opens the dialog.
    ChooseFile(Path("zero.txt"));
    ASSERT_TRUE(window->SaveFileAs());
    EXPECT_EQ(ReadBytes(Path("zero.txt")), QByteArray("a\0b", 3));
}

TEST_F(MirabekWindow, NothingSelectedLeavesTextAndCaret)
{
    auto window = Start();
    window->FEditor->Lines().SetText(QStringLiteral("abc"));
    Select(*window, 2, 0);
    // Every command in the Convert menu is triggered with an empty selection at offset 2. None may
    // change the text, move the caret or mark the document modified.
    for (QAction* action : window->MenuConvert->actions())
        action->trigger();
    EXPECT_EQ(window->FEditor->Lines().Text(), QStringLiteral("abc"));
    EXPECT_EQ(window->FEditor->SelStart(), 2);
    EXPECT_FALSE(window->FEditor->Modified());
}

TEST_F(MirabekWindow, ReadOnlyEditorOnlyChangesTheSelection)
{
    auto window = Start();
    window->FEditor->Lines().SetText(QStringLiteral("<abcdef"));
    window->FEditor->SetReadOnly(true);
    Select(*window, 0, 1);
    // The editor is read-only, so the text stays. The selection still takes the result's length:
    // "&lt;" has four characters, so from offset 0 it covers "<abc".
    window->ActionConvHtmlEscape->trigger();
    EXPECT_EQ(window->FEditor->Lines().Text(), QStringLiteral("<abcdef"));
    EXPECT_EQ(window->FEditor->SelText(), QStringLiteral("<abc"));
}

struct RoundTripCase {
    const char* name;
    QByteArray bytes;
};

TEST_F(MirabekWindow, FilesComeBackFromOpenAndSaveByteForByte)
{
    const QString text = QStringLiteral("日本語のテキスト、半角ｶﾅと全角Ａ。\nsecond line 二行目");
    // Builds the expected file bytes from text. Each LF becomes the given break and an optional
    // final break is added. UTF-16 is then written by hand after its byte-order mark, and every
    // other code page goes through UTF16ToAnsi.
    const auto encode = [&text](unsigned codePage, const char* lineBreak, bool finalBreak) {
        QString withBreaks = text;
        withBreaks.replace(QStringLiteral("\n"), QString::fromLatin1(lineBreak));
        if (finalBreak)
            withBreaks += QString::fromLatin1(lineBreak);
        if (codePage == platform::CodePageUtf16LE || codePage == platform::CodePageUtf16BE) {
            QByteArray bytes = codePage == platform::CodePageUtf16LE ? QByteArray("\xFF\xFE")
                                                                     : QByteArray("\xFE\xFF");
            // Each code unit is split into a high and a low byte, low first for little endian:
            // 'x', 0x0078, becomes 78 00 in LE and 00 78 in BE.
            for (QChar unit : withBreaks) {
                const char high = static_cast<char>(unit.unicode() >> 8);
                const char low = static_cast<char>(unit.unicode() & 0xFF);
                bytes.append(codePage == platform::CodePageUtf16LE ? low : high);
                bytes.append(codePage == platform::CodePageUtf16LE ? high : low);
            }
            return bytes;
        }
        return platform::UTF16ToAnsi(withBreaks, codePage);
    };
    // Only one case gets the UTF-8 mark, added by hand, so the test also checks that a mark found
    // when reading is written back.
    const QByteArray utf8Mark("\xEF\xBB\xBF");
    const RoundTripCase cases[] = {
        {"utf-8, LF, final break", encode(65001, "\n", true)},
        {"utf-8 with mark, CR LF, no final break", utf8Mark + encode(65001, "\r\n", false)},
        {"utf-16 LE with mark, CR LF", encode(platform::CodePageUtf16LE, "\r\n", true)},
        {"utf-16 BE with mark, CR, no final break", encode(platform::CodePageUtf16BE, "\r", false)},
        {"windows-31j, CR LF", encode(932, "\r\n", true)},
        {"windows-31j, CR, no final break", encode(932, "\r", false)},
        {"euc-jp, LF", encode(20932, "\n", true)},
    };
    auto window = Start();
    for (const RoundTripCase& row : cases) {
        SCOPED_TRACE(row.name);
        WriteBytes(Path("file.txt"), row.bytes);
        window->OpenFile(Path("file.txt"));
        // ASSERT stops the loop on a wrong decode, before a save could be compared. Only the first
        // line is checked: section 0 is the text up to the first LF.
        ASSERT_EQ(window->FEditor->Lines()[0], text.section(u'\n', 0, 0));
        // Gone from the disk, the modified document is written anew from what was read.
        QFile::remove(Path("file.txt"));
        // The document is marked modified as though it had been edited. The rewrite must then
        // reproduce the original bytes exactly, including the mark, encoding, line breaks and
        // final break.
        window->FEditor->SetModified(true);
        ASSERT_TRUE(window->SaveFile());
        EXPECT_EQ(ReadBytes(Path("file.txt")), row.bytes);
    }
}

TEST_F(MirabekWindow, NewKeepsTheEncodingOfTheLastOpen)
{
    // A UTF-16 LE file with its mark, the letter x and a CR LF break.
    WriteBytes(Path("wide.txt"), QByteArray("\xFF\xFEx\0\r\0\n\0", 8));
    auto window = Start({Path("wide.txt")});
    // New keeps the encoding and mark of the file opened before it: the single typed line is saved
    // as the mark plus "y" in two UTF-16 LE bytes, with no final break.
    window->ActionFileNew->trigger();
    Type(*window, QStringLiteral("y"));
    ChooseFile(Path("new.txt"));
    ASSERT_TRUE(window->SaveFileAs());
    EXPECT_EQ(ReadBytes(Path("new.txt")), QByteArray("\xFF\xFEy\0", 4));
}

TEST_F(MirabekWindow, AWindowThatOpenedNoFileWritesLineFeeds)
{
    // With no file ever opened, the break entered with Enter is saved as a lone LF.
    auto window = Start();
    window->FEditor->Core().TypeText(QStringLiteral("a"));
    window->FEditor->Core().KeyEnter();
    window->FEditor->Core().TypeText(QStringLiteral("b"));
    ChooseFile(Path("lf.txt"));
    ASSERT_TRUE(window->SaveFileAs());
    EXPECT_EQ(ReadBytes(Path("lf.txt")), QByteArray("a\nb"));
}

TEST_F(MirabekWindow, ACharacterTheEncodingCannotHoldAsksToSaveAsUtf8)
{
    const QByteArray sjis = platform::UTF16ToAnsi(QStringLiteral("日本語のメモです。\r\n"), 932);
    WriteBytes(Path("sjis.txt"), sjis);
    auto window = Start({Path("sjis.txt")});
    // The file must have been detected as code page 932, as in the windows-31j round-trip case, so
    // that the emoji typed next is a character it cannot hold.
    ASSERT_EQ(window->FEditor->Lines().Format().codePage, 932u);
    Type(*window, QStringLiteral("😀"));

    // Cancel: nothing written, and the close that asked does not happen.
    SeenBox question;
    // Close asks whether to save. Yes leads to the question about the encoding, and that question
    // is cancelled.
    Answer(QStringLiteral("はい(&Y)"), nullptr,
           [&question] { Answer(QStringLiteral("キャンセル"), &question); });
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(question.text.contains(QStringLiteral("UTF-8"))) << question.text.toStdString();
    EXPECT_EQ(ReadBytes(Path("sjis.txt")), sjis);
    EXPECT_TRUE(window->FEditor->Modified());

    // SaveFile is called directly here, so only the encoding question appears, and Yes switches
    // the document to UTF-8.
    Answer(QStringLiteral("はい(&Y)"));
    ASSERT_TRUE(window->SaveFile());
    // The system code page is UTF-8 here, so no mark; the line breaks stay.
    EXPECT_EQ(ReadBytes(Path("sjis.txt")), QStringLiteral("😀日本語のメモです。\r\n").toUtf8());
    EXPECT_EQ(window->FEditor->Lines().Format().codePage, 65001u);
    EXPECT_FALSE(window->FEditor->Modified());
}

TEST_F(MirabekWindow, AFileReadWithSubstitutesIsNeverWrittenOver)
{
    // Valid in none of the encodings tried.
    const QByteArray broken("ok \xFF\xFE\xFF\x80\x80 \xC3\x28 end\n", 16);
    WriteBytes(Path("broken.txt"), broken);
    SeenBox warning;
    Answer(QStringLiteral("OK"), &warning);
    // The warning about substitutes is shown during Start, so its answer is registered before
    // Start is called.
    auto window = Start({Path("broken.txt")});
    EXPECT_EQ(warning.title, QStringLiteral("警告"));
    // A document read with substitutes opens read-only.
    EXPECT_TRUE(window->FEditor->ReadOnly());

    // Save asks for a name; the file's own name is refused, then the dialog comes back.
    bool secondDialog = false;
    // The chain runs in order: the save dialog picks broken.txt, the overwrite question is
    // confirmed, an OK box refuses that name, and the dialog opens again and is cancelled, which
    // sets secondDialog.
    ChooseFile(Path("broken.txt"), [&secondDialog] {
        ConfirmOverwrite([&secondDialog] {
            Answer(QStringLiteral("OK"), nullptr, [&secondDialog] {
                ChooseFile(QString(), [&secondDialog] { secondDialog = true; });
            });
        });
    });
    EXPECT_FALSE(window->SaveFile());
    EXPECT_TRUE(secondDialog);
    EXPECT_EQ(ReadBytes(Path("broken.txt")), broken);

    // A different name is accepted. The document takes that name and becomes editable, and a new
    // document afterwards is editable too.
    ChooseFile(Path("copy.txt"));
    ASSERT_TRUE(window->SaveFile());
    EXPECT_EQ(window->FileName, Path("copy.txt"));
    EXPECT_FALSE(window->FEditor->ReadOnly());

    window->ActionFileNew->trigger();
    EXPECT_FALSE(window->FEditor->ReadOnly());
}

TEST_F(MirabekWindow, ADropOpensTheFirstExistingFileAfterTheDropIsAnswered)
{
    QDir(files_.path()).mkdir(QStringLiteral("folder"));
    WriteBytes(Path("one.txt"), "one\n");
    WriteBytes(Path("two.txt"), "two\n");
    auto window = Start();
    // Sends a drag-enter and then a drop carrying file URLs, and checks that the window accepts
    // both.
    const auto drop = [&window](const QStringList& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &event);
        EXPECT_TRUE(event.isAccepted());
    };
    drop({Path("folder")});
    // Drain lets queued events run. A folder on its own opens nothing.
    Drain();
    EXPECT_TRUE(window->FileName.isEmpty());

    // The folder is skipped, and one.txt, the first existing file, opens while two.txt is ignored.
    // The open happens only once events are drained, after sendEvent has returned.
    drop({Path("folder"), Path("one.txt"), Path("two.txt")});
    EXPECT_TRUE(window->FileName.isEmpty());  // not yet: the drop is answered first
    Drain();
    EXPECT_EQ(window->FileName, Path("one.txt"));
}

TEST_F(MirabekWindow, WheelScrollsARowPerNotchAndAddsUpSmallDeltas)
{
    QString text;
    // Two hundred lines give enough rows to scroll in both directions.
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    auto window = Start();
    window->FEditor->Lines().SetText(text);
    QWidget* viewport = window->FEditor->viewport();
    const auto wheel = [viewport](QPoint angle) {
        // angleDelta counts 120 per wheel notch.
        QWheelEvent event(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(), angle,
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
    };
    wheel(QPoint(0, -240));
    EXPECT_EQ(window->FEditor->TopRow().line, 2);
    // Three deltas of -40 add up to -120, one notch, so together they move the top row one more
    // line, to 3.
    for (int i = 0; i < 3; ++i)
        wheel(QPoint(0, -40));
    EXPECT_EQ(window->FEditor->TopRow().line, 3);
    wheel(QPoint(0, 120));
    EXPECT_EQ(window->FEditor->TopRow().line, 2);
    wheel(QPoint(-120, 0));
    EXPECT_EQ(window->FEditor->TopRow().line, 2);
}

TEST_F(MirabekWindow, UndoIsEnabledOnlyAsTheEditMenuOpens)
{
    auto window = Start();
    // The Undo action's enabled state is refreshed only when the Edit menu is about to show, so
    // typing alone does not enable it.
    emit window->MenuEdit->aboutToShow();
    EXPECT_FALSE(window->ActionEditUndo->isEnabled());
    Type(*window, QStringLiteral("x"));
    EXPECT_FALSE(window->ActionEditUndo->isEnabled());
    emit window->MenuEdit->aboutToShow();
    EXPECT_TRUE(window->ActionEditUndo->isEnabled());
}

TEST_F(MirabekWindow, IndentCommandsNeedASelection)
{
    auto window = Start();
    window->FEditor->Lines().SetText(QStringLiteral("a\nb"));
    // With nothing selected, indent leaves the text alone. Text() returns it with a CR LF break
    // even though it was set with LF.
    window->ActionEditIndent->trigger();
    EXPECT_EQ(window->FEditor->Lines().Text(), QStringLiteral("a\r\nb"));
    window->FEditor->SelectAll();
    // With everything selected, a space is put before each line.
    window->ActionEditIndent->trigger();
    EXPECT_EQ(window->FEditor->Lines().Text(), QStringLiteral(" a\r\n b"));
}

TEST_F(MirabekWindow, StoredFontAndPlacementComeBackAndDoNotDrift)
{
    // The settings file path under the sandbox's config home, written before Start so the window
    // reads it.
    const QString ini = sandbox_.ConfigHome() + QStringLiteral("/Kestrino/Mirabek/mirabek.ini");
    QDir().mkpath(QFileInfo(ini).path());
    WriteBytes(
        ini, "[FONT]\r\nSaveFont=1\r\nFontSize=15\r\nFontName=IPAGothic\r\n\r\n"
             "[WINDOW]\r\nSaveWindow=1\r\nWindowWidth=500\r\nWindowHeight=300\r\nWindowLeft=40\r\n"
             "WindowTop=50\r\n\r\n");
    {
        // The window is destroyed at the end of this block. The values read back afterwards must
        // equal those written before, so one start and close does not shift the stored placement.
        auto window = Start();
        EXPECT_EQ(window->pos(), QPoint(40, 50));
        EXPECT_EQ(window->size(), QSize(500, 300));
        EXPECT_EQ(window->FEditor->Font().pointSize(), 15);
        EXPECT_EQ(window->FEditor->Font().family(), QStringLiteral("IPAGothic"));
    }
    platform::MemIniFile stored(ini);
    EXPECT_EQ(stored.ReadInteger(QStringLiteral("WINDOW"), QStringLiteral("WindowLeft"), 0), 40);
    EXPECT_EQ(stored.ReadInteger(QStringLiteral("WINDOW"), QStringLiteral("WindowTop"), 0), 50);
    EXPECT_EQ(stored.ReadInteger(QStringLiteral("WINDOW"), QStringLiteral("WindowWidth"), 0), 500);
    EXPECT_EQ(stored.ReadInteger(QStringLiteral("WINDOW"), QStringLiteral("WindowHeight"), 0), 300);
}

TEST_F(MirabekWindow, AnUnreadableSettingsFileIsReportedAndLeftAlone)
{
    const QString ini = sandbox_.ConfigHome() + QStringLiteral("/Kestrino/Mirabek/mirabek.ini");
    // A folder at the file's path makes reading the settings fail.
    QDir().mkpath(ini);  // a folder where the file belongs
    SeenBox atStart;
    Answer(QStringLiteral("OK"), &atStart);
    auto window = Start();
    EXPECT_EQ(atStart.title, QStringLiteral("Mirabek"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("無題 - Mirabek"));
    SeenBox atExit;
    Answer(QStringLiteral("OK"), &atExit);
    // Destroying the window reports the problem again. The folder is still there afterwards and
    // has not been replaced by a file.
    window.reset();
    EXPECT_EQ(atExit.title, QStringLiteral("Mirabek"));
    EXPECT_TRUE(QFileInfo(ini).isDir());
}

TEST_F(MirabekWindow, EditorPropertiesSurviveARestart)
{
    editor::TEditorProp changed;
    {
        auto window = Start();
        // The defaults are checked first, so each change made below differs from what a fresh
        // window shows.
        EXPECT_FALSE(window->FEditor->Caret().FreeCaret);
        EXPECT_TRUE(window->FEditor->Leftbar().Visible);
        EXPECT_TRUE(window->FEditor->Ruler().Visible);
        window->FEditor->SetWordWrap(true);
        editor::TEditorWrapOption wrap = window->FEditor->WrapOption();
        wrap.WrapByte = 40;
        wrap.FollowStr = QString();
        window->FEditor->SetWrapOption(wrap);
        editor::TEditorMarks marks = window->FEditor->Marks();
        marks.RetMark.Visible = true;
        window->FEditor->SetMarks(marks);
        editor::TEditorCaret caret = window->FEditor->Caret();
        caret.TabSpaceCount = 4;
        caret.FreeCaret = true;
        window->FEditor->SetCaret(caret);
        // This snapshot is taken while the window is still alive, and the second window must
        // restore it exactly.
        window->FEditor->AssignTo(changed);
    }
    auto window = Start();
    editor::TEditorProp restored;
    window->FEditor->AssignTo(restored);
    EXPECT_TRUE(restored == changed);
}

}  // namespace
