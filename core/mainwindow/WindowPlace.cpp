#include "core/mainwindow/WindowPlace.h"

#include "platform/settings/Settings.h"

#include <cmath>

namespace portiva
{

namespace
{

// Farther than any desktop reaches: beyond it a twips value is no place, and would not fit the
// integer it is rounded to.
constexpr double kReachTwips = 1.0e7;

bool withinReach(double twips)
{
    return std::isfinite(twips) && std::fabs(twips) <= kReachTwips;
}

QRect framePixels(double left, double top, double width, double height, qreal dpiX, qreal dpiY)
{
    auto px = [](double twips, qreal dpi) { return twipsToPixels(int(std::lround(twips)), dpi); };
    return QRect(px(left, dpiX), px(top, dpiY), px(width, dpiX), px(height, dpiY));
}

// The operator can reach the title bar to move the window: its top strip lies on a screen for
// at least a hand's width.
bool titleBarOnAScreen(const QRect &frame, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return true;
    const QRect strip(frame.left(), frame.top(), frame.width(), 20);
    for (const QRect &screen : screens) {
        const QRect seen = strip.intersected(screen);
        if (seen.height() >= 10 && seen.width() >= std::min(100, frame.width()) &&
            frame.top() >= screen.top())
            return true;
    }
    return false;
}

} // namespace

QRect mainWindowFrame(double left, double top, double width, double height, qreal dpiX, qreal dpiY,
                      const QList<QRect> &screens)
{
    using namespace SettingDefaults;
    const QRect fallback = framePixels(MainLeft, MainTop, MainWidth, MainHeight, dpiX, dpiY);
    for (const double v : {left, top, width, height}) {
        if (!withinReach(v))
            return fallback;
    }
    if (width < MainWidth / 2.0 || height < MainHeight / 2.0)
        return fallback;
    const QRect frame = framePixels(left, top, width, height, dpiX, dpiY);
    return titleBarOnAScreen(frame, screens) ? frame : fallback;
}

} // namespace portiva
