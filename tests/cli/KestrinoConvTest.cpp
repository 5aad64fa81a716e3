// kestrino-conv run as a real process: what scripts see on their pipes and in the exit status.

#include "cli/TaskTable.h"
#include "cli/blocks/Implementation.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include "tests/cli/Implementations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Outcome {
    int exitCode;
    QByteArray out;
    QString err;
};

// What a started run ends with; a crash counts as exit code -1.
Outcome Finished(QProcess& process)
{
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), QString::fromUtf8(process.readAllStandardError())};
}

Outcome RunProgram(const QString& program, const QStringList& arguments, const QByteArray& input,
                   const QString& implementation = {})
{
    QProcess process;
    if (!implementation.isNull()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(cli::ImplementationVariable), implementation);
        process.setProcessEnvironment(environment);
    }
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    return Finished(process);
}

Outcome Convert(const QStringList& arguments, const QByteArray& input)
{
    return RunProgram(QStringLiteral(KESTRINO_CONV_PATH), arguments, input);
}

QByteArray Utf8(const char* text)
{
    return QByteArray(text);
}

// The same with standard input a regular file.
Outcome ConvertFile(const QStringList& arguments, const QString& path)
{
    QProcess process;
    process.setStandardInputFile(path);
    process.start(QStringLiteral(KESTRINO_CONV_PATH), arguments);
    return Finished(process);
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Starts kestrino-conv on a file and waits until it is held up writing to its standard output,
// which the test does not read yet: the run is then in the middle of the file.
class HeldUpRun {
public:
    HeldUpRun(const QStringList& arguments, const QString& path)
    {
        process_.setStandardInputFile(path);
        process_.start(QStringLiteral(KESTRINO_CONV_PATH), arguments);
        EXPECT_TRUE(process_.waitForStarted());
        QFile syscall(QStringLiteral("/proc/%1/syscall").arg(process_.processId()));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // The first field is the number of the system call it waits in; write(2) is 1.
            if (syscall.open(QIODevice::ReadOnly) && syscall.readAll().startsWith("1 "))
                return;
            syscall.close();
            QThread::msleep(5);
        }
        ADD_FAILURE() << "kestrino-conv was not held up writing";
    }

    Outcome Finish() { return Finished(process_); }

private:
    QProcess process_;
};

}  // namespace

TEST(KestrinoConv, EveryTaskConvertsStandardInput)
{
    struct Case {
        QStringList arguments;
        const char* input;
        const char* output;
    } cases[] = {
        {{"hiragana"}, "カタカナとｶﾀｶﾅ", "かたかなとｶﾀｶﾅ"},
        {{"katakana"}, "ひらがなゔ", "ヒラガナヴ"},
        {{"fullwidth"}, "abc 123 ｶﾞ", "ａｂｃ　１２３　ガ"},
        {{"fullwidth", "--target", "alpha"}, "abc123", "ａｂｃ123"},
        {{"fullwidth", "--target=digit"}, "abc123", "abc１２３"},
        {{"fullwidth", "--target", "alnum"}, "a-b 1!", "ａ-ｂ １!"},
        {{"halfwidth"}, "ＡＢＣ１２３ガ", "ABC123ｶﾞ"},
        {{"halfwidth", "--target", "all"}, "パ", "ﾊﾟ"},
        {{"halfwidth", "--target", "alpha"}, "ＡＢＣ１２３", "ABC１２３"},
        {{"halfwidth", "--target", "digit"}, "ＡＢＣ１２３", "ＡＢＣ123"},
        {{"halfwidth", "--target", "alnum"}, "ＡＢＣ１２３＃", "ABC123＃"},
        {{"lower"}, "ÀB Ｚ", "àb ｚ"},
        {{"upper"}, "straße", "STRAßE"},
        {{"html-escape"}, "a<b & \"c\">", "a&lt;b &amp; &quot;c&quot;&gt;"},
        {{"html-unescape"}, "&amp;lt; &LT;", "< <"},
        {{"html-unescape-exact"}, "&amp;lt; &LT;", "&lt; &LT;"},
        {{"url-escape", "--codepage", "932"}, "あ a*~", "%82%a0%20a%2a%7e"},
        {{"url-escape", "--codepage", "65001"}, "あ", "%e3%81%82"},
        {{"url-unescape", "--codepage", "65001"}, "%E3%81%82+b", "あ b"},
        {{"url-unescape", "--codepage", "932"}, "%82%A0", "あ"},
        {{"form-url-escape", "--codepage", "932"}, "あ (a)!,", "%82%a0+%28a%29%21%2c"},
        {{"form-url-unescape", "--codepage", "932"}, "%82%a0+%%41", "あ %41"},
        {{"form-url-unescape", "--codepage", "932"}, "日本%41", "日本A"},
        {{"kana-fullwidth"}, "ﾃﾞｰﾀ ｶﾟ abc", "データ カ゜ abc"},
        {{"capitalize"}, "hello WORLD", "Hello world"},
        {{"lower"}, "A\r\nB\rC\n", "a\r\nb\rc\n"},  // line ends pass untouched
        {{"hiragana"}, "", ""},
    };
    for (const Case& c : cases) {
        const Outcome run = Convert(c.arguments, Utf8(c.input));
        EXPECT_EQ(run.exitCode, 0)
            << c.arguments.join(' ').toStdString() << ": " << run.err.toStdString();
        EXPECT_EQ(run.out, Utf8(c.output)) << c.arguments.join(' ').toStdString();
    }
}

