#include "cimage.h"

bool Cimage::LoadPictureFromFile(const QString& FileName, QString* reason) {
    (void)FileName;
    if (reason) *reason = QStringLiteral("Picture files cannot be read yet.");
    return false;
}

bool Cimage::SavePictureToFile(const QString& FileName, QString* reason) const {
    (void)FileName;
    if (reason) *reason = QStringLiteral("Picture files cannot be written yet.");
    return false;
}
