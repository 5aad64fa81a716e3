/*
 * Shows the two startup flags in a fixed-size dialog and stores them back on OK. The constructor
 * builds the widgets and layout, then fills the check boxes from a settings object it reads once.
 * BitBtn1Click writes both flags into a fresh settings object, lets that object go out of scope,
 * and only then accepts. Cancel closes the dialog without touching the settings.
 */
#include "mirabek/TFormGeneralConfig.h"

#include "appsupport/DialogStatusBar.h"

#include "mirabek/TMirabekGeneralConfig.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

namespace mirabek {
namespace {

// The smallest size the dialog takes; the constructor only grows it, in either direction, where
// the layout's size hint is larger.
const QSize DesignedSize(356, 179);

// Short hint as tool tip, long hint for the status bar; here both say the same.
void SetHint(QWidget* widget, const QString& hint)
{
    widget->setToolTip(hint);
    widget->setStatusTip(hint);
}

}  // namespace

TFormGeneralConfig::TFormGeneralConfig(QWidget* owner)
    : QDialog(owner), GroupBox1(new QGroupBox(QStringLiteral("起動時(&1)"), this)),
      CheckBoxFontSize(new QCheckBox(QStringLiteral("フォントの設定を記憶する(&F)"), GroupBox1)),
      CheckBoxWindow(
          new QCheckBox(QStringLiteral("ウィンドウの位置とサイズを記憶する(&W)"), GroupBox1)),
      BitBtn1(new QPushButton(QStringLiteral("OK"), this)),
      BtnCancel(new QPushButton(QStringLiteral("キャンセル"), this)),
      StatusBar1(new appsupport::DialogStatusBar(this))
{
    setObjectName(QStringLiteral("FormGeneralConfig"));
    setWindowTitle(QStringLiteral("全般設定"));
    // Drops the title-bar help button, which this dialog has no use for.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    CheckBoxFontSize->setObjectName(QStringLiteral("CheckBoxFontSize"));
    CheckBoxWindow->setObjectName(QStringLiteral("CheckBoxWindow"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    SetHint(CheckBoxFontSize, QStringLiteral("フォントの設定を記憶し、起動時に復元します。"));
    SetHint(CheckBoxWindow,
            QStringLiteral("ウィンドウの位置とサイズを記憶し、起動時に復元します。"));
    // Enter presses OK; with auto-default off, focusing Cancel does not take Enter away from OK.
    BitBtn1->setDefault(true);
    BtnCancel->setAutoDefault(false);
    StatusBar1->setSizeGripEnabled(false);

    auto* options = new QVBoxLayout(GroupBox1);
    options->addWidget(CheckBoxFontSize);
    options->addWidget(CheckBoxWindow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BtnCancel);
    auto* content = new QVBoxLayout;
    content->addWidget(GroupBox1);
    content->addStretch(1);
    content->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    // Zero outer margins let the status bar reach the dialog's edges, while the inner content
    // layout gets the style's usual margin on every side.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    content->setContentsMargins(margin, margin, margin, margin);
    layout->addLayout(content, 1);
    layout->addWidget(StatusBar1);
    // The designed size, unless a large desktop font needs more.
    setFixedSize(DesignedSize.expandedTo(layout->sizeHint()));

    connect(BitBtn1, &QPushButton::clicked, this, &TFormGeneralConfig::BitBtn1Click);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Read each time the dialog is built, so the boxes show the flags stored at that moment.
    const TMirabekGeneralConfig config;
    CheckBoxFontSize->setChecked(config.SaveFont);
    CheckBoxWindow->setChecked(config.SaveWindow);
}

void TFormGeneralConfig::BitBtn1Click()
{
    {
        TMirabekGeneralConfig config;
        config.SaveFont = CheckBoxFontSize->isChecked();
        config.SaveWindow = CheckBoxWindow->isChecked();
    }
    accept();
}

}  // namespace mirabek
