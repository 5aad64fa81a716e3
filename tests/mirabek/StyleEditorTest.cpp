/*
 * Tests the dialog that edits an editor's caret, mark and wrap options. Each test starts from a
 * fixture TEditor in main-window state, opens a TFormStyleEditor bound to it, drives its widgets,
 * and then checks either the widgets or editor.Properties(). Confirm bundles opening, editing and
 * pressing OK, and asserts that the dialog was accepted. The Flags table pairs each check box with
 * the property it edits, so loops can cover every listed box the same way. The tests expect the
 * editor to change only after an accepted OK: Cancel, a refused number and the default button all
 * leave it as it was.
 */
#include "mirabek/TFormStyleEditor.h"

#include "editor/EditorProp.h"
#include "editor/TEditor.h"
#include "tests/appsupport/XdgSandbox.h"
#include "tests/pavlune/ModalHelpers.h"

#include <QCheckBox>
#include <QEnterEvent>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using editor::TEditor;
using editor::TEditorProp;
using mirabek::TFormStyleEditor;

namespace {

// One check box and the property it shows.
struct Flag {
    // A pointer to member rather than a widget, so one table entry can be applied to any dialog
    // instance with dialog.*box or ->*box.
    QCheckBox* TFormStyleEditor::*box;
    // Returns a reference so a test can both read the field and flip it on any TEditorProp, as in
    // field(p) = !field(p).
    std::function<bool&(TEditorProp&)> field;
    // Used as the SCOPED_TRACE label and in failure messages, so a failing loop pass names its
    // box.
    const char* name;
};

// Twenty-two boxes, each tied to the property it shows; a box missing from this table goes
// untested by every loop below.
const Flag Flags[] = {
    {&TFormStyleEditor::CheckBoxFreeCaret,
     [](TEditorProp& p) -> bool& { return p.Caret.FreeCaret; }, "FreeCaret"},
    {&TFormStyleEditor::CheckBoxFreeRow, [](TEditorProp& p) -> bool& { return p.Caret.FreeRow; },
     "FreeRow"},
    {&TFormStyleEditor::CheckBoxAutoIndent,
     [](TEditorProp& p) -> bool& { return p.Caret.AutoIndent; }, "AutoIndent"},
    {&TFormStyleEditor::CheckBoxBackSpaceUnIndent,
     [](TEditorProp& p) -> bool& { return p.Caret.BackSpaceUnIndent; }, "BackSpaceUnIndent"},
    {&TFormStyleEditor::CheckBoxInTab, [](TEditorProp& p) -> bool& { return p.Caret.InTab; },
     "InTab"},
    {&TFormStyleEditor::CheckBoxKeepCaret,
     [](TEditorProp& p) -> bool& { return p.Caret.KeepCaret; }, "KeepCaret"},
    {&TFormStyleEditor::CheckBoxLockScroll,
     [](TEditorProp& p) -> bool& { return p.Caret.LockScroll; }, "LockScroll"},
    {&TFormStyleEditor::CheckBoxNextLine, [](TEditorProp& p) -> bool& { return p.Caret.NextLine; },
     "NextLine"},
    {&TFormStyleEditor::CheckBoxTabIndent,
     [](TEditorProp& p) -> bool& { return p.Caret.TabIndent; }, "TabIndent"},
    {&TFormStyleEditor::CheckBoxPrevSpaceIndent,
     [](TEditorProp& p) -> bool& { return p.Caret.PrevSpaceIndent; }, "PrevSpaceIndent"},
    {&TFormStyleEditor::CheckBoxSoftTab, [](TEditorProp& p) -> bool& { return p.Caret.SoftTab; },
     "SoftTab"},
    {&TFormStyleEditor::CheckBoxSelMove, [](TEditorProp& p) -> bool& { return p.Caret.SelMove; },
     "SelMove"},
    {&TFormStyleEditor::CheckBoxRetMark,
     [](TEditorProp& p) -> bool& { return p.Marks.RetMark.Visible; }, "RetMark"},
    {&TFormStyleEditor::CheckBoxEofMark,
     [](TEditorProp& p) -> bool& { return p.Marks.EofMark.Visible; }, "EofMark"},
    {&TFormStyleEditor::CheckBoxWrapMark,
     [](TEditorProp& p) -> bool& { return p.Marks.WrapMark.Visible; }, "WrapMark"},
    {&TFormStyleEditor::CheckBoxHideMark,
     [](TEditorProp& p) -> bool& { return p.Marks.HideMark.Visible; }, "HideMark"},
    {&TFormStyleEditor::CheckBoxUnderline,
     [](TEditorProp& p) -> bool& { return p.Marks.Underline.Visible; }, "Underline"},
    {&TFormStyleEditor::CheckBoxWordWrap, [](TEditorProp& p) -> bool& { return p.WordWrap; },
     "WordWrap"},
    {&TFormStyleEditor::CheckBoxFollowPunctuation,
     [](TEditorProp& p) -> bool& { return p.WrapOption.FollowPunctuation; }, "FollowPunctuation"},
    {&TFormStyleEditor::CheckBoxFollowRetMark,
     [](TEditorProp& p) -> bool& { return p.WrapOption.FollowRetMark; }, "FollowRetMark"},
    {&TFormStyleEditor::CheckBoxLeading,
     [](TEditorProp& p) -> bool& { return p.WrapOption.Leading; }, "Leading"},
    {&TFormStyleEditor::CheckBoxWordBreak,
     [](TEditorProp& p) -> bool& { return p.WrapOption.WordBreak; }, "WordBreak"},
};

// The editor as the main window creates it: free caret off, left bar and ruler on.
TEditorProp MainWindowProp()
{
    // Starts from TEditorProp's defaults; only these three fields differ, and two of them, Leftbar
    // and Ruler, are options the dialog never shows.
    TEditorProp prop;
    prop.Caret.FreeCaret = false;
    prop.Leftbar.Visible = true;
    prop.Ruler.Visible = true;
    return prop;
}

class StyleEditor : public testing::Test {
protected:
    // Every test begins in this state; a test that needs other values calls Assign again before
    // Open.
    StyleEditor() { editor.Assign(MainWindowProp()); }

