#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QStatusBar;

namespace mirabek {

// The general settings: whether the font and the window placement are remembered between runs.
// Opening the dialog writes the settings file back as read; OK reads it again and changes only
// the two flags.
class TFormGeneralConfig : public QDialog {
    Q_OBJECT

public:
    explicit TFormGeneralConfig(QWidget* owner);

    QGroupBox* GroupBox1;
    QCheckBox* CheckBoxFontSize;
    QCheckBox* CheckBoxWindow;
    QPushButton* BitBtn1;
    QPushButton* BtnCancel;
    QStatusBar* StatusBar1;

public slots:
    void BitBtn1Click();
};

}  // namespace mirabek
