// Received SMS end to end: the modem session and the received-SMS reader on the simulator over
// TCP, on real time scaled down.

#include "helper_station.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestDatabase.h"
#include "tools/modemsim/ModemSim.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

using namespace portiva;
using portiva::modemsim::ModemSim;
using portiva::test::Station;
using portiva::test::waitFor;

namespace
{

int count(Connection &db, const QString &sql)
{
    return db.scalar(sql).toInt();
}

// A text to +4741234567 queued as the user panel queues one.
void queueText(Connection &db)
{
    db.exec(QStringLiteral("INSERT INTO SMS_Sent (TilNummer, TilNummerKort, SMS_Text, CMGS, "
                           "TimeSent, TimeReceived, ReceivedStatus, Dato, DatoLNG) VALUES "
                           "('+4741234567', '41234567', 'Hei', 'UNSENT', 'NA', 'NA', 'NA', "
                           "'2009-05-10', 39943)"));
}

QString cmgsOf(Connection &db)
{
    return db.scalar(QStringLiteral("SELECT CMGS FROM SMS_Sent")).toString();
}

// The resident memory of this process (the program and the simulator), in KiB.
qint64 residentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

class TestInboxSim : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void receivedSmsStoredOnceAndDeleted();
    void reportCompletesSentRow();
    void endlessListingStoresEachMessageOnce();
    void listingBrokenOffAfterASendIsListedAgain_data();
    void listingBrokenOffAfterASendIsListedAgain();
    void reportCompletesInterruptedRow();

private:
    void connect(Station &s, bool reports) { QVERIFY(m_world->connect(s, reports)); }

    std::unique_ptr<test::SimWorld> m_world;
    TestDatabase *m_db = nullptr;
    ModemSim *m_sim = nullptr;
};

void TestInboxSim::init()
{
    m_world = std::make_unique<test::SimWorld>();
    m_db = &m_world->db;
    m_sim = &m_world->sim;
    m_sim->setClock(QDateTime(QDate(2009, 5, 10), QTime(14, 3, 27)), 8);
    QVERIFY(m_sim->listen(0));
}

void TestInboxSim::cleanup()
{
    m_world.reset();
}

void TestInboxSim::receivedSmsStoredOnceAndDeleted()
{
    Station s(m_db->connection());
    connect(s, false);
    m_db->connection()->exec(
        QStringLiteral("INSERT INTO Katalog (Bruker, Etternavn, Fornavn, BrukerKort) VALUES "
                       "('+4741234567', 'Testesen', 'Kari', '41234567')"));

    const QStringList answer = m_sim->control(QStringLiteral("sms +4741234567 \"Hei du\""));
    QCOMPARE(answer.value(answer.size() - 1), QStringLiteral("OK"));
    QVERIFY(waitFor([&] { return !m_sim->deletions().isEmpty(); }));
    // A few more polls: nothing is listed again, nothing stored twice.
    QTest::qWait(1000);

    Connection &db = *m_db->connection();
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM SMS_Received")), 1);
    QCOMPARE(db.scalar(QStringLiteral("SELECT FraNummer || '|' || FraNummerKort || '|' || "
                                      "Etternavn || '|' || Fornavn || '|' || SMS_Text FROM "
                                      "SMS_Received"))
                 .toString(),
             QStringLiteral("+4741234567|41234567|Testesen|Kari|Hei du"));
    QCOMPARE(db.scalar(QStringLiteral("SELECT Dato FROM SMS_Received")).toString().size(), 17);
    QCOMPARE(m_sim->deletions().size(), 1);
    QVERIFY(
        m_sim->commandLog().contains(QStringLiteral("AT+CMGD=%1").arg(m_sim->deletions().first())));
    QVERIFY(s.reloads >= 1);
    QVERIFY(s.state.ReloadRequested);
    QVERIFY(!s.flags.ReadingMessages);
    QVERIFY(s.TimerCom.isActive());
}

