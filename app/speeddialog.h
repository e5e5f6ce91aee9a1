#pragma once
// The plots of the window's last speed measurement, in a small window of their own: the
// verdict, which build is which, every call in run order and the ratio with its interval,
// drawn as the compare report draws them.

#include <QDialog>

#include "speedcheck.h"

class QLabel;

class SpeedDialog : public QDialog {
    Q_OBJECT
public:
    explicit SpeedDialog(QWidget* parent);

    // Shows `check` with its verdict in words (`verdict`): the measurement's A was the
    // library file `fileA`, its B `fileB`; under a previous build A was the previous build.
    void Show(const SpeedCheck& check, const QString& verdict, const QString& fileA,
              const QString& fileB, bool previous);

private:
    class Plots;
    QLabel* headline_;
    QLabel* builds_;
    Plots* plots_;
};
