#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QWidget;

namespace editor {
class TEditor;
}

namespace mirabek {

// The editor settings: caret, marks and line wrapping of one editor control. OK checks the two
// numbers and writes every option into the editor; the control bounds what it is given.
class TFormStyleEditor : public QDialog {
    Q_OBJECT

public:
    explicit TFormStyleEditor(QWidget* owner);

    // The editor to edit (not owned); its options are shown at once. Call it before showing.
    void SetEditor(editor::TEditor* editor);
    // Shows the options of that editor in every control.
    void LoadFromEditor(const editor::TEditor& editor);

    QTabWidget* PageControl1;

    QWidget* TabSheetCaret;
    QCheckBox* CheckBoxFreeCaret;
    QCheckBox* CheckBoxFreeRow;
    QCheckBox* CheckBoxAutoIndent;
    QCheckBox* CheckBoxBackSpaceUnIndent;
    QCheckBox* CheckBoxInTab;
    QCheckBox* CheckBoxKeepCaret;
    QCheckBox* CheckBoxLockScroll;
    QCheckBox* CheckBoxNextLine;
    QCheckBox* CheckBoxTabIndent;
    QCheckBox* CheckBoxPrevSpaceIndent;
    QCheckBox* CheckBoxSoftTab;
    QLabel* LabelTabSpaceCount;
    QLineEdit* EditTabSpaceCount;
    QCheckBox* CheckBoxSelMove;

    QWidget* TabSheetMark;
    QCheckBox* CheckBoxRetMark;
    QCheckBox* CheckBoxEofMark;
    QCheckBox* CheckBoxWrapMark;
    QCheckBox* CheckBoxHideMark;
    QCheckBox* CheckBoxUnderline;

    QWidget* TabSheetWordWrap;
    QCheckBox* CheckBoxWordWrap;
    QGroupBox* GroupBoxWordWrapOption;
    QCheckBox* CheckBoxFollowPunctuation;
    QCheckBox* CheckBoxFollowRetMark;
    QCheckBox* CheckBoxLeading;
    QCheckBox* CheckBoxWordBreak;
    QLabel* LabelWrapByte;
    QLineEdit* EditWrapByte;
    QLabel* LabelFollowStr;
    QLineEdit* EditFollowStr;
    QPushButton* BtnFollowStr;
    QLabel* LabelLeadStr;
    QLineEdit* EditLeadStr;
    QPushButton* BtnLeadStr;
    QLabel* LabelPunctuationStr;
    QLineEdit* EditPunctuationStr;
    QPushButton* BtnPunctuationStr;

    QWidget* Panel1;
    QPushButton* BtnOk;
    QPushButton* BitBtn2;
    QPushButton* BtnSetDefault;
    QStatusBar* StatusBar1;

public slots:
    void BtnOkClick();
    void BtnSetDefaultClick();
    void BtnFollowStrClick();
    void BtnLeadStrClick();
    void BtnPunctuationStrClick();

private:
    void BuildCaretPage();
    void BuildMarkPage();
    void BuildWordWrapPage();
    void BuildButtonPanel();
    // Shows the warning, then the page and the field to correct.
    void RefuseNumber(const QString& message, QWidget* page, QLineEdit* field);

    editor::TEditor* FEditor = nullptr;
};

}  // namespace mirabek
