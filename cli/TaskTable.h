#pragma once

#include <optional>
#include <span>
#include <string_view>

// Every task of kestrino-conv, defined once: the parser, --help, the manual pages' list (checked
// by a test), the tables kestrino-conv is built with and the streams of kestrino-conv-qt all take
// their tasks from this table.
namespace cli {

enum class Target { All, Alpha, Digit, AlphaNumeric };

enum class TaskId {
    Hiragana,
    Katakana,
    Fullwidth,
    Halfwidth,
    Lower,
    Upper,
    HtmlEscape,
    HtmlUnescape,
    HtmlUnescapeExact,
    UrlEscape,
    UrlUnescape,
    FormUrlEscape,
    FormUrlUnescape,
    KanaFullwidth,
    Capitalize,
};

// How a task goes through a stream.
enum class TaskKind {
    CharMap,            // one character at a time: kestrino-conv runs it from its own tables
    CharMapAfterFirst,  // the same after the first character of the text, which is apart
    HtmlUnescape,       // the runs that start with "&" go to the library
    UrlEscape,          // the text in the system code page, each byte escaped
    UrlUnescape,        // escapes decoded, read in the system code page
};

struct Task {
    TaskId id;
    std::string_view name;
    bool takesTarget;  // fullwidth and halfwidth choose their operation by target
    TaskKind kind;
    std::string_view summary;  // one line of --help
};

// In the order --help lists them.
std::span<const Task> Tasks();

// The task of that name; nullptr for none.
const Task* TaskNamed(std::string_view name);

std::optional<Target> ParseTarget(std::string_view name);

}  // namespace cli
