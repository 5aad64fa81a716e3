// libFuzzer target over the conversions that are defined as a sequence of whole-text
// replacements: both HTML unescapes and the half-width kana widening, each compared with
// its steps run literally one after another.
#include "conversion/StringUtility.h"
#include "conversion/TStringConvertFunction.h"

#include "tests/conversion/StepReferences.h"
#include "tests/support/FuzzCheck.h"

#include <cstdint>

namespace {

// The input as text, dense in what these conversions look at: a byte below 0x80 is that
// ASCII character, 0x80-0xBE the half-width katakana U+FF61-U+FF9F, and from 0xBF on the
// next two bytes are one UTF-16 code unit of any value (lone surrogates included).
QString TextOf(const std::uint8_t* data, std::size_t size)
{
    QString text;
    text.reserve(qsizetype(size));
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = data[i];
        if (byte < 0x80) {
            text += QChar(byte);
        } else if (byte < 0xBF) {
            text += QChar(char16_t(0xFF61 + (byte - 0x80)));
        } else if (i + 2 < size) {
            text += QChar(char16_t(data[i + 1] | data[i + 2] << 8));
            i += 2;
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = TextOf(data, size);
    Require(StringUtility::HTMLUnescape(text) == StepReference::HTMLUnescape(text),
            "HTMLUnescape matches its steps", text);
    Require(TStringConvertFunction::ConvHtmlUnescape(text) == StepReference::ConvHtmlUnescape(text),
            "ConvHtmlUnescape matches its steps", text);
    Require(StringUtility::ToZenkaku(text) == StepReference::ToZenkaku(text),
            "ToZenkaku matches its rows", text);
    // The escape is undone exactly by the unescape that reads lower case only.
    Require(StringUtility::HtmlEscape(text) == StepReference::HtmlEscape(text),
            "HtmlEscape matches its steps", text);
    Require(TStringConvertFunction::ConvHtmlUnescape(StringUtility::HtmlEscape(text)) == text,
            "ConvHtmlUnescape undoes HtmlEscape", text);
    return 0;
}
