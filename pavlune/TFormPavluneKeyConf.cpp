/*
 * A dialog that edits one hotkey entry. SetKeyConfig fills the widgets and GetKeyConfig builds a
 * new entry from them; the key comes from FKeyCode, not from the field's text. The task type is
 * set first, because ComboBoxTaskTypeChange rebuilds the target list that the stored target then
 * selects in. The key field is read-only, and the dialog's event filter captures presses in it.
 * The filter turns each press's native scan code into a virtual-key code through the X11 keymap,
 * and EditKeyKeyDown shows the key's name and code. The modifiers are toggle buttons, not read
 * from the press.
 */
#include "pavlune/TFormPavluneKeyConf.h"

#include "appsupport/HelpWindow.h"
#include "pavlune/KeyNames.h"
#include "pavlune/TaskTypes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace pavlune {
namespace {

constexpr int kHelpContextTaskTypes = 7;

// Twelve lines "name → description", the last without its line feed.
QString TaskTypeHint()
{
    QString hint;
    for (const TaskTypeText& text : TaskTypeTexts)
        hint += QStringLiteral("%1 → %2\n").arg(text.Name, text.Description);
    // trimmed removes the final line feed; it would also strip whitespace at the start of the
    // first text or the end of the last.
    return hint.trimmed();
}

// NoFocus keeps the toggles out of the tab chain, so clicking one leaves focus, and key capture,
// where it was. Without auto-default, Enter never presses them.
QPushButton* ModifierButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    return button;
}

bool IsKeypadDigit(std::uint16_t virtualKey)
{
    return virtualKey >= 0x60 && virtualKey <= 0x69;
}

// These keys pass through the filter unhandled, so Tab and Shift+Tab still move focus and Escape
// still cancels the dialog.
bool IsDialogNavigation(int key)
{
    return key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape;
}

}  // namespace

