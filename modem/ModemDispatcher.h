#pragma once

#include <QByteArray>
#include <QString>

namespace portiva
{

struct ModemContext;
class SendQueue;
class ReceivedSmsHandler;

// Acts on each modem line the poll reads, and runs the two poll timers' ticks.
class ModemDispatcher
{
public:
    ModemDispatcher(ModemContext &ctx, SendQueue &queue, ReceivedSmsHandler &receiver);

    void setReceiver(ReceivedSmsHandler &receiver) { m_receiver = &receiver; }
    ReceivedSmsHandler &receiver() { return *m_receiver; }
    void ModemResponse_Change(const QString &line);
    void TimerCom_Timer();
    void TimerSEND_SMS_Timer();

    QByteArray listCommand() const;
    // A new link choice may be another modem: the bare forms are tried again.
    void resetLinkQuirks();
    // Lists the modem's messages and takes each in, then sets the poll's pace by how it went.
    void readMessages();

private:
    void noticeArrived();
    // The rest of an answer that did not end is dropped until the link falls quiet. False while
    // something of it still comes.
    bool settleLink();

    ModemContext &m_ctx;
    SendQueue &m_queue;
    ReceivedSmsHandler *m_receiver;
    bool m_readErrorShowing = false;
    // A listing that did not end, was refused or left messages in the modem: what waits there
    // gets no notice again, so the poll lists at every tick, at whatever pace, until one is
    // taken whole.
    bool m_listingOwed = false;
};

} // namespace portiva
