/*
 * Turns SIGTERM and SIGHUP into a Qt signal through a self-pipe. The handler writes the signal
 * number as one byte into a non-blocking pipe whose ends live in a file-scope array shared with
 * the object. A socket notifier on the read end wakes the event loop, and ReadPipe drains the
 * pipe, emitting Received once per byte.
 */
#include "appsupport/TerminationSignals.h"

#include "platform/Exception.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace appsupport {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};
int pipeEnds[2] = {-1, -1};

extern "C" void NoteSignal(int signalNumber)
{
    // errno is saved and restored because write inside a handler can change it under the
    // interrupted code.
    const int saved = errno;
    const char number = static_cast<char>(signalNumber);
    // A full pipe already holds a wake-up; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &number, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw platform::Exception(QStringLiteral("終了の合図を受け取れません: %1")
                                      .arg(QString::fromLocal8Bit(std::strerror(errno))));
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::ReadPipe);
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    for (const int signalNumber : kSignals)
        ::signal(signalNumber, SIG_DFL);
    delete notifier_;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void TerminationSignals::ReadPipe()
{
    char numbers[16];
    ssize_t count;
    // The read end is non-blocking, so the loop ends when the pipe is empty (read returns -1)
    // instead of blocking the event loop.
    while ((count = ::read(pipeEnds[0], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit Received(numbers[i]);
    }
}

}  // namespace appsupport
