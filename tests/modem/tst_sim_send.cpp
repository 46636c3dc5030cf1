/*
 * Qt Test cases that drive the send queue against the modem simulator, over TCP or a
 * pseudo-terminal, with the SMS_Sent table in SQLite as the shared state. Each test gets a new
 * SimFixture from init(). Each test then inserts rows with addRow or QueueSMS, connects a
 * Workstation and calls Send_Next_SMS (or lets the send timer run). It then compares what the
 * simulator saw (submissions, command log, events) with the row's CMGS value and the status panel.
 * FaultRule entries and the simulator's CMGS delay decide how late, how often or whether the modem
 * answers, and so which path the sender takes.
 */
#include "helper_session.h"
#include "helper_simfixture.h"
#include "modem/GsmCharTables.h"
#include "modem/ModemDispatcher.h"
#include "modem/SendQueue.h"
#include "platform/vb/Error.h"
#include "tools/modemsim/ModemSim.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

using namespace portiva;
using namespace portiva::test;
using portiva::modemsim::FaultRule;
using portiva::modemsim::ModemSim;

namespace
{

// The recipient of every row the queueSms cases store before queueing; kUnitB is the other
// recipient, used where a different number must add or re-address a row.
const char *const kUnitA = "+4711111111";
const char *const kUnitB = "+4722222222";

// The two bound parameters limit the view to rows in either of two CMGS states, ordered by ID, so
// rows in any other state are invisible to QueueSMS here.
const QString kView = QStringLiteral(
    "SELECT ID, TilNummer, TilNummerKort, Etternavn, Fornavn, Dato, datolng, SMS_Text, CMGS, "
    "TimeSent, TimeReceived, ReceivedStatus FROM SMS_Sent WHERE CMGS = ?1 OR CMGS = ?2 ORDER BY "
    "ID");

// Binds UNSENT and SLETTET, so the view holds queued and withdrawn rows only.
std::shared_ptr<Recordset> mainView(const std::shared_ptr<Connection> &db)
{
    return Recordset::open(db, kView, {QStringLiteral("UNSENT"), QStringLiteral("SLETTET")});
}

// Inserts one row and returns its ID. The day value is what the sender orders by: a row with 39999
// goes out before one with 40000 (see sendsOldestFirstAndStoresReference).
qint64 addRow(Connection &db, const QString &to, const QString &text, int day,
              const QString &cmgs = QStringLiteral("UNSENT"))
{
    db.exec(QStringLiteral("INSERT INTO SMS_Sent (TilNummer, SMS_Text, DatoLNG, CMGS) VALUES "
                           "(?1, ?2, ?3, ?4)"),
            {to, text, day, cmgs});
    return db.lastInsertId();
}

// The modem takes each text and never answers it.
void silenceAfterText(ModemSim &sim)
{
    // The prefix matches every AT+CMGS command, so each attempt's text goes unanswered:
    // silentModemGivesErrorAfterFiveTries counts five such commands, and the "never" rows of
    // referenceDelays count five texts.
    FaultRule rule;
    rule.prefix = QStringLiteral("AT+CMGS");
    rule.action = FaultRule::Silence;
    rule.atSubmit = true;
    sim.addFault(rule);
}

// Commits of one connection that changed the send queue or the register, and the tables each
// one wrote.
class WriteLog
{
public:
    // Hooks the raw SQLite handle of this connection. SQLite keeps one update hook and one commit
    // hook per connection, so these replace any that were set before.
    explicit WriteLog(Connection &db) : m_db(db.checkedHandle())
    {
        sqlite3_update_hook(m_db, &WriteLog::changed, this);
        sqlite3_commit_hook(m_db, &WriteLog::committed, this);
    }
    // Removes both hooks so that SQLite never calls back into a destroyed log.
    ~WriteLog()
    {
        sqlite3_update_hook(m_db, nullptr, nullptr);
        sqlite3_commit_hook(m_db, nullptr, nullptr);
    }
    // Counts only commits that wrote at least one of the two watched tables. Commits that touched
    // neither leave both commits and tables unchanged.
    int commits = 0;
    QStringList tables; // per commit, the tables it wrote, joined

private:
    // Collects each watched table once per transaction, in first-write order. A commit that
    // updates SMS_Sent and then TBLbrukere is logged as "SMS_Sent+TBLbrukere".
    static void changed(void *self, int, const char *, const char *table, sqlite3_int64)
    {
        auto *log = static_cast<WriteLog *>(self);
        const QString name = QString::fromUtf8(table);
        if ((name == u"SMS_Sent" || name == u"TBLbrukere") && !log->m_pending.contains(name))
            log->m_pending << name;
    }
    // Returning 0 lets the commit go ahead; a non-zero result would make SQLite roll it back.
    static int committed(void *self)
    {
        auto *log = static_cast<WriteLog *>(self);
        if (!log->m_pending.isEmpty()) {
            ++log->commits;
            log->tables << log->m_pending.join(u'+');
            log->m_pending.clear();
        }
        return 0;
    }
    sqlite3 *m_db;
    // Watched tables written since the last commit, emptied when a commit is logged.
    QStringList m_pending;
};

// Reads one row's CMGS as text. The tests use it to read each row's send state, such as UNSENT,
// "17:OK" or Error.
QString cmgsOf(Connection &db, qint64 id)
{
    return db.scalar(QStringLiteral("SELECT CMGS FROM SMS_Sent WHERE ID = ?1"), {id}).toString();
}

} // namespace

