/*
 * Backs the Dialogs interface with real Qt message boxes and the shared file dialog helpers, and
 * picks the headline for a picture that could not be opened. Save passes the PNG naming rule and
 * the replace question to the helper. QtDialogs makes a new instance on each call.
 */
#include "dialogs.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include "filedialogs.h"

namespace {

class QtDialogsImpl : public Dialogs {
public:
    void MessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                    const QString& text, const QString& details) override {
        QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
        if (!details.isEmpty()) box.setInformativeText(details);
        // The zero-delay timer fires only once exec() below has started the box's own event loop,
        // so the box closes itself at once; capturing it by reference holds because exec() blocks
        // until then.
        if (qEnvironmentVariableIsSet("TESSORIN_DISMISS_MESSAGES"))
            QTimer::singleShot(0, &box, [&box] { box.done(QMessageBox::Ok); });
        box.exec();
    }

    QString OpenFileName(QWidget* owner, const QString& filter, const QString& title) override {
        return API::ShowOpenDialog(owner, filter, title);
    }

    QString SaveFileName(QWidget* owner, const QString& filter, const QString& title,
                         const QString& suggested) override {
        return API::ShowSaveDialog(owner, filter, title, nullptr, {}, API::PngSaveName,
                                   API::AskReplace, suggested);
    }
};

}  // namespace

QString OpenFailureHeadline(const QString& path) {
    // A link that leads nowhere counts as missing too.
    if (!path.isEmpty() && !QFileInfo::exists(path))
        return QCoreApplication::translate("Messages", "The picture file was not found.");
    // An empty path lands here too, as does any path that exists.
    return QStringLiteral("不支持的图像格式。");
}

std::shared_ptr<Dialogs> QtDialogs() { return std::make_shared<QtDialogsImpl>(); }
