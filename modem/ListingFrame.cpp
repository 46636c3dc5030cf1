#include "modem/ListingFrame.h"

#include "modem/CommandAnswers.h"

#include <QRegularExpression>

namespace portiva
{

namespace
{

bool isLineEndByte(char c)
{
    return c == '\r' || c == '\n';
}

// The line that starts at pos, up to its first CR or LF; false while its end has not come.
bool lineAt(const QByteArray &bytes, qsizetype pos, QByteArray &line, qsizetype &end)
{
    qsizetype e = pos;
    while (e < bytes.size() && !isLineEndByte(bytes.at(e)))
        ++e;
    if (e == bytes.size())
        return false;
    line = bytes.mid(pos, e - pos);
    end = e;
    return true;
}

qsizetype skipLineEnds(const QByteArray &bytes, qsizetype pos)
{
    while (pos < bytes.size() && isLineEndByte(bytes.at(pos)))
        ++pos;
    return pos;
}

bool startsWithNoCase(const QByteArray &line, const char *prefix)
{
    return line.startsWith(prefix) || line.toUpper().startsWith(prefix);
}

// "+CMGL: 12," or "+CMGR: ...": the header of an entry.
int headerIndex(const QByteArray &line)
{
    static const QRegularExpression re(QStringLiteral("^\\+CMGL: *(\\d{1,6}) *,"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromLatin1(line));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

bool isFinal(const QByteArray &line)
{
    return isFinalResult(QString::fromLatin1(line));
}

bool isOk(const QByteArray &line)
{
    const QByteArray t = line.trimmed().toUpper();
    return t == "OK" || t == "0";
}

// Splits at commas outside double quotes, each field blank-trimmed.
QList<QByteArray> fieldsOf(const QByteArray &text)
{
    QList<QByteArray> fields;
    QByteArray current;
    bool inQuotes = false;
    for (char c : text) {
        if (c == '"')
            inQuotes = !inQuotes;
        if (c == ',' && !inQuotes) {
            fields << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    fields << current.trimmed();
    return fields;
}

bool digitsOnly(const QByteArray &f)
{
    if (f.isEmpty())
        return false;
    for (char c : f) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// What a header says of the body behind it: whether one follows, and its length when given
// (-1 when not). address is the field that holds the sender or recipient; lengthAt the number
// of fields a header with the detail fields has.
struct BodyShape {
    bool hasBody = false;
    int length = -1;
};

BodyShape shapeOf(const QList<QByteArray> &fields, qsizetype address, qsizetype withLength)
{
    BodyShape s;
    // A status report carries its first octet here, unquoted, and no body.
    if (fields.size() <= address || !fields.at(address).startsWith('"'))
        return s;
    s.hasBody = true;
    if (fields.size() == withLength && digitsOnly(fields.last()) && fields.last().size() <= 4)
        s.length = fields.last().toInt();
    return s;
}

// Where a body may start behind a header line ending at e: behind CR LF, CR CR LF, or one
// line-end byte, as modems end their lines.
QList<qsizetype> bodyStarts(const QByteArray &bytes, qsizetype e)
{
    QList<qsizetype> starts;
    const QByteArray rest = bytes.mid(e, 3);
    if (rest.startsWith("\r\r\n"))
        starts << e + 3;
    if (rest.startsWith("\r\n"))
        starts << e + 2;
    starts << e + 1;
    return starts;
}

enum class Check { Fits, Fails, Incomplete };

// Whether a body of n bytes from start is followed by a line end and then by what may follow
// an entry: for a listing the next header, a notice or the final result; for an entry read
// alone its final OK and nothing more but notices.
Check trailer(const QByteArray &bytes, qsizetype start, int n, bool listing)
{
    const qsizetype p = start + n;
    if (p >= bytes.size())
        return Check::Incomplete;
    if (!isLineEndByte(bytes.at(p)))
        return Check::Fails;
    const qsizetype q = skipLineEnds(bytes, p);
    QByteArray line;
    qsizetype e = 0;
    if (!lineAt(bytes, q, line, e))
        return Check::Incomplete;
    if (listing)
        return headerIndex(line) >= 0 || isFinal(line) || isMessageNotice(line) ? Check::Fits
                                                                                : Check::Fails;
    if (!isOk(line))
        return Check::Fails;
    for (qsizetype r = skipLineEnds(bytes, e); r < bytes.size(); r = skipLineEnds(bytes, e)) {
        if (!lineAt(bytes, r, line, e))
            return Check::Incomplete;
        if (!isMessageNotice(line))
            return Check::Fails;
    }
    return Check::Fits;
}

// Frames the body of n bytes behind the header line that ends at e.
Check frameBody(const QByteArray &bytes, qsizetype e, int n, bool listing, qsizetype &start)
{
    bool incomplete = false;
    for (qsizetype s : bodyStarts(bytes, e)) {
        const Check c = trailer(bytes, s, n, listing);
        if (c == Check::Fits) {
            start = s;
            return c;
        }
        incomplete = incomplete || c == Check::Incomplete;
    }
    return incomplete ? Check::Incomplete : Check::Fails;
}

AnswerScan unframed(AnswerScan scan, const QString &why)
{
    scan.state = AnswerScan::State::Unframed;
    scan.entries.clear();
    scan.why = why;
    return scan;
}

bool isEcho(const QByteArray &line)
{
    return startsWithNoCase(line, "AT");
}

} // namespace

bool isMessageNotice(const QByteArray &line)
{
    return startsWithNoCase(line, "+CMTI") || startsWithNoCase(line, "+CDSI");
}

namespace
{

// A line the modem may write ahead of an answer: the echo of the command, a notice, the late
// answer of a text sent before (its reference and its final result), a late prompt.
bool isLeading(const QByteArray &line)
{
    return isEcho(line) || isMessageNotice(line) || startsWithNoCase(line, "+CMGS:") ||
           line.startsWith('>') || isFinal(line);
}

// Reads the lines ahead of the first header (or of the end) into scan.leading; pos ends on the
// first line that is no leading line, or at the end of what came. A final result with nothing
// behind it is the answer's own: its line is left at pos. False while a line is incomplete.
bool skipLeading(const QByteArray &answer, qsizetype &pos, AnswerScan &scan)
{
    for (;;) {
        pos = skipLineEnds(answer, pos);
        QByteArray line;
        qsizetype e = 0;
        if (!lineAt(answer, pos, line, e))
            return false;
        if (!isLeading(line) || (isFinal(line) && skipLineEnds(answer, e) == answer.size()))
            return true;
        if (isMessageNotice(line))
            scan.notices << QString::fromLatin1(line);
        else if (!isEcho(line))
            scan.leading << QString::fromLatin1(line);
        pos = e;
    }
}

AnswerScan finalResult(AnswerScan scan, const QByteArray &line, qsizetype e)
{
    scan.state = isOk(line) ? AnswerScan::State::Complete : AnswerScan::State::Refused;
    scan.result = QString::fromLatin1(line);
    scan.end = e;
    return scan;
}

// The header's body: framed by its length when given and checked; false when unframed.
Check readBody(const QByteArray &answer, qsizetype e, const BodyShape &shape, bool listing,
               FramedEntry &entry, qsizetype &next)
{
    qsizetype start = 0;
    const Check c = frameBody(answer, e, shape.length, listing, start);
    if (c == Check::Fits) {
        entry.body = answer.mid(start, shape.length);
        next = start + shape.length;
    }
    return c;
}

} // namespace

AnswerScan scanListing(const QByteArray &answer)
{
    AnswerScan scan;
    qsizetype pos = 0;
    if (!skipLeading(answer, pos, scan))
        return scan;
    for (;;) {
        pos = skipLineEnds(answer, pos);
        QByteArray line;
        qsizetype e = 0;
        if (!lineAt(answer, pos, line, e))
            return scan;
        if (isFinal(line))
            return finalResult(scan, line, e);
        if (isMessageNotice(line)) {
            scan.notices << QString::fromLatin1(line);
            pos = e;
            continue;
        }
        const int index = headerIndex(line);
        if (index < 0)
            return unframed(scan, QStringLiteral("a line that is no header: ") +
                                      QString::fromLatin1(line.left(40)));
        for (const FramedEntry &seen : std::as_const(scan.entries)) {
            if (seen.index == index)
                return unframed(scan, QStringLiteral("index %1 listed twice").arg(index));
        }
        FramedEntry entry;
        entry.index = index;
        entry.header = QString::fromLatin1(line);
        const BodyShape shape = shapeOf(fieldsOf(line.mid(line.indexOf(':') + 1)), 2, 7);
        entry.hasBody = shape.hasBody;
        pos = e;
        if (shape.hasBody && shape.length < 0)
            return unframed(scan, QStringLiteral("entry %1 without a length").arg(index));
        if (shape.hasBody) {
            const Check c = readBody(answer, e, shape, true, entry, pos);
            if (c == Check::Incomplete)
                return scan;
            if (c == Check::Fails)
                return unframed(scan, QStringLiteral("entry %1: length %2 disagrees with its body")
                                          .arg(index)
                                          .arg(shape.length));
        }
        scan.entries << entry;
    }
}

AnswerScan scanSingle(const QByteArray &answer, int index, bool quiet)
{
    AnswerScan scan;
    qsizetype pos = 0;
    if (!skipLeading(answer, pos, scan))
        return scan;
    QByteArray line;
    qsizetype e = 0;
    lineAt(answer, pos, line, e);
    if (isFinal(line)) {
        // No such entry (or an empty one, which some modems answer with a bare OK).
        scan = finalResult(scan, line, e);
        scan.state = AnswerScan::State::Refused;
        return scan;
    }
    if (!startsWithNoCase(line, "+CMGR:"))
        return unframed(scan, QStringLiteral("no header: ") + QString::fromLatin1(line.left(40)));
    const QByteArray fieldText = line.mid(line.indexOf(':') + 1).trimmed();
    FramedEntry entry;
    entry.index = index;
    entry.header = QStringLiteral("+CMGL: %1,").arg(index) + QString::fromLatin1(fieldText);
    const BodyShape shape = shapeOf(fieldsOf(fieldText), 1, 11);
    entry.hasBody = shape.hasBody;
    qsizetype next = 0;
    const Check c = !shape.hasBody      ? trailer(answer, e, 0, false)
                    : shape.length >= 0 ? readBody(answer, e, shape, false, entry, next)
                                        : Check::Fails;
    if (c != Check::Fits) {
        if (!quiet)
            return scan;
        if (!shape.hasBody)
            return unframed(scan, QStringLiteral("status entry %1 without its OK").arg(index));
        // The modem is done: its final OK is the last one that came.
        const qsizetype last = qMax(answer.lastIndexOf("\nOK"), answer.lastIndexOf("\rOK"));
        const qsizetype from = bodyStarts(answer, e).constFirst();
        if (last < from - 1)
            return unframed(scan, QStringLiteral("entry %1 without its OK").arg(index));
        qsizetype to = last;
        while (to > from && isLineEndByte(answer.at(to - 1)))
            --to;
        entry.body = to > from ? answer.mid(from, to - from) : QByteArray();
    }
    scan.entries << entry;
    scan.state = AnswerScan::State::Complete;
    scan.end = answer.size();
    return scan;
}

QList<int> namedIndexes(const QByteArray &answer)
{
    QList<int> named;
    qsizetype pos = 0;
    while (pos < answer.size()) {
        QByteArray line;
        qsizetype e = 0;
        if (!lineAt(answer, pos, line, e))
            line = answer.mid(pos), e = answer.size();
        const int index = headerIndex(line);
        if (index >= 0 && !named.contains(index))
            named << index;
        pos = skipLineEnds(answer, e);
    }
    return named;
}

QString bodyText(const QByteArray &body)
{
    QString text;
    text.reserve(body.size());
    qsizetype pairEnd = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body.at(i);
        if (c == '\x1b' && i + 1 < body.size()) {
            text += QChar(char16_t(uchar(c)));
            text += QChar(char16_t(uchar(body.at(++i))));
            pairEnd = text.size();
        } else if (c == '\r') {
            if (i + 1 < body.size() && body.at(i + 1) == '\n')
                ++i;
            text += u'\n';
        } else {
            text += QChar(char16_t(uchar(c)));
        }
    }
    // No line break at the end: the modem's own line end may stand there.
    while (text.size() > pairEnd && text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

} // namespace portiva
