#pragma once

#include "cli/CharChanges.h"
#include "cli/TaskTable.h"

#include <span>
#include <string_view>

namespace cli {

// What a task that converts one character at a time does to every character, written out when
// kestrino-conv is built (by kestrino-conv-tables, from the library's own conversions).
struct CharTable {
    std::string_view task;
    Target target;
    std::span<const CharChange> changes;
    std::span<const KanaJoin> joins;
    // Where the first character of the whole text becomes something else (capitalize): what.
    bool hasFirst;
    std::span<const CharChange> firstChanges;
    std::span<const KanaJoin> firstJoins;
};

// Every such task, with every target of those that take one.
std::span<const CharTable> CharTables();

}  // namespace cli
