#pragma once
// The real command-line program run as a child process under a chosen locale, so that what
// it prints does not depend on the developer's own (English under C.UTF-8).

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

inline const QString kCliProgram = QStringLiteral(TESSORIN_BIN_DIR "/tessorin-cli");

inline void StartCli(QProcess& cli, const QStringList& arguments,
                     const QString& lang = QStringLiteral("C.UTF-8")) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), lang);
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        env.remove(QString::fromLatin1(name));
    cli.setProcessEnvironment(env);
    cli.start(kCliProgram, arguments);
}