    // A dialog on the editor, shown so that pages and focus behave as on screen.
    std::unique_ptr<TFormStyleEditor> Open()
    {
        // owner is the parent, and the centring test measures the dialog against it.
        auto dialog = std::make_unique<TFormStyleEditor>(&owner);
        // Bound before show, and tests read the widgets straight after Open, so they expect the
        // editor's values to be in the widgets by then.
        dialog->SetEditor(&editor);
        dialog->show();
        return dialog;
    }
    // Because the ASSERT sits in a helper, a failure returns only from Confirm and the test goes
    // on; the dialog is destroyed on return, so the next Open builds a fresh one.
    void Confirm(const std::function<void(TFormStyleEditor&)>& edit)
    {
        auto dialog = Open();
        edit(*dialog);
        dialog->BtnOk->click();
        ASSERT_EQ(dialog->result(), QDialog::Accepted);
    }

    // Never shown except in the centring test, so the other tests get a parentless-looking
    // top-level dialog with a parent object.
    QWidget owner;
    TEditor editor;
};

// Checks placement, size, page order, button texts and that each field mirrors the assigned
// properties.
TEST_F(StyleEditor, OpensOnTheCaretPageShowingTheEditorsOptions)
{
    TEditorProp prop = MainWindowProp();
    prop.Caret.TabSpaceCount = 4;
    prop.WrapOption.WrapByte = 120;
    prop.WrapOption.LeadStr = QStringLiteral("「");
    editor.Assign(prop);
    owner.setGeometry(100, 50, 600, 500);
    owner.show();
    const auto dialog = Open();
    // Allows a pixel or two of rounding when the two centres are computed from differently sized
    // rectangles.
    EXPECT_LE((dialog->geometry().center() - owner.geometry().center()).manhattanLength(), 2);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("環境設定"));
    EXPECT_EQ(dialog->size(), QSize(426, 371));
    EXPECT_EQ(dialog->PageControl1->currentWidget(), dialog->TabSheetCaret);
    QStringList pages;
    for (int i = 0; i < dialog->PageControl1->count(); ++i)
        pages << dialog->PageControl1->tabText(i);
    EXPECT_EQ(pages, (QStringList{"キャレット", "マーク", "折り返し"}));
    EXPECT_TRUE(dialog->BtnOk->isDefault());
    EXPECT_EQ(dialog->BitBtn2->text(), QStringLiteral("キャンセル"));
    EXPECT_EQ(dialog->BtnSetDefault->text(), QStringLiteral("初期値に戻す"));
    EXPECT_FALSE(dialog->CheckBoxFreeCaret->isChecked());
    EXPECT_EQ(dialog->EditTabSpaceCount->text(), QStringLiteral("4"));
    EXPECT_EQ(dialog->EditWrapByte->text(), QStringLiteral("120"));
    // FollowStr was not set on prop, so this also checks that a default TEditorProp carries
    // DefaultFollowStr.
    EXPECT_EQ(dialog->EditFollowStr->text(), editor::DefaultFollowStr());
    EXPECT_EQ(dialog->EditLeadStr->text(), QStringLiteral("「"));
    EXPECT_EQ(dialog->EditPunctuationStr->text(), editor::DefaultPunctuationStr());
}