// kestrino-conv converts the tasks of one character at a time with tables written when it was
// built; kestrino-conv-qt asks the library. Both must agree on every character, on every kana
// with a voicing mark, and on whatever the first character of a text is.
TEST(KestrinoConv, BuiltInTablesGiveWhatTheLibraryGives)
{
    QString every;
    for (char32_t c = 1; c < 0x110000; c += c < 0x20000 ? 1 : 4099) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        every += QString::fromUcs4(&c, 1);
        if (c >= 0xFF61 && c <= 0xFF9F)
            every += QStringLiteral(u"ﾞ%1ﾟ").arg(QString::fromUcs4(&c, 1));
    }
    const QStringList firsts = {QString(),
                                QStringLiteral("a"),
                                QStringLiteral(u"ａ"),
                                QStringLiteral(u"ß"),
                                QStringLiteral(u"𐐨"),
                                QStringLiteral(u"ｶﾞ")};
    const QStringList tasks[] = {{"hiragana"},
                                 {"katakana"},
                                 {"fullwidth"},
                                 {"fullwidth", "--target", "alpha"},
                                 {"fullwidth", "--target=digit"},
                                 {"fullwidth", "--target", "alnum"},
                                 {"halfwidth", "--target", "all"},
                                 {"halfwidth", "--target", "alpha"},
                                 {"halfwidth", "--target", "digit"},
                                 {"halfwidth", "--target", "alnum"},
                                 {"lower"},
                                 {"upper"},
                                 {"html-escape"},
                                 {"kana-fullwidth"},
                                 {"capitalize"}};
    for (const QStringList& task : tasks) {
        for (const QString& first : task[0] == "capitalize" ? firsts : QStringList{QString()}) {
            const QByteArray input = (first + every).toUtf8();
            const Outcome tables = Convert(task, input);
            const Outcome library = RunProgram(QStringLiteral(KESTRINO_CONV_QT_PATH), task, input);
            ASSERT_EQ(tables.exitCode, 0) << tables.err.toStdString();
            ASSERT_EQ(library.exitCode, 0) << library.err.toStdString();
            EXPECT_TRUE(tables.out == library.out)
                << task.join(' ').toStdString() << " after " << first.toStdString();
            EXPECT_NE(tables.out, input) << task.join(' ').toStdString();
        }
    }
}

