/*
 * Drives pavlune's main window with a fake hotkey backend and a clipboard reader that reads Qt's
 * own clipboard. Settings live in a per-test XDG sandbox. Tests trigger actions and buttons,
 * answering any dialog they open with a helper set up before the trigger. They then check the list
 * rows, the configuration stored on disk, the registered ids and backend_.live. Going to the tray
 * is queued rather than done at once, so Settle must run before the tray state is checked.
 */
#include "pavlune/TFormMain.h"

#include "pavlune/TFormPavluneKeyConf.h"
#include "pavlune/TPavluneConfig.h"
#include "platform/Exception.h"
#include "platform/SystemLocale.h"
#include "tests/appsupport/XdgSandbox.h"
#include "tests/pavlune/FakeClipboardReader.h"
#include "tests/pavlune/FakeHotkeyBackend.h"
#include "tests/pavlune/ModalHelpers.h"

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <set>
#include <vector>

using pavlune::TFormMain;
using pavlune::TPavluneConfig;
using platform::HotkeyBackend;

namespace {

class FormMain : public testing::Test {
protected:
    // Fixes the locale and the system code page, so texts and the file encoding do not depend on
    // the machine. The display name set here is the title the window and its error box are
    // expected to show.
    void SetUp() override
    {
        platform::SetUserDefaultLCID(0x0411);
        platform::SetSystemCodePage(65001);
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Pavlune"));
    }

    // Runs what the event loop has queued: the deferred minimise and the idle handlers.
    static void Settle()
    {
        // Each qWait runs the event queue, so work queued a few steps deep finishes within the
        // five rounds.
        for (int i = 0; i < 5; ++i)
            QTest::qWait(5);
    }

