#include "mirabek/TStatusFields.h"

#include "editor/TEditor.h"
#include "mirabek/CodePageNames.h"

#include <QLabel>
#include <QStatusBar>

#include <algorithm>

namespace mirabek {
namespace {

QLabel* AddField(QStatusBar* statusBar, const char* name) {
    auto* label = new QLabel(statusBar);
    label->setObjectName(QString::fromLatin1(name));
    label->setContentsMargins(6, 0, 6, 0);
    statusBar->addPermanentWidget(label);
    return label;
}

}  // namespace

TStatusFields::TStatusFields(QStatusBar* statusBar, editor::TEditor* editor)
    : QObject(statusBar), editor_(editor) {
    LabelCaret = AddField(statusBar, "LabelCaret");
    LabelEncoding = AddField(statusBar, "LabelEncoding");
    LabelLineBreak = AddField(statusBar, "LabelLineBreak");
    LabelOverwrite = AddField(statusBar, "LabelOverwrite");
    connect(editor, &editor::TEditor::CaretMoved, this, &TStatusFields::ShowCaret);
    connect(editor, &editor::TEditor::OverwriteChanged, this, &TStatusFields::ShowOverwrite);
    connect(&editor->Lines(), &editor::EditorDocument::FormatChanged, this, &TStatusFields::ShowFormat);
    ShowCaret();
    ShowFormat();
    ShowOverwrite(editor->Core().Overwrite());
}

void TStatusFields::ShowCaret() {
    const editor::TextPos caret = editor_->Core().Caret();
    const QString& line = editor_->Lines()[caret.line];
    // Characters, not UTF-16 units: a surrogate pair is one column.
    const qsizetype end = std::min<qsizetype>(caret.col, line.size());
    qsizetype column = 0;
    for (qsizetype i = 0; i < end; ++i) {
        if (!(line[i].isLowSurrogate() && i > 0 && line[i - 1].isHighSurrogate()))
            ++column;
    }
    LabelCaret->setText(QStringLiteral("行 %1, 列 %2").arg(caret.line + 1).arg(column + 1));
}

void TStatusFields::ShowFormat() {
    const platform::TextFileFormat& format = editor_->Lines().Format();
    LabelEncoding->setText(EncodingName(format));
    LabelLineBreak->setText(LineBreakName(format.lineBreak));
}

void TStatusFields::ShowOverwrite(bool on) {
    LabelOverwrite->setText(on ? QStringLiteral("上書き") : QStringLiteral("挿入"));
}

}  // namespace mirabek
