/*
 * Qt Test cases that drive a Workstation's modem initialisation against a ModemSim simulator, over
 * TCP or a pseudo-terminal. They check the simulator's command log, the workstation's state and
 * panels, and the Modem row in the database. init() builds a fresh SimFixture for every test
 * function, holding the database, simulator and scripted dialogs, and cleanup() destroys it. The
 * hold tests open a second Workstation with its own simulator, on the same database file or on a
 * hard link to it, to check that only one holder drives the modem at a time.
 */
#include "helper_session.h"
#include "helper_simfixture.h"
#include "modem/ModemHold.h"
#include "modem/ModemInit.h"
#include "tools/modemsim/ModemSim.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using namespace portiva;
using namespace portiva::test;
using portiva::modemsim::FaultRule;
using portiva::modemsim::ModemSim;

namespace
{

// Builds the exact, ordered command sequence the simulator logs for one successful pass; the tests
// compare whole lists, so order and repeats matter. With reports off there are 18 entries: 12
// common ones, then CSMP and CNMI, then four closing ones. With reports on the count is also 18,
// and only the CSMP and CNMI entries differ.
QStringList passCommands(bool reports)
{
    QStringList c = {"AT",
                     "ATV1",
                     "AT",
                     "AT&F0",
                     "AT\\Q0",
                     "ATE0",
                     "AT+CPMS=\"MT\",\"MT\",\"MT\"",
                     "AT+CPMS=\"SM\",\"SM\",\"SM\"",
                     "AT+CLIP=1",
                     "AT+CMGF=1",
                     "AT+CSCS=\"GSM\"",
                     "AT+CSDH=1"};
    // Only these two commands depend on the delivery-report choice; refusedReportingCnmi makes the
    // simulator refuse the reporting CNMI line.
    if (reports)
        c << "AT+CSMP=49,167,0,0"
          << "AT+CNMI=1,1,0,2,1";
    else
        c << "AT+CSMP=17,167,0,0"
          << "AT+CNMI=1,1";
    // The identity reads come after AT&W, at the end of a pass; the slow-answer cases rely on
    // AT+GSN being the last command.
    c << "AT&W"
      << "AT+CGMI"
      << "AT+CGMM"
      << "AT+GSN";
    return c;
}

// Connects the workstation to the simulator over TCP, answering the connect box with OK.
void connectTcp(Workstation &w, ModemSim &sim, ScriptedDialogs &dialogs)
{
    // Port 255 is the choice these tests pair with HostName and Port;
    // droppedLinkMakesModemNotReady expects it to stay 255 after the link drops.
    w.state.LastComPort = 255;
    w.state.HostName = QStringLiteral("127.0.0.1");
    w.state.Port = QString::number(sim.port());
    // The answer is queued before OpenComPort because the connect box appears while the port is
    // being opened.
    dialogs.answer(Dialogs::Answer::Ok);
    w.session.OpenComPort();
}

} // namespace

// Each slot runs between init() and cleanup(); a slot with a _data partner runs once per row that
// partner adds.
class TestSimInit : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void overTcp_data();
    void overTcp();
    void overPseudoTerminal();
    void silentModemFailsFivePasses();
    void refusedQ0ReleasesOnlyWhenOwned_data();
    void refusedQ0ReleasesOnlyWhenOwned();
    void refusedReportingCnmi_data();
    void refusedReportingCnmi();
    void slowAnswerBelongsToItsCommand_data();
    void slowAnswerBelongsToItsCommand();
    void modemStatusReadsOneWay_data();
    void modemStatusReadsOneWay();
    void theModemHasOneHolder_data();
    void theModemHasOneHolder();
    void refusedWorkstationLearnsWhenTheHoldEnds_data();
    void refusedWorkstationLearnsWhenTheHoldEnds();
    void droppedLinkMakesModemNotReady();
    void noLinkReleasesHeldRowWithoutBox();
    void initDuringInitRunsOnceAfterIt();

private:
    // Recreated for every test function, so each test starts with an empty command log and fault
    // list.
    std::unique_ptr<SimFixture> m_fx;
};

void TestSimInit::init()
{
    m_fx = std::make_unique<SimFixture>();
    // If the fixture fails to start, the test stops here, before any Workstation is built.
    QVERIFY(m_fx->start());
}

void TestSimInit::cleanup()
{
    m_fx.reset();
}

