/*
 * Turns a task, and for the width tasks a target, into a Conversion: a function that takes a whole
 * QString and returns it converted by one library operation. The kana and case tasks go through
 * MapString with a mapping flag, the width tasks pick an operation by target, and the URL escapes
 * pass the system code page. CharConversionFor and FirstCharConversionFor split capitalize into
 * what the first character and every later character become, so converting characters apart still
 * matches converting the whole text.
 */
#include "cli/TaskConversions.h"

#include "conversion/StringUtility.h"
#include "conversion/TStringConvertFunction.h"
#include "platform/CodePage.h"
#include "platform/LocaleMapping.h"

namespace cli {
namespace {

// The flags are captured by value, so every call of the returned function runs MapString with the
// same flags.
Conversion Mapping(std::uint32_t flags)
{
    return [flags](const QString& text) { return TStringConvertFunction::MapString(text, flags); };
}

Conversion Plain(QString (*operation)(const QString&))
{
    return [operation](const QString& text) { return operation(text); };
}

// Which width operation a target selects, as Pavlune's task types 2 and 3 choose them.
Conversion Width(std::uint32_t flags, Target target)
{
    // Only the full-width flag selects the Zenkaku operations; any other flags, here the
    // half-width one, select Hankaku. For example, Halfwidth with Target::Digit gives
    // DigitToHankaku.
    const bool full = flags == platform::LCMAP_FULLWIDTH;
    switch (target) {
    case Target::Alpha:
        return Plain(full ? TStringConvertFunction::AlphaToZenkaku
                          : TStringConvertFunction::AlphaToHankaku);
    case Target::Digit:
        return Plain(full ? TStringConvertFunction::DigitToZenkaku
                          : TStringConvertFunction::DigitToHankaku);
    case Target::AlphaNumeric:
        return Plain(full ? TStringConvertFunction::AlnumToZenkaku
                          : TStringConvertFunction::AlnumToHankaku);
    // Target::All leaves the choice to MapString with the same flags, as the kana and case tasks
    // do.
    case Target::All:
        break;
    }
    return Mapping(flags);
}

QString LowerAsciiLetters(const QString& text)
{
    // What Capitalize does to every character but the first of the whole text: it lowers
    // every ASCII capital and then raises only the first character.
    QString lowered = StringUtility::Capitalize(text);
    // Undoes only the raise: "hELLO" becomes "Hello" from Capitalize and then "hello" here. An
    // empty text skips the check, so lowered[0] is never read past the end.
    if (!lowered.isEmpty() && lowered[0] >= u'A' && lowered[0] <= u'Z')
        lowered[0] = QChar(lowered[0].unicode() + 0x20);
    return lowered;
}

}  // namespace

Conversion ConversionFor(const Task& task, Target target)
{
    using namespace TStringConvertFunction;
    switch (task.id) {
    case TaskId::Hiragana:
        return Mapping(platform::LCMAP_HIRAGANA);
    case TaskId::Katakana:
        return Mapping(platform::LCMAP_KATAKANA);
    case TaskId::Fullwidth:
        return Width(platform::LCMAP_FULLWIDTH, target);
    case TaskId::Halfwidth:
        return Width(platform::LCMAP_HALFWIDTH, target);
    case TaskId::Lower:
        return Mapping(platform::LCMAP_LOWERCASE);
    case TaskId::Upper:
        return Mapping(platform::LCMAP_UPPERCASE);
    case TaskId::HtmlEscape:
        return Plain(StringUtility::HtmlEscape);
    case TaskId::HtmlUnescape:
        return Plain(StringUtility::HTMLUnescape);
    case TaskId::HtmlUnescapeExact:
        return Plain(ConvHtmlUnescape);
    case TaskId::UrlEscape:
        return [](const QString& text) {
            return StringUtility::UrlEncode(text, platform::CodePageSystem);
        };
    case TaskId::UrlUnescape:
        return [](const QString& text) { return UrlDecodeText(text, platform::CodePageSystem); };
    case TaskId::FormUrlEscape:
        return Plain(ConvUrlEscape);
    case TaskId::FormUrlUnescape:
        return Plain(ConvUrlUnescape);
    case TaskId::KanaFullwidth:
        return Plain(StringUtility::ToZenkaku);
    // Capitalize, and any value outside the listed ids, reaches the return after the switch.
    case TaskId::Capitalize:
        break;
    }
    return Plain(StringUtility::Capitalize);
}

std::optional<Conversion> ConversionFor(std::string_view task, Target target)
{
    const Task* const known = TaskNamed(task);
    return known ? std::optional(ConversionFor(*known, target)) : std::nullopt;
}

std::optional<Conversion> CharConversionFor(const Task& task, Target target)
{
    switch (task.kind) {
    case TaskKind::CharMap:
        return ConversionFor(task, target);
    // The target is not used for this kind; the first character is left to FirstCharConversionFor.
    case TaskKind::CharMapAfterFirst:
        // Capitalize raises only the first character of the whole text and lowers the rest.
        return Plain(LowerAsciiLetters);
    default:
        return std::nullopt;
    }
}

std::optional<Conversion> FirstCharConversionFor(const Task& task)
{
    // Capitalize on the one-character text raises it, since it is the first character of that
    // text: "a" becomes "A".
    if (task.kind == TaskKind::CharMapAfterFirst)
        return ConversionFor(task, Target::All);
    return std::nullopt;
}

}  // namespace cli
