#pragma once
// Watches the library files of the builds the user named, so that a rebuild is noticed.
// Builds and editors replace a file by renaming a new one into its place, which only the
// file's folder sees; a copy over the file rewrites it in place, which only the file sees.
// Both are watched. A change is reported once the file has kept its size, time and inode
// for a quiet spell after the last event, so a file still being written is not reported
// until its writer has finished with it.

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include "builds.h"

class BuildWatch : public QObject {
    Q_OBJECT
public:
    // The quiet spell after the last change before a file is reported.
    static constexpr int kQuietMs = 200;

    explicit BuildWatch(QObject* parent = nullptr);

    // Watches `file` (absolute or relative to the working folder).
    void Watch(const QString& file);
    QStringList Files() const { return pending_.keys(); }

signals:
    // `file` (its absolute path) changed and then stayed as it is for the quiet spell.
    void Settled(const QString& file);

private:
    void Changed(const QString& path);
    void Look();

    QFileSystemWatcher watcher_;
    QTimer quiet_;
    // Each watched file and how it was at the last change seen; files with a change not yet
    // reported.
    QHash<QString, FileSignature> pending_;
    QHash<QString, bool> changed_;
};
