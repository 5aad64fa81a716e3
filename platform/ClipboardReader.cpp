/*
 * Turns a clipboard read's outcome into a failure test and a Japanese error message. Text and
 * NoText count as success and give an empty message; each of the other five outcomes gives its own
 * reason.
 */
#include "platform/ClipboardReader.h"

namespace platform {

bool ClipboardText::Failed() const
{
    return outcome != Outcome::Text && outcome != Outcome::NoText;
}

QString ClipboardText::ErrorMessage() const
{
    QString reason;
    switch (outcome) {
    case Outcome::Text:
    case Outcome::NoText:
        return {};
    case Outcome::Refused:
        reason = QStringLiteral("持ち主のプログラムが受け渡しを拒否しました");
        break;
    case Outcome::NoAnswer:
        reason = QStringLiteral("持ち主のプログラムが応答しません");
        break;
    case Outcome::OwnerGone:
        reason = QStringLiteral("持ち主のプログラムが受け渡しの途中で終了しました");
        break;
    case Outcome::ConnectionLost:
        reason = QStringLiteral("X サーバーとの接続が切れました");
        break;
    case Outcome::NotUtf8:
        reason = QStringLiteral("UTF-8 とされた文字列が UTF-8 ではありません");
        break;
    }
    // The reason fills the %1 placeholder, so each failure gives one sentence saying the clipboard
    // cannot be opened.
    return QStringLiteral("クリップボード (%1) を開けません").arg(reason);
}

}  // namespace platform