// Without kestrino-conv-qt where it belongs, kestrino-conv still converts with its own tables,
// and a task it hands on fails with the path it looked for, not silently.
TEST(KestrinoConv, AHandOverWithoutTheQtProgramSaysWhatIsMissing)
{
    QTemporaryDir directory;
    const QString alone = directory.filePath(QStringLiteral("kestrino-conv"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KESTRINO_CONV_PATH), alone));
    const Outcome own = RunProgram(alone, {"hiragana"}, Utf8("カナ"));
    EXPECT_EQ(own.exitCode, 0) << own.err.toStdString();
    EXPECT_EQ(own.out, Utf8("かな"));
    const Outcome handedOn = RunProgram(alone, {"url-escape"}, Utf8("a b"));
    EXPECT_EQ(handedOn.exitCode, 1);
    EXPECT_TRUE(handedOn.out.isEmpty());
    EXPECT_TRUE(handedOn.err.contains(QStringLiteral("kestrino-conv-qt を起動できません")))
        << handedOn.err.toStdString();
}

// A fault ends the run with exit status 1 and its place in the whole input, however far into
// a long input it comes; what was converted before it has been written.
TEST(KestrinoConv, FaultsExitOneWithTheirPlaceInTheWholeInput)
{
    struct Case {
        QStringList arguments;
        QByteArray input;
        QString message;
        QByteArray output;
    } cases[] = {
        {{"url-unescape"},
         "100%",
         QStringLiteral("URL 表記用エンコード（%XX）文字列のエラー：位置 - 4"),
         "100"},
        {{"form-url-unescape", "--codepage", "932"},
         "日本%zz",
         QStringLiteral("URL 表記エンコードでは許されない文字 (%zz)：位置 - 5"),
         "日本"},
        {{"form-url-unescape", "--codepage", "65001"},
         "日本%zz",
         QStringLiteral("URL 表記エンコードでは許されない文字 (%zz)：位置 - 7"),
         "日本"},
        {{"hiragana"},
         QByteArray("ok\xe3\x81", 4),
         QStringLiteral("入力が UTF-8 ではありません（バイトオフセット 2）"),
         "ok"},
        {{"hiragana"},
         QByteArray("カ").repeated(300000) + "\xff" + "カ",
         QStringLiteral("入力が UTF-8 ではありません（バイトオフセット 900000）"),
         QByteArray("か").repeated(300000)},
        {{"url-unescape"},
         QByteArray("%41").repeated(400000) + "%zz",
         QStringLiteral("URL 表記エンコードでは許されない文字 (%zz)：位置 - 1200001"),
         QByteArray(400000, 'A')},
    };
    for (const Case& c : cases) {
        const Outcome run = Convert(c.arguments, c.input);
        EXPECT_EQ(run.exitCode, 1) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.out, c.output) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }
}

TEST(KestrinoConv, UsageErrorsExitTwo)
{
    const QStringList wrong[] = {
        {},
        {"romaji"},
        {"fullwidth", "--target", "kana"},
        {"lower", "--target", "alpha"},
        {"url-escape", "--codepage", "437"},
        {"url-escape", "--codepage", "0"},
        {"url-escape", "--codepage"},
        {"hiragana", "katakana"},
        {"hiragana", "--verbose"},
    };
    for (const QStringList& arguments : wrong) {
        const Outcome run = Convert(arguments, "x");
        EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.contains(QStringLiteral("使い方"))) << run.err.toStdString();
    }
}

// --help and both manual pages list the tasks of the table, in its order, and say --target
// where a task takes it.
TEST(KestrinoConv, HelpAndManualPagesListTheTasksOfTheTable)
{
    const Outcome run = Convert({"--help"}, {});
    EXPECT_EQ(run.exitCode, 0);
    qsizetype at = 0;
    for (const cli::Task& task : cli::Tasks()) {
        const QByteArray name(task.name.data(), qsizetype(task.name.size()));
        at = run.out.indexOf("  " + name + ' ', at);
        EXPECT_GE(at, 0) << name.toStdString();
    }

    for (const char* page : {"man/kestrino-conv.1", "man/ja/kestrino-conv.1"}) {
        QFile file(QStringLiteral(KESTRINO_SOURCE_DIR "/") + QString::fromLatin1(page));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page;
        // The fourth section, after the name, synopsis and description: ".TP", ".B name", its text.
        const QList<QByteArray> lines = file.readAll().split('\n');
        qsizetype line = 0;
        for (int sections = 0; line < lines.size() && sections < 4; ++line)
            sections += lines[line].startsWith(".SH ") ? 1 : 0;
        std::vector<std::pair<std::string, bool>> listed;  // name, mentions --target
        for (; line < lines.size() && !lines[line].startsWith(".SH "); ++line) {
            if (lines[line] == ".TP" && line + 1 < lines.size() &&
                lines[line + 1].startsWith(".B ")) {
                listed.emplace_back(lines[line + 1].mid(3).replace("\\-", "-").toStdString(),
                                    false);
                ++line;
            } else if (!listed.empty() && lines[line].contains("\\-\\-target")) {
                listed.back().second = true;
            }
        }
        std::vector<std::pair<std::string, bool>> expected;
        for (const cli::Task& task : cli::Tasks())
            expected.emplace_back(std::string(task.name), task.takesTarget);
        EXPECT_EQ(listed, expected) << page;
    }
}

