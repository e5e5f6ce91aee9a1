#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessorin"));
    QApplication::setApplicationVersion(QStringLiteral("1.00"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tessorin"));
    window.show();
    return app.exec();
}