TEST_F(StyleEditor, EveryCheckBoxShowsAndSetsItsOwnProperty)
{
    // For each box: first that it shows its own field, then that toggling it writes only that
    // field.
    for (const Flag& flag : Flags) {
        SCOPED_TRACE(flag.name);
        // Shown: only this box differs from the defaults.
        TEditorProp flipped;
        // Flips one field of a default-built prop, so exactly one box should differ from what a
        // default dialog shows.
        flag.field(flipped) = !flag.field(flipped);
        editor.Assign(flipped);
        {
            const auto dialog = Open();
            // A non-const copy, since field() hands out a mutable reference.
            TEditorProp shown = flipped;
            for (const Flag& other : Flags)
                EXPECT_EQ((dialog.get()->*other.box)->isChecked(), other.field(shown))
                    << other.name;
        }
        // Set: ticking only this box changes only this property.
        editor.Assign(TEditorProp());
        // Ticking only this box on a default editor must give the same props as flipped, so OK
        // writes every other option back unchanged.
        Confirm([&](TFormStyleEditor& dialog) { (dialog.*flag.box)->toggle(); });
        EXPECT_EQ(editor.Properties(), flipped);
    }
}

TEST_F(StyleEditor, OkWritesNumbersAndTextsIntoTheEditor)
{
    // The expectation is built from before, so any field the dialog touched beyond the five typed
    // ones would fail the comparison.
    const TEditorProp before = editor.Properties();
    Confirm([](TFormStyleEditor& dialog) {
        dialog.EditTabSpaceCount->setText(QStringLiteral("4"));
        dialog.EditWrapByte->setText(QStringLiteral("60"));
        dialog.EditFollowStr->setText(QStringLiteral("。、"));
        dialog.EditLeadStr->setText(QStringLiteral("「"));
        dialog.EditPunctuationStr->setText(QStringLiteral("。"));
    });
    TEditorProp expected = before;
    expected.Caret.TabSpaceCount = 4;
    expected.WrapOption.WrapByte = 60;
    expected.WrapOption.FollowStr = QStringLiteral("。、");
    expected.WrapOption.LeadStr = QStringLiteral("「");
    expected.WrapOption.PunctuationStr = QStringLiteral("。");
    EXPECT_EQ(editor.Properties(), expected);
}

