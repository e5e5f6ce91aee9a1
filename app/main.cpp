// Starts the program: the main window, loaded before it is shown; the program ends
// when the window is closed, or with status 1 when an error ended it.
#include <QApplication>

#include "application.h"
#include "commandline.h"
#include "effecthost.h"
#include "frmtest.h"
#include "language.h"

int main(int argc, char* argv[]) {
    // --help, --version and a wrong command line answer without a display.
    if (const std::optional<int> status = AnswerWithoutDisplay(argc, argv)) return *status;
    const std::unique_ptr<QApplication> app = CreateApplication(argc, argv);
    ConfigureApplication(*app);
    UseLanguage(*app, LocaleLanguage());
    // The application has taken out the options that are Qt's own.
    const CommandLine commandLine = ParseCommandLine(app->arguments());
    if (commandLine.action != CommandLine::Action::Run) return Answer(commandLine);
    FrmTest window(API::EffectLibrary::ForProgram(
        commandLine.library,
        API::EffectLibrary::ProgramFolders(QCoreApplication::applicationDirPath())));
    if (!commandLine.compare.isEmpty())
        window.CompareWith(API::EffectLibrary::File(commandLine.compare));
    // Every build runs in a host process of its own, so one that crashes or hangs cannot
    // take the window with it.
    window.RunInHosts(API::EffectHost::ProgramIn(QCoreApplication::applicationDirPath()),
                      commandLine.effectTimeout);
    if (commandLine.watch) window.WatchBuilds();
    // The window shows at once; a picture named here fills it in when it has been opened.
    if (!window.LoadAfterShow(commandLine.picture)) return 1;
    window.show();
    return app->exec();
}
