#pragma once

// Runs a piece of a test as an ordinary user, so that file permissions apply to it: a child
// process that, when the test runs as root, first becomes nobody.

#include "platform/Exception.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// Gives a folder to the user an unprivileged child runs as (when the test runs as root).
inline void ChownToNobody(const QString& path)
{
    if (::geteuid() != 0)
        return;
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid), 0);
}

// Runs save in a child process that, when started as root, first becomes nobody, so that
// file permissions apply to it. Returns the message it failed with ("" when it succeeded).
inline QString FailureOfUnprivileged(const std::function<void()>& save)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        QByteArray message;
        const passwd* nobody = ::getpwnam("nobody");
        if (::geteuid() == 0 &&
            (nobody == nullptr || ::setgroups(0, nullptr) != 0 ||
             ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
             ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)) {
            message = "could not become nobody";
        } else {
            try {
                save();
            } catch (const platform::Exception& e) {
                message = e.Message().toUtf8();
            }
        }
        (void)!::write(pipe[1], message.constData(), size_t(message.size()));
        ::_exit(0);
    }
    ::close(pipe[1]);
    QByteArray message;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, n);
    ::close(pipe[0]);
    ::waitpid(child, nullptr, 0);
    return QString::fromUtf8(message);
}
