/*
 * Draws and measures single lines of text for the grid printer. makeFont builds every font: the
 * size is rounded half to even with a fallback, and only -1 switches a style on. cTextOut converts
 * a position into device pixels according to a units code and can shorten the text with "..." to
 * fit a width. It draws with the given y as the top of the text. cGetTextSize measures with the
 * same font rules. The face check runs at most once per process.
 */
#include "gridprint/engine/TextOut.h"

#include "gridprint/engine/GridprintLog.h"
#include "platform/faces/Faces.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <cmath>

namespace portiva::gridprint
{

namespace
{

// Whole numbers from sizes and positions round half to even, as the original runtime did.
int roundEven(double v)
{
    // Uses the default round-to-nearest mode. For example, 12.5 becomes 12 and 13.5 becomes 14.
    return int(std::nearbyint(v));
}

// Never cuts between the halves of a surrogate pair.
qsizetype safeCut(const QString &s, qsizetype n)
{
    // For a string holding one surrogate pair, a cut at 1 would split it, so it moves back to 0.
    if (n > 0 && n < s.size() && s.at(n - 1).isHighSurrogate() && s.at(n).isLowSurrogate())
        return n - 1;
    return n;
}

} // namespace

void textOutFont::ensureFaces()
{
    // The callers' column widths were chosen for the original's faces; a wider stand-in for
    // "Tahoma" would cut their numbers and dates with "...".
    static const bool found = [] {
        const bool ok = ensureMetricFaces();
        if (!ok)
            qCWarning(lcGridprint, "no face with Tahoma's metrics (fonts-wine) was found; texts "
                                   "may not fit their columns");
        return ok;
    }();
    Q_UNUSED(found);
}

QFont textOutFont::makeFont(const QString &face, float size, int bold, int italic, int underline,
                            int strike)
{
    ensureFaces();
    // An empty face name takes the application font's family.
    QFont f(face.isEmpty() ? QApplication::font().family() : face);
    int n = roundEven(size);
    // A size that rounds to 0 or below, for example 0.4, takes the application's point size, or 10
    // when that size is unset.
    if (n <= 0)
        n = QApplication::font().pointSize() > 0 ? QApplication::font().pointSize() : 10;
    f.setPointSize(n);
    // Only -1 switches a style on, so a flag of 1 gives normal weight.
    f.setWeight(bold == -1 ? QFont::Bold : QFont::Normal);
    f.setItalic(italic == -1);
    f.setUnderline(underline == -1);
    f.setStrikeOut(strike == -1);
    return f;
}

// Returns text unchanged when it fits. Otherwise it returns the longest prefix that still fits
// with "..." added. When even "..." is too wide, it returns the longest part of "..." that fits,
// which may be empty.
QString textOutFont::shortenToWidth(const QString &text, const QFontMetricsF &metrics, double width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    static const QString dots = QStringLiteral("...");
    qsizetype lo = 0, hi = text.size(); // the answer lies in [lo, hi]
    if (metrics.horizontalAdvance(dots) <= width) {
        while (lo < hi) {
            // mid rounds up, so setting lo to mid always moves it forward and the loop ends.
            const qsizetype mid = (lo + hi + 1) / 2;
            if (metrics.horizontalAdvance(text.left(safeCut(text, mid)) + dots) <= width)
                lo = mid;
            else
                hi = mid - 1;
        }
        return text.left(safeCut(text, lo)) + dots;
    }
    QString part = dots;
    while (!part.isEmpty() && metrics.horizontalAdvance(part) > width)
        part.chop(1);
    return part;
}

void textOutFont::cTextOut(QPainter &painter, const QString &text, float x, float y,
                           const QString &face, float size, int bold, int italic, int underline,
                           int strike, int units, int ellipsis, float ellipsisWidth)
{
    QPaintDevice *dev = painter.device();
    const double dpiX = dev->logicalDpiX();
    const double dpiY = dev->logicalDpiY();
    int px = 0, py = 0;
    // Units 0 and 3 are already device pixels. Unit 1 is 1/1440 inch, so x = 720 at 96 dpi gives
    // 48. Unit 5 is inches, so 1.5 at 300 dpi gives 450. Any other code leaves the position at 0,
    // 0.
    switch (units) {
    case 0:
    case 3:
        px = roundEven(x);
        py = roundEven(y);
        break;
    case 1:
        px = roundEven(x / 1440.0 * dpiX);
        py = roundEven(y / 1440.0 * dpiY);
        break;
    case 5:
        px = roundEven(double(x) * dpiX);
        py = roundEven(double(y) * dpiY);
        break;
    default:
        break;
    }
    // Any ellipsis value other than 0 or -1 returns without drawing.
    if (ellipsis != 0 && ellipsis != -1)
        return;
    const QFont font = makeFont(face, size, bold, italic, underline, strike);
    const QFontMetricsF metrics(font, dev);
    const QString shown =
        ellipsis == -1 ? shortenToWidth(text, metrics, roundEven(ellipsisWidth)) : text;
    painter.save();
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::TransparentMode);
    // The given y is the top of the text, so the baseline sits one ascent below it. save and
    // restore keep the caller's painter state.
    painter.drawText(QPointF(px, py + metrics.ascent()), shown);
    painter.restore();
}

void textOutFont::cGetTextSize(QPaintDevice *device, const QString &text, float &width,
                               float &height, const QString &face, float size, int bold, int italic)
{
    // Uses the device's metrics, so the sizes are in that device's units and match what cTextOut
    // would draw there.
    const QFontMetricsF metrics(makeFont(face, size, bold, italic), device);
    width = float(metrics.horizontalAdvance(text));
    height = float(metrics.height());
}

} // namespace portiva::gridprint
