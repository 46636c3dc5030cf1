/*
 * Stands in for the received-SMS reader: it fetches the whole message listing inside an exchange
 * and reports only how the listing ended.
 */
#include "modem/ReceivedSmsHandler.h"

#include "modem/MessageStore.h"
#include "modem/ModemContext.h"

#include <QTimer>

namespace portiva
{

ListingOutcome ListingDrain::Read_SMS_MessageTEXT()
{
    ModemFlags &f = m_ctx.flags();
    f.ReadingMessages = true;
    ExchangeGuard guard(m_ctx.exchange, f.ReadingMessages, [this] {
        m_ctx.flags().ReadingMessages = false;
        m_ctx.setTimerCom(true);
    });
    m_ctx.TimerCom.stop();
    const MessageStore::Listing listing = MessageStore(m_ctx).list(m_ctx.listCommand());
    ListingOutcome outcome;
    // Handled and kept stay 0, since nothing is taken in or deleted.
    outcome.ended = listing.end == MessageStore::Listing::End::Ended;
    outcome.refused = listing.end == MessageStore::Listing::End::Refused;
    return outcome;
}

} // namespace portiva