// A reader that stops early (`| head`) ends the run quietly, with success: a broken pipe is not
// a fault of the conversion. Both programs, a task of each.
TEST(KestrinoConv, ABrokenPipeEndsTheRunQuietly)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("input.txt"));
    ASSERT_TRUE(WriteFile(path, QByteArray("カタカナ&amp;\n").repeated(2000000)));
    for (const QString& task : {QStringLiteral("hiragana"), QStringLiteral("html-unescape")}) {
        QProcess shell;
        shell.start(QStringLiteral("/bin/bash"),
                    {QStringLiteral("-c"),
                     QStringLiteral("\"$0\" \"$1\" < \"$2\" | head -c 10 >/dev/null; "
                                    "echo ${PIPESTATUS[0]}"),
                     QStringLiteral(KESTRINO_CONV_PATH), task, path});
        const Outcome run = Finished(shell);
        EXPECT_EQ(run.out, "0\n") << task.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    }
}

// A regular file is read in pieces larger than a pipe's: characters, voicing marks, references
// and escapes cut by a piece's end, and a fault far in, come out as from a pipe.
TEST(KestrinoConv, ARegularFileGivesWhatAPipeGives)
{
    const char* const pieces[] = {"カ",       "ｶﾞ",  "ﾊﾟ", "ﾞ", "ａ", "A", "&amp;lt;",
                                  "&#x3042;", "%41", "\n", "😀", "é",  "ゝ"};
    QRandomGenerator random(7);
    QByteArray text;
    while (text.size() < 9000000)
        text += pieces[random.bounded(int(std::size(pieces)))];
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("input.txt"));
    ASSERT_TRUE(WriteFile(path, text));
    const QStringList tasks[] = {
        {"hiragana"}, {"halfwidth"}, {"kana-fullwidth"}, {"html-unescape"}, {"lower"}};
    for (const QStringList& arguments : tasks) {
        const Outcome fromFile = ConvertFile(arguments, path);
        const Outcome piped = Convert(arguments, text);
        EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err.toStdString();
        EXPECT_TRUE(fromFile.out == piped.out) << arguments.join(' ').toStdString();
    }

    QByteArray faulty = text;
    faulty[8300001] = char(0xFF);
    ASSERT_TRUE(WriteFile(path, faulty));
    const Outcome fault = ConvertFile({"lower"}, path);
    EXPECT_EQ(fault.exitCode, 1);
    EXPECT_TRUE(fault.err.contains(QStringLiteral("（バイトオフセット 8300001）")))
        << fault.err.toStdString();
    EXPECT_TRUE(fault.out == Convert({"lower"}, faulty.left(8300001)).out);
}

// Where standard input is a file already partly read, the conversion starts at its offset and
// leaves it at the end, as reading would.
TEST(KestrinoConv, AFileIsTakenFromItsOffsetToItsEnd)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("input.txt"));
    const QByteArray text = QByteArray("abc カナ\n").repeated(200000);
    ASSERT_TRUE(WriteFile(path, text));
    QProcess shell;
    shell.setStandardInputFile(path);
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("dd bs=100 count=1 of=/dev/null 2>/dev/null; \"$0\" upper; cat"),
                 QStringLiteral(KESTRINO_CONV_PATH)});
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_TRUE(shell.readAllStandardOutput() == Convert({"upper"}, text.mid(100)).out);
}