void TestSimInit::overTcp_data()
{
    QTest::addColumn<bool>("reports");
    QTest::newRow("reports off") << false;
    QTest::newRow("reports on") << true;
}

void TestSimInit::overTcp()
{
    QFETCH(bool, reports);
    Workstation w(m_fx->db.connection(), QStringLiteral("PC-A"));
    // SMSREPORT is the operator's setting, while context().deliveryReportsOn is what
    // initialisation actually turned on; here both are expected to agree.
    w.state.SMSREPORT = reports;
    connectTcp(w, m_fx->sim, m_fx->dialogs);
    QVERIFY(w.state.ModemReady);
    // The dialogue starts once the socket is connected: not even the first "AT" is lost.
    QCOMPARE(m_fx->sim.commandLog(), passCommands(reports));
    QCOMPARE(w.session.context().deliveryReportsOn, reports);
    QCOMPARE(w.owner(), QStringLiteral("PC-A"));
    QCOMPARE(w.state.CurrentModemManufacturer, QStringLiteral("SIMULATOR"));
    QCOMPARE(w.state.CurrentModemName, QStringLiteral("SIM-1"));
    // After a successful pass, TimerCom runs and the send timer is set to the after-init interval.
    QVERIFY(w.TimerCom.isActive());
    QCOMPARE(w.TimerSEND_SMS.interval(), w.timing.sendAfterInit);
    QVERIFY(!w.flags.ModemInitBusy);
    QVERIFY(w.session.terminal().text().contains(QLatin1String("==>AT+GSN\r\n")));
    QVERIFY(w.host.status.contains(QStringLiteral("Tilkobling til modem er vellykket\r\n")));
    const auto row = Recordset::open(m_fx->db.connection(),
                                     QStringLiteral("SELECT IMEICODE, ModemStatus FROM Modem"));
    // The IMEI from AT+GSN ends up in the Modem row, and ModemStatus reads as true once the row is
    // held.
    QCOMPARE(row->toText(QStringLiteral("IMEICODE")), QStringLiteral("123456789012345"));
    QCOMPARE(row->value(QStringLiteral("ModemStatus")).toBool(), true);
}

void TestSimInit::overPseudoTerminal()
{
    // The directory and everything in it, including the pty link and settings.ini, are removed
    // when the test returns.
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("modem"));
    QVERIFY(m_fx->sim.openPty(link));
    Workstation w(m_fx->db.connection(), QStringLiteral("PC-A"));
    w.setSerialDevice(7, link, dir.filePath(QStringLiteral("settings.ini")));
    w.state.LastComPort = 7;
    w.state.OtherComPort = 7;
    w.session.OpenComPort();
    QVERIFY(w.session.serialChannel().isOpen());
    // On this serial path the test calls InitModem itself after checking that the channel is open,
    // whereas on TCP the connection starts the dialogue.
    w.session.InitModem();
    QVERIFY(w.state.ModemReady);
    QCOMPARE(m_fx->sim.commandLog(), passCommands(false));
    QCOMPARE(w.owner(), QStringLiteral("PC-A"));
}

// Each pass sends AT, ATV1 and AT, and stops when none is answered. AT&F0 is therefore never sent,
// and five passes give exactly five ATV1 lines.
void TestSimInit::silentModemFailsFivePasses()
{
    Workstation w(m_fx->db.connection(), QStringLiteral("PC-A"));
    m_fx->sim.setSilent(true);
    connectTcp(w, m_fx->sim, m_fx->dialogs);
    QVERIFY(!w.state.ModemReady);
    QVERIFY(!w.flags.ModemInitBusy);
    QCOMPARE(m_fx->sim.commandLog().count(QStringLiteral("AT&F0")), 0);
    QCOMPARE(m_fx->sim.commandLog().count(QStringLiteral("ATV1")), 5);
    QVERIFY(m_fx->dialogs.texts().last().startsWith(QStringLiteral(
        "Modem IKKE funnet. Prøv en annen COM port!!\r******\rModem not found!!!\r")));
    // A failed initialisation leaves TimerCom stopped.
    QVERIFY(!w.TimerCom.isActive());
}

