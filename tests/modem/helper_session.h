/*
 * Builds a modem session for one named computer on a database it may share with others. The
 * session is wired to a real serial link, a real TCP link and a real clock, with timing shortened
 * by default. Tests can point a COM number at a device through a settings file, read which
 * computer owns the modem, and wait on a condition with a default limit.
 */
#pragma once

#include "helper_rig.h"
#include "modem/ModemSession.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/link/SerialLink.h"
#include "platform/link/TcpLink.h"
#include "platform/settings/Settings.h"
#include "programstate/AppState.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Waiting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

namespace portiva::test
{

// One workstation: a modem session over the real links, on real time scaled down 20 times.
struct Workstation {
    AppState state;
    RecordingHost host;
    QTimer TimerCom, TimerSEND_SMS;
    ModemFlags flags;
    ModemTiming timing;
    std::unique_ptr<Settings> settings;
    // It is declared after every member it is given, so all of them exist before it is built. It
    // takes ownership of the two links and the clock.
    ModemSession session{state,
                         host,
                         TimerCom,
                         TimerSEND_SMS,
                         flags,
                         std::make_unique<SerialLink>(),
                         std::make_unique<TcpLink>(),
                         timing,
                         std::make_unique<RealModemClock>()};

    // timing is declared before session, so it already holds t by the time the session is
    // constructed.
    Workstation(std::shared_ptr<Connection> db, const QString &computer,
                const ModemTiming &t = ModemTiming().scaled(0.05))
        : timing(t)
    {
        // The connection is shared with whoever else holds db, so workstations built on the same
        // one read and write the same Modem table.
        state.SharedConnection = std::move(db);
        state.CurrentComputerName = computer;
    }
    // COM n is device, as the setting SerialDevice<n> of a settings file says.
    void setSerialDevice(int n, const QString &device, const QString &settingsFile)
    {
        // This replaces any earlier settings object. The session is re-pointed straight away
        // because it is handed only a raw pointer, which this member keeps alive.
        settings = std::make_unique<Settings>(settingsFile);
        settings->setText(QStringLiteral("SerialDevice%1").arg(n), device);
        session.setSettings(settings.get());
    }
    // Reads ModemOwner from the Modem row with the lowest rowid. It needs state.SharedConnection
    // to be set.
    QString owner() const
    {
        return state.SharedConnection
            ->scalar(QStringLiteral("SELECT ModemOwner FROM Modem ORDER BY rowid LIMIT 1"))
            .toString();
    }
};

// Delegates to the shared waiting helper, with ten seconds as the default limit.
inline bool waitFor(const std::function<bool()> &done, int ms = 10000)
{
    return test::waitUntil(done, ms);
}

} // namespace portiva::test
