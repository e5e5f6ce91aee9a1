/*
 * Shows a finished measurement. Show fills the verdict and build labels and hands a copy of the
 * check to the Plots widget, which draws both plots from it on each repaint. The dialog is then
 * shown, raised and activated.
 */
#include "speeddialog.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "speedplots.h"

// Both plots, one above the other, redrawn at the widget's size.
class SpeedDialog::Plots : public QWidget {
public:
    explicit Plots(QWidget* parent) : QWidget(parent) { setMinimumSize(560, 380); }
    void Set(const SpeedCheck& check) {
        // Keeps its own copy, so painting does not depend on the caller's check staying alive.
        check_ = check;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(Qt::black);
        const QRectF all(rect());
        // The run-order plot takes the upper 60 % and the ratio plot the rest: at the minimum 380
        // pixels high, that is 228 and 152.
        const double split = all.height() * 0.6;
        API::DrawRunOrder(painter, QRectF(all.left(), all.top(), all.width(), split),
                          check_.measurement);
        API::DrawRatio(painter,
                       QRectF(all.left(), all.top() + split, all.width(), all.height() - split),
                       check_.measurement.figures, check_.settings.threshold);
    }

private:
    SpeedCheck check_;
};

SpeedDialog::SpeedDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SpeedDialog"));
    setWindowTitle(tr("Speed of both builds"));
    auto* layout = new QVBoxLayout(this);
    headline_ = new QLabel(this);
    headline_->setWordWrap(true);
    QFont bold = headline_->font();
    bold.setBold(true);
    headline_->setFont(bold);
    builds_ = new QLabel(this);
    builds_->setWordWrap(true);
    builds_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    plots_ = new Plots(this);
    auto* close = new QPushButton(tr("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    layout->addWidget(headline_);
    layout->addWidget(builds_);
    // Stretch 1: the plots take all the spare height when the dialog grows.
    layout->addWidget(plots_, 1);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(720, 560);
}

void SpeedDialog::Show(const SpeedCheck& check, const QString& verdict, const QString& fileA,
                       const QString& fileB, bool previous) {
    headline_->setText(verdict);
    const QString a = previous ? tr("the previous build") : tr("build A");
    const QString b = previous ? tr("the new build") : tr("build B");
    // The round count is the number of ratios, and the elapsed time is turned from time units into
    // seconds with one decimal.
    builds_->setText(tr("A (blue): %1, %2\nB (orange): %3, %4\nline length %5, %6 rounds in %7 s")
                         .arg(a, QDir::toNativeSeparators(fileA), b,
                              QDir::toNativeSeparators(fileB), QString::number(check.lineLength),
                              QString::number(check.measurement.figures.ratios.size()),
                              QString::number(double(check.measurement.elapsed) /
                                                  double(1000 * API::kTimeUnitsPerMs),
                                              'f', 1)));
    plots_->Set(check);
    // Raising and activating brings a dialog that is already open to the front instead of leaving
    // it behind the window.
    show();
    raise();
    activateWindow();
}
