// Builds the real window, starts it as the program does and writes two PNG pictures of it
// into a folder: window-start.png after start-up and window-preview.png with the full
// preview checked. On the offscreen platform the screen is 1920 x 1080, where the window has
// its designed size. With --screen the whole screen is grabbed instead of the window alone
// (for a real display server, where the title bar is drawn by the window manager). The
// texts are in the locale's language, as in the program.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cstdio>

#include "application.h"
#include "frmtest.h"
#include "language.h"
#include "offscreenscreen.h"

namespace {

bool Save(QWidget& window, bool wholeScreen, const QString& path) {
    QTest::qWait(wholeScreen ? 500 : 50);
    const QPixmap picture = wholeScreen ? window.screen()->grabWindow(0) : window.grab();
    if (!picture.save(path, "PNG")) {
        std::fprintf(stderr, "Could not write %s\n", qUtf8Printable(path));
        return false;
    }
    std::printf("%s\n", qUtf8Printable(path));
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    UseOffscreenScreen(1920, 1080);
    QApplication app(argc, argv);
    ConfigureApplication(app);
    UseLanguage(app, LocaleLanguage());
    const QStringList args = app.arguments().mid(1);
    const bool wholeScreen = args.contains(QStringLiteral("--screen"));
    QStringList folders = args;
    folders.removeAll(QStringLiteral("--screen"));
    const QDir folder(folders.value(0, QStringLiteral(".")));
    if (!folder.mkpath(QStringLiteral("."))) return 2;

    FrmTest window;
    if (!window.Load()) return 1;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 3;
    if (!Save(window, wholeScreen, folder.filePath(QStringLiteral("window-start.png")))) return 4;

    auto* preview = window.findChild<QCheckBox*>(QStringLiteral("ChkPreview"));
    if (preview == nullptr) return 5;
    preview->click();
    if (!Save(window, wholeScreen, folder.filePath(QStringLiteral("window-preview.png")))) return 4;
    return 0;
}