    // The three columns are the caption, the key text, and the enabled mark, which is "○" or
    // empty.
    QStringList Row(TFormMain& form, int row)
    {
        QTreeWidgetItem* item = form.ListView1->topLevelItem(row);
        return {item->text(0), item->text(1), item->text(2)};
    }
    // Returns -1 when no row is selected.
    int Selected(TFormMain& form)
    {
        const auto selected = form.ListView1->selectedItems();
        return selected.isEmpty() ? -1 : form.ListView1->indexOfTopLevelItem(selected.first());
    }
    // Reads a fresh config from disk, so it reflects only what was saved.
    std::vector<pavlune::TPavluneKeyConfig> Stored()
    {
        TPavluneConfig config;
        config.Load();
        return config.GetKeyConfigs();
    }
    // Returns the raw file bytes, or empty when the file does not exist. Used to check the on-disk
    // layout.
    QByteArray FileText()
    {
        QFile file(TPavluneConfig().GetFileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    XdgSandbox sandbox_;
    FakeHotkeyBackend backend_;
    FakeClipboardReader clipboard_;
};

// With no settings file, the twelve defaults load and row 0 is selected. The list tooltip shows
// the selected entry's caption and description. Nothing is registered before the user confirms.
TEST_F(FormMain, FirstStartShowsTheTwelveDefaultsWithTheFirstRowSelected)
{
    TFormMain form(backend_, clipboard_);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Pavlune"));
    ASSERT_EQ(form.ListView1->topLevelItemCount(), 12);
    EXPECT_EQ(Row(form, 0), (QStringList{"ひらがなに変換する", "[Ctrl] + 1", "○"}));
    EXPECT_EQ(Row(form, 11), (QStringList{"大文字で始める", "[Shift] + [Ctrl] + 2", "○"}));
    EXPECT_EQ(Selected(form), 0);
    EXPECT_EQ(form.ListView1->toolTip(),
              QStringLiteral("ひらがなに変換する : ひらがなに変換します"));
    EXPECT_TRUE(form.RegisteredIds().empty());
    EXPECT_FALSE(QFile::exists(TPavluneConfig().GetFileName()));  // loading writes nothing
}

// At both font sizes, the client area below the menu bar stays 355 high, the window is centred
// within 2 pixels, and the columns fit in the viewport. The width stays 363 at 6 pixels and grows
// only for the 30-pixel font.
TEST_F(FormMain, OpensCentredAtItsSizeBelowTheMenuBarWiderOnlyForALargerFont)
{
    const QFont designed = QApplication::font();
    for (int pixels : {6, 30}) {
        SCOPED_TRACE(pixels);
        QFont font = designed;
        font.setPixelSize(pixels);
        QApplication::setFont(font);
        TFormMain form(backend_, clipboard_);
        form.show();
        EXPECT_EQ(form.height() - form.menuBar()->height(), 355);
        const QPoint centre = form.screen()->availableGeometry().center();
        EXPECT_LE((form.geometry().center() - centre).manhattanLength(), 2);
        int columns = 0;
        for (int column = 0; column < 3; ++column)
            columns += form.ListView1->columnWidth(column);
        EXPECT_LE(columns, form.ListView1->viewport()->width());
        if (pixels == 6)
            EXPECT_EQ(form.width(), 363);
        else
            EXPECT_GT(form.width(), 363);
    }
    // Restores the application font so that later tests start from the designed size.
    QApplication::setFont(designed);
}

TEST_F(FormMain, InsertAppendsAndSavesAndTheClashWithTheFirstEntryFailsGoingToTheTray)
{
    TFormMain form(backend_, clipboard_);
    form.show();
    // Confirming the insert dialog unchanged appends a copy of the default entry (task type 0,
    // Ctrl+1). It becomes row 12, is selected, and is saved at once as section KEY_CONFIG_12 with
    // CRLF line ends.
    WhenModal([](QWidget* dialog) { dialog->findChild<QPushButton*>("BtnOK")->click(); });
    form.ActionItemInsert->trigger();
    ASSERT_EQ(form.ListView1->topLevelItemCount(), 13);
    EXPECT_EQ(Row(form, 12), (QStringList{"ひらがなに変換する", "[Ctrl] + 1", "○"}));
    EXPECT_EQ(Selected(form), 12);
    EXPECT_TRUE(FileText().contains("[KEY_CONFIG_12]\r\nTASKTYPE=0\r\n"));

    // The new row repeats row 0's Ctrl+1, so registration fails. The warning is answered, nothing
    // stays registered, and the window stays up instead of going to the tray.
    MessageBoxAnswer warning;
    AnswerMessageBox(QStringLiteral("OK"), &warning);
    form.BitBtn1->click();
    Settle();
    EXPECT_TRUE(warning.shown);
    EXPECT_EQ(warning.title, QStringLiteral("警告"));
    EXPECT_EQ(warning.text, QStringLiteral("ホットキーの登録に失敗しました。"));
    EXPECT_TRUE(form.RegisteredIds().empty());
    EXPECT_TRUE(backend_.live.empty());
    EXPECT_FALSE(form.InTray());
    EXPECT_FALSE(form.isMinimized());
}

TEST_F(FormMain, UpdateReplacesTheEntryInPlaceAndCancelChangesNothing)
{
    TFormMain form(backend_, clipboard_);
    form.ListView1->setCurrentItem(form.ListView1->topLevelItem(5));
    // Cancelling the dialog with BitBtn2 saves nothing; the file still does not exist.
    WhenModal([](QWidget* dialog) { dialog->findChild<QPushButton*>("BitBtn2")->click(); });
    form.ActionItemUpdate->trigger();
    EXPECT_FALSE(QFile::exists(TPavluneConfig().GetFileName()));

    WhenModal([](QWidget* widget) {
        auto* dialog = static_cast<pavlune::TFormPavluneKeyConf*>(widget);
        dialog->ComboBoxTaskType->setCurrentIndex(3);
        // Called directly so that the target list is refilled for task type 3 before target index
        // 2 is picked.
        dialog->ComboBoxTaskTypeChange();
        dialog->ComboBoxTarget->setCurrentIndex(2);
        dialog->BtnAlt->setChecked(true);
        dialog->BtnOK->click();
    });
    form.ActionItemUpdate->trigger();
    // The entry is replaced at its position with the selection kept. The next entry, checked
    // through its caption, is untouched.
    EXPECT_EQ(Selected(form), 5);
    EXPECT_EQ(Row(form, 5), (QStringList{"大文字に変換する", "[Ctrl] + [Alt] + 6", "○"}));
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 12u);
    EXPECT_EQ(stored[5].TaskType, 3);
    EXPECT_EQ(stored[5].Target, 2);
    EXPECT_EQ(stored[6].Caption, QStringLiteral("HTMLをエスケープする"));
}

TEST_F(FormMain, DeleteAsksFirstAndOnlyYesDeletes)
{
    TFormMain form(backend_, clipboard_);
    form.ListView1->setCurrentItem(form.ListView1->topLevelItem(3));
    // Both "No" and "Cancel" keep all twelve rows. Each time the same confirmation title and
    // question are shown.
    for (const QString& answer : {QStringLiteral("いいえ(&N)"), QStringLiteral("キャンセル")}) {
        MessageBoxAnswer question;
        AnswerMessageBox(answer, &question);
        form.ActionItemDelete->trigger();
        EXPECT_EQ(question.title, QStringLiteral("確認"));
        EXPECT_EQ(question.text,
                  QStringLiteral("選択されている項目を削除します。\nよろしいですか？"));
        EXPECT_EQ(form.ListView1->topLevelItemCount(), 12);
    }
    AnswerMessageBox(QStringLiteral("はい(&Y)"));
    form.ActionItemDelete->trigger();
    EXPECT_EQ(form.ListView1->topLevelItemCount(), 11);
    // After "Yes", row 3 is gone, the former row 4 moves up, the selection goes to row 0, and the
    // file holds eleven entries.
    EXPECT_EQ(Selected(form), 0);
    EXPECT_EQ(Row(form, 3)[0], QStringLiteral("小文字に変換する"));
    EXPECT_EQ(Stored().size(), 11u);
}

// Starts from a saved empty list with start-minimised on, so the window opens with no rows and no
// selection.
TEST_F(FormMain, RestoringTheDefaultsAlsoSwitchesStartMinimisedOff)
{
    {
        TPavluneConfig config;
        config.SetKeyConfigs({});
        config.SetMinimized(true);
        config.Save();
    }
    TFormMain form(backend_, clipboard_);
    EXPECT_EQ(form.ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(Selected(form), -1);
    AnswerMessageBox(QStringLiteral("はい(&Y)"));
    // After "Yes", the defaults are reloaded with no row selected. They are saved together with
    // start-minimised switched off.
    form.ActionConfigDefault->trigger();
    EXPECT_EQ(form.ListView1->topLevelItemCount(), 12);
    EXPECT_EQ(Selected(form), -1);
    TPavluneConfig config;
    config.Load();
    EXPECT_FALSE(config.GetMinimized());
    EXPECT_EQ(config.GetKeyConfigs().size(), 12u);
}

TEST_F(FormMain, InTheTrayHotkeysConvertTheClipboardAndComingBackReleasesThem)
{
    TFormMain form(backend_, clipboard_);
    form.show();
    // Return triggers the default button, which registers all twelve entries with their positions
    // as ids. Id 10 is expected to be Shift+Ctrl+1.
    QTest::keyClick(form.ListView1, Qt::Key_Return);  // OK is the window's default button
    Settle();
    ASSERT_TRUE(form.InTray());
    EXPECT_EQ(form.RegisteredIds(), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(
        backend_.live.at(10),
        std::make_pair(HotkeyBackend::ModControl | HotkeyBackend::ModShift, std::uint16_t{0x31}));

    QClipboard* clipboard = QGuiApplication::clipboard();
    auto* rich = new QMimeData;
    rich->setHtml(QStringLiteral("<b>カタカナ</b>"));
    rich->setText(QStringLiteral("カタカナ"));
    clipboard->setMimeData(rich);
    // Hotkey 0 turns the katakana back into hiragana and writes plain text only, so the HTML copy
    // is dropped.
    form.WMHotKey(0);
    EXPECT_EQ(clipboard->text(), QStringLiteral("かたかな"));
    EXPECT_EQ(clipboard->mimeData()->formats(), QStringList{"text/plain"});

    // Ids outside the list are ignored and the clipboard keeps its text.
    form.WMHotKey(12);  // past the end of the list
    form.WMHotKey(-1);
    EXPECT_EQ(clipboard->text(), QStringLiteral("かたかな"));

    auto* picture = new QMimeData;
    picture->setImageData(QImage(4, 4, QImage::Format_RGB32));
    clipboard->setMimeData(picture);
    // A clipboard holding only an image has no text, so it is left as it was.
    form.WMHotKey(0);
    EXPECT_FALSE(clipboard->mimeData()->hasText());
    EXPECT_TRUE(clipboard->mimeData()->hasImage());

    clipboard->setText(QStringLiteral("100%"));
    // The failed conversion reaches the caller as an exception and the text stays as read.
    EXPECT_THROW(form.WMHotKey(9), platform::Exception);  // URL unescape of a bad escape
    EXPECT_EQ(clipboard->text(), QStringLiteral("100%"));

    // Leaving the tray unregisters every hotkey. A later hotkey 0 then no longer converts.
    form.ActionConfig->trigger();
    EXPECT_FALSE(form.InTray());
    EXPECT_TRUE(form.RegisteredIds().empty());
    EXPECT_TRUE(backend_.live.empty());
    clipboard->setText(QStringLiteral("カタカナ"));
    form.WMHotKey(0);  // no longer registered
    EXPECT_EQ(clipboard->text(), QStringLiteral("カタカナ"));
}

TEST_F(FormMain, AFailedReadLeavesTheClipboardAsItWasAndSaysWhy)
{
    using Outcome = platform::ClipboardText::Outcome;
    TFormMain form(backend_, clipboard_);
    // Calling the button's handler directly has the same effect as clicking it.
    form.BitBtn1Click();
    Settle();
    ASSERT_TRUE(form.InTray());
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto offerRichText = [clipboard] {
        auto* rich = new QMimeData;
        rich->setHtml(QStringLiteral("<b>カタカナ</b>"));
        rich->setText(QStringLiteral("カタカナ"));
        clipboard->setMimeData(rich);
    };
    // For each failed read, the exception carries that outcome's message, and the rich clipboard
    // is left untouched, HTML included.
    for (Outcome failure :
         {Outcome::Refused, Outcome::NoAnswer, Outcome::OwnerGone, Outcome::ConnectionLost}) {
        SCOPED_TRACE(static_cast<int>(failure));
        offerRichText();
        clipboard_.nextFailure = failure;
        try {
            form.WMHotKey(0);
            ADD_FAILURE() << "a failed read went unreported";
        } catch (const platform::Exception& error) {
            EXPECT_EQ(error.Message(), (platform::ClipboardText{failure, {}}.ErrorMessage()));
        }
        EXPECT_EQ(clipboard->text(), QStringLiteral("カタカナ"));
        EXPECT_TRUE(clipboard->mimeData()->hasHtml());
    }

    // From the event loop, as a hotkey arrives: the error display shows the reason.
    offerRichText();
    clipboard_.nextFailure = Outcome::Refused;
    MessageBoxAnswer seen;
    AnswerMessageBox(QStringLiteral("OK"), &seen);
    // Queued, the call runs from the event loop, as a real hotkey would. There the exception is
    // shown in a box titled with the display name, and its text includes the outcome's reason.
    QMetaObject::invokeMethod(&form, "WMHotKey", Qt::QueuedConnection, Q_ARG(int, 0));
    QTRY_VERIFY(seen.shown);
    EXPECT_EQ(seen.title, QStringLiteral("Pavlune"));
    EXPECT_EQ(
        seen.text,
        QStringLiteral("クリップボード (持ち主のプログラムが受け渡しを拒否しました) を開けません"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("カタカナ"));
    EXPECT_TRUE(clipboard->mimeData()->hasHtml());

    // An empty text that was really delivered is converted and written back, alone.
    auto* empty = new QMimeData;
    empty->setHtml(QStringLiteral("<br>"));
    empty->setText(QString());
    clipboard->setMimeData(empty);
    form.WMHotKey(0);
    EXPECT_EQ(clipboard->text(), QString());
    EXPECT_EQ(clipboard->mimeData()->formats(), QStringList{"text/plain"});
}

TEST_F(FormMain, OnlyEntriesInForceAreRegisteredAndAnotherIdIsIgnored)
{
    {
        TPavluneConfig config;
        config.SetDefault();
        auto entries = config.GetKeyConfigs();
        const auto& e = entries[1];
        entries[1] = pavlune::TPavluneKeyConfig(e.TaskType, e.Shift, e.Ctrl, e.Alt, e.Key, false,
                                                e.Caption, e.Target);
        config.SetKeyConfigs({entries[0], entries[1], entries[2]});
        config.Save();
    }
    TFormMain form(backend_, clipboard_);
    EXPECT_EQ(Row(form, 1)[2], QString());
    form.BitBtn1Click();
    Settle();
    // Only the entries in force, 0 and 2, are registered, so id 1 leaves the clipboard alone.
    EXPECT_EQ(form.RegisteredIds(), (std::set<int>{0, 2}));
    QGuiApplication::clipboard()->setText(QStringLiteral("ひらがな"));
    form.WMHotKey(1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ひらがな"));
}

TEST_F(FormMain, ACombinationHeldElsewhereLeavesNoHotkeyLive)
{
    // Ctrl+3 is the third default's combination and is held by another program.
    backend_.heldElsewhere.insert({HotkeyBackend::ModControl, 0x33});
    TFormMain form(backend_, clipboard_);
    AnswerMessageBox(QStringLiteral("OK"));
    form.BitBtn1Click();
    Settle();
    // Registration asks for ids 0 to 2, stops at the refusal, and releases 0 and 1 again. The
    // warning is answered, so the window stays out of the tray.
    EXPECT_EQ(backend_.asked, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(backend_.live.empty());
    EXPECT_FALSE(form.InTray());
}

TEST_F(FormMain, WithoutATrayTheWindowStaysIconifiedAndRestoringItReleasesTheHotkeys)
{
    // With no tray available, minimising counts as going to the tray. The window stays visible but
    // iconified while all twelve hotkeys are live. Restoring it releases them.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());  // the offscreen platform has none
    TFormMain form(backend_, clipboard_);
    form.show();
    form.setWindowState(Qt::WindowMinimized);  // the title bar's button
    Settle();
    ASSERT_TRUE(form.InTray());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(backend_.live.size(), 12u);
    form.setWindowState(Qt::WindowNoState);  // the window manager restores it
    Settle();
    EXPECT_FALSE(form.InTray());
    EXPECT_TRUE(backend_.live.empty());
}

// Shown while still minimised, an X11 window is mapped iconic and the server's later report of that
// state minimises it again: the window flashes up and goes straight back to the tray.
TEST_F(FormMain, ComingBackFromTheTrayShowsTheWindowAlreadyRestored)
{
    // Records, at each Show event, whether the window was minimised at that moment. Exactly one
    // Show, while not minimised, is expected.
    struct StateWhenShown : QObject {
        std::vector<bool> minimised;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show)
                minimised.push_back(static_cast<QWidget*>(watched)->isMinimized());
            return false;
        }
    } shown;
    TFormMain form(backend_, clipboard_);
    form.show();
    form.BitBtn1Click();
    Settle();
    ASSERT_TRUE(form.InTray());
    form.hide();  // where there is a tray, the minimised window is hidden; the offscreen platform
                  // has none
    form.installEventFilter(&shown);
    form.ActionConfig->trigger();
    Settle();
    EXPECT_EQ(shown.minimised, std::vector<bool>{false});
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isMinimized());
    EXPECT_FALSE(form.InTray());
}

TEST_F(FormMain, StartMinimisedGoesToTheTrayAtTheFirstIdleMoment)
{
    {
        TPavluneConfig config;
        config.SetDefault();
        config.SetMinimized(true);
        config.Save();
    }
    TFormMain form(backend_, clipboard_);
    form.show();
    Settle();
    EXPECT_TRUE(form.InTray());
    EXPECT_EQ(form.RegisteredIds().size(), 12u);
}

// Destroying the window while it is in the tray must leave the backend with nothing live.
TEST_F(FormMain, DestroyingTheWindowReleasesTheHotkeys)
{
    {
        TFormMain form(backend_, clipboard_);
        form.BitBtn1Click();
        Settle();
        ASSERT_EQ(backend_.live.size(), 12u);
    }
    EXPECT_TRUE(backend_.live.empty());
}

}  // namespace
