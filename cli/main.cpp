#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <memory>

#include "clirunner.h"
#include "effecthost.h"
#include "effectrunner.h"
#include "language.h"

int main(int argc, char** argv) {
    // The HTML report draws its plots with text, which needs the fonts of a GUI
    // application; it runs on the offscreen platform, so no display is needed either.
    bool report = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        report = report || std::strncmp(argv[i], "--report", 8) == 0;
    }
    if (report && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app;
    if (report) app = std::make_unique<QGuiApplication>(argc, argv);
    else app = std::make_unique<QCoreApplication>(argc, argv);
    // Texts for people in the locale's language, Qt's own parser errors included.
    UseLanguage(*app, LocaleLanguage());
    QTextStream out(stdout), err(stderr);
    const QString folder = QCoreApplication::applicationDirPath();
    return Cli::Run(
        app->arguments().mid(1),
        {API::EffectLibrary::ProgramFolders(folder), API::EffectHost::ProgramIn(folder)}, out, err);
}
