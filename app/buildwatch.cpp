#include "buildwatch.h"

#include <QFileInfo>

BuildWatch::BuildWatch(QObject* parent) : QObject(parent) {
    quiet_.setSingleShot(true);
    quiet_.setInterval(kQuietMs);
    connect(&quiet_, &QTimer::timeout, this, &BuildWatch::Look);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &BuildWatch::Changed);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &BuildWatch::Changed);
}

void BuildWatch::Watch(const QString& file) {
    const QFileInfo info(file);
    const QString path = info.absoluteFilePath();
    if (pending_.contains(path)) return;
    pending_.insert(path, FileSignature::Of(path));
    changed_.insert(path, false);
    watcher_.addPath(info.absolutePath());
    if (info.exists()) watcher_.addPath(path);
}

void BuildWatch::Changed(const QString& path) {
    bool any = false;
    for (auto it = changed_.begin(); it != changed_.end(); ++it) {
        const QFileInfo info(it.key());
        if (it.key() != path && info.absolutePath() != path) continue;
        // A file replaced by a rename is a new file: the watch of the old one has ended.
        if (info.exists() && !watcher_.files().contains(it.key())) watcher_.addPath(it.key());
        it.value() = true;
        pending_[it.key()] = FileSignature::Of(it.key());
        any = true;
    }
    if (any) quiet_.start();
}

void BuildWatch::Look() {
    bool waiting = false;
    QStringList settled;
    for (auto it = changed_.begin(); it != changed_.end(); ++it) {
        if (!it.value()) continue;
        const FileSignature now = FileSignature::Of(it.key());
        if (!(now == pending_[it.key()])) {
            // Still changing, without an event (a writer on another machine, say).
            pending_[it.key()] = now;
            waiting = true;
            continue;
        }
        if (!now.exists) {
            // Gone for now (deleted before the new one is moved in): the next event says
            // when it is back.
            it.value() = false;
            continue;
        }
        it.value() = false;
        if (!watcher_.files().contains(it.key())) watcher_.addPath(it.key());
        settled << it.key();
    }
    if (waiting) quiet_.start();
    // Reported after the look: a receiver may take its time and see new changes meanwhile.
    for (const QString& file : settled) emit Settled(file);
}