class TestSimSend : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void queueSms_data();
    void queueSms();
    void queueRefusesUnsendableCharacters();
    void settleInterrupted_data();
    void settleInterrupted();
    void sendsOldestFirstAndStoresReference_data();
    void sendsOldestFirstAndStoresReference();
    void sendWritesTwiceAndNeverLosesTheResult_data();
    void sendWritesTwiceAndNeverLosesTheResult();
    void silentModemGivesErrorAfterFiveTries();
    void lateReferenceInThePause();
    void referenceDelays_data();
    void referenceDelays();
    void lateReferencesInProgramTime_data();
    void lateReferencesInProgramTime();
    void strictModemGetsQuotedNumber();
    void queueingDuringTheWaitKeepsEachRowRight();
    void droppedLink_data();
    void droppedLink();
    void endToEndOverTcp();

private:
    void connect(Workstation &w);
    // By TCP, or by a pseudo-terminal whose link lies in dir.
    void connectBy(Workstation &w, bool network, const QTemporaryDir &dir);
    // Recreated for each test function and each data row, so no simulator state, fault or table
    // content leaks between cases.
    std::unique_ptr<SimFixture> m_fx;
};

void TestSimSend::init()
{
    m_fx = std::make_unique<SimFixture>();
    // A fixture that fails to start fails the case at once, before any test body runs.
    QVERIFY(m_fx->start());
}

void TestSimSend::cleanup()
{
    m_fx.reset();
}

// Points the state at the simulator's TCP port on the loopback host. The Ok answer is queued
// before OpenComPort because opening the port asks through the dialogs.
void TestSimSend::connect(Workstation &w)
{
    w.state.LastComPort = 255;
    w.state.HostName = QStringLiteral("127.0.0.1");
    w.state.Port = QString::number(m_fx->sim.port());
    m_fx->dialogs.answer(Dialogs::Answer::Ok);
    w.session.OpenComPort();
    // QVERIFY only leaves this helper on failure, so a caller that must stop has to check
    // QTest::currentTestFailed itself.
    QVERIFY(w.state.ModemReady);
}

// Used by the cases parameterised on the link. On the pseudo-terminal path, the device setting
// returns the link path for any port number. InitModem is called explicitly there, while the TCP
// path only opens the port.
void TestSimSend::connectBy(Workstation &w, bool network, const QTemporaryDir &dir)
{
    if (network) {
        connect(w);
        return;
    }
    const QString link = dir.filePath(QStringLiteral("modem"));
    QVERIFY(m_fx->sim.openPty(link));
    w.session.setSerialDeviceSetting([link](int) { return link; });
    w.state.LastComPort = 7;
    w.state.OtherComPort = 7;
    w.session.OpenComPort();
    w.session.InitModem();
    QVERIFY(w.state.ModemReady);
}

void TestSimSend::queueSms_data()
{
    QTest::addColumn<QString>("existingText");
    QTest::addColumn<QString>("existingCmgs");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("rows");

    // The row there before is always to +4711111111.
    struct Case {
        const char *name, *existingText, *existingCmgs, *text, *to;
        MatchMode mode;
        int rows;
    };
    // Short names so that each case below fits on one line.
    const MatchMode tr = MatchMode::TextAndRecipient, ro = MatchMode::TextOnlyReaddress;
    // Worked through: the first case stores "t1 velkommen " with a trailing blank and queues "T1
    // Velkommen", which gives a second row. The second case queues " t1 velkommen" with a leading
    // blank against "T1 VELKOMMEN", which refreshes the one row. In the sixth case the stored
    // row's CMGS is outside the view, so the view ends with only the new row.
    const Case cases[] = {
        {"stored blank prevents a match", "t1 velkommen ", "UNSENT", "T1 Velkommen", kUnitA, tr, 2},
        {"same text other case refreshes", "T1 VELKOMMEN", "UNSENT", " t1 velkommen", kUnitA, tr,
         1},
        {"other recipient adds", "T1 VELKOMMEN", "UNSENT", "T1 VELKOMMEN", kUnitB, tr, 2},
        {"free text is re-addressed", "HEI", "UNSENT", "hei", kUnitB, ro, 1},
        {"withdrawn row revived", "U 12345678", "SLETTET", "U 12345678", kUnitA, tr, 1},
        {"a row on its way to the modem is left alone", "T1 VELKOMMEN", "Sendes fra PC-A",
         "T1 VELKOMMEN", kUnitA, tr, 1},
        {"apostrophe is a plain character", "O'Brien' OR '1'='1", "UNSENT", "O'Brien' OR '1'='1",
         kUnitA, tr, 1},
    };
    // Mode is stored as an int because QFETCH needs a type known to the test data table.
    for (const Case &c : cases)
        QTest::newRow(c.name) << QString::fromUtf8(c.existingText)
                              << QString::fromUtf8(c.existingCmgs) << QString::fromUtf8(c.text)
                              << QString::fromUtf8(c.to) << int(c.mode) << c.rows;
}

