#include "modem/StatusTexts.h"

#include "programstate/Phrase.h"

namespace portiva
{

QString readyForMessagesText()
{
    return phrase(u"Klar for innkommende SMS", u"Klar til indgående SMS",
                  u"Redo för inkommande SMS");
}

QString receivingMessagesText()
{
    return phrase(u"Mottar SMS", u"Modtager SMS", u"Tar emot SMS");
}

QString receivingReportText()
{
    return phrase(u"Mottar Kvittering", u"Modtager kvittering", u"Tar emot kvitto");
}

QString messageReceivedText(int index)
{
    return phrase(u"Melding %1 MOTTATT", u"Besked %1 MODTAGET", u"Meddelande %1 MOTTAGET")
        .arg(index);
}

QString sendingText()
{
    return phrase(u"Sender SMS", u"Sender SMS", u"Skickar SMS");
}

QString sentText(const QString &reference)
{
    return phrase(u"SMS %1 SENDT", u"SMS %1 SENDT", u"SMS %1 SKICKAT").arg(reference);
}

QString sendErrorText()
{
    return phrase(u"SMS SENDEFEIL", u"SMS SENDEFEJL", u"SMS SÄNDFEL");
}

QString sendTimeoutText()
{
    return phrase(u"SMS Sending TIMEOUT", u"SMS Afsendelse TIMEOUT", u"SMS Sändning TIMEOUT");
}

QString resultNotStoredText(const QString &error)
{
    return phrase(u"SMS sendt, men resultatet kunne ikke lagres: ",
                  u"SMS sendt, men resultatet kunne ikke gemmes: ",
                  u"SMS skickat, men resultatet kunde inte sparas: ") +
           error;
}

QString connectingText(const QString &host, const QString &port)
{
    return phrase(u"Kobler til: %1 Port %2", u"Forbinder til: %1 Port %2",
                  u"Ansluter till: %1 Port %2")
        .arg(host, port);
}

QString connectedText()
{
    return phrase(u"Tilkobling til modem er vellykket", u"Forbindelsen til modemet er oprettet",
                  u"Anslutningen till modemet lyckades");
}

QString disconnectedText()
{
    return phrase(u"Frakoblet fra modem", u"Afbrudt fra modem", u"Frånkopplad från modem");
}

QString winsockErrorText(int number, const QString &why)
{
    return phrase(u"En Winsock feil er oppstått.  Feil No. %1 %2",
                  u"Der er opstået en Winsock-fejl.  Fejl nr. %1 %2",
                  u"Ett Winsock-fel har uppstått.  Fel nr. %1 %2")
        .arg(number)
        .arg(why);
}

QString networkModemTitle()
{
    return phrase(u"Nettverksmodem", u"Netværksmodem", u"Nätverksmodem");
}

QString hostNamePrompt()
{
    return phrase(u"Vertsnavn (eller IP adresse)", u"Værtsnavn (eller IP-adresse)",
                  u"Värdnamn (eller IP-adress)");
}

QString portNumberPrompt()
{
    return phrase(u"Port Nummer", u"Portnummer", u"Portnummer");
}

QString telnetPortText()
{
    return phrase(u"default telnet port er 23. Ikke skriv tekst her!!.",
                  u"standardporten for telnet er 23. Skriv ikke tekst her!!.",
                  u"standardporten för telnet är 23. Skriv inte text här!!.");
}

} // namespace portiva