void TestInboxSim::reportCompletesSentRow()
{
    Station s(m_db->connection());
    connect(s, true);
    QVERIFY(s.session.context().deliveryReportsOn);
    Connection &db = *m_db->connection();
    queueText(db);
    auto cmgs = [&] { return cmgsOf(db); };
    QVERIFY(waitFor([&] { return cmgs().endsWith(QLatin1String(":OK")); }, 30000));
    QCOMPARE(m_sim->submissions().size(), 1);
    QCOMPARE(cmgs(), QString::number(m_sim->submissions().first().mr) + QStringLiteral(":OK"));
    QCOMPARE(db.scalar(QStringLiteral("SELECT ReceivedStatus FROM SMS_Sent")).toString(),
             QStringLiteral("OK"));
    for (const char *column : {"TimeSent", "TimeReceived"}) {
        const QString t =
            db.scalar(QStringLiteral("SELECT %1 FROM SMS_Sent").arg(QLatin1String(column)))
                .toString();
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d,\\d\\d:\\d\\d:\\d\\d$"))
                     .match(t)
                     .hasMatch(),
                 qPrintable(t));
    }
    // The report is taken from the modem and nothing is stored as a received SMS.
    QVERIFY(waitFor([&] { return !m_sim->deletions().isEmpty(); }));
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM SMS_Received")), 0);
}

void TestInboxSim::endlessListingStoresEachMessageOnce()
{
    Station s(m_db->connection());
    connect(s, false);
    Connection &db = *m_db->connection();
    const QStringList bodies{QStringLiteral("Dør 1 åpnet"), QStringLiteral("Port stengt"),
                             QStringLiteral("Saldo 40")};
    m_sim->control(QStringLiteral("fault AT+CMGL endless"));
    for (int i = 0; i < bodies.size(); ++i)
        QVERIFY(m_sim->deliverSms(QStringLiteral("+474123456%1").arg(i), bodies[i]));

    // Far more than the receive buffer holds goes by while the listing runs.
    const qint64 before = residentKiB();
    QVERIFY(before > 0);
    qint64 peak = before;
    QVERIFY(waitFor(
        [&] {
            peak = qMax(peak, residentKiB());
            return m_sim->endlessBytes() > 24 * 1024 * 1024;
        },
        120000));
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer keeps freed memory aside on purpose, and shadows all of it: the bound
    // is the plain build's, and this one only says that the memory does not grow without end.
    constexpr qint64 boundKiB = 1536 * 1024;
#else
    constexpr qint64 boundKiB = 48 * 1024;
#endif
    QVERIFY2(peak - before < boundKiB, qPrintable(QString::number(peak - before)));
    auto headerRows = [&] {
        return count(db, QStringLiteral("SELECT count(*) FROM SMS_Received WHERE SMS_Text "
                                        "LIKE '%+CMGL:%'"));
    };
    auto duplicateRows = [&] {
        return count(db, QStringLiteral("SELECT count(*) - count(DISTINCT SMS_Text) FROM "
                                        "SMS_Received"));
    };
    QCOMPARE(headerRows(), 0);
    QCOMPARE(duplicateRows(), 0);
    QVERIFY(m_sim->deletions().isEmpty());

    // The modem answers whole listings again: the next one takes every message, once.
    m_sim->control(QStringLiteral("fault clear AT+CMGL"));
    QVERIFY(waitFor([&] { return m_sim->store().used(QStringLiteral("SM")) == 0; }, 60000));
    QTest::qWait(1000);
    QCOMPARE(headerRows(), 0);
    QCOMPARE(duplicateRows(), 0);
    QStringList stored;
    for (int i = 0; i < bodies.size(); ++i)
        stored << db.scalar(QStringLiteral("SELECT group_concat(SMS_Text, '|') FROM "
                                           "SMS_Received WHERE FraNummer = ?1"),
                            {QStringLiteral("+474123456%1").arg(i)})
                      .toString();
    QCOMPARE(stored, bodies);
    QCOMPARE(m_sim->deletions().size(), bodies.size());
    QVERIFY2(residentKiB() - before < boundKiB, qPrintable(QString::number(residentKiB())));
}

