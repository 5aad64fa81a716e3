/*
 * Holds every task as one constant row of id, command-line name, whether it takes --target, the
 * kind of stream it runs through and its one-line --help summary, and answers lookups on that
 * table. Tasks hands out the rows in their listed order, TaskNamed finds a row by name and
 * ParseTarget reads the --target values.
 */
#include "cli/TaskTable.h"

namespace cli {
namespace {

// Row order is the order Tasks returns and --help lists; only fullwidth and halfwidth set
// takesTarget, and only capitalize is CharMapAfterFirst.
constexpr Task TaskRows[] = {
    {TaskId::Hiragana, "hiragana", false, TaskKind::CharMap, "カタカナをひらがなに変換します"},
    {TaskId::Katakana, "katakana", false, TaskKind::CharMap, "ひらがなをカタカナに変換します"},
    {TaskId::Fullwidth, "fullwidth", true, TaskKind::CharMap,
     "半角文字を全角に変換します（--target で英字・数字に限定）"},
    {TaskId::Halfwidth, "halfwidth", true, TaskKind::CharMap,
     "全角文字を半角に変換します（--target で英字・数字に限定）"},
    {TaskId::Lower, "lower", false, TaskKind::CharMap, "大文字を小文字に変換します"},
    {TaskId::Upper, "upper", false, TaskKind::CharMap, "小文字を大文字に変換します"},
    {TaskId::HtmlEscape, "html-escape", false, TaskKind::CharMap,
     "HTMLの特殊文字 < > & \" をエンティティに変換します"},
    {TaskId::HtmlUnescape, "html-unescape", false, TaskKind::HtmlUnescape,
     "&lt; &gt; &amp; &quot; を元に戻します（大文字小文字を区別せず、&amp; を先に戻す）"},
    {TaskId::HtmlUnescapeExact, "html-unescape-exact", false, TaskKind::HtmlUnescape,
     "&lt; &gt; &amp; &quot; を元に戻します（小文字のみ、&amp; を最後に戻す）"},
    {TaskId::UrlEscape, "url-escape", false, TaskKind::UrlEscape,
     "URLの使用禁止文字を符号化します（空白は %20）"},
    {TaskId::UrlUnescape, "url-unescape", false, TaskKind::UrlUnescape,
     "符号化されたURLを元に戻します（UTF-8 として復号し、システムのコードページで読む）"},
    {TaskId::FormUrlEscape, "form-url-escape", false, TaskKind::UrlEscape,
     "フォーム形式で符号化します（システムのコードページ、空白は +）"},
    {TaskId::FormUrlUnescape, "form-url-unescape", false, TaskKind::UrlUnescape,
     "フォーム形式の符号化を元に戻します（システムのコードページ）"},
    {TaskId::KanaFullwidth, "kana-fullwidth", false, TaskKind::CharMap,
     "半角カナを全角に変換します"},
    {TaskId::Capitalize, "capitalize", false, TaskKind::CharMapAfterFirst,
     "先頭の文字を大文字に、それ以外の英字を小文字に変換します"},
};

}  // namespace

std::span<const Task> Tasks()
{
    return TaskRows;
}

// A linear search that compares names exactly, case included; the pointer is into the constant
// table, so it stays valid for the whole run.
const Task* TaskNamed(std::string_view name)
{
    for (const Task& task : TaskRows)
        if (task.name == name)
            return &task;
    return nullptr;
}

// Accepts only these four lower-case names; any other spelling, such as "ALL" or an empty name,
// gives nullopt.
std::optional<Target> ParseTarget(std::string_view name)
{
    if (name == "all")
        return Target::All;
    if (name == "alpha")
        return Target::Alpha;
    if (name == "digit")
        return Target::Digit;
    if (name == "alnum")
        return Target::AlphaNumeric;
    return std::nullopt;
}

}  // namespace cli
