/*
 * Builds the editor-settings dialog in code and moves options between it and one editor control.
 * The constructor builds three tab pages and a button row, lays them out, and opens on the caret
 * page. SetEditor or LoadFromEditor fill every control from an editor. BtnOkClick checks the two
 * number fields first and only then writes caret, mark and wrap options back. The reset buttons
 * change only the controls, so nothing reaches the editor unless OK succeeds afterwards.
 */
#include "mirabek/TFormStyleEditor.h"

#include "appsupport/DialogStatusBar.h"
#include "appsupport/MessageBoxes.h"
#include "editor/EditorProp.h"
#include "editor/TEditor.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValidator>

#include <iterator>
#include <tuple>

namespace mirabek {
namespace {

// The starting size; resize in the constructor grows it per dimension to the layout's minimum. For
// example, a minimum of 450×300 gives 450×371.
const QSize DesignedSize(426, 371);

// Digits only. Full-width digits, which an input method may commit, are taken as the ASCII ones.
class DigitsValidator : public QValidator {
public:
    using QValidator::QValidator;

    // The input is rewritten in place, so a committed full-width digit appears in the field as its
    // ASCII digit. Returning Invalid makes the line edit reject the edit. An empty text is
    // Acceptable, which lets the field be cleared while typing; PositiveNumber later turns empty
    // into 0 and OK refuses it.
    State validate(QString& input, int&) const override
    {
        // The conversion runs before the range test, so a converted character passes it. For
        // example, "１２" becomes "12" and is Acceptable, while "1a" is Invalid at the 'a'.
        for (QChar& c : input) {
            if (c >= QChar(u'０') && c <= QChar(u'９'))
                c = QChar(u'0' + (c.unicode() - u'０'));
            if (c < QChar(u'0') || c > QChar(u'9'))
                return Invalid;
        }
        return Acceptable;
    }
};

// The same text serves as the tooltip and as the status tip, which is passed on as a status-tip
// event when the pointer is over the widget.
void SetHint(QWidget* widget, const QString& hint)
{
    widget->setToolTip(hint);
    widget->setStatusTip(hint);
}

// Each factory sets the object name, so every control can be found by that name as well as through
// its member pointer.
QCheckBox* NewCheckBox(QWidget* parent, const QString& name, const QString& caption,
                       const QString& hint)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    SetHint(box, hint);
    return box;
}

QLineEdit* NewEdit(QWidget* parent, const QString& name, const QString& hint)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // An empty hint sets no tip at all; the tab-width field is built this way and has none.
    if (!hint.isEmpty())
        SetHint(edit, hint);
    return edit;
}

// The validator is parented to the edit, so it is deleted with the edit. Only digits can be typed,
// so a minus sign never reaches PositiveNumber.
QLineEdit* NewNumberEdit(QWidget* parent, const QString& name, const QString& hint)
{
    QLineEdit* edit = NewEdit(parent, name, hint);
    edit->setValidator(new DigitsValidator(edit));
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    return edit;
}

QLabel* NewLabel(QWidget* parent, const QString& name, const QString& caption, QWidget* buddy)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

// With auto-default off, a focused button never becomes the dialog's default. Enter then goes to
// the button marked default (OK) rather than to a reset button that happens to have focus.
QPushButton* NewButton(QWidget* parent, const QString& name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

// The page is created without a parent; addTab reparents it into the tab widget, which then owns
// it. Tabs appear in the order the Build methods call this.
QWidget* NewPage(QTabWidget* pages, const QString& name, const QString& caption)
{
    auto* page = new QWidget;
    page->setObjectName(name);
    pages->addTab(page, caption);
    return page;
}

// A string field shows its text from the beginning, where a long one would otherwise be cut.
void SetFieldText(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    edit->setCursorPosition(0);
}

// The whole text as a number of at least 1; 0 when it is not one.
int PositiveNumber(const QLineEdit* edit)
{
    // toInt fails on an empty text or one beyond int range, and both give 0. For example, "007"
    // gives 7, "0" gives 0, and "99999999999" gives 0.
    bool ok = false;
    const int value = edit->text().toInt(&ok);
    return ok && value >= 1 ? value : 0;
}

}  // namespace

