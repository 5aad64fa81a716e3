#pragma once

#include <QObject>

class QLabel;
class QStatusBar;

namespace editor {
class TEditor;
}

namespace mirabek {

// The status bar's permanent fields on its right: caret line and column, the encoding with
// its mark, the line-break style, and whether typing inserts or overwrites. The left part
// stays free for the long hints of commands.
class TStatusFields : public QObject {
    Q_OBJECT

public:
    TStatusFields(QStatusBar* statusBar, editor::TEditor* editor);

    QLabel* LabelCaret;
    QLabel* LabelEncoding;
    QLabel* LabelLineBreak;
    QLabel* LabelOverwrite;

private:
    void ShowCaret();
    void ShowFormat();
    void ShowOverwrite(bool on);

    editor::TEditor* editor_;
    // The last caret place shown and its column in characters, while its line is unchanged.
    struct ColumnMemo {
        bool valid = false;
        int line = 0;
        qsizetype col = 0;
        qsizetype column = 0;
    } columnMemo_;
};

}  // namespace mirabek