void TestSimSend::queueSms()
{
    QFETCH(QString, existingText);
    QFETCH(QString, existingCmgs);
    QFETCH(QString, text);
    QFETCH(QString, to);
    QFETCH(int, mode);
    QFETCH(int, rows);
    auto db = m_fx->db.connection();
    // The existing row always goes to kUnitA, with day 40000, so a refresh is visible as a changed
    // datolng.
    addRow(*db, QString::fromLatin1(kUnitA), existingText, 40000, existingCmgs);
    auto view = mainView(db);
    SendQueue::QueueSMS(*view, text, to, QStringLiteral("Nordmann"), QString(), QDate(2024, 5, 1),
                        QStringLiteral("UNSENT"), MatchMode(mode), KortRule::FromFourth);
    // A new view is opened to read what QueueSMS wrote to the table, not what the first view still
    // holds.
    auto after = mainView(db);
    QCOMPARE(after->RecordCount(), rows);
    // A re-addressed row takes the new recipient; any other first row keeps its own.
    const bool readdressed = mode == int(MatchMode::TextOnlyReaddress);
    QCOMPARE(after->toText(QStringLiteral("TilNummer")),
             readdressed ? to : QString::fromLatin1(kUnitA));
    QCOMPARE(after->toText(QStringLiteral("CMGS")), QStringLiteral("UNSENT"));
    // The last row by ID is the one QueueSMS added or refreshed.
    after->MoveLast();
    QCOMPARE(after->toText(QStringLiteral("Etternavn")), QStringLiteral("Nordmann"));
    // Added and refreshed rows both carry the queued date, stored as day number 45413 for 1 May
    // 2024.
    QCOMPARE(after->value(QStringLiteral("datolng")).toInt(), 45413);
    // With KortRule::FromFourth the short number is the recipient from its fourth character:
    // "+4722222222" gives "22222222".
    if (rows == 2 || readdressed)
        QCOMPARE(after->toText(QStringLiteral("TilNummerKort")), to.mid(3));
    if (rows == 2)
        QCOMPARE(after->toText(QStringLiteral("SMS_Text")), text); // stored as typed
}

void TestSimSend::queueRefusesUnsendableCharacters()
{
    auto db = m_fx->db.connection();
    auto view = mainView(db);
    try {
        SendQueue::QueueSMS(*view, QStringLiteral("Pris 5 € {ok}"), QStringLiteral("+4711111111"),
                            {}, {}, QDate(2024, 5, 1));
        // Reached only if QueueSMS returned instead of throwing.
        QFAIL("queued a text the modem cannot send");
    } catch (const Error &e) {
        // The message must end with the refused characters in the order they occur in the text:
        // the euro sign, then the two braces.
        QVERIFY(e.description().endsWith(QStringLiteral("€{}")));
    }
    // A refused text leaves no row behind.
    QCOMPARE(mainView(db)->RecordCount(), 0);
}

void TestSimSend::settleInterrupted_data()
{
    QTest::addColumn<QString>("liveHolder");
    QTest::addColumn<QStringList>("after");
    // The expected lists follow the insertion order below: two rows marked as sending from PC-A
    // and from PC-B, then UNSENT, a bare reference, a completed reference and Error.
    const QString cut = QStringLiteral("Avbrutt, kanskje sendt");
    QTest::newRow("nobody may be sending")
        << QString() << QStringList{cut, cut, "UNSENT", "17", "17:OK", "Error"};
    // The holder is given in lower case while the row says PC-B, and the row is still kept, so
    // matching the holder ignores case.
    QTest::newRow("the holder may be sending")
        << "pc-b" << QStringList{cut, "Sendes fra PC-B", "UNSENT", "17", "17:OK", "Error"};
}