void TestSimInit::refusedQ0ReleasesOnlyWhenOwned_data()
{
    QTest::addColumn<QString>("shownOwner");
    QTest::addColumn<QString>("expectedOwner");
    // The shown owner is lower case while the row gets PC-A, so the release happens even though
    // the name differs in case; "None" is what the row's owner reads after release.
    QTest::newRow("owned by this computer") << "pc-a"
                                            << "None";
    QTest::newRow("owned by another") << "PC-B"
                                      << "PC-B";
}

void TestSimInit::refusedQ0ReleasesOnlyWhenOwned()
{
    QFETCH(QString, shownOwner);
    QFETCH(QString, expectedOwner);
    m_fx->db.connection()->exec(
        // Another's hold is a dead one, so that the initialisation is tried at all.
        QStringLiteral("UPDATE Modem SET ModemOwner = ?1, ModemStatus = -1, ModemRenewed = 0"),
        {shownOwner == QLatin1String("pc-a") ? QStringLiteral("PC-A") : shownOwner});
    Workstation w(m_fx->db.connection(), QStringLiteral("PC-A"));
    w.host.owner = shownOwner;
    portiva::modemsim::FaultRule rule;
    rule.prefix = QStringLiteral("AT\\Q0");
    rule.action = portiva::modemsim::FaultRule::Error;
    m_fx->sim.addFault(rule);
    connectTcp(w, m_fx->sim, m_fx->dialogs);
    QVERIFY(!w.state.ModemReady);
    // AT\Q0 is refused in each of the five passes, so every pass fails at the same command.
    QCOMPARE(m_fx->sim.commandLog().count(QStringLiteral("AT\\Q0")), 5);
    QCOMPARE(w.owner(), expectedOwner);
}

void TestSimInit::refusedReportingCnmi_data()
{
    QTest::addColumn<QString>("dump");
    QTest::addColumn<bool>("ready");
    QTest::newRow("02 no ds=2") << "02.dump" << true;
    QTest::newRow("03 no ds=2") << "03.dump" << true;
    // With this range the simulator refuses enough that initialisation fails, so the
    // continue-without-reports status line is not expected.
    QTest::newRow("01 mode 2 only") << "01.dump" << false;
}

void TestSimInit::refusedReportingCnmi()
{
    QFETCH(QString, dump);
    QFETCH(bool, ready);
    QVERIFY(m_fx->sim.loadCnmiRange(
        QStringLiteral(PORTIVA_SHARED_DIR "/testdata/modem/gammu/tests/at-cnmi/") + dump));
    Workstation w(m_fx->db.connection(), QStringLiteral("PC-A"));
    w.state.SMSREPORT = true;
    connectTcp(w, m_fx->sim, m_fx->dialogs);
    QCOMPARE(w.state.ModemReady, ready);
    // The reporting CNMI line is refused in every row, so delivery reports are never turned on.
    QVERIFY(!w.session.context().deliveryReportsOn);
    QCOMPARE(
        w.host.status.contains(QStringLiteral(
            "Modemet tar ikke imot AT+CNMI=1,1,0,2,1: fortsetter uten sendingsbekreftelse\r\n")),
        ready);
    QVERIFY(w.state.SMSREPORT); // the operator's choice stays
}

void TestSimInit::slowAnswerBelongsToItsCommand_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("identityReads");
    // Simulator milliseconds, scaled with the dialogue: the identity read lasts 1000, its OK
    // wait about 4000 more, a failed pass about 12000 for its three unanswered commands.
    QTest::newRow("identity within its OK wait") << "AT+GSN" << 2500 << 1;
    // 9000 is more than the 1000 identity read plus the roughly 4000 OK wait, so the first pass
    // gives up and a second pass reads AT+GSN again, for 2 reads.
    QTest::newRow("identity after its pass gave up") << "AT+GSN" << 9000 << 2;
    // Even an answer 30000 late is not taken as the answer to the second pass's AT+GSN, so there
    // are still only two reads.
    QTest::newRow("identity two passes late") << "AT+GSN" << 30000 << 2;
    // The late AT+CLIP=1 fails the first pass before the identity reads, so only the second pass
    // sends AT+GSN.
    QTest::newRow("a required command late") << "AT+CLIP=1" << 9000 << 1;
}

