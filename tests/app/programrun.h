#pragma once
// The real window program run as a child process, for tests of what it prints and how it
// ends.

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <utility>

inline const QString kProgram = QStringLiteral(TESSORIN_BIN_DIR "/tessorin");

struct Outcome {
    int status;
    QString out;
    QString err;
};

// Runs the program under the C locale (English texts) in an environment changed by `set`
// (a null value removes the variable); message boxes close themselves.
inline Outcome RunProgram(const QStringList& arguments,
                          const QList<std::pair<QString, QString>>& set) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESSORIN_DISMISS_MESSAGES"), QStringLiteral("1"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        env.remove(QString::fromLatin1(name));
    for (const auto& [name, value] : set) {
        if (value.isNull()) env.remove(name);
        else env.insert(name, value);
    }
    process.setProcessEnvironment(env);
    process.start(kProgram, arguments);
    if (!process.waitForFinished(60'000)) {
        process.kill();
        process.waitForFinished();
        return {-1, {}, QStringLiteral("the program did not end")};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The environment of a start without a display to reach.
inline QList<std::pair<QString, QString>> WithoutDisplay() {
    return {{QStringLiteral("QT_QPA_PLATFORM"), QString()},
            {QStringLiteral("DISPLAY"), QString()},
            {QStringLiteral("WAYLAND_DISPLAY"), QString()}};
}
