/*
 * A fixed-size dialog for the general setting, a single check box for starting minimised, with OK
 * and Cancel. SetConfig copies the flag from a TPavluneConfig into the check box and keeps the
 * pointer. OK writes the box back into that same object, saves the whole file and accepts. Cancel
 * only rejects, so the object is left as it was. F1 anywhere in the dialog opens help context
 * kHelpContextGeneral.
 */
#include "pavlune/TFormPavluneConfigGeneral.h"

#include "appsupport/HelpWindow.h"
#include "pavlune/TPavluneConfig.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace pavlune {
namespace {
constexpr int kHelpContextGeneral = 6;
}

TFormPavluneConfigGeneral::TFormPavluneConfigGeneral(QWidget* owner)
    : QDialog(owner),
      CheckBoxStartupMinimized(new QCheckBox(QStringLiteral("最小化して起動する。(&M)"), this)),
      BtnOk(new QPushButton(QStringLiteral("OK"), this)),
      BitBtn2(new QPushButton(QStringLiteral("キャンセル"), this))
{
    setObjectName(QStringLiteral("FormPavluneConfigGeneral"));
    setWindowTitle(QStringLiteral("全般設定"));
    // The title-bar help button is removed; help comes from the F1 shortcut connected at the end
    // of the constructor.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    CheckBoxStartupMinimized->setObjectName(QStringLiteral("CheckBoxStartupMinimized"));
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // Enter presses OK. Cancel is not auto-default, so giving it focus does not make it take Enter
    // instead.
    BtnOk->setDefault(true);
    BitBtn2->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CheckBoxStartupMinimized);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // The dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(BtnOk, &QPushButton::clicked, this, &TFormPavluneConfigGeneral::BtnOkClick);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this,
            [] { appsupport::HelpWindow::ShowContext(kHelpContextGeneral); });
}

// Must be called before OK can be pressed, because BtnOkClick writes through FConfig.
void TFormPavluneConfigGeneral::SetConfig(TPavluneConfig* config)
{
    FConfig = config;
    CheckBoxStartupMinimized->setChecked(FConfig->GetMinimized());
}

void TFormPavluneConfigGeneral::BtnOkClick()
{
    FConfig->SetMinimized(CheckBoxStartupMinimized->isChecked());
    // A failed save leaves the dialog open (the error display shows why); the value stays set.
    FConfig->Save();
    accept();
}

}  // namespace pavlune
