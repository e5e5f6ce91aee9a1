#include "dialogs.h"

#include <QTimer>

namespace {

class QtDialogsImpl : public Dialogs {
public:
    void MessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                    const QString& text) override {
        QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
        if (qEnvironmentVariableIsSet("TESSORIN_DISMISS_MESSAGES"))
            QTimer::singleShot(0, &box, [&box] { box.done(QMessageBox::Ok); });
        box.exec();
    }
};

}  // namespace

std::shared_ptr<Dialogs> QtDialogs() { return std::make_shared<QtDialogsImpl>(); }
