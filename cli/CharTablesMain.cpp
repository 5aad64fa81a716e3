// kestrino-conv-tables OUTPUT: writes, as C++, what each task of kestrino-conv that converts one
// character at a time does to every character, asking the library's conversions. kestrino-conv
// is built with it and so converts those tasks without loading Qt.

#include "cli/ConversionChanges.h"
#include "cli/TaskConversions.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Makes a C++ string literal in which every byte is a two-digit uppercase hex escape, so bytes of
// any value come out as text the compiler reads back unchanged. For example, the bytes EF BC A1
// become "\xEF\xBC\xA1".
std::string Literal(std::string_view bytes)
{
    // Every byte escaped: a hexadecimal escape never swallows the character after it.
    std::string literal = "\"";
    // Four characters for \xHH plus the terminating zero that snprintf writes.
    char escaped[5];
    for (const char byte : bytes) {
        // The cast through unsigned char keeps a byte above 0x7F at two hex digits instead of a
        // sign-extended value.
        std::snprintf(escaped, sizeof escaped, "\\x%02X",
                      unsigned(static_cast<unsigned char>(byte)));
        literal += escaped;
    }
    return literal + "\"";
}

// Writes the arrays of one set of changes, named from name; returns their spans as arguments
// (C++ has no arrays of none: an empty span stands for them).
std::string WriteChanges(std::ostream& out, const std::string& name,
                         const cli::CharChanges& changes)
{
    // Stays as the empty span argument unless an array is written; only then does the argument
    // become the array's name.
    std::string spans = "{}";
    if (!changes.changes.empty()) {
        out << "constexpr CharChange " << name << "Changes[] = {\n";
        for (const cli::CharChange& change : changes.changes)
            out << "    {0x" << std::hex << unsigned(change.c) << std::dec << ", "
                << Literal(change.utf8) << "},\n";
        out << "};\n";
        spans = name + "Changes";
    }
    // Without joins no Joins array is written, and the second span argument is empty as well.
    if (changes.joins.empty())
        return spans + ", {}";
    out << "constexpr KanaJoin " << name << "Joins[] = {\n";
    for (const cli::KanaJoin& join : changes.joins)
        out << "    {0x" << std::hex << unsigned(join.kana) << std::dec << ", "
            << unsigned(join.mark) << ", " << Literal(join.utf8) << "},\n";
    out << "};\n";
    return spans + ", " + name + "Joins";
}

// Spells a Target as the enumerator the generated source names. All leaves the switch and reaches
// the shared return.
const char* TargetName(cli::Target target)
{
    switch (target) {
    case cli::Target::Alpha:
        return "Target::Alpha";
    case cli::Target::Digit:
        return "Target::Digit";
    case cli::Target::AlphaNumeric:
        return "Target::AlphaNumeric";
    case cli::Target::All:
        break;
    }
    return "Target::All";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: kestrino-conv-tables OUTPUT.cpp\n";
        return 2;
    }
    // Arrays and table entries are collected separately, because every array has to be declared
    // before the tables[] array that refers to it.
    std::ostringstream arrays, entries;
    int count = 0;
    for (const cli::Task& task : cli::Tasks()) {
        // A task that takes a target gets one table per target, in the order All, Alpha, Digit,
        // AlphaNumeric. Any other task gets a table for All only.
        const auto targets = task.takesTarget
                                 ? std::vector{cli::Target::All, cli::Target::Alpha,
                                               cli::Target::Digit, cli::Target::AlphaNumeric}
                                 : std::vector{cli::Target::All};
        for (const cli::Target target : targets) {
            const auto conversion = cli::CharConversionFor(task, target);
            // When there is no one-character conversion for this task and target, no table is
            // written, so TableFor finds none at run time.
            if (!conversion)
                continue;
            // count rises only for tables that are written, which keeps the names table0, table1
            // and so on unique.
            const std::string name = "table" + std::to_string(count++);
            // Reach::Every, because the generated tables carry no beyondBmp function and must
            // already cover every character.
            const cli::ConversionChanges changes(*conversion, cli::ConversionChanges::Reach::Every);
            const std::string spans = WriteChanges(arrays, name, changes.Changes());
            std::string firstSpans = "false, {}, {}";
            // The conversion for the first character is asked about Apart: in one combined text,
            // only the text's first character would get that treatment.
            if (const auto first = cli::FirstCharConversionFor(task)) {
                const cli::ConversionChanges firstChanges(*first,
                                                          cli::ConversionChanges::Reach::Every,
                                                          cli::ConversionChanges::Asking::Apart);
                firstSpans =
                    "true, " + WriteChanges(arrays, name + "First", firstChanges.Changes());
            }
            // The fields are written in CharTable's own order: task, target, changes, joins,
            // hasFirst, firstChanges, firstJoins.
            entries << "    {\"" << task.name << "\", " << TargetName(target) << ", " << spans
                    << ", " << firstSpans << "},\n";
        }
    }
    std::ofstream file(argv[1], std::ios::binary);
    file
        << "// Written by kestrino-conv-tables from the library's conversions.\n"
           "#include \"cli/CharTables.h\"\n\n"
           "namespace cli {\nnamespace {\n\n"
        << arrays.str() << "\nconstexpr CharTable tables[] = {\n"
        << entries.str()
        << "};\n\n}  // namespace\n\nstd::span<const CharTable> CharTables() { return tables; }\n\n}  // namespace cli\n";
    // The file is closed before the check so that a failure while flushing the buffered output
    // also shows in the stream state and leads to status 1.
    file.close();
    if (!file) {
        std::cerr << "kestrino-conv-tables: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
