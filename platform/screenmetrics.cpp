/*
 * Gives twips per pixel from a value set for tests when there is one, and otherwise from the
 * primary screen's logical dots per inch; 15 when there is no GUI application, no screen, or no
 * positive DPI.
 */
#include "screenmetrics.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

namespace {

std::optional<float> overrideX;
std::optional<float> overrideY;

float FromScreen(bool horizontal) {
    // qobject_cast yields null for a console QCoreApplication or for none at all, so the primary
    // screen is asked only when a GUI application exists.
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    if (screen == nullptr) return 15.0f;
    const qreal dpi = horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
    return dpi > 0 ? static_cast<float>(kTwipsPerInch / dpi) : 15.0f;
}

}  // namespace

float TwipsPerPixelX() { return overrideX ? *overrideX : FromScreen(true); }
float TwipsPerPixelY() { return overrideY ? *overrideY : FromScreen(false); }

void SetTwipsPerPixel(std::optional<float> x, std::optional<float> y) {
    overrideX = x;
    overrideY = y;
}

}  // namespace platform
