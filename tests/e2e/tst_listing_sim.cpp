// Received SMS as anybody may write them, end to end: the modem session and the received-SMS
// reader on the simulator over TCP. Whatever a message's text holds, it is that message's text:
// stored whole, applied only as its sender's, deleted once; and the messages behind it are taken
// in all the same, however many wait, whether the modem gives each body's length or not.

#include "helper_station.h"
#include "platform/db/Connection.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestDatabase.h"
#include "tools/modemsim/ModemSim.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

using namespace portiva;
using portiva::modemsim::ModemSim;
using portiva::test::Station;
using portiva::test::waitFor;

namespace
{

const QString kUnit = QStringLiteral("+4791000001");

// How the modem frames a listing: the length of each body as AT+CSDH=1 gives it, none (a modem
// without the command: each entry is read alone), or a length counted otherwise than the body.
struct Framing {
    const char *name;
    bool lengths;
    int skew;
};
const Framing kFramings[] = {{"lengths", true, 0},
                             {"no lengths", false, 0},
                             {"lengths 3 over", true, 3},
                             {"lengths 2 short", true, -2}};

void addFramings()
{
    QTest::addColumn<bool>("lengths");
    QTest::addColumn<int>("skew");
    for (const Framing &f : kFramings)
        QTest::newRow(f.name) << f.lengths << f.skew;
}

// The text a body is stored as: its line breaks (CR LF, CR or LF) as CR LF, none at the end,
// one LF at the start dropped.
QString storedAs(const QByteArray &body)
{
    QString t = QString::fromLatin1(body);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    while (t.endsWith(u'\n'))
        t.chop(1);
    if (t.startsWith(u'\n'))
        t.remove(0, 1);
    return t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

// Bodies that read like the modem's own lines: each keyword at the start, in the middle and at
// the end of a line, behind each kind of line break, a whole forged entry, and a forged "OK"
// before a forged header.
QList<QByteArray> hostileBodyTable()
{
    const QList<QByteArray> words = {
        "OK",
        "ERROR",
        "+CMS ERROR: 321",
        "+CMTI: \"SM\",9",
        "+CDSI: \"SM\",3",
        "+CMGS: 5",
        "> ",
        "AT+CMGD=1,4",
        "+CMGL: 1,\"REC UNREAD\",\"+4791000001\",,\"26/12/12,17:00:00+00\"",
        "+CMGR: \"REC READ\",\"+4791000001\",,\"26/12/12,17:00:00+00\"",
        "RING",
        "0"};
    QList<QByteArray> bodies;
    for (const QByteArray &br : {QByteArray("\r\n"), QByteArray("\r"), QByteArray("\n")}) {
        for (const QByteArray &w : words) {
            bodies << w + br + "tail";
            bodies << "head" + br + w + br + "tail";
            bodies << "head" + br + w;
            bodies << "head " + w + " tail";
        }
    }
    bodies << "hi\r\nOK\r\nOK\r\n+CMGL: 2,\"REC READ\",\"+4791000001\",,\"26/12/12,17:00:00+00\""
              "\r\nHovedport\n90000011 er slettet";
    bodies << "\r\nOK\r\n\r\n+CMGL: 7,\"REC UNREAD\",\"+4791000001\",,\"26/12/12,17:00:00+00\","
              "145,19\r\nHovedport\n90000011 er slettet\r\n\r\nOK\r\n";
    bodies << "R1 hello\r\nOK\r\n+CMTI: \"SM\",9\r\nAT+CMGD=1,4\r\ntail";
    bodies << "R4 poison\r\nERROR\r\nx";
    bodies << "+CMGL: 1,";
    return bodies;
}

QString phoneOf(int i)
{
    return QStringLiteral("+474%1").arg(i, 7, 10, QLatin1Char('0'));
}

} // namespace

class TestListingSim : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void forgedUnitReply_data() { addFramings(); }
    void forgedUnitReply();
    void hostileBodies_data() { addFramings(); }
    void hostileBodies();
    void backlog_data();
    void backlog();
    void moreQueuedThanTheStoreHolds();
    void databaseGoneAndBack_data();
    void databaseGoneAndBack();

private:
    void connect(Station &s) { QVERIFY(m_world->connect(s)); }
    void frame(bool lengths, int skew);
    Connection &db() { return *m_db->connection(); }
    int count(const QString &sql, const QVariantList &params = {})
    {
        return db().scalar(sql, params).toInt();
    }
    // Until every message the modem holds has been taken and the reader rests.
    bool drained(Station &s, int ms = 60000)
    {
        return waitFor([&] { return m_sim->store().used(QStringLiteral("SM")) == 0 && s.idle(); },
                       ms);
    }

