// Runs under an X server of its own (see CMakeLists.txt): the owners answer on X connections of
// their own, from a thread of their own, while the reader waits on this one.
#include "platform/X11ClipboardReader.h"
#include "tests/platform/X11SelectionOwner.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QStringList>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

using platform::ClipboardText;
using platform::X11ClipboardReader;
using Outcome = platform::ClipboardText::Outcome;
using Behaviour = X11SelectionOwner::Behaviour;
using Offer = X11SelectionOwner::Offer;

namespace {

constexpr std::chrono::milliseconds kPatience{500};

class OwnerThread {
public:
    OwnerThread(Behaviour behaviour, Offer offer) : owner_(behaviour, std::move(offer))
    {
        owner_.onRequest = [this](const std::string& target) {
            std::lock_guard lock(mutex_);
            requested_.push_back(target);
        };
        owner_.onAnswered = [this](bool written) {
            std::lock_guard lock(mutex_);
            answers_.push_back(written);
        };
        thread_ = std::thread([this] { owner_.Serve([this] { return stop_.load(); }); });
    }
    ~OwnerThread() { Stop(); }

    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // Whether it still holds the clipboard; stops serving first.
    bool StillOwns()
    {
        Stop();
        return owner_.Owns();
    }
    std::vector<std::string> Requested()
    {
        std::lock_guard lock(mutex_);
        return requested_;
    }
    // For each answer given so far, whether its data reached the requestor's window.
    std::vector<bool> Answers()
    {
        std::lock_guard lock(mutex_);
        return answers_;
    }

private:
    X11SelectionOwner owner_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> requested_;
    std::vector<bool> answers_;
    std::thread thread_;
};

std::string LongText()
{
    std::string text;
    while (text.size() < 300 * 1024)
        text += "あいう漢字 abc\n";
    return text;
}

TEST(X11ClipboardReader, DeliveredTextArrivesWholeEmptyAndInPiecesIncluded)
{
    struct Case {
        const char* name;
        Offer offer;
        QString expected;
    };
    const std::string longText = LongText();
    for (const Case& c : {
             Case{"UTF-8",
                  {{"UTF8_STRING", "STRING"}, "かな漢字 ABC", 0},
                  QStringLiteral("かな漢字 ABC")},
             Case{"empty", {{"UTF8_STRING"}, "", 0}, QString()},
             Case{"mime UTF-8 only",
                  {{"text/plain;charset=utf-8"}, "ｶﾀｶﾅ", 0},
                  QStringLiteral("ｶﾀｶﾅ")},
             Case{"Latin-1 only", {{"STRING"}, "caf\xe9", 0}, QStringLiteral("café")},
             // Not UTF-8 as its name says: the owner's Latin-1 offer is taken.
             Case{"mislabelled Latin-1",
                  {{"UTF8_STRING", "STRING"}, "caf\xe9", 0},
                  QStringLiteral("café")},
             Case{"in pieces", {{"UTF8_STRING"}, longText, 4096}, QString::fromStdString(longText)},
         }) {
        SCOPED_TRACE(c.name);
        OwnerThread owner(Behaviour::Serve, c.offer);
        X11ClipboardReader reader(kPatience);
        const ClipboardText read = reader.ReadText();
        EXPECT_EQ(read.outcome, Outcome::Text);
        EXPECT_EQ(read.text.size(), c.expected.size());
        EXPECT_TRUE(read.text == c.expected);
        EXPECT_FALSE(read.Failed());
        EXPECT_TRUE(owner.StillOwns());
    }
}

TEST(X11ClipboardReader, ALargeTextFromAnotherProgramArrivesWhole)
{
    // xclip hands a text over in pieces when it is larger than its piece size, a few MiB.
    const QByteArray text = QByteArray::fromStdString(LongText()).repeated(16);
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(text);
    file.close();
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {"-selection", "clipboard", "-i", "-quiet", file.fileName()});
    ASSERT_TRUE(xclip.waitForStarted());
    X11ClipboardReader reader(std::chrono::seconds(5));
    ClipboardText read;
    for (int i = 0; i < 200 && read.outcome == Outcome::NoText;
         ++i) {  // until xclip has taken the clipboard
        QThread::msleep(25);
        read = reader.ReadText();
    }
    EXPECT_EQ(read.outcome, Outcome::Text);
    EXPECT_EQ(read.text.size(), QString::fromUtf8(text).size());
    EXPECT_TRUE(read.text == QString::fromUtf8(text));
    xclip.kill();
    xclip.waitForFinished();
}