// Each case gives a tab width and a wrap width, with the warning, page and field expected when OK
// is pressed.
TEST_F(StyleEditor, ABadNumberIsRefusedWithAWarningOnItsPageAndTheEditorKeepsItsOptions)
{
    struct Case {
        QString tabWidth;
        QString wrapWidth;
        QString message;
        // The page the dialog should switch to; compared with dialog.get()->*page.
        QWidget* TFormStyleEditor::*page;
        // The field that should hold focus after the warning.
        QLineEdit* TFormStyleEditor::*field;
    };
    const QString tabMessage = QStringLiteral("キャレットのタブ幅に間違いがあります。");
    const QString wrapMessage = QStringLiteral("折り返し文字数に間違いがあります。");
    // "0", an empty text and "99999999999" (beyond int) are all refused rather than bounded; when
    // both numbers are wrong, only the tab width is reported.
    const Case cases[] = {
        {"0", "80", tabMessage, &TFormStyleEditor::TabSheetCaret,
         &TFormStyleEditor::EditTabSpaceCount},
        {"", "80", tabMessage, &TFormStyleEditor::TabSheetCaret,
         &TFormStyleEditor::EditTabSpaceCount},
        {"99999999999", "80", tabMessage, &TFormStyleEditor::TabSheetCaret,
         &TFormStyleEditor::EditTabSpaceCount},
        // Both wrong: the tab width is named first.
        {"0", "0", tabMessage, &TFormStyleEditor::TabSheetCaret,
         &TFormStyleEditor::EditTabSpaceCount},
        {"8", "0", wrapMessage, &TFormStyleEditor::TabSheetWordWrap,
         &TFormStyleEditor::EditWrapByte},
        {"8", "", wrapMessage, &TFormStyleEditor::TabSheetWordWrap,
         &TFormStyleEditor::EditWrapByte},
    };
    const TEditorProp before = editor.Properties();
    for (const Case& c : cases) {
        SCOPED_TRACE((c.tabWidth + u'/' + c.wrapWidth).toStdString());
        const auto dialog = Open();
        // A harmless change, so that a write to the editor before the refusal would show up in the
        // final comparison.
        dialog->CheckBoxRetMark->setChecked(true);
        dialog->EditTabSpaceCount->setText(c.tabWidth);
        dialog->EditWrapByte->setText(c.wrapWidth);
        // Page and focus are moved away so the test can see the dialog move them back to the
        // offending field.
        dialog->PageControl1->setCurrentWidget(dialog->TabSheetMark);
        dialog->BtnSetDefault->setFocus();
        MessageBoxAnswer seen;
        // Armed before the click, which raises the warning; it answers OK and records whether a
        // box was shown, with its title and text.
        AnswerMessageBox(QStringLiteral("OK"), &seen);
        dialog->BtnOk->click();
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, QStringLiteral("警告"));
        EXPECT_EQ(seen.text, c.message);
        // A refused OK keeps the dialog open for correction.
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->PageControl1->currentWidget(), dialog.get()->*c.page);
        EXPECT_EQ(dialog->focusWidget(), dialog.get()->*c.field);
        EXPECT_EQ(editor.Properties(), before);
    }
}

// Confirm asserts Accepted, so these numbers pass the dialog; the editor bounds them: tab 5→4,
// 100→8, 1→2; wrap 10→20, 999→250, 250 stays.
TEST_F(StyleEditor, ReopeningShowsTheNumbersAsTheEditorBoundedThem)
{
    struct Case {
        QString tabWidth, wrapWidth, shownTab, shownWrap;
    };
    for (const Case& c : {Case{"5", "10", "4", "20"}, Case{"100", "999", "8", "250"},
                          Case{"1", "250", "2", "250"}}) {
        SCOPED_TRACE((c.tabWidth + u'/' + c.wrapWidth).toStdString());
        Confirm([&](TFormStyleEditor& dialog) {
            dialog.EditTabSpaceCount->setText(c.tabWidth);
            dialog.EditWrapByte->setText(c.wrapWidth);
        });
        // A second dialog reads the stored values back, showing what the editor kept rather than
        // what was typed.
        const auto dialog = Open();
        EXPECT_EQ(dialog->EditTabSpaceCount->text(), c.shownTab);
        EXPECT_EQ(dialog->EditWrapByte->text(), c.shownWrap);
    }
}

