#pragma once
// Qt's offscreen platform with one screen of a chosen size, so the window opens on a screen
// like a user's; for the screenshot tool and the tests. Call before the application is
// created. A platform already chosen in QT_QPA_PLATFORM other than the plain offscreen one
// (a real display) is left alone.

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

// `width` x `height` device pixels at 96 dots per inch. Windows get no frame: the platform's
// stand-in frame moves a shown window's position by its margins.
inline void UseOffscreenScreen(int width, int height) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen") return;
    // Qt reads the file while the application is created; it is removed when the program ends.
    static QTemporaryDir folder;
    QFile config(folder.filePath(QStringLiteral("screen.json")));
    if (!config.open(QIODevice::WriteOnly)) qFatal("cannot write the offscreen screen's file");
    config.write(QStringLiteral(R"({"windowFrameMargins": false, "screens": [{"name": "screen",
        "x": 0, "y": 0, "width": %1, "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96,
        "dpr": 1}]})")
                     .arg(width)
                     .arg(height)
                     .toUtf8());
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toUtf8());
}
