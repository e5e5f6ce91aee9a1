#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

#include "clirunner.h"
#include "effectrunner.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    return Cli::Run(app.arguments().mid(1),
                    API::EffectLibrary::ProgramFolders(QCoreApplication::applicationDirPath()), out,
                    err);
}