// A late answer is the answer of the command it belongs to, never of the one after it.
void TestSimInit::slowAnswerBelongsToItsCommand()
{
    QFETCH(QString, command);
    QFETCH(int, delay);
    QFETCH(int, identityReads);
    Workstation w(m_fx->db.connection(), QStringLiteral("PC-A"));
    FaultRule slow;
    slow.prefix = command;
    slow.action = FaultRule::Delay;
    slow.value = delay;
    // Only the first matching command is delayed, so later passes get prompt answers.
    slow.times = 1;
    m_fx->sim.addFault(slow);
    connectTcp(w, m_fx->sim, m_fx->dialogs);
    QVERIFY(w.state.ModemReady);
    QCOMPARE(m_fx->sim.commandLog().count(QStringLiteral("AT+GSN")), identityReads);
    // The identity values are correct in every row, which shows that no late answer was stored
    // under the wrong command.
    QCOMPARE(w.state.CurrentModemManufacturer, QStringLiteral("SIMULATOR"));
    QCOMPARE(w.state.CurrentModemName, QStringLiteral("SIM-1"));
    QCOMPARE(w.state.CurrentModemIMEI, QStringLiteral("123456789012345"));
    const auto row =
        Recordset::open(m_fx->db.connection(),
                        QStringLiteral("SELECT IMEICODE, ModemManufacturer, ModemName FROM Modem"));
    QCOMPARE(row->toText(0), QStringLiteral("123456789012345"));
    QCOMPARE(row->toText(1), QStringLiteral("SIMULATOR"));
    QCOMPARE(row->toText(2), QStringLiteral("SIM-1"));
}

void TestSimInit::theModemHasOneHolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("sameFile");
    QTest::addColumn<bool>("firstCrashes");
    QTest::addColumn<QString>("refusal");
    // Another computer reaches the file by a path of its own, so no lock of this computer's
    // stands between the two: the Modem row alone decides.
    QTest::newRow("another workstation")
        << "PC-B" << false << false
        << "Modemet er i bruk av PC-A: denne arbeidsstasjonen sender og leser ikke SMS";
    QTest::newRow("another program of this computer")
        << "PC-A" << true << false
        << "Modemet er i bruk av et annet Portiva3 på denne maskinen: dette programmet sender og "
           "leser ikke SMS";
    // Once the first program's lock is gone, the same computer and name may take the row again, so
    // no refusal text is expected.
    QTest::newRow("this computer after a crash") << "PC-A" << true << true << QString();
}

// The first to take the Modem row holds it; a second that initialises its own modem meanwhile
// does not drive it, says so and lets its link go, until the first lets the row go.
void TestSimInit::theModemHasOneHolder()
{
    QFETCH(QString, name);
    QFETCH(bool, sameFile);
    QFETCH(bool, firstCrashes);
    QFETCH(QString, refusal);
    Workstation a(m_fx->db.connection(), QStringLiteral("PC-A"));
    connectTcp(a, m_fx->sim, m_fx->dialogs);
    QVERIFY(a.state.ModemReady);
    if (firstCrashes)
        a.session.context().modemLock.unlock(); // what the end of its process does
    QString path = m_fx->db.path();
    if (!sameFile) {
        path = m_fx->db.directory() + QStringLiteral("/other.mdb");
        // The hard link gives the second workstation a different path to the same file.
        QCOMPARE(::link(QFile::encodeName(m_fx->db.path()).constData(),
                        QFile::encodeName(path).constData()),
                 0);
    }
    // The second workstation gets its own connection on the chosen path, so it reads the Modem row
    // independently of the first.
    Workstation b(Connection::open(buildConnectionString(path, databasePassword())), name);
    ModemSim other;
    // Scales the simulator's timing down so passes finish quickly.
    other.setTimescale(0.05);
    QVERIFY(other.listen(0));
    connectTcp(b, other, m_fx->dialogs);
    if (firstCrashes) {
        QVERIFY(b.state.ModemReady);
        // In the crash row the second workstation is also named PC-A, so the owner still reads
        // PC-A.
        QCOMPARE(a.owner(), QStringLiteral("PC-A"));
        return;
    }
    QVERIFY(!b.state.ModemReady);
    QVERIFY(b.host.status.contains(refusal + QStringLiteral("\r\n")));
    QCOMPARE(b.host.panels.value(3), refusal);
    // A refused workstation lets its link go: its port becomes 0 and its simulator sees the
    // connection close.
    QVERIFY(waitFor([&] { return b.state.LastComPort == 0 && !other.isConnected(); }));
    QVERIFY(!b.TimerCom.isActive());
    QCOMPARE(a.owner(), QStringLiteral("PC-A"));
    QVERIFY(a.state.ModemReady);
    // Once the first lets it go, the second takes it.
    QVERIFY(ModemInit::writeModemRow(a.session.context(), ModemInit::RowEvent::Released));
    connectTcp(b, other, m_fx->dialogs);
    QVERIFY(b.state.ModemReady);
    // The second workstation's name is now the owner, as seen from the first workstation's
    // connection.
    QCOMPARE(a.owner(), name);
}