void TestInboxSim::listingBrokenOffAfterASendIsListedAgain_data()
{
    QTest::addColumn<bool>("lengths");
    QTest::addColumn<QString>("fault");
    QTest::newRow("the listing never ends") << true << QStringLiteral("AT+CMGL noend");
    QTest::newRow("no answer to the listing") << true << QStringLiteral("AT+CMGL silence");
    QTest::newRow("the listing refused") << true << QStringLiteral("AT+CMGL error");
    // Without lengths each message is read alone, and it is that read that breaks off.
    QTest::newRow("the read alone never ends") << false << QStringLiteral("AT+CMGR noend");
    QTest::newRow("no answer to the read alone") << false << QStringLiteral("AT+CMGR silence");
}

// A send leaves the poll at its slow pace, past which it lists only for a notice. A message
// whose notice came then and whose listing broke off gets no notice again: the poll lists
// until a listing is taken whole, and the message after it is taken in as well.
void TestInboxSim::listingBrokenOffAfterASendIsListedAgain()
{
    QFETCH(bool, lengths);
    QFETCH(QString, fault);
    m_sim->setCsdh(lengths);
    Station s(m_db->connection());
    connect(s, false);
    Connection &db = *m_db->connection();
    queueText(db);
    QVERIFY(waitFor([&] { return cmgsOf(db).endsWith(QLatin1String(":OK")); }));
    QCOMPARE(m_sim->control(QStringLiteral("fault %1 times=1").arg(fault)).last(),
             QStringLiteral("OK"));
    QVERIFY(m_sim->deliverSms(QStringLiteral("+4741234599"), QStringLiteral("Svar 1")));
    const auto stored = [&] {
        return db
            .scalar(QStringLiteral("SELECT group_concat(SMS_Text, '|') FROM (SELECT "
                                   "SMS_Text FROM SMS_Received ORDER BY ID)"))
            .toString();
    };
    QVERIFY2(waitFor([&] { return !stored().isEmpty(); }, 20000), qPrintable(stored()));
    QVERIFY(m_sim->deliverSms(QStringLiteral("+4741234598"), QStringLiteral("Svar 2")));
    QVERIFY2(
        waitFor([&] { return m_sim->store().used(QStringLiteral("SM")) == 0 && s.idle(); }, 20000),
        qPrintable(stored()));
    QCOMPARE(stored(), QStringLiteral("Svar 1|Svar 2"));
    QCOMPARE(m_sim->deletions().size(), 2);
}

// The link drops after the text went out and before its reference: the row shows the send as
// cut off. The modem sent it all the same, and its status report, listed after the reconnect,
// completes the row as delivered.
void TestInboxSim::reportCompletesInterruptedRow()
{
    Station s(m_db->connection());
    connect(s, true);
    Connection &db = *m_db->connection();
    db.exec(QStringLiteral("INSERT INTO SMS_Sent (TilNummer, TilNummerKort, SMS_Text, CMGS, "
                           "DatoLNG) VALUES ('+4741234567', '41234567', 'Hei', 'UNSENT', 39943)"));
    auto cmgs = [&] { return cmgsOf(db); };
    m_sim->setCmgsDelay(4000);
    QObject::connect(m_sim, &ModemSim::submitted, m_sim,
                     [this] { QTimer::singleShot(0, m_sim, &ModemSim::dropLink); });
    QVERIFY(waitFor([&] { return cmgs() == QLatin1String("Avbrutt, kanskje sendt"); }, 30000));
    QVERIFY(waitFor([&] { return !s.state.ModemReady; }));
    QTest::qWait(200); // the status report reaches the modem's storage meanwhile
    connect(s, true);
    QVERIFY(waitFor([&] { return cmgs().endsWith(QLatin1String(":OK")); }, 30000));
    QCOMPARE(m_sim->submissions().size(), 1);
    QCOMPARE(cmgs(), QString::number(m_sim->submissions().first().mr) + QStringLiteral(":OK"));
    QCOMPARE(db.scalar(QStringLiteral("SELECT ReceivedStatus FROM SMS_Sent")).toString(),
             QStringLiteral("OK"));
}

QTEST_MAIN(TestInboxSim)
#include "tst_inbox_sim.moc"