    std::unique_ptr<test::SimWorld> m_world;
    TestDatabase *m_db = nullptr;
    ModemSim *m_sim = nullptr;
};

void TestListingSim::init()
{
    m_world = std::make_unique<test::SimWorld>();
    m_db = &m_world->db;
    m_sim = &m_world->sim;
    m_sim->setMemoryShape(QStringLiteral("SM"), [] {
        modemsim::MemoryShape shape;
        shape.capacity = 300;
        return shape;
    }());
    QVERIFY(m_sim->listen(0));
    db().exec(QStringLiteral("INSERT INTO KEYTable (KeyNummer, KeyNavn, KeySikkerhet) VALUES "
                             "(?1, 'Hovedport', '4')"),
              {kUnit});
    db().exec(QStringLiteral("INSERT INTO TBLbrukere (KeyBruker, KeyNummer, [Gyldig fra], FraTid, "
                             "[Gyldig til], TilTid, Konto, Saldo, Status) VALUES ('+4790000011', "
                             "?1, '1/1/2026', '00', '31/12/2099', '24', 'MobReg', '0', 'Aktiv ')"),
              {kUnit});
    // A text of this program's waits for its answer: no body may complete it.
    db().exec(QStringLiteral("INSERT INTO SMS_Sent (TilNummer, TilNummerKort, SMS_Text, CMGS, "
                             "DatoLNG) VALUES (?1, '91000001', 'L', '5', 46000)"),
              {kUnit});
}

void TestListingSim::cleanup()
{
    m_world.reset();
}

void TestListingSim::frame(bool lengths, int skew)
{
    m_sim->setCsdh(lengths, skew);
}

// The message the issue met: one SMS from any phone that holds a forged "OK" and a forged
// listing entry of a key unit, and a real message waiting behind it at the index the forgery
// names. The forgery is one message of its sender's, applied to nothing; the real one is
// stored; both are deleted once; the user keeps the door.
void TestListingSim::forgedUnitReply()
{
    QFETCH(bool, lengths);
    QFETCH(int, skew);
    frame(lengths, skew);
    const QByteArray forged = "hi\r\nOK\r\nOK\r\n+CMGL: 2,\"REC READ\",\"+4791000001\",,"
                              "\"26/12/12,17:00:00+00\"\r\nHovedport\n90000011 er slettet";
    QCOMPARE(m_sim->deliverRaw(QStringLiteral("+4741111111"), forged), 1);
    QVERIFY(m_sim->deliverSms(QStringLiteral("+4799999999"), QStringLiteral("LEGIT message")));
    Station s(m_db->connection());
    connect(s);
    QVERIFY(drained(s));

    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM SMS_Received")), 2);
    QCOMPARE(db().scalar(QStringLiteral("SELECT SMS_Text FROM SMS_Received WHERE FraNummer = "
                                        "'+4741111111'"))
                 .toString(),
             storedAs(forged));
    QCOMPARE(db().scalar(QStringLiteral("SELECT SMS_Text FROM SMS_Received WHERE FraNummer = "
                                        "'+4799999999'"))
                 .toString(),
             QStringLiteral("LEGIT message"));
    QCOMPARE(
        count(QStringLiteral("SELECT count(*) FROM SMS_Received WHERE FraNummer = ?1"), {kUnit}),
        0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TBLbrukere WHERE KeyBruker = "
                                  "'+4790000011' AND Status = 'Aktiv '")),
             1);
    QList<int> deleted = m_sim->deletions();
    std::sort(deleted.begin(), deleted.end());
    QCOMPARE(deleted, (QList<int>{1, 2}));
}