// Holds the clipboard between the owners of a test, so that each xclip is seen to take it over.
class Placeholder {
public:
    Placeholder()
    {
        connection_ = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, 0, window_, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const char name[] = "CLIPBOARD";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, 9, name), nullptr),
            &std::free);
        clipboard_ = atom->atom;
    }
    ~Placeholder() { xcb_disconnect(connection_); }
    void Take()
    {
        xcb_set_selection_owner(connection_, window_, clipboard_, XCB_CURRENT_TIME);
        Owner();  // done before anything follows
    }
    xcb_window_t Owner()
    {
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
            xcb_get_selection_owner_reply(
                connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr),
            &std::free);
        return owner ? owner->owner : XCB_NONE;
    }
    // Takes the clipboard back, runs xclip with the arguments and text, and returns once xclip
    // holds the clipboard.
    void StartXclip(QProcess& xclip, QStringList arguments, const QByteArray& text)
    {
        Take();
        xclip.start(QStringLiteral("xclip"),
                    QStringList{"-selection", "clipboard", "-i", "-quiet"} + arguments);
        ASSERT_TRUE(xclip.waitForStarted());
        xclip.write(text);
        xclip.waitForBytesWritten();
        xclip.closeWriteChannel();
        for (int i = 0; i < 400 && Owner() == window_; ++i)
            QThread::msleep(10);
        ASSERT_NE(Owner(), window_) << "xclip did not take the clipboard";
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t window_;
    xcb_atom_t clipboard_;
};

// Reads the text of one xclip after another; each must arrive, and its xclip must still be running
// afterwards, holding the text. Every xclip gets the window id of the one before it.
void ReadOwnersInARow(Placeholder& placeholder, X11ClipboardReader& reader, int owners)
{
    for (int i = 0; i < owners; ++i) {
        SCOPED_TRACE(i);
        QProcess xclip;
        const QString text = QStringLiteral("カナ%1").arg(i);
        placeholder.StartXclip(xclip, {}, text.toUtf8());
        const ClipboardText read = reader.ReadText();
        EXPECT_EQ(read.outcome, Outcome::Text);
        EXPECT_EQ(read.text, text);
        EXPECT_EQ(xclip.state(), QProcess::Running) << xclip.readAllStandardError().toStdString();
        placeholder.Take();  // as the converted text written back does
        xclip.waitForFinished();
        if (testing::Test::HasFailure())
            return;
    }
}

TEST(X11ClipboardReader, AnOwnerThatLeftDoesNotSpoilLaterReadsNorKillTheirOwners)
{
    // xclip answers one request and ends. That departure must not be taken for the departure of a
    // later owner with the same window id, and no owner may be left writing into a window the
    // reader has destroyed: xclip dies of that, and the user's text goes with it.
    Placeholder placeholder;
    X11ClipboardReader reader(std::chrono::seconds(5));
    for (int round = 0; round < 3 && !HasFailure(); ++round) {
        QProcess once;
        placeholder.StartXclip(once, {"-loops", "1"}, "カナ");
        EXPECT_NE(reader.ReadText().outcome, Outcome::NoAnswer);
        once.waitForFinished();
        ReadOwnersInARow(placeholder, reader, 5);
    }
}