TFormPavluneKeyConf::TFormPavluneKeyConf(QWidget* owner)
    : QDialog(owner), LabelTaskType(new QLabel(QStringLiteral("変換処理(&T)"), this)),
      ComboBoxTaskType(new QComboBox(this)),
      LabelTarget(new QLabel(QStringLiteral("変換する文字種別(&R)"), this)),
      ComboBoxTarget(new QComboBox(this)), LabelCaption(new QLabel(QStringLiteral("説明文"), this)),
      EditCaption(new QLineEdit(this)),
      BtnShift(ModifierButton(QStringLiteral("&Shift"), QStringLiteral("BtnShift"), this)),
      BtnCtrl(ModifierButton(QStringLiteral("&Ctrl"), QStringLiteral("BtnCtrl"), this)),
      BtnAlt(ModifierButton(QStringLiteral("&Alt"), QStringLiteral("BtnAlt"), this)),
      EditKey(new QLineEdit(this)), LabelKeyCode(new QLabel(this)),
      CheckBoxEnabled(new QCheckBox(QStringLiteral("有効にする(&E)"), this)),
      BtnOK(new QPushButton(QStringLiteral("OK"), this)),
      BitBtn2(new QPushButton(QStringLiteral("キャンセル"), this))
{
    setObjectName(QStringLiteral("FormPavluneKeyConf"));
    setWindowTitle(QStringLiteral("キー設定"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    LabelTaskType->setObjectName(QStringLiteral("LabelTaskType"));
    ComboBoxTaskType->setObjectName(QStringLiteral("ComboBoxTaskType"));
    LabelTarget->setObjectName(QStringLiteral("LabelTarget"));
    ComboBoxTarget->setObjectName(QStringLiteral("ComboBoxTarget"));
    EditCaption->setObjectName(QStringLiteral("EditCaption"));
    EditKey->setObjectName(QStringLiteral("EditKey"));
    LabelKeyCode->setObjectName(QStringLiteral("LabelKeyCode"));
    CheckBoxEnabled->setObjectName(QStringLiteral("CheckBoxEnabled"));
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    LabelTaskType->setBuddy(ComboBoxTaskType);
    LabelTarget->setBuddy(ComboBoxTarget);
    // Item index equals task type, because TaskTypeTexts is indexed by TTaskType; GetKeyConfig
    // stores currentIndex as the entry's TaskType.
    for (const TaskTypeText& text : TaskTypeTexts)
        ComboBoxTaskType->addItem(text.Name.toString());
    ComboBoxTaskType->setToolTip(TaskTypeHint());

    // The key field only captures keys: no typing, no pasting, no input method.
    EditKey->setReadOnly(true);
    EditKey->setAttribute(Qt::WA_InputMethodEnabled, false);
    EditKey->setContextMenuPolicy(Qt::NoContextMenu);
    // Three widths of "F12" give room for key names of about that length.
    EditKey->setFixedWidth(EditKey->fontMetrics().horizontalAdvance(QStringLiteral("F12")) * 3);
    // Key presses in the field go first to this dialog's eventFilter.
    EditKey->installEventFilter(this);

    // Enter must not press OK: no button of this dialog is a default button.
    BtnOK->setAutoDefault(false);
    BitBtn2->setAutoDefault(false);

    auto* modifiers = new QHBoxLayout;
    modifiers->addWidget(BtnShift);
    modifiers->addWidget(BtnCtrl);
    modifiers->addWidget(BtnAlt);
    modifiers->addWidget(EditKey);
    modifiers->addWidget(LabelKeyCode, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelTaskType);
    layout->addWidget(ComboBoxTaskType);
    layout->addWidget(LabelTarget);
    layout->addWidget(ComboBoxTarget);
    layout->addWidget(LabelCaption);
    layout->addWidget(EditCaption);
    layout->addLayout(modifiers);
    layout->addWidget(CheckBoxEnabled);
    layout->addStretch(1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The chain runs task type, caption, key, enabled, OK, Cancel and then the target list. The
    // modifier toggles are absent because they take no focus.
    setTabOrder(ComboBoxTaskType, EditCaption);
    setTabOrder(EditCaption, EditKey);
    setTabOrder(EditKey, CheckBoxEnabled);
    setTabOrder(CheckBoxEnabled, BtnOK);
    setTabOrder(BtnOK, BitBtn2);
    setTabOrder(BitBtn2, ComboBoxTarget);

    // activated fires only on a user choice, not on setCurrentIndex, so SetKeyConfig calls
    // ComboBoxTaskTypeChange itself.
    connect(ComboBoxTaskType, &QComboBox::activated, this,
            &TFormPavluneKeyConf::ComboBoxTaskTypeChange);
    // clicked fires only on a user click, not on setChecked, so SetKeyConfig calls
    // CheckBoxEnabledClick itself.
    connect(CheckBoxEnabled, &QCheckBox::clicked, this, &TFormPavluneKeyConf::CheckBoxEnabledClick);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // Help belongs to the task-type list alone (its open list included); elsewhere F1 does nothing.
    auto* help = new QShortcut(QKeySequence::HelpContents, ComboBoxTaskType);
    help->setContext(Qt::WidgetWithChildrenShortcut);
    connect(help, &QShortcut::activated, this,
            [] { appsupport::HelpWindow::ShowContext(kHelpContextTaskTypes); });

    // On the xcb platform the keymap is read from the X server now. Elsewhere nativeInterface
    // gives null, and keymap_ stays empty until UseKeymap is called; until then key presses in the
    // field are swallowed and the key cannot change.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->connection())
        keymap_.emplace(platform::X11Keymap::FromServer(x11->connection()));
}

void TFormPavluneKeyConf::UseKeymap(platform::X11Keymap keymap)
{
    // Replaces any keymap read in the constructor.
    keymap_.emplace(std::move(keymap));
}

void TFormPavluneKeyConf::SetKeyConfig(const TPavluneKeyConfig& entry)
{
    // An out-of-range task type leaves no selection (-1), and GetValidTargets(-1) then offers only
    // tgAll. For the target, the item index equals the target value, because valid targets are
    // ascending from tgAll. Example: task type 3 with target 2 gives four items and selects index
    // 2. Task type 5 with target 2 gives one item; 2 is not below 1, so the index becomes -1.
    ComboBoxTaskType->setCurrentIndex(
        entry.TaskType >= 0 && entry.TaskType < TaskTypeCount ? entry.TaskType : -1);
    ComboBoxTaskTypeChange();
    ComboBoxTarget->setCurrentIndex(
        entry.Target >= 0 && entry.Target < ComboBoxTarget->count() ? entry.Target : -1);
    EditCaption->setText(entry.Caption);
    BtnAlt->setChecked(entry.Alt);
    BtnShift->setChecked(entry.Shift);
    BtnCtrl->setChecked(entry.Ctrl);
    // IsEnabled also needs a key, so an entry switched on but without a key opens unchecked, with
    // its key controls disabled.
    CheckBoxEnabled->setChecked(entry.IsEnabled());
    CheckBoxEnabledClick();
    // A key outside the table clears the field, label and FKeyCode. Otherwise EditKeyKeyDown fills
    // all three.
    if (!IsKeyMapCode(entry.Key)) {
        EditKey->clear();
        LabelKeyCode->clear();
        FKeyCode = 0;
    } else {
        EditKeyKeyDown(entry.Key);
    }
}

TPavluneKeyConfig TFormPavluneKeyConf::GetKeyConfig() const
{
    // TaskType and Target are -1 when their list has no selection. The constructor turns a key
    // outside the table into 0.
    return TPavluneKeyConfig(ComboBoxTaskType->currentIndex(), BtnShift->isChecked(),
                             BtnCtrl->isChecked(), BtnAlt->isChecked(), FKeyCode,
                             CheckBoxEnabled->isChecked(), EditCaption->text(),
                             ComboBoxTarget->currentIndex());
}

void TFormPavluneKeyConf::ComboBoxTaskTypeChange()
{
    // The target list is cleared and refilled for the chosen task type, then index 0, tgAll, is
    // selected. A target chosen earlier is not kept.
    ComboBoxTarget->clear();
    for (std::int32_t target : GetValidTargets(ComboBoxTaskType->currentIndex()))
        ComboBoxTarget->addItem(TargetNames[target].toString());
    ComboBoxTarget->setCurrentIndex(0);
}

// Only the key controls follow the switch; task type, target and caption stay editable.
void TFormPavluneKeyConf::CheckBoxEnabledClick()
{
    const bool enabled = CheckBoxEnabled->isChecked();
    BtnShift->setEnabled(enabled);
    BtnCtrl->setEnabled(enabled);
    BtnAlt->setEnabled(enabled);
    EditKey->setEnabled(enabled);
}

// A code outside the table is ignored, so the key shown before stays. The code shown and stored is
// the table row's.
void TFormPavluneKeyConf::EditKeyKeyDown(std::uint16_t virtualKey)
{
    if (!IsKeyMapCode(virtualKey))
        return;
    const TKeyMap row = FindKeyMap(virtualKey);
    EditKey->setText(row.GetName());
    LabelKeyCode->setText(QStringLiteral("(%1)").arg(row.GetCode()));
    FKeyCode = row.GetCode();
}

// ShortcutOverride is accepted, so while the field has focus no shortcut fires, F1 and Alt
// mnemonics included, and the press arrives as KeyPress. Returning true keeps the line edit from
// handling the press. On xcb, nativeScanCode is the X keycode the keymap translates.
bool TFormPavluneKeyConf::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EditKey &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (IsDialogNavigation(keyEvent->key()))
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Every other key, F1 and the accelerators included, belongs to the capture.
            event->accept();
            return true;
        }
        // The physical key decides, never the character it types with Shift held.
        if (!keymap_)
            return true;
        const std::uint16_t virtualKey = keymap_->VirtualKeyForKeycode(keyEvent->nativeScanCode());
        // A keypad key is a digit only with Num Lock on; otherwise it is an arrow, Home and the
        // like.
        const bool typesDigit = keyEvent->key() >= Qt::Key_0 && keyEvent->key() <= Qt::Key_9;
        // Example: a keypad 4 with Num Lock off arrives as Qt::Key_Left, typesDigit is false and
        // the press is dropped. With Num Lock on it arrives as Qt::Key_4 and is taken.
        if (!IsKeypadDigit(virtualKey) || typesDigit)
            EditKeyKeyDown(virtualKey);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace pavlune