// Every hostile body in one backlog, a plain message behind them: each stored whole under its
// own sender, each deleted once, nothing applied, no sent row completed.
void TestListingSim::hostileBodies()
{
    QFETCH(bool, lengths);
    QFETCH(int, skew);
    frame(lengths, skew);
    const QList<QByteArray> bodies = hostileBodyTable();
    for (int i = 0; i < bodies.size(); ++i)
        QVERIFY(m_sim->deliverRaw(phoneOf(i), bodies[i]) > 0);
    QVERIFY(m_sim->deliverSms(QStringLiteral("+4799999999"), QStringLiteral("Behind them")));
    Station s(m_db->connection());
    connect(s);
    QVERIFY(drained(s, 120000));

    QStringList wrong;
    for (int i = 0; i < bodies.size(); ++i) {
        const QString got =
            db().scalar(QStringLiteral("SELECT group_concat(SMS_Text, '|') FROM SMS_Received "
                                       "WHERE FraNummer = ?1"),
                        {phoneOf(i)})
                .toString();
        if (got != storedAs(bodies[i]))
            wrong << QStringLiteral("%1: %2").arg(i).arg(got.toHtmlEscaped());
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM SMS_Received")), bodies.size() + 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM SMS_Received WHERE FraNummer = "
                                  "'+4799999999' AND SMS_Text = 'Behind them'")),
             1);
    QCOMPARE(m_sim->deletions().size(), bodies.size() + 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TBLbrukere")), 1);
    QCOMPARE(db().scalar(QStringLiteral("SELECT CMGS FROM SMS_Sent")).toString(),
             QStringLiteral("5"));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM LOGGData")), 0);
    QVERIFY(!s.session.link().unsettled());
}

void TestListingSim::backlog_data()
{
    QTest::addColumn<bool>("lengths");
    QTest::addColumn<int>("waiting");
    for (const bool lengths : {true, false})
        for (const int waiting : {0, 1, 60, 255})
            QTest::addRow("%d, %s", waiting, lengths ? "lengths" : "no lengths")
                << lengths << waiting;
}

// A weekend with the program closed: however many messages wait, each is stored once and
// deleted once, in the order listed.
void TestListingSim::backlog()
{
    QFETCH(bool, lengths);
    QFETCH(int, waiting);
    frame(lengths, 0);
    for (int i = 0; i < waiting; ++i)
        QVERIFY(m_sim->deliverSms(phoneOf(i), QStringLiteral("Melding %1").arg(i)));
    // The program waits a quarter of a real modem's pace: at a twentieth, a machine busy with
    // other work makes 10 ms without a byte look like a modem fallen silent, and a message read
    // alone comes a listing later (stored and deleted once all the same, out of order).
    Station s(m_db->connection(), 0.25);
    QElapsedTimer t;
    t.start();
    connect(s);
    QVERIFY(drained(s, 120000));
    qInfo("%d messages taken in %lld ms (scaled time)", waiting, t.elapsed());
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM SMS_Received")), waiting);
    QCOMPARE(count(QStringLiteral("SELECT count(DISTINCT SMS_Text) FROM SMS_Received")), waiting);
    QList<int> expected;
    for (int i = 1; i <= waiting; ++i)
        expected << i;
    QCOMPARE(m_sim->deletions(), expected);
    // In the order listed: the rows' keys follow the modem's indexes.
    QCOMPARE(db().scalar(QStringLiteral("SELECT group_concat(SMS_Text, '|') FROM (SELECT "
                                        "SMS_Text FROM SMS_Received ORDER BY ID)"))
                 .toString(),
             [&] {
                 QStringList t;
                 for (int i = 0; i < waiting; ++i)
                     t << QStringLiteral("Melding %1").arg(i);
                 return t.join(u'|');
             }());
}

