/*
 * Tests the dialog that edits one hotkey entry, and the general settings dialog. It checks that an
 * entry loaded into the controls comes back equal, and that the key is read from the physical
 * keycode through a Japanese keymap. It also checks that the target list follows the task type,
 * that switching the entry off greys the key controls, and keyboard handling: Enter, Escape, tab
 * order and F1 help. For general settings it checks that OK saves and Cancel does not.
 */
#include "pavlune/TFormPavluneKeyConf.h"

#include "appsupport/HelpWindow.h"
#include "pavlune/TFormPavluneConfigGeneral.h"
#include "pavlune/TPavluneConfig.h"
#include "tests/appsupport/XdgSandbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

using pavlune::TFormPavluneKeyConf;
using pavlune::TPavluneKeyConfig;

namespace {

// The default entry. GetKeyConfig must return it unchanged after SetKeyConfig.
TPavluneKeyConfig NewEntry()
{
    return TPavluneKeyConfig(0, false, true, false, 0x31, true,
                             QStringLiteral("ひらがなに変換する"), 0);
}

QStringList Items(QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// A key press in the key field as the xcb platform delivers it: the X keycode and the keysym typed.
void PressKey(TFormPavluneKeyConf& dialog, std::uint32_t keycode, Qt::Key key,
              Qt::KeyboardModifiers modifiers, const QString& text = {})
{
    // The keycode goes in as the native scan code, with no native virtual key or modifiers. Qt's
    // key value and modifiers alone cannot decide the captured key.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, keycode, 0, 0, text);
    QCoreApplication::sendEvent(dialog.EditKey, &press);
}

class KeyConfDialog : public testing::Test {
protected:
    KeyConfDialog() : dialog(nullptr)
    {
        // A fixed keymap, built from evdev rules with the jp106 model and the jp layout, makes
        // keycodes resolve the same way on any machine.
        dialog.UseKeymap(platform::X11Keymap::FromNames("evdev", "jp106", "jp", ""));
    }
    TFormPavluneKeyConf dialog;
};

TEST_F(KeyConfDialog, ANewEntryOpensAsTheDefaultAndComesBackUnchanged)
{
    dialog.SetKeyConfig(NewEntry());
    EXPECT_EQ(dialog.ComboBoxTaskType->currentText(), QStringLiteral("ひらがなに変換する"));
    EXPECT_EQ(Items(dialog.ComboBoxTarget), QStringList{"すべて"});
    EXPECT_EQ(dialog.EditCaption->text(), QStringLiteral("ひらがなに変換する"));
    EXPECT_TRUE(dialog.BtnCtrl->isChecked());
    EXPECT_FALSE(dialog.BtnShift->isChecked() || dialog.BtnAlt->isChecked());
    EXPECT_EQ(dialog.EditKey->text(), QStringLiteral("1"));
    // The label shows the key code in decimal: 0x31 is 49.
    EXPECT_EQ(dialog.LabelKeyCode->text(), QStringLiteral("(49)"));
    EXPECT_TRUE(dialog.CheckBoxEnabled->isChecked());
    EXPECT_EQ(dialog.GetKeyConfig(), NewEntry());
    const QStringList hint = dialog.ComboBoxTaskType->toolTip().split(u'\n');
    // The tooltip has one line per task type, twelve in all, each as name, arrow, description.
    ASSERT_EQ(hint.size(), 12);
    EXPECT_EQ(hint[0], QStringLiteral("ひらがなに変換する → ひらがなに変換します"));
    EXPECT_EQ(hint[11],
              QStringLiteral(
                  "大文字で始める → 先頭の文字を大文字に、それ以外の文字を小文字に変換します"));
}

TEST_F(KeyConfDialog, TheKeyComesFromThePhysicalKeyAndOnlyTableKeysAreTaken)
{
    dialog.SetKeyConfig(NewEntry());
    struct Case {
        std::uint32_t keycode;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString name;
        QString code;
    };
    // The keycode decides the key: keycode 11 with Shift reads as "2" (50), even though Qt reports
    // a double quote. Keypad 5 gets 101, apart from the main row's 53. The two backslash keys get
    // 220 and 226. Modifiers in the event never reach the entry. Keys outside the table leave the
    // last accepted key, F1, in place.
    for (const Case& c : {
             Case{11, Qt::Key_QuoteDbl, Qt::ShiftModifier, "2",
                  "(50)"},  // Shift+2 types a double quote
             Case{84, Qt::Key_5, Qt::KeypadModifier, "5", "(101)"},
             Case{14, Qt::Key_5, Qt::ControlModifier, "5",
                  "(53)"},  // Ctrl comes only from the buttons
             Case{38, Qt::Key_A, Qt::NoModifier, "a", "(65)"},
             Case{132, Qt::Key_Backslash, Qt::NoModifier, "\\", "(220)"},
             Case{97, Qt::Key_Backslash, Qt::NoModifier, "\\", "(226)"},
             Case{67, Qt::Key_F1, Qt::NoModifier, "F1", "(112)"},
             // Not in the table: the field stays as it was.
             Case{65, Qt::Key_Space, Qt::NoModifier, "F1", "(112)"},
             Case{36, Qt::Key_Return, Qt::NoModifier, "F1", "(112)"},
             Case{22, Qt::Key_Backspace, Qt::NoModifier, "F1", "(112)"},
             Case{119, Qt::Key_Delete, Qt::NoModifier, "F1", "(112)"},
             Case{113, Qt::Key_Left, Qt::NoModifier, "F1", "(112)"},
             // Keypad keys with Num Lock off are no digits: 5 is Clear, 8 an arrow, 0 Insert.
             Case{84, Qt::Key_Clear, Qt::KeypadModifier, "F1", "(112)"},
             Case{80, Qt::Key_Up, Qt::KeypadModifier, "F1", "(112)"},
             Case{90, Qt::Key_Insert, Qt::KeypadModifier, "F1", "(112)"},
         }) {
        SCOPED_TRACE(c.keycode);
        PressKey(dialog, c.keycode, c.key, c.modifiers);
        EXPECT_EQ(dialog.EditKey->text(), c.name);
        EXPECT_EQ(dialog.LabelKeyCode->text(), c.code);
    }
    // 0x70 is 112, the F1 left in the field. Ctrl still comes from its button.
    EXPECT_EQ(dialog.GetKeyConfig().Key, 0x70);
    EXPECT_EQ(dialog.GetKeyConfig().KeyText, QStringLiteral("[Ctrl] + F1"));
}

TEST_F(KeyConfDialog, TheTargetListFollowsTheTaskType)
{
    dialog.SetKeyConfig(
        TPavluneKeyConfig(3, false, false, true, 0x41, true, QStringLiteral("x"), 2));
    EXPECT_EQ(dialog.ComboBoxTaskType->currentText(), QStringLiteral("半角文字に変換する"));
    // Task type 3 with target 2 opens on the matching names.
    EXPECT_EQ(dialog.ComboBoxTarget->currentText(), QStringLiteral("数字"));
    dialog.ComboBoxTaskType->setCurrentIndex(2);
    dialog.ComboBoxTaskTypeChange();
    // Switching to type 2 refills four targets and resets the choice to the first; type 0 offers
    // only "all".
    EXPECT_EQ(Items(dialog.ComboBoxTarget), (QStringList{"すべて", "英字", "数字", "英数字"}));
    EXPECT_EQ(dialog.ComboBoxTarget->currentIndex(), 0);
    dialog.ComboBoxTaskType->setCurrentIndex(0);
    dialog.ComboBoxTaskTypeChange();
    EXPECT_EQ(Items(dialog.ComboBoxTarget), QStringList{"すべて"});
}

// Unchecking greys only the key controls. GetKeyConfig still returns their values, with Enabled
// false.
TEST_F(KeyConfDialog, SwitchedOffGreysTheKeyControlsButKeepsTheirValues)
{
    dialog.SetKeyConfig(NewEntry());
    dialog.CheckBoxEnabled->click();
    EXPECT_FALSE(dialog.BtnCtrl->isEnabled());
    EXPECT_FALSE(dialog.EditKey->isEnabled());
    EXPECT_TRUE(dialog.ComboBoxTaskType->isEnabled());
    const TPavluneKeyConfig entry = dialog.GetKeyConfig();
    EXPECT_FALSE(entry.Enabled);
    EXPECT_TRUE(entry.Ctrl);
    EXPECT_EQ(entry.Key, 0x31);

    // Switched on but without a key: opens switched off.
    dialog.SetKeyConfig(TPavluneKeyConfig(0, false, true, false, 0, true, QStringLiteral("x"), 0));
    EXPECT_FALSE(dialog.CheckBoxEnabled->isChecked());
    EXPECT_EQ(dialog.EditKey->text(), QString());
}

TEST_F(KeyConfDialog, AnUnknownTaskTypeSelectsNothingAndComesBackAsMinusOne)
{
    // Task type 15 is not in the list. No item is selected, only the single target is offered, and
    // the type comes back as -1, not 15.
    dialog.SetKeyConfig(
        TPavluneKeyConfig(15, false, true, false, 0x31, true, QStringLiteral("x"), 0));
    EXPECT_EQ(dialog.ComboBoxTaskType->currentIndex(), -1);
    EXPECT_EQ(Items(dialog.ComboBoxTarget), QStringList{"すべて"});
    EXPECT_EQ(dialog.GetKeyConfig().TaskType, -1);
}

TEST_F(KeyConfDialog, EnterDoesNotPressOkButEscapeCancels)
{
    dialog.SetKeyConfig(NewEntry());
    dialog.show();
    QTest::keyClick(dialog.EditCaption, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    // Result 0 means the dialog is still open and neither accepted nor rejected.
    EXPECT_EQ(dialog.result(), 0);
    QTest::keyClick(dialog.EditKey, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The Shift button takes no focus, and the key field has input methods off, so keys arrive
    // there as plain key presses.
    EXPECT_EQ(dialog.BtnShift->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(dialog.EditKey->testAttribute(Qt::WA_InputMethodEnabled));
}

TEST_F(KeyConfDialog, TabOrder)
{
    const QList<QWidget*> order{dialog.ComboBoxTaskType, dialog.EditCaption, dialog.EditKey,
                                dialog.CheckBoxEnabled,  dialog.BtnOK,       dialog.BitBtn2,
                                dialog.ComboBoxTarget};
    // Walks the focus chain, skipping widgets that take no focus or are disabled. Each listed
    // widget must be the next one after the previous.
    for (int i = 0; i + 1 < order.size(); ++i) {
        QWidget* next = order[i]->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus || !next->isEnabled())
            next = next->nextInFocusChain();
        EXPECT_EQ(next, order[i + 1]) << i;
    }
}

// The page the help window shows after F1 in the widget, closing the window; empty when none
// opened.
QString HelpAfterF1(QWidget* widget)
{
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_F1);
    // Any visible help window counts. It is closed before returning, so the next call starts with
    // none open.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* help = qobject_cast<appsupport::HelpWindow*>(window);
        if (help && help->isVisible()) {
            const QString page = help->Browser->source().fileName();
            help->close();
            return page;
        }
    }
    return {};
}

TEST_F(KeyConfDialog, F1OpensTheTaskTypeHelpOnlyFromTheTaskTypeList)
{
    dialog.SetKeyConfig(NewEntry());
    dialog.show();
    // The dialog must be the active window for the F1 key click to reach the focused widget.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(HelpAfterF1(dialog.ComboBoxTaskType), QStringLiteral("tasktypes.html"));
    dialog.ComboBoxTaskType->showPopup();  // and from its open list
    EXPECT_EQ(HelpAfterF1(QApplication::focusWidget()), QStringLiteral("tasktypes.html"));
    dialog.ComboBoxTaskType->hidePopup();
    // F1 anywhere other than the task-type list, or its open popup, opens no help.
    for (QWidget* elsewhere : std::initializer_list<QWidget*>{
             dialog.EditCaption, dialog.ComboBoxTarget, dialog.CheckBoxEnabled, dialog.BtnOK}) {
        SCOPED_TRACE(elsewhere->objectName().toStdString());
        EXPECT_EQ(HelpAfterF1(elsewhere), QString());
    }
    // In the key field F1 is a key like any other.
    EXPECT_EQ(HelpAfterF1(dialog.EditKey), QString());
}

TEST(GeneralSettingsDialog, OkStoresAndSavesCancelLeavesAlone)
{
    XdgSandbox sandbox;
    pavlune::TPavluneConfig config;
    config.SetDefault();
    // Cancel runs first and leaves the box unchecked in memory and on disk. That is why the OK
    // pass also opens unchecked, then stores and saves true.
    for (bool confirm : {false, true}) {
        pavlune::TFormPavluneConfigGeneral dialog(nullptr);
        dialog.SetConfig(&config);
        EXPECT_FALSE(dialog.CheckBoxStartupMinimized->isChecked());
        dialog.CheckBoxStartupMinimized->setChecked(true);
        (confirm ? dialog.BtnOk : dialog.BitBtn2)->click();
        EXPECT_EQ(config.GetMinimized(), confirm);
        pavlune::TPavluneConfig stored;
        stored.Load();
        EXPECT_EQ(stored.GetMinimized(), confirm);
    }
    // Even before any config is set, OK is the dialog's default button.
    pavlune::TFormPavluneConfigGeneral dialog(nullptr);
    EXPECT_TRUE(dialog.BtnOk->isDefault());
}

}  // namespace
