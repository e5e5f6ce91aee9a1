#include "application.h"

#include <QApplication>
#include <QIcon>

void ConfigureApplication(QApplication& app) {
    app.setApplicationName(QStringLiteral("Tessorin"));
    app.setApplicationVersion(QStringLiteral(TESSORIN_VERSION));
    app.setWindowIcon(QIcon(QStringLiteral(":/app.ico")));
}
