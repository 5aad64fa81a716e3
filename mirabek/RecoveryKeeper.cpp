#include "mirabek/RecoveryKeeper.h"

#include "editor/EditorDocument.h"
#include "platform/Exception.h"

#include <QMutex>
#include <QPointer>

namespace mirabek {

// What the GUI thread and the writer thread share. The copy is touched by the writer thread, or
// by the GUI thread only while the pool is idle.
struct RecoveryKeeper::Writer {
    explicit Writer(QString folder) : copy(std::move(folder)) {}

    QMutex mutex;
    static constexpr quint64 kNothing = ~quint64(0);

    bool hasWish = false;
    std::optional<RecoverySnapshot> wish;  // none: remove the copy
    quint64 wishChanges = kNothing;        // the change count the wish shows
    quint64 writtenChanges = kNothing;     // the change count the copy on disk shows
    RecoveryCopy copy;

    // Carries out the latest wish; the error message for the user, or empty.
    QString Run()
    {
        std::optional<RecoverySnapshot> taken;
        quint64 changes;
        {
            QMutexLocker lock(&mutex);
            if (!hasWish)
                return {};
            hasWish = false;
            taken = std::move(wish);
            wish.reset();
            changes = wishChanges;
            writtenChanges = kNothing;
        }
        try {
            if (taken)
                copy.Write(*taken);
            else
                copy.Remove();
        } catch (const platform::Exception& error) {
            return error.Message();
        }
        QMutexLocker lock(&mutex);
        writtenChanges = taken ? changes : kNothing;
        return {};
    }
};

RecoveryKeeper::RecoveryKeeper(editor::EditorDocument& document, std::function<QString()> fileName,
                               QString folder, QObject* parent, RecoveryTiming timing)
    : QObject(parent), document_(document), fileName_(std::move(fileName)), timing_(timing),
      writer_(std::make_shared<Writer>(std::move(folder)))
{
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1);
    quiet_.setSingleShot(true);
    longest_.setSingleShot(true);
    connect(&quiet_, &QTimer::timeout, this, &RecoveryKeeper::Schedule);
    connect(&longest_, &QTimer::timeout, this, &RecoveryKeeper::Schedule);
    connect(&document_, &editor::EditorDocument::LinesChanged, this, &RecoveryKeeper::NoteChange);
    connect(&document_, &editor::EditorDocument::FormatChanged, this, &RecoveryKeeper::NoteChange);
    connect(&document_, &editor::EditorDocument::ModifiedChanged, this,
            &RecoveryKeeper::NoteModified);
}

RecoveryKeeper::~RecoveryKeeper()
{
    pool_.waitForDone();
}

void RecoveryKeeper::NoteChange()
{
    if (stopped_ || !document_.Modified())
        return;
    if (!stamp_)
        stamp_ = StampOf(fileName_());
    ++changes_;
    quiet_.start(timing_.quietMs);
    if (!longest_.isActive())
        longest_.start(timing_.longestMs);
}

void RecoveryKeeper::NoteModified(bool modified)
{
    if (modified) {
        NoteChange();
        return;
    }
    if (stopped_)
        return;
    quiet_.stop();
    longest_.stop();
    stamp_.reset();
    Request(std::nullopt);
}

void RecoveryKeeper::Schedule()
{
    quiet_.stop();
    longest_.stop();
    if (!stopped_ && document_.Modified() && !WrittenAlready())
        Request(Snapshot());
}

bool RecoveryKeeper::WrittenAlready() const
{
    QMutexLocker lock(&writer_->mutex);
    return !writer_->hasWish && writer_->writtenChanges == changes_;
}

RecoverySnapshot RecoveryKeeper::Snapshot() const
{
    const QString fileName = fileName_();
    const platform::TextFileFormat format = document_.Format();
    return RecoverySnapshot{.text = JoinedLines(document_.LinesSnapshot(), format.lineBreak),
                            .fileName = fileName,
                            .format = format,
                            .fileStamp = stamp_.value_or(StampOf(fileName))};
}

void RecoveryKeeper::Request(std::optional<RecoverySnapshot> wish)
{
    {
        QMutexLocker lock(&writer_->mutex);
        writer_->hasWish = true;
        writer_->wishChanges = wish ? changes_ : Writer::kNothing;
        writer_->wish = std::move(wish);
    }
    // One task per wish; a task finding the wish already taken by the one before does nothing.
    std::shared_ptr<Writer> writer = writer_;
    QPointer<RecoveryKeeper> self(this);
    pool_.start([writer, self] {
        const QString error = writer->Run();
        QMetaObject::invokeMethod(
            self.data(),
            [self, error] {
                if (self)
                    self->Finished(error);
            },
            Qt::QueuedConnection);
    });
}

void RecoveryKeeper::Finished(const QString& error)
{
    if (error.isEmpty()) {
        failureShown_ = false;
    } else if (!failureShown_) {
        failureShown_ = true;
        emit WriteFailed(error);
    }
    emit CopyChanged();
}

bool RecoveryKeeper::WriteNow()
{
    if (stopped_)
        return true;
    pool_.waitForDone();
    quiet_.stop();
    longest_.stop();
    // A copy written a moment ago of this very text is not written again: the session's end
    // may allow only seconds.
    if (!document_.Modified() || WrittenAlready())
        return true;
    {
        QMutexLocker lock(&writer_->mutex);
        writer_->hasWish = true;
        writer_->wishChanges = changes_;
        writer_->wish = Snapshot();
    }
    const QString error = writer_->Run();
    Finished(error);
    return error.isEmpty();
}

void RecoveryKeeper::Stop()
{
    stopped_ = true;
    quiet_.stop();
    longest_.stop();
    pool_.waitForDone();
}

void RecoveryKeeper::Discard()
{
    if (stopped_)
        return;
    quiet_.stop();
    longest_.stop();
    Request(std::nullopt);
}

void RecoveryKeeper::Adopt(LeftCopy& left)
{
    pool_.waitForDone();
    {
        // A wish made before the document became the copy's is void.
        QMutexLocker lock(&writer_->mutex);
        writer_->hasWish = false;
        writer_->wish.reset();
        writer_->writtenChanges = Writer::kNothing;
    }
    stamp_ = left.Header().fileStamp;
    left.AdoptInto(writer_->copy);
}

}  // namespace mirabek
