/*
 * Set and Unset record each variable's value the first time it is touched, and the destructor puts
 * those values back. root_ removes the temporary folder when it is destroyed, after the destructor
 * body has run.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

// Points $HOME and the XDG variables at a fresh temporary folder for the life of the
// object, so that nothing a test does reaches the real home folder.
class XdgSandbox {
public:
    XdgSandbox()
    {
        // Only home and config are created; the data, cache and state folders exist only as
        // variable values.
        QDir(root_.path()).mkpath(QStringLiteral("home"));
        QDir(root_.path()).mkpath(QStringLiteral("config"));
        Set("HOME", Home());
        Set("XDG_CONFIG_HOME", ConfigHome());
        Set("XDG_DATA_HOME", root_.path() + QStringLiteral("/data"));
        Set("XDG_CACHE_HOME", root_.path() + QStringLiteral("/cache"));
        Set("XDG_STATE_HOME", root_.path() + QStringLiteral("/state"));
    }
    ~XdgSandbox()
    {
        for (const auto& [name, value] : saved_) {
            // A null saved value marks a variable that was unset, so it is removed again.
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    // A copy would restore the same variables a second time.
    XdgSandbox(const XdgSandbox&) = delete;
    XdgSandbox& operator=(const XdgSandbox&) = delete;

    QString Root() const { return root_.path(); }
    QString Home() const { return root_.path() + QStringLiteral("/home"); }
    QString ConfigHome() const { return root_.path() + QStringLiteral("/config"); }

    void Set(const char* name, const QString& value)
    {
        Remember(name);
        qputenv(name, value.toUtf8());
    }
    void Unset(const char* name)
    {
        Remember(name);
        qunsetenv(name);
    }

private:
    void Remember(const char* name)
    {
        for (const auto& saved : saved_) {
            // Names are compared by content, so a name saved earlier keeps its first saved value.
            if (qstrcmp(saved.first, name) == 0)
                return;
        }
        saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
    }

    QTemporaryDir root_;
    // The names are kept as pointers, not copies, so they must outlive the sandbox; string
    // literals do.
    std::vector<std::pair<const char*, QByteArray>> saved_;
};