void TestSimInit::refusedWorkstationLearnsWhenTheHoldEnds_data()
{
    QTest::addColumn<bool>("holderDies");
    QTest::addColumn<QString>("said");
    QTest::newRow("the holder dies")
        << true
        << "PC-A har ikke meldt seg på 3 sekunder og regnes som borte: velg modemet i "
           "ComPort-menyen for å ta det over";
    QTest::newRow("the holder lets go")
        << false
        << "Modemet er ikke lenger i bruk av PC-A: velg modemet i ComPort-menyen for å "
           "bruke det";
}

// A workstation kept from the modem does not go on saying that a dead or departed holder has
// it: it says, once, that the link menu takes the modem now.
void TestSimInit::refusedWorkstationLearnsWhenTheHoldEnds()
{
    QFETCH(bool, holderDies);
    QFETCH(QString, said);
    Workstation a(m_fx->db.connection(), QStringLiteral("PC-A"));
    connectTcp(a, m_fx->sim, m_fx->dialogs);
    QVERIFY(a.state.ModemReady);
    const QString path = m_fx->db.directory() + QStringLiteral("/other.mdb");
    QCOMPARE(
        ::link(QFile::encodeName(m_fx->db.path()).constData(), QFile::encodeName(path).constData()),
        0);
    Workstation b(Connection::open(buildConnectionString(path, databasePassword())),
                  QStringLiteral("PC-B"));
    ModemSim other;
    other.setTimescale(0.05);
    QVERIFY(other.listen(0));
    connectTcp(b, other, m_fx->dialogs);
    QVERIFY(!b.state.ModemReady);
    const QString refusal = QStringLiteral(
        "Modemet er i bruk av PC-A: denne arbeidsstasjonen sender og leser ikke SMS");
    QCOMPARE(b.host.panels.value(3), refusal);
    // Live and renewing: the refusal stands.
    QTest::qWait(a.timing.holdLimit + a.timing.holdRenewal);
    QCOMPARE(b.host.panels.value(3), refusal);
    if (holderDies)
        a.session.init().stopRenewal(); // a killed program renews nothing
    else
        QVERIFY(ModemInit::writeModemRow(a.session.context(), ModemInit::RowEvent::Released));
    // The wait covers the hold limit plus three renewal periods, enough for a stopped renewal to
    // be seen as expired.
    QVERIFY(waitFor([&] { return b.host.panels.value(3) != refusal; },
                    a.timing.holdLimit + 3 * a.timing.holdRenewal));
    QCOMPARE(b.host.panels.value(3), said);
    // The new text appears in the status log exactly once, not on every later check.
    QCOMPARE(b.host.status.count(said + QStringLiteral("\r\n")), 1);
}

void TestSimInit::modemStatusReadsOneWay_data()
{
    QTest::addColumn<QVariant>("status");
    QTest::addColumn<bool>("held");
    QTest::newRow("Null") << QVariant() << false;
    QTest::newRow("the text False") << QVariant(QStringLiteral("False")) << false;
    QTest::newRow("the text 0") << QVariant(QStringLiteral("0")) << false;
    QTest::newRow("0") << QVariant(0) << false;
    QTest::newRow("-1") << QVariant(-1) << true;
    QTest::newRow("the text True") << QVariant(QStringLiteral("True")) << true;
}

