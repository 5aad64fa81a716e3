// Changes other programs make to the open file, seen through the window: the bar for an
// unmodified document, the question for a modified one and before every save, reloading, and
// files deleted or renamed away; what a save asks and keeps. Real file operations throughout.
#include "mirabek/ExternalChange.h"
#include "mirabek/RecoveryStore.h"
#include "mirabek/TFormMain.h"
#include "tests/mirabek/WindowTestSupport.h"

#include "editor/TEditor.h"
#include "tests/support/FileBytes.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using mirabek::TFormMain;

namespace {

struct stat StatOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info;
}

class ExternalChanges : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // In-place saves set the old content aside in the program's state folder.
        qputenv("XDG_STATE_HOME", QFile::encodeName(state_.path()));
    }
    void TearDown() override { qunsetenv("XDG_STATE_HOME"); }

    static mirabek::TFileChangeBar* Bar(TFormMain& window) { return window.ExternalChanges->Bar(); }
    // The bar shows (the file watcher or the window's activation looked), with a message
    // containing the text given.
    static bool BarSays(TFormMain& window, const QString& text)
    {
        return QTest::qWaitFor(
            [&] { return Bar(window)->isVisible() && Bar(window)->Message->text().contains(text); },
            10000);
    }
    static void Activate(TFormMain& window)
    {
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&window, &activate);
    }
    static QString Text(TFormMain& window) { return window.FEditor->Lines().Text(); }

    QTemporaryDir state_;
};

