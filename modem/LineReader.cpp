/*
 * Reads modem answers from a serial port or a network buffer, either as single lines or up to the
 * ">" prompt of a text send. Every line from ReadModemLine passes through ExchangeState::noteLine
 * and then the optional lineSeen callback, so a message notice met inside an exchange is kept for
 * afterwards. Prompt waits hand the bytes they skip to noteLine the same way. All waits pump
 * events through the clock and stop at the limits in ModemTiming.
 */
#include "modem/LineReader.h"

#include "modem/ExchangeGuard.h"
#include "modem/ModemClock.h"
#include "modem/ModemLink.h"
#include "modem/ModemTiming.h"
#include "modem/TerminalLog.h"

#include <QRegularExpression>

namespace portiva
{

namespace
{

// LF is trimmed on both ends before CR, so an inner LF can survive: "\r\nOK\r\n" loses its last
// LF, then both outer CRs, and leaves "\nOK".
QString stripLine(QString s)
{
    auto front = [&s](QChar c) {
        qsizetype i = 0;
        while (i < s.size() && s.at(i) == c)
            ++i;
        s.remove(0, i);
    };
    auto back = [&s](QChar c) {
        while (!s.isEmpty() && s.back() == c)
            s.chop(1);
    };
    front(u'\n');
    back(u'\n');
    front(u'\r');
    back(u'\r');
    return s;
}

bool isOk(const QString &line)
{
    // The "\rOK" and "\nOK" forms accept what stripLine leaves of a line wrapped in CR LF pairs.
    return line.compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0 ||
           line.compare(QLatin1String("\rOK"), Qt::CaseInsensitive) == 0 ||
           line.compare(QLatin1String("\nOK"), Qt::CaseInsensitive) == 0;
}

bool errorLine(const QString &line)
{
    return line.contains(QLatin1String("ERROR"), Qt::CaseInsensitive);
}

// Longer than any line a modem sends: a stream without line ends still gives way to the limit.
constexpr qsizetype kLongestLine = 1024;

// The time limit of a serial read ends it between lines, or where the bytes stop coming. A
// line whose rest has come already is read whole: cut at the limit, "+CMGS: 7" would come as
// two lines that neither answers the text, and the text would go again.
bool readEnds(bool timeUp, qsizetype lineSoFar, SerialChannel &port)
{
    // Once time is up, a read with nothing of a line yet ends at once. With "+CMGS: " read and
    // "7\r" already waiting, the read goes on to the CR. At 1024 bytes without a CR, it ends even
    // while bytes keep coming.
    return timeUp && (lineSoFar == 0 || lineSoFar >= kLongestLine || port.bytesAvailable() <= 0);
}

} // namespace

LineReader::LineReader(ModemLink &link, ModemClock &clock, TerminalLog &log,
                       const ModemTiming &timing, ExchangeState &exchange)
    : m_link(link), m_clock(clock), m_log(log), m_timing(timing), m_exchange(exchange)
{
}

QString LineReader::ReadModemLine()
{
    const QString line = readLine();
    m_exchange.noteLine(line);
    if (lineSeen)
        lineSeen(line);
    return line;
}

QString LineReader::readLine()
{
    QString raw;
    if (m_link.isNetwork()) {
        raw = readNetwork();
    } else {
        bool complete = true;
        raw = readSerial(complete);
        if (!complete)
            return raw; // a port failure: the partial line as it stands
    }
    const QString line = stripLine(raw);
    m_log.echoReceived(QStringLiteral("<") + line + QStringLiteral("\r"));
    return line;
}

QString LineReader::readSerial(bool &complete)
{
    SerialChannel &port = m_link.MSComm1();
    QByteArray line;
    bool lastCr = false;
    const qint64 start = m_clock.now();
    for (;;) {
        m_clock.pump();
        if (port.bytesAvailable() > 0) {
            char c = 0;
            if (!port.getChar(&c)) {
                complete = false;
                return QString::fromLatin1(line);
            }
            // CR is never stored, so a CR that comes before two kept bytes is dropped and reading
            // goes on; a leading "\r\n" keeps only its LF, and "\r\nOK\r" reads as "\nOK".
            lastCr = c == '\r';
            if (!lastCr)
                line.append(c);
        } else {
            if (!port.isOpen()) {
                complete = false;
                return QString::fromLatin1(line);
            }
            m_clock.pause(m_timing.lineSleepSerial);
        }
        if (lastCr && line.size() >= 2)
            break;
        if (readEnds(m_clock.now() - start > m_timing.lineLimitSerial, line.size(), port))
            return QString::fromLatin1(line);
    }
    // The LF of the CR LF pair; any other byte begins the next line and stays.
    char next = 0;
    if (port.bytesAvailable() > 0 && port.peekChar(&next) && next == '\n')
        port.getChar(&next);
    return QString::fromLatin1(line);
}

QString LineReader::readNetwork()
{
    QByteArray &buffer = m_link.NetworkReceiveBuffer;
    QByteArray line;
    const qint64 start = m_clock.now();
    for (;;) {
        m_clock.pump();
        // Each CR found takes its segment out of the buffer. A segment shorter than two bytes,
        // such as a lone LF between pairs, is dropped, and the loop looks for the next CR without
        // pausing.
        const qsizetype cr = buffer.indexOf('\r');
        if (cr >= 0) {
            line = buffer.left(cr);
            buffer.remove(0, cr + 1);
        } else {
            m_clock.pause(m_timing.lineSleepNetwork);
        }
        if (line.size() >= 2)
            break;
        // At the limit, whatever the last segment held is returned, which may be empty or one
        // byte.
        if (m_clock.now() - start > m_timing.lineLimitNetwork)
            break;
    }
    return QString::fromLatin1(line);
}

bool LineReader::WaitForOK(const std::function<void(const QString &)> &seen)
{
    // Each empty line is a read that timed out with nothing. The first three lines may be empty
    // without ending the wait, from the fourth on an empty one gives up, and 101 lines end it in
    // any case.
    for (int n = 1;; ++n) {
        const QString line = ReadModemLine();
        if (seen)
            seen(line);
        if (isOk(line))
            return true;
        if (n >= 101 || (line.isEmpty() && n >= 4))
            return false;
    }
}

PromptResult LineReader::WaitForPrompt()
{
    QString skipped;
    PromptResult r = m_link.isNetwork() ? promptNetwork(skipped) : promptSerial(skipped);
    noteSkipped(skipped);
    r.skipped = skipped;
    QString t = r.text;
    // Leading CR and LF bytes are cut and the text is capped at 999 characters before it is logged
    // and returned.
    qsizetype i = 0;
    while (i < t.size() && (t.at(i) == u'\r' || t.at(i) == u'\n'))
        ++i;
    t = t.mid(i).left(999);
    r.text = t;
    m_log.echoReceived(QStringLiteral("<**") + t + QStringLiteral("\r"));
    return r;
}

PromptResult LineReader::promptSerial(QString &skipped)
{
    SerialChannel &port = m_link.MSComm1();
    PromptResult r;
    qsizetype lineStart = 0;
    const qint64 start = m_clock.now();
    for (;;) {
        m_clock.pump();
        if (port.bytesAvailable() > 0) {
            char c = 0;
            if (!port.getChar(&c))
                return r;
            if (c == '>') {
                r.text = QStringLiteral(">");
                return r;
            }
            // Bytes are taken as Latin-1. At each CR, the line since lineStart is checked for
            // ERROR, so a refused command ends the wait without running to the time limit.
            skipped += QChar(char16_t(uchar(c)));
            if (c == '\r') {
                if (errorLine(skipped.mid(lineStart))) {
                    r.errorSeen = true;
                    return r;
                }
                lineStart = skipped.size();
            }
        } else {
            if (!port.isOpen())
                return r;
            m_clock.pause(m_timing.promptSleepSerial);
        }
        // readEnds gets only the unfinished line's length, so a line still arriving is read to its
        // CR first.
        if (readEnds(m_clock.now() - start > m_timing.lineLimitSerial, skipped.size() - lineStart,
                     port))
            return r;
    }
}

PromptResult LineReader::promptNetwork(QString &skipped)
{
    QByteArray &buffer = m_link.NetworkReceiveBuffer;
    PromptResult r;
    const qint64 start = m_clock.now();
    for (;;) {
        m_clock.pump();
        const qsizetype gt = buffer.indexOf('>');
        // A refused command answers with a whole line before any prompt.
        qsizetype from = 0;
        // Only CRs before the first ">" are scanned. On ERROR, the bytes up to and including that
        // CR go to skipped and the rest stay in the buffer.
        for (qsizetype cr = buffer.indexOf('\r'); cr >= 0 && (gt < 0 || cr < gt);
             cr = buffer.indexOf('\r', from)) {
            const QByteArray seg = buffer.mid(from, cr - from);
            if (errorLine(QString::fromLatin1(seg))) {
                skipped += QString::fromLatin1(buffer.left(cr + 1));
                buffer.remove(0, cr + 1);
                r.errorSeen = true;
                return r;
            }
            from = cr + 1;
        }
        if (gt >= 0) {
            r.text = QStringLiteral(">");
            // The bytes after ">" stay in the buffer for the following reads.
            skipped += QString::fromLatin1(buffer.left(gt));
            buffer.remove(0, gt + 1);
            return r;
        }
        m_clock.pause(m_timing.promptSleepNetwork);
        if (m_clock.now() - start > m_timing.lineLimitNetwork)
            return r;
    }
}

void LineReader::noteSkipped(const QString &skipped)
{
    // Splitting at runs of CR and LF lets a notice among the skipped bytes, such as a "+CMTI" line
    // arriving before the prompt, be kept for after the exchange.
    for (const QString &part :
         skipped.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
        m_exchange.noteLine(part);
}

QByteArray LineReader::takeWaiting()
{
    // The swap leaves the network buffer empty. The bytes come back raw, neither noted nor logged;
    // echoAnswer logs them line by line.
    if (m_link.isNetwork()) {
        QByteArray bytes;
        bytes.swap(m_link.NetworkReceiveBuffer);
        return bytes;
    }
    SerialChannel &port = m_link.MSComm1();
    QByteArray bytes;
    char c = 0;
    while (port.isOpen() && port.bytesAvailable() > 0 && port.getChar(&c))
        bytes.append(c);
    return bytes;
}

void LineReader::echoAnswer(const QByteArray &answer)
{
    static const QRegularExpression lineEnds(QStringLiteral("[\r\n]+"));
    for (const QString &line : QString::fromLatin1(answer).split(lineEnds, Qt::SkipEmptyParts))
        m_log.echoReceived(QStringLiteral("<") + line + QStringLiteral("\r"));
}

QString LineReader::pollLine()
{
    // Clearing first makes an empty result mean nothing was waiting. Serial starts a read on any
    // waiting byte, which may then wait up to the serial line limit for the rest; network reads
    // only once a CR is buffered.
    LastModemLine.clear();
    if (m_link.isNetwork()) {
        if (m_link.NetworkReceiveBuffer.contains('\r'))
            LastModemLine = ReadModemLine();
    } else if (m_link.MSComm1().isOpen() && m_link.MSComm1().bytesAvailable() > 0) {
        LastModemLine = ReadModemLine();
    }
    return LastModemLine;
}

} // namespace portiva
