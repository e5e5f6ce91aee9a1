#pragma once
// The Open and Save file dialogs, and the rules the save command builds on.

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QWidget;

namespace API {

// Turns a "description|pattern|description|pattern…" list into the dialog's name filters:
// one "description (pattern pattern…)" per pair, the patterns of a pair separated by ";"
// in the list. A description without a pattern gets "*". Empty pieces are dropped.
QStringList DialogFilters(const QString& filter);

// The file a save writes for a chosen name: the name plus ".png", unless it already ends
// in ".png" in any letter case.
QString PngSaveName(const QString& chosen);

// Asks whether the existing file `path` may be replaced; true to replace.
using ConfirmReplace = std::function<bool(QWidget* parent, const QString& path)>;

// The save dialog: it asks about replacing the file that will really be written (the name
// after `finalName`), and stays open when the answer is no.
class SaveFileDialog : public QFileDialog {
public:
    SaveFileDialog(QWidget* owner, const QString& title, const QStringList& filters,
                   const QString& initialFolder, std::function<QString(const QString&)> finalName,
                   ConfirmReplace confirm);

    void accept() override;

private:
    std::function<QString(const QString&)> finalName_;
    ConfirmReplace confirm_;
};

// The question asked before a file is replaced: a warning box with Yes and No.
bool AskReplace(QWidget* parent, const QString& path);

// Shows the Open dialog, modal to `owner`, for an existing file. The chosen path, or empty
// when the user cancels.
QString ShowOpenDialog(QWidget* owner, const QString& filter, const QString& title,
                       const QString& initialFolder = {});

// Shows the Save dialog, modal to `owner`, its name field holding `suggestedName` when
// given. Before accepting a name whose final file (`finalName` of it; the name itself when
// not given) exists, asks through `confirm`. The chosen path, or empty when the user
// cancels; `filterIndex` (when given) then receives the 1-based number of the selected
// pair, and is left untouched on cancel.
QString ShowSaveDialog(QWidget* owner, const QString& filter, const QString& title,
                       int16_t* filterIndex, const QString& initialFolder = {},
                       std::function<QString(const QString&)> finalName = {},
                       ConfirmReplace confirm = AskReplace, const QString& suggestedName = {});

}  // namespace API