// A ModemStatus as another program may have left it reads the same at the load and at the
// claim: a free row is taken, a held one is left before any command goes to the modem.
void TestSimInit::modemStatusReadsOneWay()
{
    QFETCH(QVariant, status);
    QFETCH(bool, held);
    // Checks the status reading directly first, so the Null case is still covered without a
    // database write.
    QCOMPARE(ModemHold::statusHeld(status), held);
    if (status.isNull())
        return; // the file's schema keeps Null out; an older file may hold one
    // ModemRenewed is set to now, so the hold is fresh and only ModemStatus decides whether PC-B
    // holds the row.
    m_fx->db.connection()->exec(
        QStringLiteral("UPDATE Modem SET ModemStatus = ?1, ModemOwner = 'PC-B', ModemRenewed = ?2"),
        {status, QDateTime::currentMSecsSinceEpoch()});
    Workstation w(m_fx->db.connection(), QStringLiteral("PC-A"));
    connectTcp(w, m_fx->sim, m_fx->dialogs);
    QCOMPARE(w.state.ModemReady, !held);
    QCOMPARE(w.owner(), held ? QStringLiteral("PC-B") : QStringLiteral("PC-A"));
    // A held row is left before any command is sent, so AT+GSN never appears in the log.
    QCOMPARE(m_fx->sim.commandLog().contains(QStringLiteral("AT+GSN")), !held);
    // The owner in the status text is never shown as "?".
    QVERIFY(!w.host.status.contains(QStringLiteral("i bruk av ?")));
}

void TestSimInit::droppedLinkMakesModemNotReady()
{
    Workstation w(m_fx->db.connection(), QStringLiteral("PC-A"));
    connectTcp(w, m_fx->sim, m_fx->dialogs);
    QVERIFY(w.state.ModemReady);
    // Closes the simulator's side of the connection; the workstation learns of it asynchronously,
    // hence the wait.
    m_fx->sim.dropLink();
    QVERIFY(waitFor([&] { return !w.state.ModemReady; }));
    QVERIFY(!w.TimerCom.isActive());
    // After the drop, the owner reads "?" and the row's manufacturer reads "No Modem".
    QCOMPARE(w.owner(), QStringLiteral("?"));
    const auto row = Recordset::open(m_fx->db.connection(),
                                     QStringLiteral("SELECT ModemManufacturer FROM Modem"));
    QCOMPARE(row->toText(0), QStringLiteral("No Modem"));
    QCOMPARE(w.state.LastComPort, 255);
}

void TestSimInit::noLinkReleasesHeldRowWithoutBox()
{
    Workstation w(m_fx->db.connection(), QStringLiteral("PC-A"));
    connectTcp(w, m_fx->sim, m_fx->dialogs);
    QVERIFY(w.state.ModemReady);
    // Counts the boxes shown so far, to show that chooseNoModem adds none.
    const int boxes = m_fx->dialogs.texts().size();
    w.session.chooseNoModem();
    QVERIFY(!w.state.ModemReady);
    QCOMPARE(w.owner(), QStringLiteral("?"));
    QCOMPARE(m_fx->dialogs.texts().size(), boxes);
    // Not held: the row stays as it is.
    m_fx->db.connection()->exec(QStringLiteral("UPDATE Modem SET ModemOwner = 'PC-Z'"));
    w.session.chooseNoModem();
    // The second call does not hold the row, so it leaves another computer's owner in place.
    QCOMPARE(w.owner(), QStringLiteral("PC-Z"));
}

void TestSimInit::initDuringInitRunsOnceAfterIt()
{
    Workstation w(m_fx->db.connection(), QStringLiteral("PC-A"));
    int clicks = 0;
    // Clicks arrive while the first initialisation waits for the modem.
    connect(&m_fx->sim, &ModemSim::written, &w.session, [&] {
        if (w.flags.ModemInitBusy && clicks < 3) {
            ++clicks;
            w.session.initModemWhenFree();
        }
    });
    connectTcp(w, m_fx->sim, m_fx->dialogs);
    QVERIFY(w.state.ModemReady);
    // Right after connecting, only the first initialisation has run.
    QCOMPARE(m_fx->sim.commandLog().count(QStringLiteral("AT+GSN")), 1);
    // The three clicks collapse into a single extra run after the first one ends, giving exactly
    // two AT+GSN reads.
    QVERIFY(waitFor([&] { return m_fx->sim.commandLog().count(QStringLiteral("AT+GSN")) == 2; }));
    // The short wait shows that no third run follows.
    QTest::qWait(200);
    QCOMPARE(m_fx->sim.commandLog().count(QStringLiteral("AT+GSN")), 2);
}

// Generates main(), which creates the application object and runs every slot of TestSimInit.
QTEST_MAIN(TestSimInit)
#include "tst_sim_init.moc"
