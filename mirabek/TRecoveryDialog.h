#pragma once

#include "mirabek/RecoveryStore.h"

#include <QDialog>

#include <vector>

class QListWidget;
class QPushButton;

namespace mirabek {

// The question at start about unsaved changes that a Mirabek which ended without saving left
// behind: each copy with its file name and time. 復元 hands the selected copy to the window,
// 破棄 deletes the selected copy, 後で leaves every copy for the next start.
class TRecoveryDialog : public QDialog {
    Q_OBJECT

public:
    TRecoveryDialog(std::vector<LeftCopy> copies, QWidget* parent);

    QListWidget* ListCopies;
    QPushButton* ButtonRestore;
    QPushButton* ButtonDiscard;
    QPushButton* ButtonLater;

    // The line that names a copy in the list.
    static QString Describe(const RecoveryHeader& header);

signals:
    // The window takes the copy over (or leaves it claimed and throws when it cannot read it).
    void RestoreChosen(LeftCopy& copy);

private:
    void Restore();
    void DiscardSelected();

    std::vector<LeftCopy> copies_;
};

}  // namespace mirabek
