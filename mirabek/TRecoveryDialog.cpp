/*
 * A dialog listing recovery copies, one row per copy in vector order, so a list row and a vector
 * index always name the same copy. Restore hides the dialog, emits RestoreChosen with the selected
 * copy and accepts. Discard deletes the selected copy and removes it from both the vector and the
 * list, accepting once none remain. Later rejects and leaves the copies as they are.
 */
#include "mirabek/TRecoveryDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirabek {

TRecoveryDialog::TRecoveryDialog(std::vector<LeftCopy> copies, QWidget* parent)
    : QDialog(parent), copies_(std::move(copies))
{
    setObjectName(QStringLiteral("RecoveryDialog"));
    setWindowTitle(QStringLiteral("変更の復元"));
    auto* label = new QLabel(QStringLiteral("前回保存されなかった変更があります"), this);
    ListCopies = new QListWidget(this);
    ListCopies->setObjectName(QStringLiteral("ListCopies"));
    for (const LeftCopy& copy : copies_)
        ListCopies->addItem(Describe(copy.Header()));
    // Preselecting the first row lets Restore work without a click; with no copies the row is -1,
    // and both handlers return early.
    ListCopies->setCurrentRow(0);

    auto* buttons = new QDialogButtonBox(this);
    ButtonRestore = buttons->addButton(QStringLiteral("復元"), QDialogButtonBox::AcceptRole);
    ButtonDiscard = buttons->addButton(QStringLiteral("破棄"), QDialogButtonBox::DestructiveRole);
    ButtonLater = buttons->addButton(QStringLiteral("後で"), QDialogButtonBox::RejectRole);
    ButtonRestore->setObjectName(QStringLiteral("ButtonRestore"));
    ButtonDiscard->setObjectName(QStringLiteral("ButtonDiscard"));
    ButtonLater->setObjectName(QStringLiteral("ButtonLater"));
    // Makes Enter restore.
    ButtonRestore->setDefault(true);
    connect(ButtonRestore, &QPushButton::clicked, this, &TRecoveryDialog::Restore);
    connect(ButtonDiscard, &QPushButton::clicked, this, &TRecoveryDialog::DiscardSelected);
    connect(ButtonLater, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(ListCopies);
    layout->addWidget(buttons);
    resize(520, 260);
}

QString TRecoveryDialog::Describe(const RecoveryHeader& header)
{
    // A copy with no file name is shown as 無題, with no note about the file.
    QString name = QStringLiteral("無題");
    QString note;
    if (!header.fileName.isEmpty()) {
        const QFileInfo file(header.fileName);
        // For example, "/home/u/a.txt" is shown as "a.txt (/home/u)", with the platform's own
        // separators.
        name = file.fileName() + QStringLiteral(" (") + QDir::toNativeSeparators(file.path()) +
               QLatin1Char(')');
        // The file's stamp now is compared with the stamp recorded when the copy was written. A
        // file that existed then and is gone now gets the "no longer there" note; any other
        // difference gets the "changed elsewhere" note.
        const FileStamp now = StampOf(header.fileName);
        if (header.fileStamp.exists && !now.exists)
            note = QStringLiteral(" — ファイルはもうありません");
        else if (now != header.fileStamp)
            note = QStringLiteral(" — ファイルはその後ほかで変更されています");
    }
    return name + QStringLiteral("  ") +
           header.written.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) + note;
}

void TRecoveryDialog::Restore()
{
    const int row = ListCopies->currentRow();
    if (row < 0)
        return;
    // Out of sight first: restoring may have a word of its own to say.
    hide();
    // The signal gets a reference into copies_, which remains valid because the vector is not
    // changed before accept.
    emit RestoreChosen(copies_[static_cast<size_t>(row)]);
    accept();
}

void TRecoveryDialog::DiscardSelected()
{
    const int row = ListCopies->currentRow();
    if (row < 0)
        return;
    copies_[static_cast<size_t>(row)].Discard();
    // The vector and the list lose the same row, which keeps their indices aligned for later
    // choices.
    copies_.erase(copies_.begin() + row);
    // takeItem only detaches the item from the list; the delete frees it.
    delete ListCopies->takeItem(row);
    if (copies_.empty())
        accept();
}

}  // namespace mirabek
