#include "mirabek/TStatusFields.h"

#include "editor/TEditor.h"
#include "mirabek/CodePageNames.h"

#include <QLabel>
#include <QStatusBar>

#include <algorithm>

namespace mirabek {
namespace {

QLabel* AddField(QStatusBar* statusBar, const char* name)
{
    auto* label = new QLabel(statusBar);
    label->setObjectName(QString::fromLatin1(name));
    label->setContentsMargins(6, 0, 6, 0);
    statusBar->addPermanentWidget(label);
    return label;
}

}  // namespace

TStatusFields::TStatusFields(QStatusBar* statusBar, editor::TEditor* editor)
    : QObject(statusBar), editor_(editor)
{
    LabelCaret = AddField(statusBar, "LabelCaret");
    LabelEncoding = AddField(statusBar, "LabelEncoding");
    LabelLineBreak = AddField(statusBar, "LabelLineBreak");
    LabelOverwrite = AddField(statusBar, "LabelOverwrite");
    connect(editor, &editor::TEditor::CaretMoved, this, &TStatusFields::ShowCaret);
    connect(editor, &editor::TEditor::OverwriteChanged, this, &TStatusFields::ShowOverwrite);
    connect(&editor->Lines(), &editor::EditorDocument::FormatChanged, this,
            &TStatusFields::ShowFormat);
    connect(&editor->Lines(), &editor::EditorDocument::LinesChanged, this,
            [this] { columnMemo_.valid = false; });
    ShowCaret();
    ShowFormat();
    ShowOverwrite(editor->Core().Overwrite());
}

namespace {

// Characters of line[from, to): UTF-16 units less the second halves of surrogate pairs. Written
// as plain arithmetic over the units so that the compiler can vectorise it for very long lines.
qsizetype CharactersBetween(const QString& line, qsizetype from, qsizetype to)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(line.constData());
    qsizetype pairs = 0;
    for (qsizetype i = std::max<qsizetype>(from, 1); i < to; ++i)
        pairs += ((units[i] & 0xFC00) == 0xDC00) & ((units[i - 1] & 0xFC00) == 0xD800);
    return to - from - pairs;
}

}  // namespace

void TStatusFields::ShowCaret()
{
    const editor::TextPos caret = editor_->Core().Caret();
    const QString& line = editor_->Lines()[caret.line];
    const qsizetype end = std::min<qsizetype>(caret.col, line.size());
    // Moves within an unchanged line count only the units between the old place and the new,
    // so that walking a line of many megabytes does not count it from its start each time.
    if (columnMemo_.valid && columnMemo_.line == caret.line) {
        if (end >= columnMemo_.col)
            columnMemo_.column += CharactersBetween(line, columnMemo_.col, end);
        else
            columnMemo_.column -= CharactersBetween(line, end, columnMemo_.col);
    } else {
        columnMemo_.column = CharactersBetween(line, 0, end);
    }
    columnMemo_ = {true, caret.line, end, columnMemo_.column};
    LabelCaret->setText(
        QStringLiteral("行 %1, 列 %2").arg(caret.line + 1).arg(columnMemo_.column + 1));
}

void TStatusFields::ShowFormat()
{
    const platform::TextFileFormat& format = editor_->Lines().Format();
    LabelEncoding->setText(EncodingName(format));
    LabelLineBreak->setText(LineBreakName(format.lineBreak));
}

void TStatusFields::ShowOverwrite(bool on)
{
    LabelOverwrite->setText(on ? QStringLiteral("上書き") : QStringLiteral("挿入"));
}

}  // namespace mirabek
