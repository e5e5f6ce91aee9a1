#pragma once
// The window's modal conversations with the user, behind one small interface so tests can
// answer them.

#include <QMessageBox>
#include <QString>

#include <memory>

class QWidget;

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows a message box with an OK button and waits until it is closed.
    virtual void MessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                            const QString& text) = 0;
};

// Real Qt message boxes. When the environment variable TESSORIN_DISMISS_MESSAGES is set,
// each box is shown and closed at once, so a test can run the real program unattended.
std::shared_ptr<Dialogs> QtDialogs();
