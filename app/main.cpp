// Starts the program: the main window, loaded before it is shown; the program ends
// when the window is closed, or with status 1 when an error ended it.
#include <QApplication>

#include "application.h"
#include "frmtest.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    ConfigureApplication(app);
    FrmTest window;
    if (!window.Load()) return 1;
    window.show();
    return app.exec();
}
