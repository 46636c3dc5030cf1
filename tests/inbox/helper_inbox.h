#pragma once

#include "inbox/ListingEntry.h"
#include "inbox/ReceivedSmsReader.h"
#include "modem/ExchangeGuard.h"
#include "modem/FakeLink.h"
#include "modem/LineReader.h"
#include "modem/ModemClock.h"
#include "modem/ModemContext.h"
#include "modem/ModemHost.h"
#include "modem/ModemLink.h"
#include "modem/ModemTiming.h"
#include "modem/TerminalLog.h"
#include "platform/db/Connection.h"
#include "programstate/AppState.h"
#include "tests/support/TestDatabase.h"

#include <QByteArray>
#include <QMap>
#include <QTimer>
#include <QVariantList>

namespace portiva::test
{

struct InboxHost : ModemHost {
    QMap<int, QString> panels;
    QString modemResponse;
    void setStatusPanel(int p, const QString &t) override { panels[p] = t; }
    void setModemResponse(const QString &t) override { modemResponse = t; }
};

// How the scripted modem answers the listing and the deletions.
enum class ModemScript { Normal, Silent, DeleteErrors, DeleteErrorThenOk, SecondEntry };

// The header as a modem set up with AT+CSDH=1 lists it: a message entry (its sender quoted)
// gains the address type and its body's length.
inline QString withLength(const QString &header, const QByteArray &body)
{
    const QStringList fields = splitListingFields(header.mid(header.indexOf(u':') + 1));
    if (fields.size() != 5 || !fields.at(2).startsWith(u'"'))
        return header;
    return header + QStringLiteral(",145,%1").arg(body.size());
}

// Received-SMS listings on a scripted serial modem, virtual time and a fresh database.
struct InboxRig {
    TestDatabase db;
    AppState state;
    FakeSerialChannel serial;
    FakeNetworkChannel network;
    TerminalLog log;
    InboxHost host;
    VirtualModemClock clock;
    ModemTiming timing;
    ModemFlags flags;
    ExchangeState exchange{nullptr, flags};
    ModemLink link{state, serial, network, log, host};
    LineReader reader{link, clock, log, timing, exchange};
    QTimer TimerCom, TimerSEND_SMS;
    ModemContext ctx{state, link, reader, clock, timing, exchange, host, TimerCom, TimerSEND_SMS};
    int reloads = 0, keyUserRebuilds = 0;
    // The rig's day, and the short date the system would write for it.
    QDate today = QDate(2009, 5, 10);
    QString shortDate = QStringLiteral("10.05.2009");
    ReceivedSmsReader inbox{ctx,
                            {[this] { ++reloads; }, [this] { ++keyUserRebuilds; },
                             [this] { return today; },
                             [this](const QDate &) { return shortDate; }}};
    // Set when a timer ran or ReadingMessages was clear while the call waited for the modem.
    bool pollSeenDuringCall = false;
    int deleteErrorsLeft = 0;
    // What the modem answers to the next listing command, and to a read of one entry.
    QByteArray listing;
    QMap<int, QByteArray> single;
    int held = -1; // what AT+CPMS? says the store holds; -1: as many as the listing names
    QByteArray body;
    bool noBody = false;
    ModemScript how = ModemScript::Normal;

    InboxRig()
    {
        state.LastComPort = 1;
        state.ModemReady = true;
        state.SharedConnection = db.connection();
        serial.open(QStringLiteral("/dev/fake"));
        clock.onPump = [this](qint64 now) {
            if (exchange.active() &&
                (TimerCom.isActive() || TimerSEND_SMS.isActive() || !flags.ReadingMessages))
                pollSeenDuringCall = true;
            serial.deliver(now);
        };
        serial.script.onWrite = [this](const QByteArray &bytes) { answer(bytes); };
        TimerCom.setInterval(1000);
        TimerCom.start();
        TimerSEND_SMS.setInterval(30000);
        TimerSEND_SMS.start();
    }

    void answer(const QByteArray &bytes)
    {
        if (bytes.startsWith("AT+CMGL=")) {
            serial.script.add(clock.now(), listing);
        } else if (bytes.startsWith("AT+CMGR=")) {
            const int index = bytes.mid(8).trimmed().toInt();
            serial.script.add(clock.now(), single.value(index, "\r\n+CMS ERROR: 321\r\n"));
        } else if (bytes.startsWith("AT+CPMS?")) {
            // As many as the listing names (headers in bodies too), unless the test says.
            const int used = held >= 0 ? held : int(listing.count("+CMGL:"));
            serial.script.add(clock.now(), "\r\n+CPMS: \"SM\"," + QByteArray::number(used) +
                                               ",30,\"SM\"," + QByteArray::number(used) +
                                               ",30,\"SM\"," + QByteArray::number(used) +
                                               ",30\r\n\r\nOK\r\n");
        } else if (bytes.startsWith("AT+CMGD=")) {
            const bool error = deleteErrorsLeft > 0;
            if (error)
                --deleteErrorsLeft;
            serial.script.add(clock.now(), error ? "\r\nERROR\r\n" : "\r\nOK\r\n");
        }
    }

    // The body of the entry the next handle() lists (unless noBody), and how the modem goes on.
    void script(const QByteArray &text, bool withoutBody, ModemScript modem)
    {
        body = text;
        noBody = withoutBody;
        how = modem;
        deleteErrorsLeft = how == ModemScript::DeleteErrors        ? 3
                           : how == ModemScript::DeleteErrorThenOk ? 1
                                                                   : 0;
    }

    // A listing of the entry with that header and the scripted body, taken in by the reader.
    void handle(const QString &header, ReceivedSmsReader *reader = nullptr)
    {
        const QByteArray entryBody = noBody ? QByteArray() : body;
        const bool message = withLength(header, entryBody) != header;
        listing = "\r\n" + withLength(header, entryBody).toLatin1() + "\r\n";
        if (!noBody || message)
            listing += entryBody + "\r\n";
        if (how == ModemScript::SecondEntry)
            listing += withLength(QStringLiteral("+CMGL: 9,\"REC UNREAD\",\"+4741234567\",,"
                                                 "\"09/05/10,14:04:00+08\""),
                                  "Neste")
                           .toLatin1() +
                       "\r\nNeste\r\n";
        if (how != ModemScript::Silent)
            listing += "\r\nOK\r\n";
        body.clear();
        noBody = false;
        how = ModemScript::Normal;
        (reader ? *reader : inbox).Read_SMS_MessageTEXT();
    }

    // The commands after the listing and its count.
    QByteArray written() const
    {
        return QByteArray(serial.script.written)
            .replace("AT+CMGL=ALL\r", "")
            .replace("AT+CPMS?\r", "");
    }
    Connection &sql() { return *state.SharedConnection; }
    void exec(const QString &statement, const QVariantList &params = {})
    {
        sql().exec(statement, params);
    }
};

} // namespace portiva::test