// Rows left marked on their way to the modem are shown as cut off; nothing else changes.
void TestSimSend::settleInterrupted()
{
    QFETCH(QString, liveHolder);
    QFETCH(QStringList, after);
    auto db = m_fx->db.connection();
    QList<qint64> ids;
    for (const char *cmgs :
         {"Sendes fra PC-A", "Sendes fra PC-B", "UNSENT", "17", "17:OK", "Error"})
        ids << addRow(*db, "+4711111111", "Hei", 40000, QString::fromLatin1(cmgs));
    // Only the in-flight markers may change: UNSENT, the references and Error come out as they
    // went in.
    SendQueue::settleInterrupted(*db, liveHolder);
    QStringList states;
    for (qint64 id : ids)
        states << cmgsOf(*db, id);
    QCOMPARE(states, after);
}

void TestSimSend::sendsOldestFirstAndStoresReference_data()
{
    QTest::addColumn<bool>("reports");
    QTest::newRow("reports off") << false;
    QTest::newRow("reports on") << true;
}

void TestSimSend::sendsOldestFirstAndStoresReference()
{
    QFETCH(bool, reports);
    auto db = m_fx->db.connection();
    Workstation w(db, QStringLiteral("PC-A"));
    w.state.SMSREPORT = reports;
    connect(w);
    // The simulator hands out message references from 17 on. The test reads the actual values back
    // from the submissions, not by counting.
    m_fx->sim.setNextReference(17);
    const qint64 late = addRow(*db, "+4711111111", "A", 40000);
    const qint64 early1 = addRow(*db, "+4722222222", "B", 39999);
    const qint64 early2 = addRow(*db, "+4733333333", "C", 39999);
    // Each call sends one row, so three calls send all three.
    for (int i = 0; i < 3; ++i)
        w.session.queue().Send_Next_SMS();
    const auto subs = m_fx->sim.submissions();
    QCOMPARE(subs.size(), 3);
    // Both 39999 rows go before the 40000 row; between the two equal days, the lower ID (B) goes
    // first.
    QCOMPARE(subs[0].text, QStringLiteral("B"));
    QCOMPARE(subs[1].text, QStringLiteral("C"));
    QCOMPARE(subs[2].text, QStringLiteral("A"));
    // With delivery reports on, CMGS keeps the bare reference, presumably left open for a report
    // to complete. With reports off, the send itself is stored as final with ":OK".
    const QString suffix = reports ? QString() : QStringLiteral(":OK");
    QCOMPARE(cmgsOf(*db, early1), QString::number(subs[0].mr) + suffix);
    QCOMPARE(cmgsOf(*db, early2), QString::number(subs[1].mr) + suffix);
    QCOMPARE(cmgsOf(*db, late), QString::number(subs[2].mr) + suffix);
    // The send leaves TimeSent as the text NA.
    QCOMPARE(db->scalar("SELECT TimeSent FROM SMS_Sent WHERE ID = ?1", {late}).toString(),
             QStringLiteral("NA"));
    // After the third send the flag still says the queue may hold rows, and the timer takes the
    // short interval used after a send.
    QVERIFY(w.flags.QueueNotEmpty);
    QCOMPARE(w.TimerSEND_SMS.interval(), w.timing.sendAfterSend);
    // The fourth call finds no UNSENT row, so the flag clears and the timer falls back to its
    // longest interval.
    w.session.queue().Send_Next_SMS();
    QVERIFY(!w.flags.QueueNotEmpty);
    QCOMPARE(w.TimerSEND_SMS.interval(), w.timing.sendMax); // 1500 is above the scaled threshold
    QVERIFY(!w.flags.QueueWorkerBusy);
}

void TestSimSend::sendWritesTwiceAndNeverLosesTheResult_data()
{
    QTest::addColumn<bool>("registerRefuses");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QString>("status");
    QTest::newRow("result and right together")
        << false << QStringList{"SMS_Sent", "SMS_Sent+TBLbrukere"} << "Registrerer";
    // A register that cannot be written must not take the stored result with it.
    QTest::newRow("register refuses the mark")
        << true << QStringList{"SMS_Sent", "SMS_Sent"} << "NY";
}

