/*
 * Tests the settings record and the dialog that edits two of its flags, running each test in an
 * XDG sandbox with a fixed system code page and desktop font. A TMirabekGeneralConfig reads the
 * settings file when it is built, and the tests find the file written once the object's scope
 * ends, so most tests build one in a block and then inspect the raw bytes. The dialog tests build
 * TFormGeneralConfig and check three things: opening it writes the file back, OK rereads the file
 * before changing the two flags, and Cancel leaves the file untouched. BoxWatcher answers message
 * boxes that would otherwise block a test.
 */
#include "mirabek/TFormGeneralConfig.h"
#include "mirabek/TMirabekGeneralConfig.h"
#include "platform/Exception.h"
#include "platform/SystemLocale.h"
#include "tests/appsupport/XdgSandbox.h"
#include "tests/support/FileBytes.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

using mirabek::TFormGeneralConfig;
using mirabek::TMirabekGeneralConfig;

namespace {

QByteArray CrLf(QByteArray text)
{
    // Test texts are written with LF and turned into the CR LF breaks the file uses.
    return text.replace("\n", "\r\n");
}

// For its lifetime, closes every message box that opens, noting the last one.
class BoxWatcher : public QObject {
public:
    BoxWatcher()
    {
        // Polls every 5 ms through the event loop for a modal message box, then records its title
        // and text, counts it and accepts it. Boxes are seen only while an event loop runs, such
        // as the loop of the modal box itself.
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                text = box->text();
                ++count;
                box->accept();
            }
        });
        timer_.start(5);
    }
    QString title;
    QString text;
    int count = 0;

private:
    QTimer timer_;
};

class GeneralConfig : public testing::Test {
protected:
    GeneralConfig()
    {
        // A UTF-8 system code page and an 8-point Tahoma application font fix the defaults that
        // the tests expect: FontSize=8 and FontName=Tahoma.
        platform::SetSystemCodePage(65001);
        QApplication::setFont(QFont(QStringLiteral("Tahoma"), 8));
    }
    // The application font is global, so it is reset for later tests.
    ~GeneralConfig() override { QApplication::setFont(QFont()); }

    QString Path() const { return TMirabekGeneralConfig::GeneralConfigPath(); }
    QString Folder() const { return QFileInfo(Path()).path(); }
    void WriteFile(const QByteArray& text)
    {
        QDir().mkpath(Folder());
        WriteBytes(Path(), CrLf(text));
    }

    XdgSandbox sandbox;
};

TEST_F(GeneralConfig, TheFileLivesInTheProgramsSettingsFolder)
{
    EXPECT_EQ(Path(), sandbox.ConfigHome() + QStringLiteral("/Kestrino/Mirabek/mirabek.ini"));
}

TEST_F(GeneralConfig, AFirstWriteCreatesTheFolderAndHoldsTheTwelveDefaultLines)
{
    {
        // No file exists yet, so this object alone creates the folder and the file and fills it
        // with defaults.
        const TMirabekGeneralConfig config;
    }
    EXPECT_EQ(ReadBytes(Path()), CrLf("[FONT]\n"
                                      "SaveFont=0\n"
                                      "FontSize=8\n"
                                      "FontName=Tahoma\n"
                                      "\n"
                                      "[WINDOW]\n"
                                      "SaveWindow=0\n"
                                      "WindowWidth=600\n"
                                      "WindowHeight=400\n"
                                      "WindowLeft=0\n"
                                      "WindowTop=0\n"
                                      "\n"));
}

TEST_F(GeneralConfig, TheFontDefaultsFollowTheDesktopFont)
{
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK JP"), 13));
    // The record is built after the font change, so its defaults come from the font set at that
    // moment.
    const TMirabekGeneralConfig config;
    EXPECT_EQ(config.FontSize, 13);
    EXPECT_EQ(config.FontName, QStringLiteral("Noto Sans CJK JP"));
}

