// libFuzzer target over the character maps of kestrino-conv: on any text, the map of every task
// that converts one character at a time gives what the library's conversion gives, with every
// implementation of the block loops the processor has, whole and cut in two where a stream's
// pieces may end. The first byte picks the task, the second where the text is cut; the rest,
// read as UTF-8 (a bad byte as U+FFFD), is the text.
#include "cli/ConversionChanges.h"
#include "cli/TaskConversions.h"
#include "cli/Utf8CharMap.h"

#include "tests/support/FuzzCheck.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace {

struct MapTask {
    std::string_view name;
    cli::Target target;
};

constexpr MapTask MapTasks[] = {
    {"hiragana", cli::Target::All},       {"katakana", cli::Target::All},
    {"lower", cli::Target::All},          {"upper", cli::Target::All},
    {"fullwidth", cli::Target::All},      {"fullwidth", cli::Target::Alpha},
    {"fullwidth", cli::Target::Digit},    {"fullwidth", cli::Target::AlphaNumeric},
    {"halfwidth", cli::Target::All},      {"halfwidth", cli::Target::Alpha},
    {"halfwidth", cli::Target::Digit},    {"halfwidth", cli::Target::AlphaNumeric},
    {"kana-fullwidth", cli::Target::All}, {"html-escape", cli::Target::All},
};

// The map of a task for an implementation, made once: asking the conversion about every
// character takes a while.
const cli::Utf8CharMap& MapOf(std::size_t task, cli::Implementation implementation)
{
    static std::map<std::pair<std::size_t, cli::Implementation>, std::unique_ptr<cli::Utf8CharMap>>
        maps;
    auto& map = maps[{task, implementation}];
    if (!map) {
        const auto conversion = cli::ConversionFor(MapTasks[task].name, MapTasks[task].target);
        map = std::make_unique<cli::Utf8CharMap>(
            cli::ConversionChanges(*conversion, cli::ConversionChanges::Reach::Bmp).Changes(),
            implementation);
    }
    return *map;
}

std::string Applied(const cli::Utf8CharMap& map, std::string_view text, std::size_t cut)
{
    std::string out(text.size() * cli::Utf8CharMap::MaxGrowth + 64, '\0');
    char* end = out.data();
    const std::size_t done = map.Apply(text.substr(0, cut), cut == text.size(), end);
    Require(done <= cut, "a piece is converted no further than its end");
    map.Apply(text.substr(done), true, end);
    out.resize(std::size_t(end - out.data()));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t task = data[0] % std::size(MapTasks);
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const std::string bytes = text.toStdString();
    // A cut at the start of a character, as a stream's pieces end.
    std::size_t cut = bytes.empty() ? 0 : data[1] * bytes.size() / 255;
    while (cut < bytes.size() && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
        ++cut;

    const auto conversion = cli::ConversionFor(MapTasks[task].name, MapTasks[task].target);
    const std::string expected = (*conversion)(text).toStdString();
    for (const cli::ImplementationInfo& implementation : cli::Implementations()) {
        if (!implementation.available)
            continue;
        const cli::Utf8CharMap& map = MapOf(task, implementation.id);
        const QString detail = QStringLiteral("%1 with %2")
                                   .arg(QString::fromUtf8(MapTasks[task].name))
                                   .arg(QString::fromUtf8(implementation.name));
        Require(Applied(map, bytes, bytes.size()) == expected,
                "the map converts a whole text as the library does", detail);
        Require(Applied(map, bytes, cut) == expected,
                "the map converts a text cut in two as the library does the whole", detail);
    }
    return 0;
}
