#include "cimage.h"

bool Cimage::LoadPictureFromStdPicture(const platform::Picture* StdPic) {
    (void)StdPic;
    return false;
}
