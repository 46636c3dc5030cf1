// Failures the modem dialogue catches and goes on without leave a line in its log, saying what
// was not done and why, and where the operator must know, a line in the status box: nothing it
// swallows goes without a trace.

#include "helper_rig.h"
#include "modem/ExchangeGuard.h"
#include "modem/ModemDispatcher.h"
#include "modem/ModemSession.h"
#include "platform/db/Connection.h"
#include "platform/vb/Error.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestDatabase.h"

#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

using namespace portiva;
using namespace portiva::test;

namespace
{

// A window whose reloads and waiting periods fail, as on a file that cannot be read.
struct FailingHost : RecordingHost {
    bool fail = true;
    void OpenMainRecordsets() override
    {
        if (fail)
            throw Error(QStringLiteral("views refused"));
    }
    void ProcessNewUsers() override
    {
        if (fail)
            throw Error(QStringLiteral("periods refused"));
    }
};

// A session on a serial modem that can be unplugged, on virtual time.
struct SerialSession {
    AppState state;
    FailingHost host;
    QTimer TimerCom, TimerSEND_SMS;
    ModemFlags flags;
    FakeSerialChannel *serial = new FakeSerialChannel;
    ModemSession session{state,
                         host,
                         TimerCom,
                         TimerSEND_SMS,
                         flags,
                         std::unique_ptr<SerialChannel>(serial),
                         std::make_unique<FakeNetworkChannel>(),
                         ModemTiming(),
                         std::make_unique<VirtualModemClock>()};
    SerialSession()
    {
        state.LastComPort = 1;
        state.CurrentComputerName = QStringLiteral("PC-A");
        serial->open(QStringLiteral("/dev/fake"));
        state.ModemReady = true;
        host.fail = false;
    }
};

} // namespace

class TestFailureLog : public QObject
{
    Q_OBJECT
private slots:
    void exchangeEndThatFailsIsLogged();
    void sendTickStepsThatFailAreLogged();
    void listingAskedForOnALostLinkIsLogged();
    void modemRowKeptWhenTheLinkFallsIsToldAndLogged();
};

void TestFailureLog::exchangeEndThatFailsIsLogged()
{
    ModemFlags flags;
    ExchangeState state(nullptr, flags);
    bool busy = false;
    QTest::ignoreMessage(QtWarningMsg,
                         "Not done: restarting the timers after a modem exchange - timer refused");
    {
        ExchangeGuard guard(state, busy, [] { throw Error(QStringLiteral("timer refused")); });
    }
    QVERIFY(!busy);
    QVERIFY(!state.active());
}

void TestFailureLog::sendTickStepsThatFailAreLogged()
{
    SerialSession s;
    s.host.fail = true;
    QTest::ignoreMessage(QtWarningMsg,
                         "Not done: bringing waiting periods into force - periods refused");
    QTest::ignoreMessage(QtWarningMsg,
                         "Not done: reloading the views before the send - views refused");
    QTest::ignoreMessage(QtWarningMsg,
                         "Not done: reloading the views after the send - views refused");
    s.session.dispatcher().TimerSEND_SMS_Timer();
    // The tick went on past each: the send step ran, and the modem was asked for its messages.
    QVERIFY(s.serial->script.written.contains("AT+CMGL"));
}

void TestFailureLog::listingAskedForOnALostLinkIsLogged()
{
    SerialSession s;
    s.flags.QueueNotEmpty = true;
    s.serial->unplug();
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Not done: asking the modem for its messages - "));
    s.session.dispatcher().ModemResponse_Change(QStringLiteral("+CMTI: \"SM\",3"));
}

void TestFailureLog::modemRowKeptWhenTheLinkFallsIsToldAndLogged()
{
    ScriptedDialogs dialogs;
    TestDatabase db;
    SerialSession s;
    s.state.SharedConnection = db.connection();
    db.connection()->exec(
        "UPDATE Modem SET ModemStatus = -1, ModemOwner = 'PC-A', IMEICODE = '4711'");
    db.connection()->exec("CREATE TRIGGER refuse BEFORE UPDATE ON Modem BEGIN SELECT "
                          "RAISE(ABORT, 'refused'); END");
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression("^Not done: giving up the modem row after the link fell - Databasen "
                           ".* godtar ikke endringen"));
    s.serial->unplug();
    QVERIFY(!s.state.ModemReady);
    const QStringList told = s.host.status.filter(
        QStringLiteral("Forbindelsen til modemet falt, og modemet kunne ikke gis fri"));
    QCOMPARE(told.size(), 1);
    QCOMPARE(db.connection()->scalar("SELECT ModemOwner FROM Modem").toString(), "PC-A");
}

QTEST_GUILESS_MAIN(TestFailureLog)
#include "tst_failurelog.moc"
