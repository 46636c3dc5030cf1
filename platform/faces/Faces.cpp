#include "platform/faces/Faces.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMutex>
#include <QStringList>
#include <QtEndian>
#include <cstring>

namespace portiva
{

namespace
{

struct FaceFile {
    const char *family;
    const char *fileName;
    bool outlines; // a scalable face, drawn from its outlines at every size
};

// "MS Sans Serif" there is a bitmap face in three pixel sizes; it is loaded so that a list
// asking for it by name gets its metrics, but the windows use the scalable Tahoma.
constexpr FaceFile faceFiles[] = {
    {"Tahoma", "tahoma.ttf", true},
    {"Tahoma", "tahomabd.ttf", true},
    {"MS Sans Serif", "ms_sans_serif.ttf", false},
};

bool systemHas(const QString &family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

quint16 read16(const QByteArray &data, qsizetype at)
{
    return qFromBigEndian<quint16>(data.constData() + at);
}

bool isStrikeTable(const char *tag)
{
    static constexpr const char *strikeTags[] = {"EBLC", "EBDT", "EBSC", "bloc",
                                                 "bdat", "CBLC", "CBDT"};
    for (const char *strike : strikeTags) {
        if (qstrncmp(tag, strike, 4) == 0)
            return true;
    }
    return false;
}

// Clears the OS/2 flag that has a line measured by the typographic ascent.
void measureByWindowsAscent(QByteArray &face, const QByteArray &record)
{
    constexpr quint32 fsSelection = 62;
    constexpr quint16 useTypoMetrics = 1u << 7;
    const quint32 offset = qFromBigEndian<quint32>(record.constData() + 8);
    const quint32 length = qFromBigEndian<quint32>(record.constData() + 12);
    if (length < fsSelection + 2 || qint64(offset) + fsSelection + 2 > face.size())
        return;
    const quint16 bits = read16(face, offset + fsSelection);
    qToBigEndian<quint16>(bits & ~useTypoMetrics, face.data() + offset + fsSelection);
}

} // namespace

QByteArray drawnAsTheOriginal(QByteArray face)
{
    constexpr qsizetype headerSize = 12;
    constexpr qsizetype recordSize = 16;
    if (face.size() < headerSize)
        return face;
    const int count = read16(face, 4);
    if (face.size() < headerSize + count * recordSize)
        return face;
    // The tables stay where they are (their offsets count from the file's start); only the
    // directory shrinks, and the bytes it leaves behind are zeroed.
    QList<QByteArray> kept;
    for (int i = 0; i < count; ++i) {
        const QByteArray record = face.mid(headerSize + i * recordSize, recordSize);
        if (isStrikeTable(record.constData()))
            continue;
        if (qstrncmp(record.constData(), "OS/2", 4) == 0)
            measureByWindowsAscent(face, record);
        kept << record;
    }
    const int n = int(kept.size());
    int power = 1, log2 = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++log2;
    }
    qToBigEndian<quint16>(quint16(n), face.data() + 4);
    qToBigEndian<quint16>(quint16(power * recordSize), face.data() + 6);
    qToBigEndian<quint16>(quint16(log2), face.data() + 8);
    qToBigEndian<quint16>(quint16((n - power) * recordSize), face.data() + 10);
    for (int i = 0; i < count; ++i) {
        char *at = face.data() + headerSize + i * recordSize;
        if (i < n)
            std::memcpy(at, kept[i].constData(), recordSize);
        else
            std::memset(at, 0, recordSize);
    }
    return face;
}

QString metricFacesDir()
{
    const QByteArray dir = qgetenv("PORTIVA_FACES_DIR");
    return dir.isEmpty() ? QStringLiteral("/usr/share/wine/fonts") : QString::fromLocal8Bit(dir);
}

bool ensureMetricFaces()
{
    static QMutex mutex;
    const QMutexLocker lock(&mutex);
    const QDir dir(metricFacesDir());
    // A system face of that name wins, and so does one added by an earlier call. The families
    // missing are settled before any file is added, so that every file of a family goes in and
    // its bold is the real bold, not a synthesised one.
    QStringList missing;
    for (const FaceFile &face : faceFiles) {
        if (!systemHas(QString::fromLatin1(face.family)))
            missing << QString::fromLatin1(face.family);
    }
    for (const FaceFile &face : faceFiles) {
        if (!missing.contains(QString::fromLatin1(face.family)))
            continue;
        QFile file(dir.filePath(QString::fromLatin1(face.fileName)));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = file.readAll();
        QFontDatabase::addApplicationFontFromData(face.outlines ? drawnAsTheOriginal(data) : data);
    }
    return systemHas(QString::fromLatin1(DialogFaceFamily));
}

QFont dialogFont()
{
    QFont font(QString::fromLatin1(DialogFaceFamily));
    font.setPointSize(DialogFacePointSize);
    return font;
}

bool useDialogFont()
{
    if (!ensureMetricFaces())
        return false;
    QGuiApplication::setFont(dialogFont());
    return true;
}

} // namespace portiva
