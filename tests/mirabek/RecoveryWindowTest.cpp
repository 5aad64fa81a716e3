// The window's part in recovery: the question at start with its three answers, a restored
// document bound to its file and format, and the copy removed when the changes are saved or
// given up.
#include "editor/TEditor.h"
#include "mirabek/RecoveryKeeper.h"
#include "mirabek/RecoveryStore.h"
#include "mirabek/TFormMain.h"
#include "mirabek/TRecoveryDialog.h"
#include "tests/mirabek/WindowTestSupport.h"
#include "tests/support/FileBytes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>

#include <gtest/gtest.h>

using mirabek::TFormMain;
using mirabek::TRecoveryDialog;

namespace {

// Runs the event loop for at most 20 seconds until the condition holds, sleeping briefly between
// checks.
bool WaitUntil(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(20000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

class RecoveryWindow : public WindowTest {
protected:
    // Copies are looked for in the same folder the window itself uses.
    QString Folder() const { return mirabek::RecoveryFolder(); }
    QStringList Copies() const
    {
        return QDir(Folder()).entryList({QStringLiteral("*.recovery")}, QDir::Files);
    }

    // A copy such as a Mirabek that was killed leaves.
    void LeaveCopy(const QString& fileName, std::vector<QString> lines,
                   platform::TextFileFormat format)
    {
        // Stamps the file as it is now, so changing the file later makes the copy's stamp differ.
        mirabek::RecoveryCopy(Folder()).Write(
            {.text = mirabek::JoinedLines(std::move(lines), format.lineBreak),
             .fileName = fileName,
             .format = format,
             .fileStamp = mirabek::StampOf(fileName)});
    }

    // Starts the window and answers the recovery question with the button given.
    std::unique_ptr<TFormMain> StartAnswering(QPushButton* TRecoveryDialog::*button,
                                              QStringList* listed = nullptr)
    {
        bool asked = false;
        // Registered before the window exists, because the question is modal and asked during
        // startup; the row texts are collected before the click.
        WhenModalOf<TRecoveryDialog>([&](TRecoveryDialog* dialog) {
            asked = true;
            if (listed) {
                for (int row = 0; row < dialog->ListCopies->count(); ++row)
                    listed->append(dialog->ListCopies->item(row)->text());
            }
            (dialog->*button)->click();
        });
        auto window = std::make_unique<TFormMain>();
        window->show();
        EXPECT_TRUE(WaitUntil([&] { return asked; }));
        // Lets the effects of the answer finish before the test checks them.
        Drain();
        return window;
    }
};

TEST_F(RecoveryWindow, ARestoredCopyIsAModifiedDocumentOfItsFileSavedInItsFormat)
{
    const QString file = Path(QStringLiteral("memo.txt"));
    WriteBytes(file, "\x93\xfa\r\n");  // 日 in Windows-31J
    LeaveCopy(file, {QStringLiteral("日本"), QStringLiteral("語")},
              {.codePage = 932, .lineBreak = platform::LineBreak::CrLf});

    QStringList listed;
    auto window = StartAnswering(&TRecoveryDialog::ButtonRestore, &listed);
    ASSERT_EQ(listed.size(), 1);
    // An entry starts with the file name, then its folder in parentheses.
    EXPECT_TRUE(listed[0].startsWith(QStringLiteral("memo.txt (") + files_.path()))
        << listed[0].toStdString();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("memo.txt - Mirabek"));
    // A restored document counts as unsaved.
    EXPECT_TRUE(window->FEditor->Modified());
    EXPECT_EQ(window->FEditor->Lines().Text(), QStringLiteral("日本\r\n語"));
    // Nothing is written until the user saves.
    EXPECT_EQ(ReadBytes(file), QByteArray("\x93\xfa\r\n"));

    // Saving uses the copy's code page and line break, with no final break because the copy had
    // none.
    ASSERT_TRUE(window->SaveFile());
    EXPECT_EQ(ReadBytes(file), QByteArray("\x93\xfa\x96\x7b\r\n\x8c\xea"));
    // Saving removes the copy.
    EXPECT_TRUE(WaitUntil([&] { return Copies().isEmpty(); }));
}

TEST_F(RecoveryWindow, AFileChangedSinceIsNamedInTheListAndAfterRestoring)
{
    const QString file = Path(QStringLiteral("changed.txt"));
    WriteBytes(file, "old\n");
    LeaveCopy(file, {QStringLiteral("mine")}, {.lineBreak = platform::LineBreak::Lf});
    // Rewritten after the copy was left, so its stamp no longer matches.
    WriteBytes(file, "someone else's\n");

    SeenBox warning;
    // Queues OK for the warning box shown after restoring and captures that box's text.
    Answer(QStringLiteral("OK"), &warning);
    QStringList listed;
    auto window = StartAnswering(&TRecoveryDialog::ButtonRestore, &listed);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_TRUE(listed[0].contains(QStringLiteral("変更されています"))) << listed[0].toStdString();
    EXPECT_TRUE(WaitUntil([&] { return !warning.text.isEmpty(); }));
    EXPECT_TRUE(warning.text.contains(QStringLiteral("changed.txt"))) << warning.text.toStdString();
    EXPECT_EQ(window->FEditor->Lines().Text(), QStringLiteral("mine"));
    // Restoring does not write to the file, even when it has changed.
    EXPECT_EQ(ReadBytes(file), QByteArray("someone else's\n"));
}

TEST_F(RecoveryWindow, LaterKeepsTheCopiesAndDiscardDeletesTheSelectedOne)
{
    LeaveCopy(QString(), {QStringLiteral("untitled")}, {});
    {
        QStringList listed;
        // Later leaves the document unmodified and the copy in place.
        auto window = StartAnswering(&TRecoveryDialog::ButtonLater, &listed);
        ASSERT_EQ(listed.size(), 1);
        EXPECT_TRUE(listed[0].startsWith(QStringLiteral("無題"))) << listed[0].toStdString();
        EXPECT_FALSE(window->FEditor->Modified());
        EXPECT_EQ(Copies().size(), 1);
    }
    {
        // The next start asks again about the same copy; Discard deletes it and starts with an
        // empty document.
        auto window = StartAnswering(&TRecoveryDialog::ButtonDiscard);
        EXPECT_TRUE(Copies().isEmpty());
        EXPECT_EQ(window->FEditor->Lines().Text(), QString());
    }
}

TEST_F(RecoveryWindow, TheCopyGoesWhenTheChangesAreGivenUp)
{
    auto window = Start();
    const auto typeAndKeep = [&] {
        window->FEditor->Core().TypeText(QStringLiteral("unsaved"));
        // WriteNow forces the copy, so the test does not wait for the keeper's timers.
        ASSERT_TRUE(window->Recovery->WriteNow());
        ASSERT_EQ(Copies().size(), 1);
    };

    typeAndKeep();
    // The answer is queued before File New asks; No discards the changes, and their copy goes too.
    Answer(QStringLiteral("いいえ(&N)"));
    window->ActionFileNew->trigger();
    EXPECT_TRUE(WaitUntil([&] { return Copies().isEmpty(); })) << "New after No";

    typeAndKeep();
    // Cancel keeps the changes, and so their copy.
    Answer(QStringLiteral("キャンセル"));
    // Cancel refuses the close.
    EXPECT_FALSE(window->close());
    Drain();
    EXPECT_EQ(Copies().size(), 1);
    Answer(QStringLiteral("いいえ(&N)"));
    // Closing with No gives up the changes.
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(WaitUntil([&] { return Copies().isEmpty(); })) << "closed with No";
}

TEST_F(RecoveryWindow, ACopyThatCannotBeWrittenIsSaidOnceInTheStatusBar)
{
    // A file where the folder should be.
    QDir().mkpath(QFileInfo(Folder()).path());
    // A file where the recovery folder should be makes every write fail.
    WriteBytes(Folder(), "");
    auto window = Start();
    window->FEditor->Core().TypeText(QStringLiteral("a"));
    EXPECT_FALSE(window->Recovery->WriteNow());
    const QString shown = window->StatusBar1->currentMessage();
    EXPECT_TRUE(shown.contains(QStringLiteral("復元用のコピーを保存できません")))
        << shown.toStdString();
    // Clearing the message lets a second report show up if one were made.
    window->StatusBar1->clearMessage();
    window->FEditor->Core().TypeText(QStringLiteral("b"));
    EXPECT_FALSE(window->Recovery->WriteNow());
    EXPECT_EQ(window->StatusBar1->currentMessage(), QString());
    // Leaves the window with no unsaved changes when the test ends.
    window->FEditor->SetModified(false);
}

}  // namespace