TEST(X11ClipboardReader, AnAnswerThatComesTooLateStillFindsItsWindow)
{
    OwnerThread owner(Behaviour::Late, {{"UTF8_STRING"}, "遅い", 0});
    X11ClipboardReader reader(kPatience);
    EXPECT_EQ(reader.ReadText().outcome, Outcome::NoAnswer);
    for (int i = 0; i < 500 && owner.Answers().empty(); ++i)
        QThread::msleep(10);
    ASSERT_EQ(owner.Answers().size(), 1u);
    // The late answer to the first read is not taken for an answer to the second.
    const ClipboardText read = reader.ReadText();
    EXPECT_EQ(read.outcome, Outcome::Text);
    EXPECT_EQ(read.text, QStringLiteral("遅い"));
    EXPECT_EQ(owner.Answers(), (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(owner.StillOwns());
}

TEST(X11ClipboardReader, HundredsOfOrdinaryReadsInARowAllArrive)
{
    Placeholder placeholder;
    X11ClipboardReader reader(std::chrono::seconds(5));
    ReadOwnersInARow(placeholder, reader, 200);
}

TEST(X11ClipboardReader, NoOwnerOrNoTextTargetIsNoText)
{
    X11ClipboardReader reader(kPatience);
    EXPECT_EQ(reader.ReadText().outcome, Outcome::NoText);  // nobody holds the clipboard
    OwnerThread picture(Behaviour::Serve, {{"image/png"}, "\x89PNG", 0});
    const ClipboardText read = reader.ReadText();
    EXPECT_EQ(read.outcome, Outcome::NoText);
    EXPECT_FALSE(read.Failed());
    EXPECT_EQ(read.ErrorMessage(), QString());
    EXPECT_EQ(picture.Requested(), std::vector<std::string>{"TARGETS"});
}

TEST(X11ClipboardReader, RefusalSilenceAndAnOwnerThatLeavesAreFailuresNotEmptyText)
{
    struct Case {
        Behaviour behaviour;
        Offer offer;
        Outcome expected;
    };
    const std::string longText = LongText();
    for (const Case& c : {
             Case{Behaviour::Refuse, {{"UTF8_STRING"}, "x", 0}, Outcome::Refused},
             Case{Behaviour::Serve, {{"UTF8_STRING"}, "caf\xe9", 0}, Outcome::NotUtf8},
             Case{Behaviour::Ignore, {{"UTF8_STRING"}, "x", 0}, Outcome::NoAnswer},
             Case{Behaviour::Vanish, {{"UTF8_STRING"}, "x", 0}, Outcome::OwnerGone},
             Case{Behaviour::VanishMidway, {{"UTF8_STRING"}, longText, 4096}, Outcome::OwnerGone},
         }) {
        SCOPED_TRACE(static_cast<int>(c.behaviour));
        OwnerThread owner(c.behaviour, c.offer);
        X11ClipboardReader reader(kPatience);
        // Nothing queued runs while the reader waits, a hotkey's conversion included: no read
        // inside a read.
        bool ranMeanwhile = false;
        QTimer queued;
        queued.setSingleShot(true);
        QObject::connect(&queued, &QTimer::timeout, [&ranMeanwhile] { ranMeanwhile = true; });
        queued.start(0);
        const auto start = std::chrono::steady_clock::now();
        const ClipboardText read = reader.ReadText();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(ranMeanwhile);
        EXPECT_EQ(read.outcome, c.expected);
        EXPECT_TRUE(read.Failed());
        EXPECT_TRUE(read.text.isEmpty());
        EXPECT_TRUE(read.ErrorMessage().startsWith(QStringLiteral("クリップボード (")));
        EXPECT_TRUE(read.ErrorMessage().endsWith(QStringLiteral(") を開けません")));
        // Only silence costs the patience; a departure is noticed as it happens.
        if (c.expected == Outcome::NoAnswer)
            EXPECT_GE(took, kPatience);
        else
            EXPECT_LT(took, kPatience);
        EXPECT_LT(took, kPatience + std::chrono::seconds(1));
    }
    EXPECT_EQ(
        (ClipboardText{Outcome::Refused, {}}.ErrorMessage()),
        QStringLiteral("クリップボード (持ち主のプログラムが受け渡しを拒否しました) を開けません"));
}

TEST(X11ClipboardReader, TheRefusingOwnerKeepsTheClipboardAndWasAskedForText)
{
    OwnerThread owner(Behaviour::Refuse, {{"STRING", "UTF8_STRING"}, "x", 0});
    X11ClipboardReader reader(kPatience);
    EXPECT_EQ(reader.ReadText().outcome, Outcome::Refused);
    EXPECT_EQ(owner.Requested(), (std::vector<std::string>{"TARGETS", "UTF8_STRING"}));
    EXPECT_TRUE(owner.StillOwns());
}

TEST(X11ClipboardReader, OwnClipboardIsTakenFromQtWithoutAskingOverX)
{
    // Asked over X, this thread would have to answer itself while it waits: that would time out.
    X11ClipboardReader reader(kPatience);
    // Qt stamps its claim with the time of the last event it handled, and the server ignores a
    // claim older than the last owner's: let Qt see the earlier owners' claims first.
    QThread::msleep(100);
    QCoreApplication::processEvents();
    QGuiApplication::clipboard()->setText(QStringLiteral("自分のテキスト"));
    ASSERT_TRUE(QGuiApplication::clipboard()->ownsClipboard());
    const auto start = std::chrono::steady_clock::now();
    const ClipboardText read = reader.ReadText();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kPatience);
    EXPECT_EQ(read.outcome, Outcome::Text);
    EXPECT_EQ(read.text, QStringLiteral("自分のテキスト"));

    QGuiApplication::clipboard()->setText(QString());
    EXPECT_EQ(reader.ReadText().outcome, Outcome::Text);

    auto* picture = new QMimeData;
    picture->setImageData(QImage(2, 2, QImage::Format_RGB32));
    QGuiApplication::clipboard()->setMimeData(picture);
    EXPECT_EQ(reader.ReadText().outcome, Outcome::NoText);
    QGuiApplication::clipboard()->clear();
}

}  // namespace