// The default button loads the control's own defaults, which differ from MainWindowProp: FreeCaret
// comes back checked.
TEST_F(StyleEditor, SetDefaultShowsTheControlsOwnDefaultsAndLeavesTheEditorAlone)
{
    TEditorProp custom = MainWindowProp();
    custom.Caret.TabSpaceCount = 2;
    custom.Marks.EofMark.Visible = true;
    custom.WordWrap = true;
    custom.WrapOption.WrapByte = 40;
    custom.WrapOption.FollowStr.clear();
    editor.Assign(custom);
    const auto dialog = Open();
    dialog->BtnSetDefault->click();
    EXPECT_TRUE(dialog->CheckBoxFreeCaret->isChecked());
    EXPECT_FALSE(dialog->CheckBoxEofMark->isChecked());
    EXPECT_FALSE(dialog->CheckBoxWordWrap->isChecked());
    EXPECT_EQ(dialog->EditTabSpaceCount->text(), QStringLiteral("8"));
    EXPECT_EQ(dialog->EditWrapByte->text(), QStringLiteral("80"));
    EXPECT_EQ(dialog->EditFollowStr->text(), editor::DefaultFollowStr());
    // Pressing the button alone writes nothing to the editor.
    EXPECT_EQ(editor.Properties(), custom);

    // Confirmed, the editor takes the defaults of every option the dialog shows.
    dialog->BtnOk->click();
    // Leftbar and Ruler are not in the dialog, so they keep custom's values while every shown
    // option returns to its default.
    TEditorProp expected;
    expected.Leftbar = custom.Leftbar;
    expected.Ruler = custom.Ruler;
    EXPECT_EQ(editor.Properties(), expected);
}

// An emptied string is stored empty, not replaced by a default; only its button restores the
// default text.
TEST_F(StyleEditor, AnEmptyStringIsTakenAsItStandsAndItsButtonBringsTheDefaultBack)
{
    Confirm([](TFormStyleEditor& dialog) {
        dialog.EditFollowStr->clear();
        dialog.EditLeadStr->clear();
        dialog.EditPunctuationStr->clear();
    });
    EXPECT_EQ(editor.WrapOption().FollowStr, QString());
    EXPECT_EQ(editor.WrapOption().LeadStr, QString());
    EXPECT_EQ(editor.WrapOption().PunctuationStr, QString());

    const auto dialog = Open();
    EXPECT_EQ(dialog->EditFollowStr->text(), QString());
    dialog->BtnFollowStr->click();
    // Length check as well as equality, so an empty DefaultFollowStr could not make the next line
    // pass.
    EXPECT_EQ(dialog->EditFollowStr->text().size(), 36);
    EXPECT_EQ(dialog->EditFollowStr->text(), editor::DefaultFollowStr());
    EXPECT_EQ(dialog->EditLeadStr->text(), QString());  // each button fills its own field
    dialog->BtnLeadStr->click();
    EXPECT_EQ(dialog->EditLeadStr->text(), QStringLiteral("（［｛「『([{｢"));
    dialog->BtnPunctuationStr->click();
    EXPECT_EQ(dialog->EditPunctuationStr->text(), QStringLiteral("、。，．,.｡､"));
}

// Edits made before Cancel must not reach the editor.
TEST_F(StyleEditor, CancelLeavesTheEditorAlone)
{
    const TEditorProp before = editor.Properties();
    const auto dialog = Open();
    dialog->CheckBoxFreeCaret->setChecked(true);
    dialog->EditTabSpaceCount->setText(QStringLiteral("2"));
    dialog->BitBtn2->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(editor.Properties(), before);
}

// Typed letters and signs are dropped: "a4-b" leaves "4".
TEST_F(StyleEditor, NumberFieldsTakeDigitsOnlyAndTheStringFieldsTheInputMethod)
{
    const auto dialog = Open();
    dialog->EditTabSpaceCount->clear();
    QTest::keyClicks(dialog->EditTabSpaceCount, QStringLiteral("a4-b"));
    EXPECT_EQ(dialog->EditTabSpaceCount->text(), QStringLiteral("4"));
    // Digits an input method commits in full width count as digits.
    dialog->EditWrapByte->clear();
    // Full-width digits committed by an input method arrive as "120"; a committed non-digit word
    // is dropped and leaves the text as it was.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("１２０"));
    QCoreApplication::sendEvent(dialog->EditWrapByte, &commit);
    EXPECT_EQ(dialog->EditWrapByte->text(), QStringLiteral("120"));
    QInputMethodEvent word;
    word.setCommitString(QStringLiteral("百"));
    QCoreApplication::sendEvent(dialog->EditWrapByte, &word);
    EXPECT_EQ(dialog->EditWrapByte->text(), QStringLiteral("120"));

    EXPECT_TRUE(dialog->EditTabSpaceCount->alignment() & Qt::AlignRight);
    // The number fields refuse the input method, while the three string fields accept it for
    // Japanese text.
    EXPECT_FALSE(dialog->EditTabSpaceCount->testAttribute(Qt::WA_InputMethodEnabled));
    for (QLineEdit* edit : {dialog->EditFollowStr, dialog->EditLeadStr, dialog->EditPunctuationStr})
        EXPECT_TRUE(edit->testAttribute(Qt::WA_InputMethodEnabled))
            << edit->objectName().toStdString();
}

