#pragma once

// One workstation's modem session and received-SMS reader on the simulator over TCP, on real
// time scaled down, as the end-to-end tests of the received-SMS road use it.

#include "inbox/ReceivedSmsReader.h"
#include "modem/ModemClock.h"
#include "modem/ModemHost.h"
#include "modem/ModemLink.h"
#include "modem/ModemSession.h"
#include "platform/db/Connection.h"
#include "platform/link/SerialLink.h"
#include "platform/link/TcpLink.h"
#include "platform/ui/Dialogs.h"
#include "programstate/AppState.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Waiting.h"
#include "tools/modemsim/ModemSim.h"

#include <QStringList>
#include <QTimer>

namespace portiva::test
{

struct StationHost : ModemHost {
    QString panel2;
    QStringList statusBox;
    void setStatusPanel(int p, const QString &t) override
    {
        if (p == 2)
            panel2 = t;
    }
    void Write2StatusBox(const QString &m) override { statusBox << m; }
};

struct Station {
    AppState state;
    StationHost host;
    QTimer TimerCom, TimerSEND_SMS;
    ModemFlags flags;
    ModemSession session;
    ReceivedSmsReader reader;
    int reloads = 0;

    explicit Station(std::shared_ptr<Connection> db, double scale = 0.05)
        : session(state, host, TimerCom, TimerSEND_SMS, flags, std::make_unique<SerialLink>(),
                  std::make_unique<TcpLink>(), ModemTiming().scaled(scale),
                  std::make_unique<RealModemClock>()),
          reader(session.context(), {[this] { ++reloads; }, {}, {}})
    {
        state.SharedConnection = std::move(db);
        state.CurrentComputerName = QStringLiteral("PC-A");
        session.setReceiver(reader);
    }
    // Whether no exchange runs and no answer is owed: the modem's store as it stands is what
    // the program has left there.
    bool idle() const { return !flags.ReadingMessages && !session.exchangeActive(); }
};

inline bool waitFor(const std::function<bool()> &done, int ms = 15000)
{
    return waitUntil(done, ms);
}

// What each test starts from: boxes answered by script, a fresh database, and the simulator on
// a free loopback port, twenty times faster than a real modem.
struct SimWorld {
    ScriptedDialogs dialogs;
    Dialogs *previous = setDialogs(&dialogs);
    TestDatabase db;
    modemsim::ModemSim sim;

    SimWorld() { sim.setTimescale(0.05); }
    ~SimWorld() { setDialogs(previous); }
    SimWorld(const SimWorld &) = delete;
    SimWorld &operator=(const SimWorld &) = delete;

    // The operator chooses the network modem on the simulator and confirms the connection.
    bool connect(Station &s, bool reports = false)
    {
        s.state.SMSREPORT = reports;
        s.state.LastComPort = 255;
        s.state.HostName = QStringLiteral("127.0.0.1");
        s.state.Port = QString::number(sim.port());
        dialogs.answer(Dialogs::Answer::Ok);
        s.session.OpenComPort();
        return waitFor([&] { return s.state.ModemReady && !s.flags.ModemInitBusy; });
    }
};

} // namespace portiva::test