void TestSimSend::sendWritesTwiceAndNeverLosesTheResult()
{
    QFETCH(bool, registerRefuses);
    QFETCH(QStringList, writes);
    QFETCH(QString, status);
    auto db = m_fx->db.connection();
    Workstation w(db, QStringLiteral("PC-A"));
    connect(w);
    // Two register rows whose keys differ only by a trailing 0. Only the exact key +4790000013 may
    // change status; the longer key must stay NY.
    db->exec(QStringLiteral("INSERT INTO TBLbrukere (KeyBruker, KeyNummer, Status) VALUES "
                            "('+4790000013', '+4711111111', 'NY'), ('+47900000130', "
                            "'+4711111111', 'NY')"));
    // The trigger aborts every update on the register, to show that the stored send result
    // survives a refused register write.
    if (registerRefuses)
        db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON TBLbrukere BEGIN "
                                "SELECT RAISE(ABORT, 'refused'); END"));
    m_fx->sim.setNextReference(21);
    const qint64 id = addRow(*db, "+4711111111", "I 90000013>26121100<26121324", 40000);
    // The log is created after all setup writes, so it sees only the commits made by the send.
    WriteLog log(*db);
    w.session.queue().Send_Next_SMS();
    // The first commit writes SMS_Sent alone, before the text goes out. The second writes the
    // result, and if the register accepts it, the register mark too in the same commit.
    QCOMPARE(log.tables, writes);
    QCOMPARE(m_fx->sim.submissions().size(), 1);
    QCOMPARE(cmgsOf(*db, id), QStringLiteral("21:OK"));
    QCOMPARE(db->scalar(QStringLiteral("SELECT Status FROM TBLbrukere WHERE KeyBruker = "
                                       "'+4790000013'"))
                 .toString(),
             status);
    QCOMPARE(db->scalar(QStringLiteral("SELECT Status FROM TBLbrukere WHERE KeyBruker = "
                                       "'+47900000130'"))
                 .toString(),
             QStringLiteral("NY"));
    // A refused register mark gives two beeps; an accepted one gives none.
    QCOMPARE(m_fx->dialogs.beeps(), registerRefuses ? 2 : 0);
}

void TestSimSend::silentModemGivesErrorAfterFiveTries()
{
    auto db = m_fx->db.connection();
    Workstation w(db, QStringLiteral("PC-A"));
    connect(w);
    silenceAfterText(m_fx->sim);
    const qint64 id = addRow(*db, "+4711111111", "Hei", 40000);
    w.session.queue().Send_Next_SMS();
    QCOMPARE(cmgsOf(*db, id), QStringLiteral("Error"));
    // The sender writes AT+CMGS= five times before it stores Error.
    QCOMPARE(m_fx->sim.commandLog().filter(QStringLiteral("AT+CMGS=")).size(), 5);
    QCOMPARE(w.session.terminal().text().count(QLatin1String("==>\x1b")) >= 1, true);
}

void TestSimSend::lateReferenceInThePause()
{
    auto db = m_fx->db.connection();
    // The timing is scaled first, and then retryPause is set, so the 3000 ms pause itself is not
    // scaled.
    ModemTiming t = ModemTiming().scaled(0.05);
    t.retryPause = 3000;
    Workstation w(db, QStringLiteral("PC-A"), t);
    connect(w);
    // After the 1000 ms window and the trailing OK wait, halfway through the pause: a busy
    // machine's lag of a few hundred ms moves it neither into the wait nor past the pause.
    m_fx->sim.setCmgsDelay(50000);
    const qint64 id = addRow(*db, "+4711111111", "Hei", 40000);
    w.session.queue().Send_Next_SMS();
    // The late reference arrives in the pause, so it completes the row and no second command is
    // written.
    QCOMPARE(m_fx->sim.commandLog().filter(QStringLiteral("AT+CMGS=")).size(), 1);
    QCOMPARE(m_fx->sim.submissions().size(), 1);
    QCOMPARE(cmgsOf(*db, id), QString::number(m_fx->sim.submissions()[0].mr) + ":OK");
    QVERIFY(w.session.terminal().text().contains(QLatin1String("==>\x1b")));
}

void TestSimSend::referenceDelays_data()
{
    QTest::addColumn<bool>("network");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("commands");
    QTest::addColumn<int>("texts");
    // With the timing below a text's reference window ends at about 1050 ms, the wait for the
    // rest of its answer at 1250 and the retry pause at 2750; the next attempt then waits for
    // the modem to answer what it still owes before it writes a command of its own. Delays in
    // simulator milliseconds (x 0.05), each well inside its span so that a busy machine's lag does
    // not move it into the next.
    for (const bool network : {true, false}) {
        const char *link = network ? "tcp" : "pty";
        QTest::addRow("%s under the window", link) << network << 6000 << 1 << 1;
        QTest::addRow("%s just over the window", link) << network << 22400 << 1 << 1;
        QTest::addRow("%s during the pause", link) << network << 40000 << 1 << 1;
        QTest::addRow("%s after the pause", link) << network << 70000 << 1 << 1;
        QTest::addRow("%s never", link) << network << -1 << 5 << 5;
    }
}

