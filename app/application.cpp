#include "application.h"

#include <QApplication>
#include <QIcon>

void ConfigureApplication(QApplication& app) {
    app.setApplicationName(QStringLiteral("Tessorin"));
    app.setApplicationVersion(QStringLiteral(TESSORIN_VERSION));
    // Lets the desktop match the running window to the installed tessorin.desktop entry.
    app.setDesktopFileName(QStringLiteral("tessorin"));
    app.setWindowIcon(QIcon(QStringLiteral(":/app.ico")));
}
