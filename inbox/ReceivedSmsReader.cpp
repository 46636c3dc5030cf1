#include "inbox/ReceivedSmsReader.h"

#include "inbox/CallState.h"
#include "inbox/InboxLog.h"
#include "inbox/InboxRepo.h"
#include "inbox/ListingEntry.h"
#include "inbox/SmsInterpreter.h"
#include "modem/ExchangeGuard.h"
#include "modem/LineReader.h"
#include "modem/MessageStore.h"
#include "modem/ModemContext.h"
#include "modem/ModemHost.h"
#include "modem/ModemLink.h"
#include "modem/StatusTexts.h"
#include "platform/vb/Vb.h"
#include "programstate/AppState.h"

#include <QTimer>

namespace portiva
{

Q_LOGGING_CATEGORY(lcInbox, "portiva.inbox")

ReceivedSmsReader::ReceivedSmsReader(ModemContext &ctx, QObject *parent)
    : QObject(parent), m_ctx(ctx)
{
}

CallState ReceivedSmsReader::freshCall(int index) const
{
    CallState call;
    call.index = index;
    call.today = m_ctx.host.today();
    call.shortDateText = m_ctx.host.shortDateText(call.today);
    call.CountryCode = m_ctx.state.CountryCode;
    return call;
}

ListingOutcome ReceivedSmsReader::Read_SMS_MessageTEXT()
{
    ListingOutcome outcome;
    ModemFlags &flags = m_ctx.flags();
    flags.ReadingMessages = true;
    const int interval = m_ctx.TimerSEND_SMS.interval();
    const bool sendRunning = m_ctx.TimerSEND_SMS.isActive();
    // The line poll and the send timer stay off until the very end, whatever fails between: a
    // poll running inside this call could read a message's text as a modem line.
    ExchangeGuard guard(m_ctx.exchange, flags.ReadingMessages, [&, this] {
        m_ctx.setTimerCom(true);
        m_ctx.flags().ReadingMessages = false;
        // Messages taken in bring the next listing soon; none (or none that could be stored)
        // leave the poll's pace as it was.
        if (outcome.handled > 0)
            m_ctx.restartSendTimer(m_ctx.timing.sendOperator);
        else if (sendRunning)
            m_ctx.restartSendTimer(interval);
    });
    m_ctx.TimerCom.stop();
    m_ctx.TimerSEND_SMS.stop();

    MessageStore store(m_ctx);
    const MessageStore::Listing listing = store.list(m_ctx.listCommand());
    outcome.ended = listing.end == MessageStore::Listing::End::Ended;
    outcome.refused = listing.end == MessageStore::Listing::End::Refused;
    if (!outcome.ended)
        return outcome;
    if (!listing.framed && !listing.named.isEmpty())
        qCInfo(lcInbox).noquote() << "listing not framed (" + listing.why +
                                         "): each entry is read alone";
    takeIn(store, listing.entries, listing.named, outcome);
    if (outcome.handled > 0)
        endStep();
    return outcome;
}

void ReceivedSmsReader::takeIn(MessageStore &store, const QList<FramedEntry> &framed,
                               const QList<int> &named, ListingOutcome &outcome)
{
    auto take = [&](const FramedEntry &entry) {
        ++(handleEntry(entry) ? outcome.handled : outcome.kept);
    };
    for (const FramedEntry &entry : framed) {
        if (m_ctx.link.linkLost())
            return;
        take(entry);
    }
    for (int index : named) {
        if (m_ctx.link.linkLost())
            return;
        bool gone = false;
        if (const std::optional<FramedEntry> entry = store.readAlone(index, gone))
            take(*entry);
        else if (!gone)
            ++outcome.kept; // the read broke off: the message waits in the modem
    }
}

bool ReceivedSmsReader::handleEntry(const FramedEntry &entry)
{
    CallState call = freshCall(entry.index);
    m_ctx.state.CurrentSMSIndex = entry.index;
    m_ctx.state.CurrentSMSSender.clear();
    m_ctx.host.setStatusPanel(2, messageReceivedText(entry.index));
    QString working = entry.header;
    interpret(entry, working, call);
    bool deleted = false;
    if (call.deletable) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (deleteEntry(call.index, deleted))
                break;
        }
    }
    if (!call.storedKey.isEmpty()) {
        if (deleted)
            m_storedOnModem.remove(call.storedKey);
        else
            m_storedOnModem.insert(call.storedKey);
    }
    m_lastWorking = working;
    return call.deletable;
}

void ReceivedSmsReader::interpret(const FramedEntry &framed, QString &working, CallState &call)
{
    const ListingEntry entry = ListingEntry::parse(framed.header);
    InboxRepo repo(m_ctx.state.SharedConnection);
    SmsInterpreter blocks(m_ctx.state, repo, &m_ctx.host);
    switch (entry.kind) {
    case ListingEntry::Kind::Text: {
        // Not the status: a modem marks an entry read once it has been listed.
        const QString key =
            QString::number(call.index) + u'\n' + entry.sender + u'\n' + entry.timeStamp + u'\n';
        const QString body = bodyText(framed.body);
        bool before = false;
        const bool stored = blocks.intake(
            entry, working, call, [&]() -> std::optional<QString> { return body; },
            [&](const QString &read) { return before = m_storedOnModem.contains(key + read); });
        // Known by its body as listed: the answer's blocks have worked on working since.
        if (stored || before)
            call.storedKey = key + body;
        break;
    }
    case ListingEntry::Kind::StatusReport:
        blocks.deliveryReport(entry, call);
        break;
    case ListingEntry::Kind::Other:
        // Stored outgoing messages and unknown forms are not recorded; deleting them keeps
        // the modem's store from filling up.
        qCDebug(lcInbox).noquote()
            << "listing entry neither received SMS nor report:" << framed.header;
        break;
    }
}

void ReceivedSmsReader::endStep()
{
    m_ctx.host.setStatusPanel(2, readyForMessagesText());
    containedStep("OpenMainRecordsets", [this] { m_ctx.host.OpenMainRecordsets(); });
    containedStep("ShowKeyUsers", [this] { m_ctx.host.refreshKeyUsers(); });
    m_ctx.host.setModemResponse(m_lastWorking);
}

bool ReceivedSmsReader::deleteEntry(int index, bool &deleted)
{
    const bool sent = containedStep("AT+CMGD", [&] {
        m_ctx.link.SendData("AT+CMGD=" + QByteArray::number(index) + '\r');
        deleted = m_ctx.reader.WaitForOK();
    });
    // A link that failed is not tried again here; the entry waits for the next listing.
    return deleted || !sent;
}

} // namespace portiva