// A reference that comes before the next attempt's text went out is the first text's answer:
// the text goes out once. Only a reference that never comes gives the retries.
void TestSimSend::referenceDelays()
{
    QFETCH(bool, network);
    QFETCH(int, delay);
    QFETCH(int, commands);
    QFETCH(int, texts);
    auto db = m_fx->db.connection();
    ModemTiming t = ModemTiming().scaled(0.05);
    // Both links get the same line limit, so the TCP and pseudo-terminal rows differ only in the
    // transport.
    t.lineLimitSerial = t.lineLimitNetwork;
    // Both values are set after scaling, so they stay 1500 ms; the spans in the data comment
    // follow from them.
    t.retryPause = 1500;
    t.promptWindow = 1500;
    Workstation w(db, QStringLiteral("PC-A"), t);
    QTemporaryDir dir;
    connectBy(w, network, dir);
    // connectBy's QVERIFY only leaves the helper, so the test itself stops here if connecting
    // failed.
    if (QTest::currentTestFailed())
        return;
    if (delay >= 0) {
        m_fx->sim.setCmgsDelay(delay);
    } else {
        silenceAfterText(m_fx->sim);
    }
    const qint64 id = addRow(*db, "+4711111111", "Hei", 40000);
    w.session.queue().Send_Next_SMS();
    // Counts the texts the modem received, leaving out those the simulator marked as cancelled.
    int received = 0;
    for (const auto &e : m_fx->sim.events())
        received +=
            e.kind == QLatin1String("text") && !e.text.endsWith(QLatin1String("(cancelled)"));
    QCOMPARE(received, texts);
    QCOMPARE(m_fx->sim.commandLog().filter(QStringLiteral("AT+CMGS=")).size(), commands);
    if (delay >= 0) {
        QCOMPARE(m_fx->sim.submissions().size(), 1);
        QCOMPARE(cmgsOf(*db, id), QString::number(m_fx->sim.submissions()[0].mr) + ":OK");
        // Status panel 3 names the reference that was sent, or the time-out when no reference ever
        // came.
        QCOMPARE(w.host.panels.value(3),
                 QStringLiteral("SMS %1 SENDT").arg(m_fx->sim.submissions()[0].mr));
    } else {
        QCOMPARE(cmgsOf(*db, id), QStringLiteral("Error"));
        QCOMPARE(w.host.panels.value(3), QStringLiteral("SMS Sending TIMEOUT"));
    }
}

void TestSimSend::lateReferencesInProgramTime_data()
{
    QTest::addColumn<bool>("network");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("promptDelay");
    // Program time: the simulator and the program run at one scale. The first row's five
    // attempts take about two minutes; a reference after them still completes it.
    for (const bool network : {true, false}) {
        const char *link = network ? "tcp" : "pty";
        for (const int seconds : {24, 45, 90, 180})
            QTest::addRow("%s %d s", link, seconds) << network << seconds * 1000 << 0;
        QTest::addRow("%s never", link) << network << -1 << 0;
        // The first text goes out unprompted after the prompt wait; the prompt that comes
        // after it is that command's, not the next attempt's.
        QTest::addRow("%s prompt after 3 s, 30 s", link) << network << 30000 << 3000;
        // A short reference of 300 ms, but the prompt for the command comes 3 s late.
        QTest::addRow("%s prompt after 3 s", link) << network << 300 << 3000;
    }
}

