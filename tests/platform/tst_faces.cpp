#include "platform/faces/Faces.h"

#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QtEndian>

using namespace portiva;

namespace
{

// The rows of a letter's ink, drawn as a label one line high draws it: the line's ascent
// above the baseline, its descent below, nothing beyond.
struct Ink {
    int top = -1;   // first row with ink, -1 for none
    int pixels = 0; // ink pixels in all
};

Ink inkOf(const QFont &font, const QString &text, int above, int below)
{
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 8, above + below, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(4, above, text);
    }
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 160) {
                if (ink.top < 0)
                    ink.top = y;
                ++ink.pixels;
            }
        }
    }
    return ink;
}

// The letters of the three languages that carry a mark, each beside its letter without one.
const QList<std::pair<QString, QString>> &markedLetters()
{
    static const QList<std::pair<QString, QString>> letters = {
        {"Ä", "A"}, {"Ö", "O"}, {"Å", "A"}, {"Ü", "U"}, {"É", "E"},
        {"ä", "a"}, {"ö", "o"}, {"å", "a"}, {"ü", "u"}, {"é", "e"}};
    return letters;
}

QList<QByteArray> tablesOf(const QByteArray &face)
{
    QList<QByteArray> tags;
    const int count = qFromBigEndian<quint16>(face.constData() + 4);
    for (int i = 0; i < count; ++i)
        tags << face.mid(12 + i * 16, 4);
    return tags;
}

} // namespace

class TestFaces : public QObject
{
    Q_OBJECT

private slots:
    void dialogFaceResolvesToItsMetrics();
    void numberFitsItsColumn_data();
    void numberFitsItsColumn();
    void marksStandWithinTheLine_data();
    void marksStandWithinTheLine();
    void facesLoseOnlyTheirStrikes();
};

void TestFaces::dialogFaceResolvesToItsMetrics()
{
    QVERIFY2(ensureMetricFaces(), qPrintable(metricFacesDir()));
    QVERIFY(ensureMetricFaces()); // a second call adds nothing and still finds the face
    const QFontInfo info(dialogFont());
    QCOMPARE(info.family(), QStringLiteral("Tahoma"));
    QCOMPARE(info.pointSize(), 8);
    QFont bold = dialogFont();
    bold.setBold(true);
    QVERIFY(QFontInfo(bold).bold());
}

void TestFaces::numberFitsItsColumn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("twips");
    QTest::newRow("twelve-character number") << QStringLiteral("+46701234567") << 1200;
    QTest::newRow("date") << QStringLiteral("31.12.2099") << 1200;
}

// 1440 twips an inch; the grid keeps a few pixels of each column for its cell margins.
void TestFaces::numberFitsItsColumn()
{
    QFETCH(QString, text);
    QFETCH(int, twips);
    ensureMetricFaces();
    const QFontMetrics metrics(dialogFont());
    const int columnPixels = twips * 96 / 1440;
    QVERIFY2(metrics.horizontalAdvance(text) + 6 <= columnPixels,
             qPrintable(QStringLiteral("%1 px").arg(metrics.horizontalAdvance(text))));
}

// The sizes the program draws its face at in a line of a window: the windows' 8 pt, the about
// and splash titles (12 and 16 pt), and the neighbouring 7 to 10 pt, where the face's bitmap
// strikes (8 to 16 pixels per em) used to set the line. A label one line high shows each
// letter whole, its mark above the letter's own ink.
void TestFaces::marksStandWithinTheLine_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("bold");
    for (const int points : {7, 8, 9, 10, 12, 16}) {
        for (const bool bold : {false, true})
            QTest::addRow("%d pt%s", points, bold ? " bold" : "") << points << bold;
    }
}

void TestFaces::marksStandWithinTheLine()
{
    QFETCH(int, points);
    QFETCH(bool, bold);
    QVERIFY(ensureMetricFaces());
    QFont font(QString::fromLatin1(DialogFaceFamily));
    font.setPointSize(points);
    font.setBold(bold);
    const QFontMetrics metrics(font);
    const int room = metrics.height() * 2;
    for (const auto &[marked, plain] : markedLetters()) {
        const Ink inLine = inkOf(font, marked, metrics.ascent(), metrics.descent());
        const Ink whole = inkOf(font, marked, room, room);
        QVERIFY2(inLine.pixels == whole.pixels,
                 qPrintable(QStringLiteral("%1 cut: %2 of %3 pixels in a line of %4 above, %5 "
                                           "below")
                                .arg(marked)
                                .arg(inLine.pixels)
                                .arg(whole.pixels)
                                .arg(metrics.ascent())
                                .arg(metrics.descent())));
        const Ink base = inkOf(font, plain, metrics.ascent(), metrics.descent());
        QVERIFY2(inLine.top >= 0 && inLine.top < base.top,
                 qPrintable(QStringLiteral("%1 shows no mark above %2").arg(marked, plain)));
    }
}

// The loaded face keeps every table the letters are drawn from and measured by; only the
// strikes go, and only a scalable face's.
void TestFaces::facesLoseOnlyTheirStrikes()
{
    QFile file(metricFacesDir() + QStringLiteral("/tahoma.ttf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray face = file.readAll();
    const QList<QByteArray> before = tablesOf(face);
    QVERIFY(before.contains("EBLC"));
    const QByteArray drawn = drawnAsTheOriginal(face);
    QCOMPARE(drawn.size(), face.size());
    QList<QByteArray> expected = before;
    expected.removeAll("EBLC");
    expected.removeAll("EBDT");
    expected.removeAll("EBSC");
    QCOMPARE(tablesOf(drawn), expected);
    // The same offsets: every table kept is where it was.
    for (int i = 0, j = 0; i < before.size(); ++i) {
        if (!expected.contains(before[i]))
            continue;
        QCOMPARE(drawn.mid(12 + j * 16, 16).mid(8), face.mid(12 + i * 16, 16).mid(8));
        ++j;
    }
    // The line is measured by the Windows ascent: the typographic flag is cleared.
    const auto os2 = before.indexOf("OS/2");
    const quint32 offset = qFromBigEndian<quint32>(face.constData() + 12 + os2 * 16 + 8);
    QVERIFY(qFromBigEndian<quint16>(face.constData() + offset + 62) & 0x80);
    QCOMPARE(qFromBigEndian<quint16>(drawn.constData() + offset + 62) & 0x80, 0);
    // A file too short to be a face comes back as it was.
    QCOMPARE(drawnAsTheOriginal(face.left(10)), face.left(10));
}

QTEST_MAIN(TestFaces)
#include "tst_faces.moc"