TEST_F(GeneralConfig, EachValueIsReadOnItsOwnAndABadOneFallsBackToItsDefault)
{
    struct Case {
        QByteArray file;
        bool saveFont;
        int fontSize;
        QString fontName;
        bool saveWindow;
        int width, height, left, top;
    };
    // Numbers may be hexadecimal with 0x, 0X or $: 0x0C is 12, $320 is 800, 0X1E0 is 480, and
    // $FFFFFFFF wraps to -1 as a 32-bit value. SaveWindow=2 reads as true. In the second row,
    // "yes", "abc", "12px" and "0x" fall back to false, 8, 600 and 0, and 99999999999 is too large
    // for an int, so WindowTop stays 0. An empty FontName is kept empty rather than replaced.
    const Case cases[] = {
        {"[FONT]\nSaveFont=1\nFontSize=0x0C\nFontName=IPAGothic\n[WINDOW]\nSaveWindow=2\n"
         "WindowWidth=$320\nWindowHeight=0X1E0\nWindowLeft=-8\nWindowTop=$FFFFFFFF\n",
         true, 12, "IPAGothic", true, 800, 480, -8, -1},
        // Bad values next to good ones: each bad one alone takes its default.
        {"[FONT]\nSaveFont=yes\nFontSize=abc\nFontName=\n[WINDOW]\nSaveWindow=1\n"
         "WindowWidth=12px\nWindowHeight=700\nWindowLeft=0x\nWindowTop=99999999999\n",
         false, 8, "", true, 600, 700, 0, 0},
        // Names are found whatever their case; a missing section leaves its defaults.
        {"[font]\nsavefont=1\nFONTSIZE=20\n", true, 20, "Tahoma", false, 600, 400, 0, 0},
        {"[Other]\nx=1\n", false, 8, "Tahoma", false, 600, 400, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Each row rewrites the whole file before a fresh record reads it.
        WriteFile(c.file);
        const TMirabekGeneralConfig config;
        EXPECT_EQ(config.SaveFont, c.saveFont);
        EXPECT_EQ(config.FontSize, c.fontSize);
        EXPECT_EQ(config.FontName, c.fontName);
        EXPECT_EQ(config.SaveWindow, c.saveWindow);
        EXPECT_EQ(config.WindowWidth, c.width);
        EXPECT_EQ(config.WindowHeight, c.height);
        EXPECT_EQ(config.WindowLeft, c.left);
        EXPECT_EQ(config.WindowTop, c.top);
    }
}

TEST_F(GeneralConfig, AWriteReplacesOnlyItsOwnKeysAndKeepsTheRest)
{
    // Holds a leading comment, an unknown section and an unknown key in FONT.
    WriteFile("; a note\n[Recent]\nFile1=/tmp/a.txt\n[FONT]\nSaveFont=0\nColor=red\n");
    {
        TMirabekGeneralConfig config;
        config.SaveFont = true;
        config.FontSize = 14;
        config.FontName = QStringLiteral("IPAゴシック");
        config.WindowLeft = -20;
    }
    // The expected bytes show the leading comment line is not kept. The unknown section comes
    // first, Color keeps its place with the new FONT keys appended after it, and a blank line
    // follows each section. The missing WINDOW section is added with defaults except the changed
    // WindowLeft.
    EXPECT_EQ(ReadBytes(Path()), CrLf("[Recent]\n"
                                      "File1=/tmp/a.txt\n"
                                      "\n"
                                      "[FONT]\n"
                                      "SaveFont=1\n"
                                      "Color=red\n"
                                      "FontSize=14\n"
                                      "FontName=IPAゴシック\n"
                                      "\n"
                                      "[WINDOW]\n"
                                      "SaveWindow=0\n"
                                      "WindowWidth=600\n"
                                      "WindowHeight=400\n"
                                      "WindowLeft=-20\n"
                                      "WindowTop=0\n"
                                      "\n"));
    // A second read returns the Japanese font name and the negative left edge unchanged.
    const TMirabekGeneralConfig again;
    EXPECT_EQ(again.FontName, QStringLiteral("IPAゴシック"));
    EXPECT_EQ(again.WindowLeft, -20);
}

TEST_F(GeneralConfig, AFolderThatCannotBeCreatedMeansNothingWrittenAndNothingSaid)
{
    // The program's folder name is taken by a file.
    QDir().mkpath(QFileInfo(Folder()).path());
    // A plain file takes the folder's name, so the folder cannot be made.
    WriteBytes(Folder(), "not a folder");
    const BoxWatcher boxes;
    // Neither an exception nor a box appears, and the file in the way keeps its bytes.
    EXPECT_NO_THROW({ const TMirabekGeneralConfig config; });
    EXPECT_EQ(boxes.count, 0);
    EXPECT_EQ(ReadBytes(Folder()), QByteArray("not a folder"));
}

TEST_F(GeneralConfig, AFileThatCannotBeWrittenGoesToTheErrorDisplayAndTheProgramGoesOn)
{
    // The file is a link to a place under a plain file: there is nothing to read, and no
    // file can be made there, whoever runs the test.
    QDir().mkpath(Folder());
    WriteBytes(sandbox.Root() + QStringLiteral("/blocker"), "x");
    // Path() becomes a link pointing under the plain file blocker, so the settings file can be
    // neither read nor created.
    ASSERT_TRUE(QFile::link(sandbox.Root() + QStringLiteral("/blocker/mirabek.ini"), Path()));
    const BoxWatcher boxes;
    EXPECT_NO_THROW({ const TMirabekGeneralConfig config; });
    // Exactly one box appears, titled Mirabek and naming the settings path, and the constructor
    // still does not throw.
    EXPECT_EQ(boxes.count, 1);
    EXPECT_EQ(boxes.title, QStringLiteral("Mirabek"));
    EXPECT_TRUE(boxes.text.contains(Path())) << boxes.text.toStdString();
}

TEST_F(GeneralConfig, AFileThatCannotBeReadIsLeftAsItIs)
{
    // A folder where the file should be: reading fails, and no record is made that could
    // write defaults over the settings.
    QDir().mkpath(Path());
    // The read failure throws out of the constructor, so no object is left whose end could write
    // defaults, and the folder survives.
    EXPECT_THROW({ const TMirabekGeneralConfig config; }, platform::Exception);
    EXPECT_TRUE(QFileInfo(Path()).isDir());
}

// ---- the dialog ----

TEST_F(GeneralConfig, TheDialogShowsTheTwoFlagsWithTheirCaptionsAndHints)
{
    WriteFile("[FONT]\nSaveFont=0\n[WINDOW]\nSaveWindow=1\n");
    QWidget owner;
    // The dialog is built with an owner, and when shown it is centred on that owner, which the
    // check below allows to be off by up to 2 pixels.
    TFormGeneralConfig dialog(&owner);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("全般設定"));
    EXPECT_EQ(dialog.size(), QSize(356, 179));
    EXPECT_EQ(dialog.GroupBox1->title(), QStringLiteral("起動時(&1)"));
    EXPECT_EQ(dialog.CheckBoxFontSize->text(), QStringLiteral("フォントの設定を記憶する(&F)"));
    EXPECT_EQ(dialog.CheckBoxWindow->text(),
              QStringLiteral("ウィンドウの位置とサイズを記憶する(&W)"));
    EXPECT_FALSE(dialog.CheckBoxFontSize->isChecked());
    EXPECT_TRUE(dialog.CheckBoxWindow->isChecked());
    EXPECT_EQ(dialog.BitBtn1->text(), QStringLiteral("OK"));
    EXPECT_TRUE(dialog.BitBtn1->isDefault());
    EXPECT_EQ(dialog.BtnCancel->text(), QStringLiteral("キャンセル"));
    EXPECT_EQ(dialog.CheckBoxWindow->toolTip(),
              QStringLiteral("ウィンドウの位置とサイズを記憶し、起動時に復元します。"));

    // The long hint of the control under the mouse goes to the status bar.
    owner.setGeometry(100, 50, 600, 500);
    owner.show();
    dialog.show();
    EXPECT_LE((dialog.geometry().center() - owner.geometry().center()).manhattanLength(), 2);
    // An enter event on the checkbox acts as the mouse moving over it, and the dialog responds by
    // showing the long hint in the status bar.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(dialog.CheckBoxFontSize, &enter);
    EXPECT_EQ(dialog.StatusBar1->currentMessage(),
              QStringLiteral("フォントの設定を記憶し、起動時に復元します。"));
}