// However late the modem answers a text, it submits it once, and the next row's text goes out
// only after that answer; a modem that never answers holds the next row in the queue.
void TestSimSend::lateReferencesInProgramTime()
{
    QFETCH(bool, network);
    QFETCH(int, delay);
    QFETCH(int, promptDelay);
    auto db = m_fx->db.connection();
    // Default timing, not scaled, so the send timer and the line poll run as in the program.
    Workstation w(db, QStringLiteral("PC-A"));
    QTemporaryDir dir;
    connectBy(w, network, dir);
    if (QTest::currentTestFailed())
        return;
    // A negative delay becomes one hour, so within this test the reference never comes.
    m_fx->sim.setCmgsDelay(delay >= 0 ? delay : 3600 * 1000);
    if (promptDelay > 0) {
        FaultRule slow;
        slow.prefix = QStringLiteral("AT+CMGS");
        slow.action = FaultRule::Delay;
        slow.value = promptDelay;
        // Only the first AT+CMGS gets the late prompt; later commands are prompted at once.
        slow.times = 1;
        m_fx->sim.addFault(slow);
    }
    const qint64 first = addRow(*db, "+4711111111", "Første", 40000);
    const qint64 second = addRow(*db, "+4722222222", "Andre", 40001);
    w.session.queue().Send_Next_SMS();
    // The send timer and the line poll carry on from here, as in the running program.
    if (delay < 0) {
        // Four seconds of real time lets the timer try again. The first row must then stay Error
        // and the second must not be sent.
        QTest::qWait(4000);
        QCOMPARE(cmgsOf(*db, first), QStringLiteral("Error"));
        QCOMPARE(cmgsOf(*db, second), QStringLiteral("UNSENT"));
        QCOMPARE(m_fx->sim.submissions().size(), 1);
        QCOMPARE(w.host.panels.value(3),
                 QStringLiteral("SMS venter: modemet har ikke svart på forrige SMS"));
        return;
    }
    // Done once the second row holds a completed reference, within at most 30 s.
    QVERIFY(waitFor([&] { return cmgsOf(*db, second).endsWith(QLatin1String(":OK")); }, 30000));
    const auto subs = m_fx->sim.submissions();
    const auto firstTexts = std::count_if(subs.begin(), subs.end(), [](const auto &sub) {
        return sub.text == QStringLiteral("Første");
    });
    // Commands the modem kept while busy are in its log once it has answered.
    const auto commands =
        m_fx->sim.commandLog().filter(QStringLiteral("AT+CMGS=+4711111111")).size();
    QStringList submitted;
    for (const auto &sub : subs)
        submitted << sub.da + QLatin1Char(' ') + sub.text;
    // Logged so that each run shows how often the first row's command was written, whatever its
    // delay.
    qInfo("reference after %d s: the first row submitted %d time(s), AT+CMGS written %d times; "
          "submitted: %s",
          delay / 1000, int(firstTexts), int(commands), qPrintable(submitted.join(u'|')));
    QCOMPARE(subs.size(), 2);
    QCOMPARE(subs[0].text, QStringLiteral("Første"));
    QCOMPARE(subs[1].text, QStringLiteral("Andre"));
    QCOMPARE(cmgsOf(*db, first), QString::number(subs[0].mr) + ":OK");
    QCOMPARE(cmgsOf(*db, second), QString::number(subs[1].mr) + ":OK");
    // The second text followed the first one's answer.
    QVERIFY(subs[0].time.msecsTo(subs[1].time) >= qint64(delay * 0.05));
    // However late the answer, the first number is asked for at most five times.
    QVERIFY(commands <= 5);
}

void TestSimSend::strictModemGetsQuotedNumber()
{
    auto db = m_fx->db.connection();
    Workstation w(db, QStringLiteral("PC-A"));
    connect(w);
    m_fx->sim.setStrict(true);
    const qint64 id = addRow(*db, "+4711111111", "Hei", 40000);
    w.session.queue().Send_Next_SMS();
    const QStringList cmgs = m_fx->sim.commandLog().filter(QStringLiteral("AT+CMGS="));
    // The strict simulator refuses the bare number, so the sender retries once with the number in
    // quotes and submits one text.
    QCOMPARE(cmgs, (QStringList{"AT+CMGS=+4711111111", "AT+CMGS=\"+4711111111\""}));
    QCOMPARE(m_fx->sim.submissions().size(), 1);
    QVERIFY(cmgsOf(*db, id).endsWith(QLatin1String(":OK")));
}

void TestSimSend::queueingDuringTheWaitKeepsEachRowRight()
{
    auto db = m_fx->db.connection();
    Workstation w(db, QStringLiteral("PC-A"));
    connect(w);
    m_fx->sim.setCmgsDelay(4000);
    // Day 39000 makes this row the one this call sends, before the 40000 row.
    const qint64 taken = addRow(*db, "+4711111111", "Hei", 39000);
    const qint64 other = addRow(*db, "+4722222222", "Hallo", 40000);
    bool queued = false;
    // The slot runs on each submission, while Send_Next_SMS is still waiting for the reference.
    // The session is the slot's context object.
    QObject::connect(&m_fx->sim, &ModemSim::submitted, &w.session, [&] {
        // The operator queues while the worker waits for the reference.
        auto view = mainView(db);
        // A date older than both rows; the new row must still stay UNSENT, since one Send_Next_SMS
        // call sends only the row it took.
        SendQueue::QueueSMS(*view, QStringLiteral("Ny"), QStringLiteral("+4733333333"), {}, {},
                            QDate(2000, 1, 1));
        queued = true;
    });
    w.session.queue().Send_Next_SMS();
    QVERIFY(queued);
    QCOMPARE(cmgsOf(*db, taken), QString::number(m_fx->sim.submissions()[0].mr) + ":OK");
    // Rows queued or waiting during the wait must not be marked with the taken row's reference.
    QCOMPARE(cmgsOf(*db, other), QStringLiteral("UNSENT"));
    QCOMPARE(db->scalar("SELECT CMGS FROM SMS_Sent WHERE SMS_Text = 'Ny'").toString(),
             QStringLiteral("UNSENT"));
}

