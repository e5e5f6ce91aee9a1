// Pictures for judging the effect's look, shared by the gallery and the look measure: some
// drawn here, some made from Debian's free test photographs (python3-skimage), each made
// to show one kind of scene the drawing must get right.
#ifndef TESSORIN_BENCH_EFFECT_PICTURES_H
#define TESSORIN_BENCH_EFFECT_PICTURES_H

#include <QImage>
#include <QPoint>
#include <QString>
#include <vector>

namespace lookpictures {

// Where python3-skimage keeps its test photographs.
QString DefaultPhotoFolder();

// Drawn here.
QImage LineArt();            // thin lines, dots, a curl and a triangle on white
QImage Text();               // one line each of 10 to 36 px text
QImage SmallText();          // a page of 9 and 10 px text
QImage Graphics();           // flat colour shapes
QImage GreyFieldWithBall();  // a flat mid-grey ground (128), a shaded ball, its shadow
QImage DarkAndNoisy(const QImage& photo);  // dark, with noise of sigma about 5

// Made from a photograph: its luminance's mean moved to `mean` by a power curve, which keeps
// black black and white white (a dark scene from a daylight photo, a high-key one from an
// ordinary photo).
QImage WithMean(const QImage& photo, double mean);

struct Named {
    QString name;
    QImage image;
    QPoint crop = {-1, -1};  // where to look in it for a 240 x 180 crop; the middle if negative
};

// The set the gallery draws by default and the look measure measures tone on: the sample,
// the pictures drawn here and, when `photos` holds them, pictures made from the free photos:
// a portrait (astronaut, public domain), fur (chelsea, CC0), grass, gravel and brick (CC0),
// handwriting (text, public domain), a dark scene (camera, CC0, darkened to mean 40), a night
// sky (hubble_deep_field, public domain) and a high-key picture (coffee, CC0, lightened to
// mean 206). Photos not found are named in `missing`.
std::vector<Named> Gallery(const QString& photos, std::vector<QString>* missing = nullptr);

}  // namespace lookpictures

#endif  // TESSORIN_BENCH_EFFECT_PICTURES_H
