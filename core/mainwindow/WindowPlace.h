#pragma once

#include <QList>
#include <QRect>

namespace portiva
{

// The main window's outer frame, in pixels, from the geometry stored in twips. A stored
// geometry that cannot be used gives the default place and size (1000, 1000, 6500 x 6500
// twips) instead: a value that is no finite number within reach of any screen, a frame smaller
// than half the default size either way (too small to work in), or a frame whose title bar lies
// on none of the screens (screens: their available areas; none known, none is judged).
QRect mainWindowFrame(double left, double top, double width, double height, qreal dpiX, qreal dpiY,
                      const QList<QRect> &screens);

} // namespace portiva