void TestSimSend::droppedLink_data()
{
    QTest::addColumn<bool>("afterText");
    QTest::addColumn<QString>("cmgs");
    QTest::addColumn<QString>("panel");
    QTest::newRow("before the text") << false << "UNSENT"
                                     << "SMS ikke sendt: forbindelsen til modemet er brutt";
    QTest::newRow("after the text, before its reference")
        << true << "Avbrutt, kanskje sendt"
        << "SMS avbrutt: kanskje sendt, forbindelsen til modemet er brutt";
}

// A row whose text never went out waits in the queue again; one whose text went out may have
// been sent, and is never sent again after the reconnect.
void TestSimSend::droppedLink()
{
    QFETCH(bool, afterText);
    QFETCH(QString, cmgs);
    QFETCH(QString, panel);
    auto db = m_fx->db.connection();
    Workstation w(db, QStringLiteral("PC-A"));
    connect(w);
    const qint64 id = addRow(*db, "+4711111111", "Hei", 40000);
    if (afterText) {
        m_fx->sim.setCmgsDelay(4000);
        // A zero-delay single shot drops the link after the submission handling returns, so the
        // text is in but its reference is not.
        QObject::connect(&m_fx->sim, &ModemSim::submitted, &m_fx->sim,
                         [this] { QTimer::singleShot(0, &m_fx->sim, &ModemSim::dropLink); });
    } else {
        FaultRule drop;
        drop.prefix = QStringLiteral("AT+CMGS");
        drop.action = FaultRule::Drop;
        // Drops the link on the first AT+CMGS, before any text is written.
        drop.times = 1;
        m_fx->sim.addFault(drop);
    }
    w.session.queue().Send_Next_SMS();
    QCOMPARE(cmgsOf(*db, id), cmgs);
    QCOMPARE(w.host.panels.value(3), panel);
    // Losing the link must clear ModemReady; the owner then reads as "?".
    QVERIFY(waitFor([&] { return !w.state.ModemReady; }));
    QCOMPARE(w.owner(), QStringLiteral("?"));
    const int before = int(m_fx->sim.submissions().size());
    QCOMPARE(before, afterText ? 1 : 0);
    // After the reconnect, references come back after 300 simulator ms.
    m_fx->sim.setCmgsDelay(300);
    m_fx->dialogs.answer(Dialogs::Answer::Ok);
    w.session.OpenComPort(); // the socket was closed: the choice opens it again
    QVERIFY(w.state.ModemReady);
    w.session.queue().Send_Next_SMS();
    // A row cut off after its text is not sent again, while a row whose text never went out is
    // sent once.
    QCOMPARE(int(m_fx->sim.submissions().size()), afterText ? before : 1);
    QCOMPARE(cmgsOf(*db, id).endsWith(QLatin1String(":OK")), !afterText);
}

void TestSimSend::endToEndOverTcp()
{
    auto db = m_fx->db.connection();
    Workstation w(db, QStringLiteral("PC-A"));
    connect(w);
    auto view = mainView(db);
    // Non-ASCII letters plus @, $ and _, all of which the raw bytes must carry through
    // GsmCharTables::encode.
    const QString text = QStringLiteral("Hei æøå@ $_");
    SendQueue::QueueSMS(*view, text, QStringLiteral("+4799887766"), {}, {}, QDate::currentDate(),
                        QStringLiteral("UNSENT"), MatchMode::TextOnlyReaddress,
                        KortRule::NineFromFourth);
    // The send timer runs the queue: the row goes out on a tick.
    QVERIFY(waitFor([&] { return m_fx->sim.submissions().size() == 1 && !w.flags.QueueWorkerBusy; },
                    20000));
    const auto sub = m_fx->sim.submissions().at(0);
    QCOMPARE(sub.da, QStringLiteral("+4799887766"));
    QCOMPARE(sub.raw, GsmCharTables::encode(text));
    QCOMPARE(sub.text, text);
    // The text is seen going out either by its closing Ctrl-Z in the terminal or by the command in
    // the simulator's log.
    QVERIFY(w.session.terminal().text().contains(QLatin1String("\x1a")) ||
            m_fx->sim.commandLog().contains(QStringLiteral("AT+CMGS=+4799887766")));
    QCOMPARE(db->scalar("SELECT CMGS FROM SMS_Sent").toString(), QString::number(sub.mr) + ":OK");
    // The tick after a send lists the modem's messages.
    QVERIFY(
        waitFor([&] { return m_fx->sim.commandLog().contains(QStringLiteral("AT+CMGL=ALL")); }));
    // A further second of timer ticks must not submit the row again.
    QTest::qWait(1000);
    QCOMPARE(m_fx->sim.submissions().size(), 1);
}

QTEST_MAIN(TestSimSend)
#include "tst_sim_send.moc"