TFormStyleEditor::TFormStyleEditor(QWidget* owner) : QDialog(owner)
{
    // Order matters here: each Build method creates the widgets the layout below adds, and Panel1
    // exists only after BuildButtonPanel.
    setObjectName(QStringLiteral("FormStyleEditor"));
    setWindowTitle(QStringLiteral("環境設定"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    BuildCaretPage();
    BuildMarkPage();
    BuildWordWrapPage();
    BuildButtonPanel();
    StatusBar1 = new appsupport::DialogStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    auto* content = new QVBoxLayout;
    // Only the inner layout has the style's margins. The outer one has none, so the status bar
    // spans the full width at the bottom.
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    content->setContentsMargins(margin, margin, margin, margin);
    content->addWidget(PageControl1, 1);
    content->addWidget(Panel1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(content, 1);
    layout->addWidget(StatusBar1);
    // The size is set after every page is filled, so minimumSize covers the largest page.
    resize(DesignedSize.expandedTo(layout->minimumSize()));

    // The first tab added is the caret page, and this makes the opening page explicit.
    PageControl1->setCurrentWidget(TabSheetCaret);
}

void TFormStyleEditor::BuildCaretPage()
{
    TabSheetCaret =
        NewPage(PageControl1, QStringLiteral("TabSheetCaret"), QStringLiteral("キャレット"));
    QWidget* page = TabSheetCaret;
    CheckBoxFreeCaret =
        NewCheckBox(page, QStringLiteral("CheckBoxFreeCaret"), QStringLiteral("フリーキャレット"),
                    QStringLiteral("行末を越えてキャレットを移動することが出来ます。"));
    CheckBoxFreeRow = NewCheckBox(
        page, QStringLiteral("CheckBoxFreeRow"), QStringLiteral("自由縦移動許可"),
        QStringLiteral(
            "フリーキャレットが無効の時、↑↓キー押し下げによるキャレット移動時にだけフリーキャレット状態にします。"));
    CheckBoxAutoIndent = NewCheckBox(
        page, QStringLiteral("CheckBoxAutoIndent"), QStringLiteral("オートインデント"),
        QStringLiteral(
            "リターンキーを押すと、現在行の行頭に全角・半角スペースがあれば、同じ数のスペースを次の行頭に挿入します。"));
    CheckBoxBackSpaceUnIndent = NewCheckBox(
        page, QStringLiteral("CheckBoxBackSpaceUnIndent"),
        QStringLiteral("バックスペースアンインデント"),
        QStringLiteral("BackSpace キー入力によってバックスペースアンインデント処理が行われます。"));
    CheckBoxInTab = NewCheckBox(
        page, QStringLiteral("CheckBoxInTab"), QStringLiteral("インタブ"),
        QStringLiteral("タブ文字が展開されている場所の上にキャレットを移動することが出来ます。"));
    CheckBoxKeepCaret =
        NewCheckBox(page, QStringLiteral("CheckBoxKeepCaret"), QStringLiteral("キープキャレット"),
                    QStringLiteral("フリーキャレットが無効の時、キャレット位置が記憶されます。"));
    CheckBoxLockScroll = NewCheckBox(
        page, QStringLiteral("CheckBoxLockScroll"), QStringLiteral("ロックスクロール"),
        QStringLiteral(
            "スクロールバーによる縦スクロールを行っても、キャレットが画面上から消えることはありません。"));
    CheckBoxNextLine = NewCheckBox(
        page, QStringLiteral("CheckBoxNextLine"), QStringLiteral("ネクストライン"),
        QStringLiteral(
            "←キーで行頭から上の行の行末へ、また → キーで行末から次の行の行頭へキャレットが移動します。"));
    CheckBoxTabIndent = NewCheckBox(
        page, QStringLiteral("CheckBoxTabIndent"), QStringLiteral("タブインデント"),
        QStringLiteral(
            "オートインデントが有効の場合に挿入されるスペースをタブ文字に置き換えます。"));
    CheckBoxPrevSpaceIndent = NewCheckBox(
        page, QStringLiteral("CheckBoxPrevSpaceIndent"), QStringLiteral("スペースインデント"),
        QStringLiteral(
            "空白行の上でリターンキーを入力する際、オートインデントが有効でなお且つスペースインデントが有効に"
            "設定されている場合、前の行と同じ数の半角スペースを次の行頭に挿入します。"));
    CheckBoxSoftTab =
        NewCheckBox(page, QStringLiteral("CheckBoxSoftTab"), QStringLiteral("ソフトタブ"),
                    QStringLiteral("タブ文字が入力されると、タブ文字を空白に置き換えます。 "));
    EditTabSpaceCount = NewNumberEdit(page, QStringLiteral("EditTabSpaceCount"), QString());
    EditTabSpaceCount->setAlignment(Qt::AlignRight);
    // A width is typed in ASCII digits: the input method stays closed here.
    EditTabSpaceCount->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The width fits six zero digits plus 16 pixels. For example, an 8-pixel '0' gives a 64-pixel
    // field.
    EditTabSpaceCount->setMaximumWidth(
        EditTabSpaceCount->fontMetrics().horizontalAdvance(u'0') * 6 + 16);
    LabelTabSpaceCount = NewLabel(page, QStringLiteral("LabelTabSpaceCount"),
                                  QStringLiteral("タブ幅"), EditTabSpaceCount);
    CheckBoxSelMove =
        NewCheckBox(page, QStringLiteral("CheckBoxSelMove"), QStringLiteral("テキストドラッグ"),
                    QStringLiteral("選択領域の文字列をマウスドラッグで移動することが出来ます。"));

    auto* tabWidth = new QHBoxLayout;
    tabWidth->addWidget(LabelTabSpaceCount);
    tabWidth->addWidget(EditTabSpaceCount);
    tabWidth->addStretch(1);
    // The left column takes seven check boxes in rows 0 to 6. The right column takes five in rows
    // 0 to 4, and the tab-width row lands in row 5 after them. The layout order differs from the
    // creation order: CheckBoxSelMove is placed above the tab width.
    auto* grid = new QGridLayout(page);
    QWidget* const left[] = {CheckBoxFreeCaret,         CheckBoxFreeRow, CheckBoxAutoIndent,
                             CheckBoxBackSpaceUnIndent, CheckBoxInTab,   CheckBoxKeepCaret,
                             CheckBoxLockScroll};
    QWidget* const right[] = {CheckBoxNextLine, CheckBoxTabIndent, CheckBoxPrevSpaceIndent,
                              CheckBoxSoftTab, CheckBoxSelMove};
    int row = 0;
    for (QWidget* box : left)
        grid->addWidget(box, row++, 0);
    row = 0;
    for (QWidget* box : right)
        grid->addWidget(box, row++, 1);
    grid->addLayout(tabWidth, row, 1);
    // Row 7 is the first row below the longer column. Its stretch takes the spare height, so the
    // boxes stay packed at the top.
    grid->setRowStretch(static_cast<int>(std::size(left)), 1);
}

void TFormStyleEditor::BuildMarkPage()
{
    TabSheetMark = NewPage(PageControl1, QStringLiteral("TabSheetMark"), QStringLiteral("マーク"));
    QWidget* page = TabSheetMark;
    CheckBoxRetMark =
        NewCheckBox(page, QStringLiteral("CheckBoxRetMark"), QStringLiteral("改行マーク"),
                    QStringLiteral("改行マークを表示します。"));
    CheckBoxEofMark =
        NewCheckBox(page, QStringLiteral("CheckBoxEofMark"), QStringLiteral("EOF マーク"),
                    QStringLiteral("[EOF]マークを表示します。"));
    CheckBoxWrapMark =
        NewCheckBox(page, QStringLiteral("CheckBoxWrapMark"), QStringLiteral("WRAP マーク"),
                    QStringLiteral("折り返しマークを表示します。"));
    CheckBoxHideMark = NewCheckBox(
        page, QStringLiteral("CheckBoxHideMark"), QStringLiteral("HIDE マーク"),
        QStringLiteral(
            "１行文字列が、１０００文字を越えて表示されたことを示すマークを表示します。"));
    CheckBoxUnderline =
        NewCheckBox(page, QStringLiteral("CheckBoxUnderline"), QStringLiteral("アンダーライン"),
                    QStringLiteral("アンダーラインを表示します。"));
    // The boxes are stacked in list order, and the closing stretch keeps them at the top of the
    // page.
    auto* layout = new QVBoxLayout(page);
    for (QWidget* box :
         {CheckBoxRetMark, CheckBoxEofMark, CheckBoxWrapMark, CheckBoxHideMark, CheckBoxUnderline})
        layout->addWidget(box);
    layout->addStretch(1);
}

void TFormStyleEditor::BuildWordWrapPage()
{
    TabSheetWordWrap =
        NewPage(PageControl1, QStringLiteral("TabSheetWordWrap"), QStringLiteral("折り返し"));
    QWidget* page = TabSheetWordWrap;
    CheckBoxWordWrap =
        NewCheckBox(page, QStringLiteral("CheckBoxWordWrap"), QStringLiteral("折り返し"),
                    QStringLiteral("折り返し処理を行うかどうかを決めます。"));
    GroupBoxWordWrapOption = new QGroupBox(QStringLiteral("折り返しオプション"), page);
    GroupBoxWordWrapOption->setObjectName(QStringLiteral("GroupBoxWordWrapOption"));
    QWidget* group = GroupBoxWordWrapOption;
    CheckBoxFollowPunctuation = NewCheckBox(
        group, QStringLiteral("CheckBoxFollowPunctuation"), QStringLiteral("句読点ぶら下げ"),
        QStringLiteral("句読点欄で設定されている句読点をぶら下げ表示します。"));
    CheckBoxFollowRetMark = NewCheckBox(
        group, QStringLiteral("CheckBoxFollowRetMark"), QStringLiteral("改行マークぶら下げ"),
        QStringLiteral("折り返し処理を行う際、改行文字をぶら下げます。"));
    CheckBoxLeading =
        NewCheckBox(group, QStringLiteral("CheckBoxLeading"), QStringLiteral("追い出し"),
                    QStringLiteral("折り返し処理を行う際、追い出し処理を行います。"));
    CheckBoxWordBreak =
        NewCheckBox(group, QStringLiteral("CheckBoxWordBreak"), QStringLiteral("英文ワードラップ"),
                    QStringLiteral("折り返し処理を行う際、英文ワードラップ処理を行います。"));
    EditWrapByte = NewNumberEdit(group, QStringLiteral("EditWrapByte"),
                                 QStringLiteral("折り返し文字数を決めます。"));
    // Same width rule as the tab-width field. Unlike that field, this one keeps the input method,
    // so full-width digits may arrive and the validator converts them.
    EditWrapByte->setMaximumWidth(EditWrapByte->fontMetrics().horizontalAdvance(u'0') * 6 + 16);
    LabelWrapByte = NewLabel(group, QStringLiteral("LabelWrapByte"),
                             QStringLiteral("折り返し文字数"), EditWrapByte);
    EditFollowStr =
        NewEdit(group, QStringLiteral("EditFollowStr"),
                QStringLiteral("折り返し処理を行う際の、行頭禁則文字として扱う文字を決めます。"));
    LabelFollowStr = NewLabel(group, QStringLiteral("LabelFollowStr"),
                              QStringLiteral("行頭禁則文字"), EditFollowStr);
    BtnFollowStr = NewButton(group, QStringLiteral("BtnFollowStr"), QStringLiteral("初期値"));
    EditLeadStr =
        NewEdit(group, QStringLiteral("EditLeadStr"),
                QStringLiteral("折り返し処理を行う際の、行末禁則文字として扱う文字を決めます。"));
    LabelLeadStr = NewLabel(group, QStringLiteral("LabelLeadStr"), QStringLiteral("行末禁則文字"),
                            EditLeadStr);
    BtnLeadStr = NewButton(group, QStringLiteral("BtnLeadStr"), QStringLiteral("初期値"));
    EditPunctuationStr =
        NewEdit(group, QStringLiteral("EditPunctuationStr"),
                QStringLiteral("折り返し処理を行う際の、句読点として扱う文字を決めます"));
    LabelPunctuationStr = NewLabel(group, QStringLiteral("LabelPunctuationStr"),
                                   QStringLiteral("句読点"), EditPunctuationStr);
    BtnPunctuationStr =
        NewButton(group, QStringLiteral("BtnPunctuationStr"), QStringLiteral("初期値"));

    // Rows 0 and 1 hold check boxes spanning columns 0–1 and column 2, and row 2 holds the wrap
    // count. Rows 3 to 5 each pair a label (column 0), an edit spanning columns 1–2, and its reset
    // button (column 3).
    auto* grid = new QGridLayout(group);
    grid->addWidget(CheckBoxFollowPunctuation, 0, 0, 1, 2);
    grid->addWidget(CheckBoxFollowRetMark, 0, 2);
    grid->addWidget(CheckBoxLeading, 1, 0, 1, 2);
    grid->addWidget(CheckBoxWordBreak, 1, 2);
    grid->addWidget(LabelWrapByte, 2, 0);
    grid->addWidget(EditWrapByte, 2, 1);
    const std::tuple<QLabel*, QLineEdit*, QPushButton*> strings[] = {
        {LabelFollowStr, EditFollowStr, BtnFollowStr},
        {LabelLeadStr, EditLeadStr, BtnLeadStr},
        {LabelPunctuationStr, EditPunctuationStr, BtnPunctuationStr},
    };
    int row = 3;
    for (const auto& [label, edit, button] : strings) {
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1, 1, 2);
        grid->addWidget(button, row, 3);
        ++row;
    }
    // Column 2 takes the extra width, which widens the three string edits that span it.
    grid->setColumnStretch(2, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(CheckBoxWordWrap);
    layout->addWidget(GroupBoxWordWrapOption);
    layout->addStretch(1);

    // Each button resets only its own field to the control's default string.
    connect(BtnFollowStr, &QPushButton::clicked, this, &TFormStyleEditor::BtnFollowStrClick);
    connect(BtnLeadStr, &QPushButton::clicked, this, &TFormStyleEditor::BtnLeadStrClick);
    connect(BtnPunctuationStr, &QPushButton::clicked, this,
            &TFormStyleEditor::BtnPunctuationStrClick);
}

void TFormStyleEditor::BuildButtonPanel()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    BtnOk = NewButton(Panel1, QStringLiteral("BtnOk"), QStringLiteral("OK"));
    // As default, OK answers Enter anywhere in the dialog; every other button was built with
    // auto-default off.
    BtnOk->setDefault(true);
    BitBtn2 = NewButton(Panel1, QStringLiteral("BitBtn2"), QStringLiteral("キャンセル"));
    BtnSetDefault =
        NewButton(Panel1, QStringLiteral("BtnSetDefault"), QStringLiteral("初期値に戻す"));
    auto* layout = new QHBoxLayout(Panel1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(BtnSetDefault);
    layout->addStretch(1);
    layout->addWidget(BtnOk);
    layout->addWidget(BitBtn2);

    connect(BtnOk, &QPushButton::clicked, this, &TFormStyleEditor::BtnOkClick);
    // Cancel only rejects. Options reach the editor only in BtnOkClick, so cancelling, even after
    // a reset, leaves the editor unchanged.
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnSetDefault, &QPushButton::clicked, this, &TFormStyleEditor::BtnSetDefaultClick);
}

void TFormStyleEditor::SetEditor(editor::TEditor* editor)
{
    // The editor is kept for BtnOkClick and dereferenced at once, so it must not be null.
    FEditor = editor;
    LoadFromEditor(*FEditor);
}

void TFormStyleEditor::LoadFromEditor(const editor::TEditor& editor)
{
    const editor::TEditorCaret& caret = editor.Caret();
    CheckBoxFreeCaret->setChecked(caret.FreeCaret);
    CheckBoxFreeRow->setChecked(caret.FreeRow);
    CheckBoxAutoIndent->setChecked(caret.AutoIndent);
    CheckBoxBackSpaceUnIndent->setChecked(caret.BackSpaceUnIndent);
    CheckBoxInTab->setChecked(caret.InTab);
    CheckBoxKeepCaret->setChecked(caret.KeepCaret);
    CheckBoxLockScroll->setChecked(caret.LockScroll);
    CheckBoxNextLine->setChecked(caret.NextLine);
    CheckBoxTabIndent->setChecked(caret.TabIndent);
    CheckBoxPrevSpaceIndent->setChecked(caret.PrevSpaceIndent);
    CheckBoxSoftTab->setChecked(caret.SoftTab);
    // The numbers are shown as decimal text; BtnOkClick parses them back with PositiveNumber.
    EditTabSpaceCount->setText(QString::number(caret.TabSpaceCount));
    CheckBoxSelMove->setChecked(caret.SelMove);

    const editor::TEditorMarks& marks = editor.Marks();
    CheckBoxRetMark->setChecked(marks.RetMark.Visible);
    CheckBoxEofMark->setChecked(marks.EofMark.Visible);
    CheckBoxWrapMark->setChecked(marks.WrapMark.Visible);
    CheckBoxHideMark->setChecked(marks.HideMark.Visible);
    CheckBoxUnderline->setChecked(marks.Underline.Visible);

    CheckBoxWordWrap->setChecked(editor.WordWrap());
    const editor::TEditorWrapOption& wrap = editor.WrapOption();
    CheckBoxFollowPunctuation->setChecked(wrap.FollowPunctuation);
    CheckBoxFollowRetMark->setChecked(wrap.FollowRetMark);
    CheckBoxLeading->setChecked(wrap.Leading);
    CheckBoxWordBreak->setChecked(wrap.WordBreak);
    EditWrapByte->setText(QString::number(wrap.WrapByte));
    SetFieldText(EditFollowStr, wrap.FollowStr);
    SetFieldText(EditLeadStr, wrap.LeadStr);
    SetFieldText(EditPunctuationStr, wrap.PunctuationStr);
}

void TFormStyleEditor::BtnOkClick()
{
    // Both numbers are checked before anything is written. A refusal returns with the editor
    // untouched and the dialog still open. When both are wrong, only the tab width is reported.
    const int tabSpaceCount = PositiveNumber(EditTabSpaceCount);
    if (tabSpaceCount == 0) {
        RefuseNumber(QStringLiteral("キャレットのタブ幅に間違いがあります。"), TabSheetCaret,
                     EditTabSpaceCount);
        return;
    }
    const int wrapByte = PositiveNumber(EditWrapByte);
    if (wrapByte == 0) {
        RefuseNumber(QStringLiteral("折り返し文字数に間違いがあります。"), TabSheetWordWrap,
                     EditWrapByte);
        return;
    }

    // Each option group is copied from the editor, changed, and written back whole. Fields this
    // dialog does not show keep their current values.
    editor::TEditorCaret caret = FEditor->Caret();
    caret.FreeCaret = CheckBoxFreeCaret->isChecked();
    caret.FreeRow = CheckBoxFreeRow->isChecked();
    caret.AutoIndent = CheckBoxAutoIndent->isChecked();
    caret.BackSpaceUnIndent = CheckBoxBackSpaceUnIndent->isChecked();
    caret.InTab = CheckBoxInTab->isChecked();
    caret.KeepCaret = CheckBoxKeepCaret->isChecked();
    caret.LockScroll = CheckBoxLockScroll->isChecked();
    caret.NextLine = CheckBoxNextLine->isChecked();
    caret.TabIndent = CheckBoxTabIndent->isChecked();
    caret.PrevSpaceIndent = CheckBoxPrevSpaceIndent->isChecked();
    caret.SoftTab = CheckBoxSoftTab->isChecked();
    caret.TabSpaceCount = tabSpaceCount;
    caret.SelMove = CheckBoxSelMove->isChecked();
    FEditor->SetCaret(caret);

    editor::TEditorMarks marks = FEditor->Marks();
    marks.RetMark.Visible = CheckBoxRetMark->isChecked();
    marks.EofMark.Visible = CheckBoxEofMark->isChecked();
    marks.WrapMark.Visible = CheckBoxWrapMark->isChecked();
    marks.HideMark.Visible = CheckBoxHideMark->isChecked();
    marks.Underline.Visible = CheckBoxUnderline->isChecked();
    FEditor->SetMarks(marks);

    // Wrapping is switched before the wrap options are written; both come from the controls either
    // way.
    FEditor->SetWordWrap(CheckBoxWordWrap->isChecked());
    editor::TEditorWrapOption wrap = FEditor->WrapOption();
    wrap.FollowPunctuation = CheckBoxFollowPunctuation->isChecked();
    wrap.FollowRetMark = CheckBoxFollowRetMark->isChecked();
    wrap.Leading = CheckBoxLeading->isChecked();
    wrap.WordBreak = CheckBoxWordBreak->isChecked();
    wrap.WrapByte = wrapByte;
    wrap.FollowStr = EditFollowStr->text();
    wrap.LeadStr = EditLeadStr->text();
    wrap.PunctuationStr = EditPunctuationStr->text();
    FEditor->SetWrapOption(wrap);

    // Reached only after all three groups are written, so the dialog ends as Accepted.
    accept();
}

void TFormStyleEditor::RefuseNumber(const QString& message, QWidget* page, QLineEdit* field)
{
    // The warning comes first. The page switch then makes the field visible, so setFocus takes
    // effect at once rather than waiting for the hidden page to be shown.
    appsupport::ShowWarning(this, message);
    PageControl1->setCurrentWidget(page);
    field->setFocus();
}

// The control's own defaults, as a fresh control has them; the edited editor is left alone.
void TFormStyleEditor::BtnSetDefaultClick()
{
    // The local editor exists only to supply its option values and is destroyed on return. The
    // controls now differ from the edited editor until OK writes them or Cancel drops them.
    const editor::TEditor defaults;
    LoadFromEditor(defaults);
}

void TFormStyleEditor::BtnFollowStrClick()
{
    // SetFieldText shows the default from its first character, as LoadFromEditor does for stored
    // strings.
    SetFieldText(EditFollowStr, editor::DefaultFollowStr());
}

void TFormStyleEditor::BtnLeadStrClick()
{
    SetFieldText(EditLeadStr, editor::DefaultLeadStr());
}

void TFormStyleEditor::BtnPunctuationStrClick()
{
    SetFieldText(EditPunctuationStr, editor::DefaultPunctuationStr());
}

}  // namespace mirabek
