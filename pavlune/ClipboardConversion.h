#pragma once

#include "pavlune/TPavluneKeyConfig.h"
#include "platform/ClipboardReader.h"
#include "platform/ClipboardWriter.h"

#include <vector>

namespace pavlune {

// Converts the clipboard's text with the entry's conversion and leaves only the result on it; true
// when it did. A clipboard without text is left alone, and false returned. A read that fails, a
// failed conversion or a failed write leaves it as it was and throws platform::Exception saying
// why.
bool ConvertClipboardText(const TPavluneKeyConfig& entry, platform::ClipboardReader& reader,
                          platform::ClipboardWriter& writer);

// The message for a clipboard without text, for a command that must say why nothing happened.
QString NoTextMessage();

// The same for the entry at a position of the list counted from 1, as a command names it; throws
// platform::Exception also for a position outside the list.
bool ConvertClipboardWithEntryAt(const std::vector<TPavluneKeyConfig>& entries, int position,
                                 platform::ClipboardReader& reader,
                                 platform::ClipboardWriter& writer);

}  // namespace pavlune
