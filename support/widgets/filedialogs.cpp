/*
 * Wraps the non-native QFileDialog for opening and saving files. DialogFilters turns a
 * "description|patterns|…" string into Qt name filters, and Prepare applies the settings both
 * dialogs share. ShowOpenDialog and ShowSaveDialog run the dialogs modally and return the first
 * selected path, or an empty string on cancel. SaveFileDialog takes over accept so that the
 * replace question is asked about the name finalName produces, not the name typed.
 */
#include "filedialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace API {

QStringList DialogFilters(const QString& filter) {
    // Example: "Images|*.png;*.JPG|All|" gives "Images (*.png *.JPG)" and "All (*)". A description
    // without patterns gets "*", and an entry with neither a description nor patterns is dropped.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QStringList patterns;
        if (i + 1 < parts.size())
            for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
                if (!p.trimmed().isEmpty()) patterns << p.trimmed();
        if (description.isEmpty() && patterns.isEmpty()) continue;
        if (patterns.isEmpty()) patterns << QStringLiteral("*");
        filters << QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

QString PngSaveName(const QString& chosen) {
    // The check ignores case, so "shot.PNG" is kept as it is and "shot" becomes "shot.png".
    if (chosen.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) return chosen;
    return chosen + QStringLiteral(".png");
}

namespace {

// Settings both dialogs share: Qt's own dialog (the same behaviour everywhere, Unicode
// paths of any length), and patterns matched ignoring letter case as users of "*.jpg"
// expect for "PHOTO.JPG".
void Prepare(QFileDialog& dialog, const QString& title, const QStringList& filters,
             const QString& initialFolder) {
    dialog.setWindowTitle(title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Clearing QDir::CaseSensitive from the current filter flags makes name patterns match
    // ignoring case.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (!initialFolder.isEmpty()) dialog.setDirectory(initialFolder);
}

QString Chosen(const QFileDialog& dialog) {
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

}  // namespace

bool AskReplace(QWidget* parent, const QString& path) {
    // The default button is No, so pressing Enter keeps the file; the result is true only when Yes
    // is chosen.
    return QMessageBox::warning(parent, QStringLiteral("Tessorin"),
                                QCoreApplication::translate(
                                    "FileDialogs", "%1 already exists.\nDo you want to replace it?")
                                    .arg(QDir::toNativeSeparators(path)),
                                QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

SaveFileDialog::SaveFileDialog(QWidget* owner, const QString& title, const QStringList& filters,
                               const QString& initialFolder,
                               std::function<QString(const QString&)> finalName,
                               ConfirmReplace confirm)
    : QFileDialog(owner), finalName_(std::move(finalName)), confirm_(std::move(confirm)) {
    Prepare(*this, title, filters, initialFolder);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    // The dialog's own question would be about the typed name, not the file written.
    setOption(QFileDialog::DontConfirmOverwrite);
}

void SaveFileDialog::accept() {
    const QString chosen = Chosen(*this);
    // A folder name opens the folder; only a file name is a choice.
    if (!chosen.isEmpty() && !QFileInfo(chosen).isDir()) {
        // finalName may change the path, for example by adding an extension as PngSaveName does.
        // The existence check and the confirmation both see that final path. Declining returns
        // without accepting, which leaves the dialog open.
        const QString target = finalName_ ? finalName_(chosen) : chosen;
        if (QFileInfo::exists(target) && confirm_ && !confirm_(this, target)) return;
    }
    QFileDialog::accept();
}

QString ShowOpenDialog(QWidget* owner, const QString& filter, const QString& title,
                       const QString& initialFolder) {
    QFileDialog dialog(owner);
    Prepare(dialog, title, DialogFilters(filter), initialFolder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted) return {};
    return Chosen(dialog);
}

QString ShowSaveDialog(QWidget* owner, const QString& filter, const QString& title,
                       int16_t* filterIndex, const QString& initialFolder,
                       std::function<QString(const QString&)> finalName, ConfirmReplace confirm,
                       const QString& suggestedName) {
    const QStringList filters = DialogFilters(filter);
    SaveFileDialog dialog(owner, title, filters, initialFolder, std::move(finalName),
                          std::move(confirm));
    // The suggested name is preselected in the name field before the dialog is shown.
    if (!suggestedName.isEmpty()) dialog.selectFile(suggestedName);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QString path = Chosen(dialog);
    if (!path.isEmpty() && filterIndex != nullptr)
        *filterIndex = static_cast<int16_t>(filters.indexOf(dialog.selectedNameFilter()) + 1);
    return path;
}

}  // namespace API