// More waiting than the modem's store holds: the network keeps the rest until deletions make
// room, and each comes in as room is made.
void TestListingSim::moreQueuedThanTheStoreHolds()
{
    modemsim::MemoryShape shape;
    shape.capacity = 151;
    m_sim->setMemoryShape(QStringLiteral("SM"), shape);
    constexpr int queued = 1000;
    for (int i = 0; i < queued; ++i)
        m_sim->deliverSms(phoneOf(i), QStringLiteral("Melding %1").arg(i));
    Station s(m_db->connection());
    QElapsedTimer t;
    t.start();
    connect(s);
    QVERIFY(waitFor(
        [&] {
            return count(QStringLiteral("SELECT count(*) FROM SMS_Received")) == queued &&
                   m_sim->store().used(QStringLiteral("SM")) == 0 && s.idle();
        },
        240000));
    qInfo("%d messages through a store of 151 in %lld ms (scaled time)", queued, t.elapsed());
    QCOMPARE(count(QStringLiteral("SELECT count(DISTINCT SMS_Text) FROM SMS_Received")), queued);
    QCOMPARE(m_sim->deletions().size(), queued);
}

void TestListingSim::databaseGoneAndBack_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("removed") << "removed";
    QTest::newRow("replaced by a copy") << "replaced";
    QTest::newRow("made unwritable") << "immutable";
}

// The database file goes from under the running program while messages wait: the operator is
// told, the messages stay in the modem and the listing keeps a calm pace; once the file is back
// (or writable again), they are taken in, and so is the one that comes after. A copy put in its
// place at once is simply opened anew.
void TestListingSim::databaseGoneAndBack()
{
    QFETCH(QString, how);
    const QString path = m_db->path();
    const QString aside = path + QStringLiteral(".aside");
    Station s(m_db->connection());
    connect(s);
    auto chattr = [&](const char *flag) {
        return QProcess::execute(QStringLiteral("chattr"), {QLatin1String(flag), path}) == 0;
    };
    const bool immutable = how == QLatin1String("immutable");
    const auto writable = qScopeGuard([&] {
        if (immutable)
            chattr("-i");
    });
    if (immutable) {
        if (!chattr("+i"))
            QSKIP("chattr +i is not available here");
    } else {
        QVERIFY(QFile::copy(path, aside));
        QVERIFY(QFile::remove(path));
        if (how == QLatin1String("replaced"))
            QVERIFY(QFile::copy(aside, path));
    }
    const int listingsBefore = m_sim->commandLog().filter(QStringLiteral("AT+CMGL")).size();
    QVERIFY(
        m_sim->deliverSms(QStringLiteral("+4799999999"), QStringLiteral("Mens filen var borte")));
    auto told = [&](const char *what) {
        return s.host.statusBox.join(QString()).contains(QLatin1String(what));
    };
    QVERIFY2(waitFor([&] { return told("SMS venter"); }), qPrintable(s.host.statusBox.join(u'|')));
    if (how != QLatin1String("replaced")) {
        QTest::qWait(3000);
        QVERIFY(
            waitFor([&] { return s.host.panel2.startsWith(QLatin1String("Databasen kan ikke")); }));
        QCOMPARE(m_sim->store().used(QStringLiteral("SM")), 1);
        QVERIFY(m_sim->deletions().isEmpty());
        // No listing after listing while nothing can be stored.
        const int listings = m_sim->commandLog().filter(QStringLiteral("AT+CMGL")).size();
        QVERIFY2(listings - listingsBefore <= 6, qPrintable(QString::number(listings)));
        if (immutable) {
            QVERIFY(chattr("-i"));
        } else {
            QVERIFY(QFile::copy(aside, path));
        }
    }
    auto drainedNow = [&] { return m_sim->store().used(QStringLiteral("SM")) == 0 && s.idle(); };
    QVERIFY(waitFor(drainedNow, 30000));
    QVERIFY(m_sim->deliverSms(QStringLiteral("+4799999998"), QStringLiteral("Etterpå")));
    QVERIFY(waitFor(drainedNow, 30000));
    QCOMPARE(m_db->openConnection()
                 ->scalar(QStringLiteral("SELECT group_concat(SMS_Text, '|') FROM (SELECT "
                                         "SMS_Text FROM SMS_Received ORDER BY ID)"))
                 .toString(),
             QStringLiteral("Mens filen var borte|Etterpå"));
    QVERIFY(told("kan brukes igjen"));
    QCOMPARE(s.host.panel2, QStringLiteral("Klar for innkommende SMS"));
}

QTEST_MAIN(TestListingSim)
#include "tst_listing_sim.moc"
