#include "modem/MessageStore.h"

#include "modem/CommandAnswers.h"
#include "modem/ExchangeGuard.h"
#include "modem/LineReader.h"
#include "modem/ModemClock.h"
#include "modem/ModemContext.h"
#include "modem/ModemLink.h"
#include "modem/ModemLog.h"

#include <QRegularExpression>

namespace portiva
{

namespace
{

// Whether the last line that came (notices aside) is a whole final result: the modem may be
// done, though nothing before it could be framed.
bool endsWithFinal(const QByteArray &bytes)
{
    qsizetype end = bytes.size();
    if (end == 0 || (bytes.back() != '\r' && bytes.back() != '\n'))
        return false;
    while (end > 0) {
        while (end > 0 && (bytes.at(end - 1) == '\r' || bytes.at(end - 1) == '\n'))
            --end;
        qsizetype start = end;
        while (start > 0 && bytes.at(start - 1) != '\r' && bytes.at(start - 1) != '\n')
            --start;
        const QByteArray line = bytes.mid(start, end - start);
        if (!isMessageNotice(line))
            return isFinalResult(QString::fromLatin1(line));
        end = start;
    }
    return false;
}

// Nothing but line ends and notices behind the final result.
bool nothingBehind(const QByteArray &bytes, qsizetype end)
{
    for (const QByteArray &line : bytes.mid(end).replace('\r', '\n').split('\n')) {
        if (!line.isEmpty() && !isMessageNotice(line))
            return false;
    }
    return true;
}

} // namespace

MessageStore::MessageStore(ModemContext &ctx) : m_ctx(ctx) {}

MessageStore::Gathered MessageStore::gather(QByteArray &bytes,
                                            const std::function<bool(bool quiet)> &done)
{
    LineReader &reader = m_ctx.reader;
    const bool network = m_ctx.link.isNetwork();
    const int limit = network ? m_ctx.timing.lineLimitNetwork : m_ctx.timing.lineLimitSerial;
    const int sleep = network ? m_ctx.timing.lineSleepNetwork : m_ctx.timing.lineSleepSerial;
    qint64 lastByte = m_ctx.clock.now();
    for (;;) {
        m_ctx.clock.pump();
        const QByteArray more = reader.takeWaiting();
        if (!more.isEmpty()) {
            bytes += more;
            lastByte = m_ctx.clock.now();
        }
        const qint64 still = m_ctx.clock.now() - lastByte;
        if (done(still >= m_ctx.timing.answerQuiet))
            return Gathered::Done;
        if (m_ctx.link.linkLost())
            return Gathered::LinkLost;
        if (bytes.size() > LongestAnswer)
            return Gathered::Overflow;
        if (still > limit)
            return Gathered::Silent;
        m_ctx.clock.pause(sleep);
    }
}

void MessageStore::passLeading(const AnswerScan &scan)
{
    for (const QString &notice : scan.notices)
        m_ctx.exchange.noteLine(notice);
    for (const QString &line : scan.leading) {
        m_ctx.exchange.noteLine(line);
        if (m_ctx.reader.lineSeen)
            m_ctx.reader.lineSeen(line);
    }
}

void MessageStore::unsettled(const char *what, Gathered how)
{
    static const char *const why[] = {"", "the modem fell silent", "it grew past any listing",
                                      "the link was lost"};
    qCWarning(lcModem).noquote() << what << "did not end:" << why[int(how)]
                                 << "- nothing of it is used, and what still comes is dropped";
    m_ctx.link.setUnsettled(true);
}

MessageStore::Listing MessageStore::list(const QByteArray &command)
{
    Listing listing;
    m_ctx.link.SendData(command);
    QByteArray bytes;
    AnswerScan scan;
    const Gathered how = gather(bytes, [&](bool quiet) {
        if (!quiet)
            return false;
        scan = scanListing(bytes);
        const bool whole =
            scan.state == AnswerScan::State::Complete || scan.state == AnswerScan::State::Refused;
        if (whole && nothingBehind(bytes, scan.end))
            return true;
        // Not framed to its end, or more came behind what looked like the end: it has ended
        // only once the modem is quiet behind a final result.
        if (!endsWithFinal(bytes))
            return false;
        if (scan.state != AnswerScan::State::Unframed) {
            scan.state = AnswerScan::State::Unframed;
            scan.why = QStringLiteral("more came behind the listing's end as framed");
        }
        return true;
    });
    m_ctx.reader.echoAnswer(bytes);
    if (how != Gathered::Done) {
        unsettled("the message listing", how);
        return listing;
    }
    passLeading(scan);
    listing.end =
        scan.state == AnswerScan::State::Refused ? Listing::End::Refused : Listing::End::Ended;
    listing.framed = scan.state == AnswerScan::State::Complete;
    // Frames that all checked may still be wrong where a modem miscounts its bodies: an entry
    // forged inside a body then fits too. The modem's own count of what it holds cannot be
    // written by anybody, and a listing never frames more than that.
    if (listing.framed && !scan.entries.isEmpty()) {
        const std::optional<int> held = entriesHeld();
        if (held && *held < scan.entries.size()) {
            listing.framed = false;
            scan.state = AnswerScan::State::Unframed;
            scan.why = QStringLiteral("%1 entries framed, the modem holds %2")
                           .arg(scan.entries.size())
                           .arg(*held);
        }
    }
    if (listing.framed) {
        listing.entries = scan.entries;
    } else if (scan.state == AnswerScan::State::Unframed) {
        listing.why = scan.why;
        listing.named = namedIndexes(bytes);
    }
    return listing;
}

std::optional<int> MessageStore::entriesHeld()
{
    m_ctx.link.SendData("AT+CPMS?\r");
    QByteArray bytes;
    std::optional<int> held;
    const Gathered how = gather(bytes, [&](bool) { return endsWithFinal(bytes); });
    m_ctx.reader.echoAnswer(bytes);
    if (how != Gathered::Done) {
        unsettled("the count of stored messages", how);
        return held;
    }
    // +CPMS: "SM",3,30,"SM",3,30,"SM",3,30 (some modems leave the names out).
    static const QRegularExpression used(QStringLiteral("\\+CPMS: *(?:\"[^\"]*\" *, *)?(\\d+) *,"));
    const QRegularExpressionMatch m = used.match(QString::fromLatin1(bytes));
    if (m.hasMatch())
        held = m.captured(1).toInt();
    return held;
}

std::optional<FramedEntry> MessageStore::readAlone(int index, bool &gone)
{
    gone = false;
    m_ctx.link.SendData("AT+CMGR=" + QByteArray::number(index) + '\r');
    QByteArray bytes;
    AnswerScan scan;
    const Gathered how = gather(bytes, [&](bool quiet) {
        scan = scanSingle(bytes, index, quiet);
        // A frame that checked is whole at once; anything else only once the modem is quiet.
        if (scan.state == AnswerScan::State::Complete)
            return true;
        return quiet && endsWithFinal(bytes);
    });
    m_ctx.reader.echoAnswer(bytes);
    if (how != Gathered::Done) {
        unsettled("the read of one message", how);
        return std::nullopt;
    }
    passLeading(scan);
    switch (scan.state) {
    case AnswerScan::State::Complete:
        return scan.entries.constFirst();
    case AnswerScan::State::Refused:
        gone = true;
        return std::nullopt;
    default:
        qCWarning(lcModem).noquote() << "message" << index << "could not be read alone:" << scan.why
                                     << "- left on the modem";
        return std::nullopt;
    }
}

} // namespace portiva
