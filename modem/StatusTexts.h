#pragma once

// What the modem dialogue tells the operator in the status bar's panels and the status box, in
// the chosen language.

#include <QString>

namespace portiva
{

// Panel 2, reception.
QString readyForMessagesText();
QString receivingMessagesText();
QString receivingReportText();
QString messageReceivedText(int index);

// Panel 3, sending.
QString sendingText();
QString sentText(const QString &reference);
QString sendErrorText();
QString sendTimeoutText();

// The status box.
QString resultNotStoredText(const QString &error);
QString connectingText(const QString &host, const QString &port);
QString connectedText();
QString disconnectedText();
QString winsockErrorText(int number, const QString &why);

// The network modem's prompts.
QString networkModemTitle();
QString hostNamePrompt();
QString portNumberPrompt();
QString telnetPortText();

} // namespace portiva
