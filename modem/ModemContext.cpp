/*
 * Small helpers on the shared modem context: restart the send countdown, pick the bare or quoted
 * listing command, and switch the line poll on or off.
 */
#include "modem/ModemContext.h"

#include <QTimer>

namespace portiva
{

void ModemContext::restartSendTimer(int ms)
{
    TimerSEND_SMS.stop();
    TimerSEND_SMS.setInterval(ms);
    TimerSEND_SMS.start();
}

QByteArray ModemContext::listCommand() const
{
    return listQuoted ? QByteArray("AT+CMGL=\"ALL\"\r") : QByteArray("AT+CMGL=ALL\r");
}

void ModemContext::setTimerCom(bool on)
{
    if (on) {
        // The interval is set again at each switch-on, so a changed timing.timerCom takes effect
        // the next time the poll starts.
        TimerCom.setInterval(timing.timerCom);
        TimerCom.start();
    } else {
        TimerCom.stop();
    }
}

} // namespace portiva
