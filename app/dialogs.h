#pragma once
// The window's modal conversations with the user, behind one small interface so tests can
// answer them.

#include <QMessageBox>
#include <QString>

#include <cstdint>
#include <memory>

class QWidget;

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows a message box with an OK button and waits until it is closed. `details`, when
    // not empty, is shown under the text (a reason, a path).
    virtual void MessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                            const QString& text, const QString& details) = 0;
    // The Open dialog over "description|pattern|…" pairs: the chosen path, or empty.
    virtual QString OpenFileName(QWidget* owner, const QString& filter, const QString& title) = 0;
    // The Save dialog, its name field holding `suggested`: the chosen name, or empty. Before
    // accepting a name whose PNG file (the name after the ".png" rule) exists, it asks
    // whether to replace that file.
    virtual QString SaveFileName(QWidget* owner, const QString& filter, const QString& title,
                                 const QString& suggested) = 0;
};

// The headline of the message about a picture that could not be opened: "not found" in the
// user's language when no file of that name exists, else 不支持的图像格式。 (unsupported
// picture format).
QString OpenFailureHeadline(const QString& path);

// Real Qt message boxes and file dialogs. When the environment variable
// TESSORIN_DISMISS_MESSAGES is set, each message box is shown and closed at once, so a
// test can run the real program unattended.
std::shared_ptr<Dialogs> QtDialogs();
