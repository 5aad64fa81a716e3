#include "pavlune/ClipboardConversion.h"

#include "pavlune/TaskConversion.h"
#include "platform/Exception.h"

namespace pavlune {

bool ConvertClipboardText(const TPavluneKeyConfig& entry, platform::ClipboardReader& reader,
                          platform::ClipboardWriter& writer)
{
    // The read blocks until it has an answer or gives up, so a request made meanwhile waits its
    // turn.
    const platform::ClipboardText read = reader.ReadText();
    if (read.Failed())
        throw platform::Exception(read.ErrorMessage());
    if (read.outcome != platform::ClipboardText::Outcome::Text)
        return false;
    // Converted before anything is written: a conversion that throws leaves the clipboard as it
    // was.
    writer.WriteText(ConvertByTask(entry.TaskType, entry.Target, read.text));
    return true;
}

QString NoTextMessage()
{
    return QStringLiteral("クリップボードにテキストがありません。");
}

bool ConvertClipboardWithEntryAt(const std::vector<TPavluneKeyConfig>& entries, int position,
                                 platform::ClipboardReader& reader,
                                 platform::ClipboardWriter& writer)
{
    if (entries.empty())
        throw platform::Exception(QStringLiteral("一覧に項目がありません。"));
    if (position < 1 || static_cast<std::size_t>(position) > entries.size()) {
        throw platform::Exception(
            QStringLiteral("%1 番目の項目はありません。一覧の項目は 1 から %2 までです。")
                .arg(position)
                .arg(entries.size()));
    }
    return ConvertClipboardText(entries[position - 1], reader, writer);
}

}  // namespace pavlune
