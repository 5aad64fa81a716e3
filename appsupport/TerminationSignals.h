#pragma once

#include <QObject>

class QSocketNotifier;

namespace appsupport {

// Brings SIGTERM and SIGHUP (logout, shutdown, a closed terminal) into the event loop as a Qt
// signal, so that a program can keep what must not be lost before it ends. The handler itself
// only writes the signal's number into a pipe, which the event loop reads. One object at a time;
// destroying it puts the default handlers back.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void Received(int signalNumber);

private:
    void ReadPipe();

    QSocketNotifier* notifier_;
};

}  // namespace appsupport
