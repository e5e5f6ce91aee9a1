#include "application.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "language.h"

namespace {

// A message Qt wrote while the application was being created, with its context's strings
// (literals that live as long as the program).
struct HeldMessage {
    QtMsgType type;
    const char* file;
    int line;
    const char* function;
    const char* category;
    QString text;
};

std::vector<HeldMessage> held;

// Why the window system could not be reached, and what to do instead, in one line.
QString NoDisplayLine() {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const QString display = qEnvironmentVariable("DISPLAY");
    if (!platform.isEmpty() && !platform.startsWith(QLatin1String("xcb")) &&
        !platform.startsWith(QLatin1String("wayland")))
        return QCoreApplication::translate("Application",
                                           "tessorin: cannot start the window system \"%1\" "
                                           "named by QT_QPA_PLATFORM; unset it, or use "
                                           "tessorin-cli for headless runs.")
            .arg(platform);
    if (display.isEmpty() && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QCoreApplication::translate("Application",
                                           "tessorin: no display found (DISPLAY is not set); set "
                                           "DISPLAY, or use tessorin-cli for headless runs.");
    return QCoreApplication::translate("Application",
                                       "tessorin: cannot connect to the display \"%1\"; set "
                                       "DISPLAY to a running display, or use tessorin-cli for "
                                       "headless runs.")
        .arg(display.isEmpty() ? qEnvironmentVariable("WAYLAND_DISPLAY") : display);
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // Qt gives up when no platform can be started: it would abort with advice about
        // reinstalling. The one line says what is really missing, in the user's language:
        // the application's core exists by now and takes translations.
        if (QCoreApplication* core = QCoreApplication::instance())
            UseLanguage(*core, LocaleLanguage());
        std::fprintf(stderr, "%s\n", qUtf8Printable(NoDisplayLine()));
        std::fflush(stderr);
        std::_Exit(2);
    }
    held.push_back({type, context.file, context.line, context.function, context.category, text});
}

}  // namespace

std::unique_ptr<QApplication> CreateApplication(int& argc, char** argv) {
    const QtMessageHandler previous = qInstallMessageHandler(HoldMessage);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    for (const HeldMessage& m : held) {
        const QMessageLogContext context(m.file, m.line, m.function, m.category);
        if (previous != nullptr) previous(m.type, context, m.text);
    }
    held.clear();
    return app;
}

void ConfigureApplication(QApplication& app) {
    app.setApplicationName(QStringLiteral("Tessorin"));
    app.setApplicationVersion(QStringLiteral(TESSORIN_VERSION));
    // Lets the desktop match the running window to the installed tessorin.desktop entry.
    app.setDesktopFileName(QStringLiteral("tessorin"));
    app.setWindowIcon(QIcon(QStringLiteral(":/app.ico")));
}