// A file cut short while it is read ends the run where it now ends, with whole characters and
// no crash; a file that grows meanwhile is converted to its new end.
TEST(KestrinoConv, AFileThatChangesWhileItIsConverted)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("input.txt"));
    const QByteArray text = QByteArray("abc\n").repeated(2 << 20);
    ASSERT_TRUE(WriteFile(path, text));
    {
        HeldUpRun run({"upper"}, path);
        ASSERT_TRUE(QFile::resize(path, 4096));
        const Outcome cut = run.Finish();
        EXPECT_EQ(cut.exitCode, 0) << cut.err.toStdString();
        EXPECT_TRUE(QByteArray("ABC\n").repeated(2 << 20).startsWith(cut.out));
        EXPECT_EQ(cut.out.size() % 4, 0);
    }
    ASSERT_TRUE(WriteFile(path, text));
    {
        HeldUpRun run({"upper"}, path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(QByteArray("xyz\n").repeated(100000));
        file.close();
        const Outcome grown = run.Finish();
        EXPECT_EQ(grown.exitCode, 0) << grown.err.toStdString();
        EXPECT_TRUE(grown.out ==
                    QByteArray("ABC\n").repeated(2 << 20) + QByteArray("XYZ\n").repeated(100000));
    }
}

// KESTRINO_CONV_IMPLEMENTATION lists the implementations of the block loops, and a run with one
// of them named gives what the library gives, on text long enough for every block loop.
class KestrinoConvImplementation : public ::testing::TestWithParam<cli::Implementation> {};

TEST_P(KestrinoConvImplementation, ANamedImplementationConvertsAsTheLibraryDoes)
{
    KESTRINO_SKIP_UNAVAILABLE(GetParam());
    const QString name = QString::fromUtf8(cli::InfoOf(GetParam()).name);
    const QByteArray text =
        QByteArray("カタカナとひらがな Mixed ＡＢＣ ｶﾞｷﾞﾊﾟ 0123 「全角」　ｱｲｳ\n").repeated(2000);
    const QStringList tasks[] = {
        {"hiragana"},       {"katakana"},   {"fullwidth"},
        {"halfwidth"},      {"lower"},      {"upper"},
        {"kana-fullwidth"}, {"capitalize"}, {"halfwidth", "--target", "alnum"}};
    for (const QStringList& task : tasks) {
        const Outcome forced = RunProgram(QStringLiteral(KESTRINO_CONV_PATH), task, text, name);
        const Outcome library = RunProgram(QStringLiteral(KESTRINO_CONV_QT_PATH), task, text);
        ASSERT_EQ(forced.exitCode, 0) << forced.err.toStdString();
        EXPECT_TRUE(forced.out == library.out) << task.join(' ').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Implementations, KestrinoConvImplementation,
                         ::testing::ValuesIn(EveryImplementation()), ImplementationTestName);

TEST(KestrinoConv, TheImplementationVariableListsAndRefuses)
{
    const QString program = QStringLiteral(KESTRINO_CONV_PATH);
    const Outcome list = RunProgram(program, {}, {}, QStringLiteral("list"));
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    for (const cli::ImplementationInfo& info : cli::Implementations())
        EXPECT_TRUE(list.out.contains(QByteArray(info.name.data(), qsizetype(info.name.size())) +
                                      (info.available ? "  使用" : "  使用不可")))
            << list.out.toStdString();
    EXPECT_EQ(list.out.count("使用中"), 1) << list.out.toStdString();

    const Outcome unknown = RunProgram(program, {"hiragana"}, "カ", QStringLiteral("sse9"));
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.out.isEmpty());
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("不明な実装です")))
        << unknown.err.toStdString();
    for (const cli::ImplementationInfo& info : cli::Implementations()) {
        if (info.available)
            continue;
        const Outcome lacking =
            RunProgram(program, {"hiragana"}, "カ", QString::fromUtf8(info.name));
        EXPECT_EQ(lacking.exitCode, 2);
        EXPECT_TRUE(lacking.err.contains(QStringLiteral("この処理装置では使えません")))
            << lacking.err.toStdString();
    }
}