TEST_F(ExternalChanges, AnUnmodifiedDocumentShowsTheBarAndReloadKeepsTheCaretLine)
{
    WriteBytes(Path("log.txt"), "one\ntwo\nthree\nfour\n");
    auto window = Start({Path("log.txt")});
    window->FEditor->Core().SetCaret(editor::TextPos{2, 1});
    QWidget* focused = QApplication::focusWidget();
    EXPECT_FALSE(Bar(*window)->isVisible());

    {
        QFile file(Path("log.txt"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("five\n");
    }
    Activate(*window);
    ASSERT_TRUE(BarSays(*window,
                        QStringLiteral("ファイル log.txt は他のプログラムによって変更されました")));
    EXPECT_TRUE(Bar(*window)->ButtonReload->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), focused);  // typing goes on in the text
    EXPECT_EQ(Text(*window), QStringLiteral("one\r\ntwo\r\nthree\r\nfour\r\n"));

    Bar(*window)->ButtonReload->click();
    EXPECT_EQ(Text(*window), QStringLiteral("one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n"));
    EXPECT_EQ(window->FEditor->Row(), 2);
    EXPECT_FALSE(window->FEditor->Modified());
    EXPECT_FALSE(Bar(*window)->isVisible());
    // The reloaded file is the one known now: nothing more to tell, nothing to write.
    Activate(*window);
    Drain();
    const struct stat before = StatOf(Path("log.txt"));
    EXPECT_TRUE(window->SaveFile());
    EXPECT_FALSE(Bar(*window)->isVisible());
    EXPECT_EQ(StatOf(Path("log.txt")).st_ino, before.st_ino);
    EXPECT_EQ(StatOf(Path("log.txt")).st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(ExternalChanges, IgnoreKeepsTheTextAndTheNextSaveWritesOverTheChange)
{
    WriteBytes(Path("a.txt"), "mine\n");
    auto window = Start({Path("a.txt")});
    WriteBytes(Path("new"), "theirs\n");
    ASSERT_EQ(::rename(QFile::encodeName(Path("new")).constData(),
                       QFile::encodeName(Path("a.txt")).constData()),
              0);
    ASSERT_TRUE(BarSays(*window, QStringLiteral("変更されました")));
    Bar(*window)->ButtonIgnore->click();
    EXPECT_FALSE(Bar(*window)->isVisible());
    EXPECT_EQ(Text(*window), QStringLiteral("mine\r\n"));
    window->FEditor->Core().TypeText(QStringLiteral("still "));
    EXPECT_TRUE(window->SaveFile());  // no question: the user has seen the change
    EXPECT_EQ(ReadBytes(Path("a.txt")), QByteArray("still mine\n"));
}

// Save asks whenever the file changed since it was read, the document modified or not.
TEST_F(ExternalChanges, SaveAsksWhenTheFileChangedAndDoesWhatTheUserChose)
{
    struct Case {
        const char* what;
        bool modified;
        const char* answer;
        bool saved;
        QByteArray file;  // afterwards
        QString text;     // afterwards
        bool modifiedAfter;
    } cases[] = {
        {"modified, cancel", true, "キャンセル", false, "theirs\n", "Xmine\r\n", true},
        {"modified, overwrite", true, "上書き保存", true, "Xmine\n", "Xmine\r\n", false},
        {"modified, reload", true, "再読み込み", false, "theirs\n", "theirs\r\n", false},
        {"unmodified, overwrite", false, "上書き保存", true, "mine\n", "mine\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(Path("a.txt"), "mine\n");
        auto window = Start({Path("a.txt")});
        if (c.modified)
            window->FEditor->Core().TypeText(QStringLiteral("X"));
        WriteBytes(Path("a.txt"), "theirs\n");
        SeenBox seen;
        Answer(QString::fromUtf8(c.answer), &seen);
        EXPECT_EQ(window->SaveFile(), c.saved);
        EXPECT_EQ(seen.title, QStringLiteral("確認"));
        EXPECT_TRUE(seen.text.contains(
            QStringLiteral("ファイル a.txt は他のプログラムによって変更されました")));
        EXPECT_TRUE(seen.text.contains(QStringLiteral("この文書で行った変更は失われます")));
        EXPECT_EQ(ReadBytes(Path("a.txt")), c.file);
        EXPECT_EQ(Text(*window), c.text);
        EXPECT_EQ(window->FEditor->Modified(), c.modifiedAfter);
        // The looks the change set off find nothing more to ask.
        QTest::qWait(400);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(ExternalChanges, ADeletedOrRenamedFileIsToldAndSaveMakesItAnew)
{
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "renamed" : "deleted");
        WriteBytes(Path("a.txt"), "text\n");
        auto window = Start({Path("a.txt")});
        if (renamed)
            ASSERT_TRUE(QFile::rename(Path("a.txt"), Path("b.txt")));
        else
            ASSERT_TRUE(QFile::remove(Path("a.txt")));
        ASSERT_TRUE(BarSays(*window,
                            QStringLiteral("ファイル a.txt は削除されたか、名前が変更されました")));
        EXPECT_FALSE(Bar(*window)->ButtonReload->isVisible());
        EXPECT_TRUE(window->SaveFile());  // unmodified, still written: the file is gone
        EXPECT_EQ(ReadBytes(Path("a.txt")), QByteArray("text\n"));
        EXPECT_FALSE(Bar(*window)->isVisible());
        QFile::remove(Path("b.txt"));
    }
}

TEST_F(ExternalChanges, AModifiedDocumentIsAskedWhenTheWindowComesBack)
{
    WriteBytes(Path("a.txt"), "mine\n");
    auto window = Start({Path("a.txt")});
    window->FEditor->Core().TypeText(QStringLiteral("X"));
    WriteBytes(Path("a.txt"), "theirs\n");
    SeenBox seen;
    Answer(QStringLiteral("キャンセル"), &seen);
    window->activateWindow();
    Activate(*window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.text.isEmpty(); }, 10000));
    EXPECT_TRUE(
        seen.text.contains(QStringLiteral("再読み込みすると、この文書で行った変更は失われます")));
    // Answered once, the same change is not asked again on the next activation.
    Activate(*window);
    QTest::qWait(400);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(Text(*window), QStringLiteral("Xmine\r\n"));
    EXPECT_EQ(ReadBytes(Path("a.txt")), QByteArray("theirs\n"));
}

TEST_F(ExternalChanges, AReadOnlyFileAsksBeforeAnythingIsWritten)
{
    WriteBytes(Path("ro.txt"), "old\n");
    ASSERT_EQ(::chmod(QFile::encodeName(Path("ro.txt")).constData(), 0444), 0);
    auto window = Start({Path("ro.txt")});
    window->FEditor->Core().TypeText(QStringLiteral("new "));
    SeenBox seen;
    Answer(QStringLiteral("いいえ(&N)"), &seen);
    EXPECT_FALSE(window->SaveFile());
    EXPECT_EQ(seen.text, QStringLiteral("「ro.txt」は読み取り専用です。上書きしますか？"));
    EXPECT_EQ(ReadBytes(Path("ro.txt")), QByteArray("old\n"));
    EXPECT_TRUE(window->FEditor->Modified());

    Answer(QStringLiteral("はい(&Y)"));
    EXPECT_TRUE(window->SaveFile());
    EXPECT_EQ(ReadBytes(Path("ro.txt")), QByteArray("new old\n"));
    EXPECT_EQ(StatOf(Path("ro.txt")).st_mode & 07777, 0444u);
}

// The window saves through the same safe writer: a file with two names keeps them.
TEST_F(ExternalChanges, SavingAHardLinkedFileKeepsItsNames)
{
    WriteBytes(Path("a.txt"), "old\n");
    ASSERT_EQ(::link(QFile::encodeName(Path("a.txt")).constData(),
                     QFile::encodeName(Path("b.txt")).constData()),
              0);
    auto window = Start({Path("a.txt")});
    window->FEditor->Core().TypeText(QStringLiteral("new "));
    ASSERT_TRUE(window->SaveFile());
    EXPECT_EQ(ReadBytes(Path("b.txt")), QByteArray("new old\n"));
    EXPECT_EQ(StatOf(Path("a.txt")).st_nlink, 2u);
    EXPECT_TRUE(QDir(mirabek::RecoveryFolder()).isEmpty());
}

// A name typed without a suffix is the file of that name, even where one with ".txt" exists.
TEST_F(ExternalChanges, TheOpenDialogTakesTheNameAsTyped)
{
    WriteBytes(Path("README"), "plain\n");
    WriteBytes(Path("README.txt"), "suffixed\n");
    auto window = Start();
    WhenModalOf<QFileDialog>([this](QFileDialog* dialog) {
        EXPECT_EQ(dialog->objectName(), QStringLiteral("OpenDialog1"));
        dialog->selectFile(Path("README"));
        static_cast<QDialog*>(dialog)->accept();
    });
    window->ActionFileOpen->trigger();
    EXPECT_EQ(window->FileName, Path("README"));
    EXPECT_EQ(Text(*window), QStringLiteral("plain\r\n"));
}

}  // namespace
