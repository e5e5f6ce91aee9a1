// Starts the program: the main window, loaded before it is shown; the program ends
// when the window is closed, or with status 1 when an error ended it.
#include <QApplication>

#include "application.h"
#include "commandline.h"
#include "frmtest.h"

int main(int argc, char* argv[]) {
    // --help and --version answer without a display.
    const CommandLine early = ParseCommandLine(ArgumentList(argc, argv));
    if (early.action == CommandLine::Action::Help || early.action == CommandLine::Action::Version)
        return Answer(early);
    const std::unique_ptr<QApplication> app = CreateApplication(argc, argv);
    ConfigureApplication(*app);
    // The application has taken out the options that are Qt's own.
    const CommandLine commandLine = ParseCommandLine(app->arguments());
    if (commandLine.action != CommandLine::Action::Run) return Answer(commandLine);
    FrmTest window(API::EffectLibrary::ForProgram(
        commandLine.library,
        API::EffectLibrary::ProgramFolders(QCoreApplication::applicationDirPath())));
    if (!commandLine.compare.isEmpty())
        window.CompareWith(API::EffectLibrary::File(commandLine.compare));
    // The window shows at once; a picture named here fills it in when it has been opened.
    if (!window.LoadAfterShow(commandLine.picture)) return 1;
    window.show();
    return app->exec();
}