// Each box's tool tip doubles as its status tip, and the status bar shows it when the pointer
// enters.
TEST_F(StyleEditor, EveryOptionHasItsHintAndTheStatusBarShowsIt)
{
    const auto dialog = Open();
    for (const Flag& flag : Flags) {
        QCheckBox* box = dialog.get()->*flag.box;
        EXPECT_FALSE(box->toolTip().isEmpty()) << flag.name;
        EXPECT_EQ(box->statusTip(), box->toolTip()) << flag.name;
    }
    for (QLineEdit* edit : {dialog->EditWrapByte, dialog->EditFollowStr, dialog->EditLeadStr,
                            dialog->EditPunctuationStr})
        EXPECT_FALSE(edit->statusTip().isEmpty()) << edit->objectName().toStdString();
    EXPECT_EQ(dialog->LabelTabSpaceCount->text(), QStringLiteral("タブ幅"));
    EXPECT_EQ(dialog->GroupBoxWordWrapOption->title(), QStringLiteral("折り返しオプション"));

    // The Caret page is made current so CheckBoxSoftTab sits on the visible page when the enter
    // event arrives.
    dialog->PageControl1->setCurrentWidget(dialog->TabSheetCaret);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(dialog->CheckBoxSoftTab, &enter);
    // The expected message keeps its trailing space.
    EXPECT_EQ(dialog->StatusBar1->currentMessage(),
              QStringLiteral("タブ文字が入力されると、タブ文字を空白に置き換えます。 "));
}

// Round-trips the confirmed options through an ini file into a fresh editor.
TEST_F(StyleEditor, ConfirmedOptionsComeBackFromTheEditorPropertiesFile)
{
    // Keeps the written file under a sandboxed config directory.
    XdgSandbox sandbox;
    // A non-default font, checked after reading, to show the file carries the font too.
    editor.SetFont(QFont(QStringLiteral("IPAGothic"), 14));
    // Toggling every box moves each flag off its prior value, and the cleared FollowStr checks
    // that an empty string survives the file rather than turning into the default.
    Confirm([](TFormStyleEditor& dialog) {
        for (const Flag& flag : Flags)
            (dialog.*flag.box)->toggle();
        dialog.EditTabSpaceCount->setText(QStringLiteral("6"));
        dialog.EditWrapByte->setText(QStringLiteral("72"));
        dialog.EditFollowStr->clear();
        dialog.EditLeadStr->setText(QStringLiteral("「（"));
        dialog.EditPunctuationStr->setText(QStringLiteral("。"));
    });
    const QString path = sandbox.ConfigHome() + QStringLiteral("/editorprop.ini");
    TEditorProp written;
    editor.AssignTo(written);
    written.WriteIni(path, QStringLiteral("EditorProp"), QStringLiteral("Default"));

    TEditorProp read;
    read.ReadIni(path, QStringLiteral("EditorProp"), QStringLiteral("Default"));
    // A new TEditor stands in for a restart; Assign(read) must rebuild the same properties,
    // Leftbar included.
    TEditor restarted;
    restarted.Assign(read);
    EXPECT_EQ(restarted.Properties(), editor.Properties());
    EXPECT_EQ(restarted.Properties().Font.Size, 14);
    EXPECT_TRUE(restarted.Leftbar().Visible);
    EXPECT_EQ(restarted.WrapOption().FollowStr, QString());
    EXPECT_EQ(restarted.Caret().TabSpaceCount, 6);
}

}  // namespace
