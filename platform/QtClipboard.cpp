/*
 * Reads and writes plain text through Qt's application clipboard.
 */
#include "platform/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {

ClipboardText QtClipboardReader::ReadText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Missing MIME data and data without text both count as NoText.
    if (!data || !data->hasText())
        return {ClipboardText::Outcome::NoText, {}};
    return {ClipboardText::Outcome::Text, data->text()};
}

void QtClipboardWriter::WriteText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

bool QtClipboardWriter::OwnsText() const
{
    return QGuiApplication::clipboard()->ownsClipboard();
}

}  // namespace platform
