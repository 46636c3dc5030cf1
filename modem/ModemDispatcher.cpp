#include "modem/ModemDispatcher.h"

#include "modem/LineReader.h"
#include "modem/ModemContext.h"
#include "modem/ModemHost.h"
#include "modem/ModemLink.h"
#include "modem/ModemLog.h"
#include "modem/ReceivedSmsHandler.h"
#include "modem/SendQueue.h"
#include "modem/StatusTexts.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/Guard.h"
#include "platform/vb/Error.h"
#include "programstate/AppState.h"

#include <QTimer>

namespace portiva
{

ModemDispatcher::ModemDispatcher(ModemContext &ctx, SendQueue &queue, ReceivedSmsHandler &receiver)
    : m_ctx(ctx), m_queue(queue), m_receiver(&receiver)
{
}

QByteArray ModemDispatcher::listCommand() const
{
    return m_ctx.listCommand();
}

void ModemDispatcher::resetLinkQuirks()
{
    m_ctx.listQuoted = false;
}

void ModemDispatcher::readMessages()
{
    // Owed until a listing is taken whole: one put off or broken off lists again at the tick.
    m_listingOwed = true;
    // A listing answered after what the modem still owes the sender would come in the middle
    // of the line reads that wait for it.
    if (!m_queue.modemCaughtUp()) {
        qCInfo(lcModem) << "messages not listed: the modem has not answered what went before";
        return;
    }
    const ListingOutcome outcome = m_receiver->Read_SMS_MessageTEXT();
    m_listingOwed = outcome.refused || !outcome.ended || outcome.kept > 0;
    qCDebug(lcModem) << "listing: ended" << outcome.ended << "refused" << outcome.refused
                     << "taken in" << outcome.handled << "left" << outcome.kept;
    const ModemFlags &f = m_ctx.flags();
    if (outcome.refused) {
        // A strict modem wants the quoted status; bare commands refused otherwise stay bare.
        m_ctx.listQuoted = true;
        if (!f.QueueNotEmpty)
            m_ctx.restartSendTimer(m_ctx.timing.sendNotice);
    } else if (outcome.kept > 0 && outcome.handled == 0) {
        // Messages wait in the modem that could not be stored: they are listed again at a calm
        // pace, never left for a notice that may not come. Just below the threshold, the poll's
        // next slowing still lists.
        m_ctx.restartSendTimer(m_ctx.timing.backOffThreshold - 1);
    } else if (outcome.ended && outcome.handled == 0 && !f.QueueNotEmpty) {
        m_queue.applyPollBackOff();
    }
}

bool ModemDispatcher::settleLink()
{
    ModemLink &link = m_ctx.link;
    if (!link.unsettled())
        return true;
    const QByteArray rest = m_ctx.reader.takeWaiting();
    if (rest.isEmpty()) {
        link.setUnsettled(false);
        qCInfo(lcModem) << "the link is quiet again";
        return true;
    }
    qCWarning(lcModem).noquote() << "dropped" << rest.size()
                                 << "bytes of an answer that did not end";
    return false;
}

void ModemDispatcher::noticeArrived()
{
    if (m_ctx.flags().QueueNotEmpty) {
        try {
            readMessages();
        } catch (const std::exception &e) {
            // the link-loss step follows
            qCWarning(lcModem).noquote()
                << "Not done: asking the modem for its messages -" << errorDescription(e);
        }
    } else {
        m_ctx.restartSendTimer(m_ctx.timing.sendNotice);
    }
}

void ModemDispatcher::ModemResponse_Change(const QString &line)
{
    ModemFlags &f = m_ctx.flags();
    auto has = [&line](const char *s) {
        return line.contains(QLatin1String(s), Qt::CaseInsensitive);
    };
    if (has("+CMTI")) {
        m_ctx.host.setStatusPanel(2, receivingMessagesText());
        noticeArrived();
        return;
    }
    if (has("+CDSI: ")) {
        m_ctx.host.setStatusPanel(2, receivingReportText());
        noticeArrived();
        return;
    }
    if (has("+CMGL: ")) {
        // Listings are read whole by the one who asked for them; a header met here is the
        // rest of one that came too late, and its entries are listed again at the next poll.
        qCWarning(lcModem).noquote() << "listing line outside a listing, not used:" << line;
        return;
    }
    if (has("OK")) {
        f.ReadingMessages = false;
        if (!f.QueueNotEmpty)
            m_queue.applyPollBackOff();
    }
    if (has("ERROR") && !f.QueueNotEmpty)
        m_ctx.restartSendTimer(m_ctx.timing.sendNotice);
}

void ModemDispatcher::TimerCom_Timer()
{
    const ModemFlags &f = m_ctx.flags();
    if (!m_ctx.state.ModemReady || f.QueueWorkerBusy || f.ModemInitBusy ||
        m_ctx.exchange.active() || m_readErrorShowing)
        return;
    try {
        if (!settleLink())
            return;
        const QString line = m_ctx.reader.pollLine();
        if (!line.isEmpty()) {
            m_ctx.host.setModemResponse(line);
            ModemResponse_Change(line);
        }
    } catch (const std::exception &e) {
        // One box at a time: the poll rests while it is open.
        const QString text = errorDescription(e);
        const bool wasActive = m_ctx.TimerCom.isActive();
        m_ctx.TimerCom.stop();
        m_readErrorShowing = true;
        dialogs().msgBox(text + QStringLiteral("\rRead Modem"));
        m_readErrorShowing = false;
        if (wasActive && m_ctx.state.ModemReady)
            m_ctx.setTimerCom(true);
    }
}

void ModemDispatcher::TimerSEND_SMS_Timer()
{
    const ModemFlags &f = m_ctx.flags();
    if (!m_ctx.state.ModemReady || f.QueueWorkerBusy || f.ReadingMessages || f.ManualSMSBusy ||
        f.ModemInitBusy || f.CmgsWaitBusy || m_ctx.exchange.active())
        return;
    // Nothing is written to the modem while the rest of an unended answer still comes.
    if (!settleLink())
        return;
    // A failing step is skipped; the next tick tries again.
    auto step = [](const char *what, auto &&fn) { skipOnError(lcModem(), what, fn); };
    step("bringing waiting periods into force", [this] { m_ctx.host.ProcessNewUsers(); });
    step("reloading the views before the send", [this] { m_ctx.host.reloadAfterModemWork(); });
    step("sending the next queued SMS", [this] { m_queue.Send_Next_SMS(); });
    step("reloading the views after the send", [this] { m_ctx.host.reloadAfterModemWork(); });
    step("asking the modem for its messages", [this] {
        if (m_ctx.state.ModemReady &&
            (m_listingOwed || m_ctx.TimerSEND_SMS.interval() < m_ctx.timing.listingThreshold))
            readMessages();
    });
}

} // namespace portiva