TEST_F(GeneralConfig, OpeningTheDialogWritesTheFileBackAsRead)
{
    WriteFile("[WINDOW]\nSaveWindow=1\nWindowWidth=0x100\n");
    // Building the dialog writes the file back: 0x100 is stored as 256 and the missing FontSize is
    // filled with 8.
    TFormGeneralConfig dialog(nullptr);
    const TMirabekGeneralConfig config;
    EXPECT_TRUE(config.SaveWindow);
    EXPECT_TRUE(ReadBytes(Path()).contains("WindowWidth=256\r\n"));
    EXPECT_TRUE(ReadBytes(Path()).contains("FontSize=8\r\n"));
}

TEST_F(GeneralConfig, OkReadsTheFileAgainAndChangesOnlyTheTwoFlags)
{
    WriteFile(
        "[FONT]\nSaveFont=0\nFontSize=10\nFontName=A\n[WINDOW]\nSaveWindow=1\nWindowWidth=700\n");
    // The dialog has read the file. The block below then writes other values, as the main window
    // would.
    TFormGeneralConfig dialog(nullptr);
    // While the dialog is open the main window writes its own values.
    {
        TMirabekGeneralConfig config;
        config.FontSize = 30;
        config.FontName = QStringLiteral("B");
        config.WindowWidth = 900;
    }
    dialog.CheckBoxFontSize->setChecked(true);
    dialog.CheckBoxWindow->setChecked(false);
    // OK reads the file again and changes only the two flags, so FontSize 30, FontName B and
    // WindowWidth 900, written after the dialog opened, survive.
    dialog.BitBtn1->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const TMirabekGeneralConfig config;
    EXPECT_TRUE(config.SaveFont);
    EXPECT_FALSE(config.SaveWindow);
    EXPECT_EQ(config.FontSize, 30);
    EXPECT_EQ(config.FontName, QStringLiteral("B"));
    EXPECT_EQ(config.WindowWidth, 900);
}

TEST_F(GeneralConfig, CancelWritesNothing)
{
    WriteFile("[FONT]\nSaveFont=1\n");
    TFormGeneralConfig dialog(nullptr);
    // The bytes are taken after construction, since opening the dialog has already written the
    // file back.
    const QByteArray opened = ReadBytes(Path());
    dialog.CheckBoxFontSize->setChecked(false);
    // Cancel rejects without writing, even though a checkbox was changed.
    dialog.BtnCancel->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(ReadBytes(Path()), opened);
}

}  // namespace
