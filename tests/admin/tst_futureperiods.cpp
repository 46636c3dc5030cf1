// Waiting periods coming into force, one change per send tick.

#include "admin/FuturePeriods.h"
#include "helper_adminfixture.h"

#include <QDeadlineTimer>
#include <QtTest>

using namespace portiva;
using portiva::test::AdminFixture;

namespace
{

const QString kDoor = QStringLiteral("+4711111111");
const QString kUser = QStringLiteral("+4712345678");

} // namespace

class FuturePeriodsTest : public QObject
{
    Q_OBJECT

    // The send tick's walk; each case's fixture is a database of its own, which it reads anew.
    WaitingWalk m_walk;

    static QString rights(AdminFixture &f)
    {
        return f
            .scalar("SELECT group_concat(KeyBruker || '@' || KeyNummer || ' ' || Status || ' ' || "
                    "[Gyldig fra] || '-' || [Gyldig til] || ' ' || FraTid || TilTid || ' ' || "
                    "Konto || ' ' || Saldo, '; ') FROM (SELECT * FROM TBLbrukere ORDER BY rid)")
            .toString();
    }
    // The first tick that changes something, the event loop running between ticks as between
    // the send timer's; Nothing when none does within a few seconds.
    FuturePeriodStep tickUntilAChange(AdminFixture &f)
    {
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            const FuturePeriodStep step = ProcessNewUsers(f.state, m_walk);
            if (step != FuturePeriodStep::Nothing)
                return step;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return FuturePeriodStep::Nothing;
    }
    // count waiting periods, each of a person whose right at the door starts earlier: they wait.
    static void addWaitingBehindRights(AdminFixture &f, int count)
    {
        const QString people = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ");
        f.exec(people.arg(count) +
                   "INSERT INTO TBLbrukere (KeyBruker, KeyNummer, [Gyldig fra], FraTid, [Gyldig "
                   "til], TilTid, Konto, Saldo, Status) SELECT '+4743' || (100000 + i), ?, "
                   "'1/1/2009', '00', '31/12/2026', '24', 'Gjest', '0', 'Aktiv ' FROM n",
               {kDoor});
        f.exec(people.arg(count) +
                   "INSERT INTO NYEbrukere (Bruker, Etternavn, Fornavn, [Gyldig fra], FraTid, "
                   "[Gyldig til], TilTid, Konto, Saldo, Status, KeyNummer) SELECT '+4743' || "
                   "(100000 + i), 'Nilsen', 'Per', '1/1/2030', '00', '2/1/2030', '24', 'Gjest', "
                   "'0', 'NY', ? FROM n",
               {kDoor});
    }
    static QString waiting(AdminFixture &f)
    {
        return f
            .scalar("SELECT group_concat(Bruker || '@' || KeyNummer || ' ' || Status || ' ' || "
                    "[Gyldig fra], '; ') FROM (SELECT * FROM NYEbrukere ORDER BY ID)")
            .toString();
    }

private slots:
    void cleanup() { m_walk.forget(); }

    void nothingWaiting()
    {
        AdminFixture f;
        f.addWaiting(kUser, kDoor, "1/6/2027", "3/6/2027", "Slett");
        QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::Nothing);
        QCOMPARE(f.count("NYEbrukere"), 1);
        QCOMPARE(f.count("TBLbrukere") + f.count("SMS_Sent"), 0);
    }

    void periodMovesInWithItsCommand_data()
    {
        QTest::addColumn<QString>("saldo");
        QTest::addColumn<QString>("until");
        QTest::addColumn<QString>("command");
        QTest::newRow("period") << "0"
                                << "12/5/2009"
                                << "I 12345678>09051000<09051224";
        QTest::newRow("balance") << "10"
                                 << "31/12/2099"
                                 << "I 12345678*10";
    }
    void periodMovesInWithItsCommand()
    {
        QFETCH(QString, saldo);
        QFETCH(QString, until);
        QFETCH(QString, command);
        AdminFixture f;
        // Stored by another writer with dots and a two-digit year: read as dates all the same.
        f.addWaiting(kUser, kDoor, "10.5.09", until, "NY", saldo);
        QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::MovedIn);
        QCOMPARE(f.count("NYEbrukere"), 0);
        QCOMPARE(rights(f),
                 kUser + "@" + kDoor + " Ny 10/5/2009-" + until + " 0024 Gjest " + saldo);
        QCOMPARE(f.queue(), QStringList{kDoor + "|" + command + "|UNSENT"});
        QCOMPARE(f.scalar("SELECT datolng || ' ' || Etternavn FROM SMS_Sent").toString(),
                 QString("39943 Hovedport"));
    }

    void waitingRowsGoInDateOrder()
    {
        AdminFixture f;
        // As text "1/7/2009" sorts before "15/6/2009"; June must go first.
        f.addWaiting(kUser, kDoor, "1/7/2009", "3/7/2009");
        f.addWaiting(kUser, kDoor, "15/6/2009", "17/6/2009");
        QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::MovedIn);
        QVERIFY(rights(f).contains(" Ny 15/6/2009-17/6/2009 "));
        // July waits behind the live June period, tick after tick.
        for (int tick = 0; tick < 3; ++tick)
            QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::Nothing);
        QCOMPARE(waiting(f), kUser + "@" + kDoor + " NY 1/7/2009");
        QCOMPARE(f.count("SMS_Sent"), 1);
    }

    // The live right's registration was never sent: the unit does not know it, and it goes.
    void laterLiveRightNeverSentSwapsBack()
    {
        AdminFixture f;
        f.addRight(kUser, kDoor, "Ny", "1/7/2009");
        f.addQueued(kDoor, "I 12345678>09070100<09070324");
        f.addQueued(kDoor, "K");
        f.addWaiting(kUser, kDoor, "1/6/2009", "3/6/2009");
        int redraws = 0;
        QCOMPARE(ProcessNewUsers(f.state, m_walk, [&] { ++redraws; }), FuturePeriodStep::Swapped);
        QCOMPARE(redraws, 1);
        QCOMPARE(f.count("TBLbrukere"), 0);
        QCOMPARE(waiting(f),
                 kUser + "@" + kDoor + " NY 1/6/2009; " + kUser + "@" + kDoor + " NY 1/7/2009");
        QCOMPARE(f.scalar("SELECT Etternavn || Konto || [Gyldig til] FROM NYEbrukere WHERE "
                          "[Gyldig fra] = '1/7/2009'")
                     .toString(),
                 QString("NilsenGjest31/12/2026"));
        // The July command must not reach the unit before June's.
        QCOMPARE(f.queue(), (QStringList{kDoor + "|I 12345678>09070100<09070324|SLETTET",
                                         kDoor + "|K|UNSENT"}));

        QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::MovedIn);
        QVERIFY(rights(f).contains(" Ny 1/6/2009-3/6/2009 "));
        QCOMPARE(f.queue().last(), kDoor + "|I 12345678>09060100<09060324|UNSENT");
        QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::Nothing);
    }

    // The unit may hold the live period: it is told to remove it first, and the earlier period
    // follows only once the unit's removal reply has taken the right away.
    void laterLiveRightTheUnitHoldsIsRemovedFirst_data()
    {
        QTest::addColumn<QString>("liveStatus");
        QTest::newRow("confirmed") << "Aktiv ";
        QTest::newRow("sent, no answer") << "Registrerer";
        QTest::newRow("from the unit's list") << "AKTIV A1";
    }
    void laterLiveRightTheUnitHoldsIsRemovedFirst()
    {
        QFETCH(QString, liveStatus);
        AdminFixture f;
        f.addRight(kUser, kDoor, liveStatus, "1/7/2009");
        f.addWaiting(kUser, kDoor, "1/6/2009", "3/6/2009");
        QCOMPARE(ProcessNewUsers(f.state, m_walk, {}, AdminFixture::today()),
                 FuturePeriodStep::Swapped);
        QCOMPARE(rights(f), kUser + "@" + kDoor + " Slett 1/7/2009-31/12/2026 0024 Gjest 0");
        QCOMPARE(waiting(f),
                 kUser + "@" + kDoor + " NY 1/6/2009; " + kUser + "@" + kDoor + " NY 1/7/2009");
        QCOMPARE(f.queue(), QStringList{kDoor + "|U 12345678|UNSENT"});
        QCOMPARE(f.scalar("SELECT datolng || ' ' || Etternavn FROM SMS_Sent").toString(),
                 QString("46365 Hovedport"));

        // Both periods wait while the removal is queued, sent, and unanswered; also when an
        // answer to the right's own registration made it "Aktiv" again meanwhile.
        for (const char *status : {"Slett", "Sletter", "Aktiv "}) {
            f.exec("UPDATE TBLbrukere SET Status = ?", {QString::fromLatin1(status)});
            QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::Nothing);
        }
        f.exec("UPDATE SMS_Sent SET CMGS = '3:OK'");
        f.exec("UPDATE TBLbrukere SET Status = 'Sletter'");
        QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::Nothing);
        QCOMPARE(f.count("NYEbrukere"), 2);

        // The unit's removal reply deletes the right: June moves in, July waits behind it.
        f.exec("DELETE FROM TBLbrukere");
        QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::MovedIn);
        QCOMPARE(rights(f), kUser + "@" + kDoor + " Ny 1/6/2009-3/6/2009 0024 Gjest 0");
        QCOMPARE(f.queue().last(), kDoor + "|I 12345678>09060100<09060324|UNSENT");
        QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::Nothing);
        QCOMPARE(waiting(f), kUser + "@" + kDoor + " NY 1/7/2009");
    }

    void whenTheWaitingRowWaits_data()
    {
        QTest::addColumn<QString>("liveStatus");
        QTest::addColumn<QString>("liveFrom");
        QTest::newRow("equal starts") << "Aktiv "
                                      << "1/6/2009";
        QTest::newRow("earlier live start") << "Aktiv "
                                            << "1/5/2009";
        QTest::newRow("live in removal") << "Slett"
                                         << "1/7/2009";
        QTest::newRow("live removal sent") << "Sletter"
                                           << "1/7/2009";
        QTest::newRow("live start unreadable") << "Aktiv "
                                               << "snart";
    }
    void whenTheWaitingRowWaits()
    {
        QFETCH(QString, liveStatus);
        QFETCH(QString, liveFrom);
        AdminFixture f;
        f.addRight(kUser, kDoor, liveStatus, liveFrom);
        f.addWaiting(kUser, kDoor, "1/6/2009", "3/6/2009");
        const QString before = rights(f);
        QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::Nothing);
        QCOMPARE(rights(f), before);
        QCOMPARE(f.count("NYEbrukere"), 1);
        QCOMPARE(f.count("SMS_Sent"), 0);
    }

    // A site with more waiting periods than a tick reads at once: the read goes on behind the
    // window and a later tick walks it; with nothing changed since, ticks read nothing again.
    void manyWaitingPeriodsAreReadBehindTheWindow()
    {
        AdminFixture f;
        addWaitingBehindRights(f, 1500);
        f.addWaiting(kUser, kDoor, "1/6/2009", "3/6/2009");
        QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::Nothing);
        QCOMPARE(f.count("TBLbrukere", "KeyBruker = ?", {kUser}), 0);
        QCOMPARE(tickUntilAChange(f), FuturePeriodStep::MovedIn);
        QCOMPARE(f.count("TBLbrukere", "KeyBruker = ? AND Status = 'Ny'", {kUser}), 1);
        QCOMPARE(f.count("NYEbrukere"), 1500);
        for (int tick = 0; tick < 3; ++tick) {
            QCoreApplication::processEvents();
            QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::Nothing);
        }
        QCOMPARE(f.count("SMS_Sent"), 1);
    }

    // A read that breaks off behind the window holds only the first of a person's periods, not
    // the earlier one further on: walked, it would move the later period in first. Nothing of
    // it is walked; the tick after reads again and moves the earlier one.
    void aReadBrokenOffIsNotWalked()
    {
        AdminFixture f;
        f.addWaiting(kUser, kDoor, "1/8/2009", "3/8/2009");
        addWaitingBehindRights(f, 1500);
        f.addWaiting(kUser, kDoor, "1/6/2009", "3/6/2009");
        QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::Nothing);
        // The slices behind the window find no table: the read ends early.
        f.exec("ALTER TABLE NYEbrukere RENAME TO Gone");
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        f.exec("ALTER TABLE Gone RENAME TO NYEbrukere");
        QCOMPARE(tickUntilAChange(f), FuturePeriodStep::MovedIn);
        QCOMPARE(f.count("TBLbrukere", "KeyBruker = ?", {kUser}), 1);
        QVERIFY2(rights(f).contains(kUser + "@" + kDoor + " Ny 1/6/2009-3/6/2009 "),
                 qPrintable(rights(f)));
        QCOMPARE(f.count("NYEbrukere"), 1501);
    }

    // While a read goes on behind the window, the tick walks the last one read whole; what it
    // finds there is taken as the person's periods stand now: a period gone since moves nothing,
    // and a person's earlier period added since goes first.
    void aReadNoLongerCurrentMovesOnlyWhatIsDueNow()
    {
        AdminFixture f;
        addWaitingBehindRights(f, 600);
        // Due, but held back while the right it would go ahead of is on its way out.
        f.addRight(kUser, kDoor, "Slett", "1/8/2009");
        const qint64 gone = f.addWaiting(kUser, kDoor, "1/7/2009", "3/7/2009");
        QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::Nothing);

        f.exec("DELETE FROM NYEbrukere WHERE ID = ?", {gone});
        f.exec("UPDATE TBLbrukere SET Status = 'Aktiv ' WHERE KeyBruker = ?", {kUser});
        // Read again behind the window: the walk meanwhile is of the read before.
        QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::Nothing);
        QCOMPARE(f.count("SMS_Sent") + f.count("NYEbrukere", "Bruker = ?", {kUser}), 0);

        const QString other = QStringLiteral("+4787654321");
        f.addRight(other, kDoor, "Slett", "1/8/2009");
        f.addWaiting(other, kDoor, "1/7/2009", "3/7/2009");
        QCOMPARE(tickUntilAChange(f), FuturePeriodStep::Nothing);
        QVERIFY(!f.scalar("SELECT 1 FROM TBLbrukere WHERE KeyBruker = ?", {kUser}).isNull());
        // The person's later period is due in the read walked, and an earlier one has come
        // since: the earlier one goes first.
        f.exec("DELETE FROM TBLbrukere WHERE KeyBruker = ?", {other});
        f.addWaiting(other, kDoor, "1/6/2009", "3/6/2009");
        QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::MovedIn);
        QVERIFY(rights(f).contains(other + "@" + kDoor + " Ny 1/6/2009-3/6/2009 "));
        QCOMPARE(waiting(f).count(other), 1);
    }

    void otherUnitsAndStatusesMoveIn()
    {
        AdminFixture f;
        // A right at another unit is no obstacle.
        f.addRight(kUser, "+4722222222", "Aktiv ", "1/1/2009");
        f.addWaiting(kUser, kDoor, "1/6/2009", "3/6/2009");
        QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::MovedIn);
        QCOMPARE(f.count("TBLbrukere", "KeyNummer = ?", {kDoor}), 1);

        // After the first "NY" row the walk takes rows of any status; those move in silently.
        f.addWaiting("+4787654321", kDoor, "1/5/2009", "3/5/2009");
        f.addRight("+4787654321", kDoor, "Aktiv ", "1/1/2009");
        f.addWaiting("+4799999999", "+4733333333", "2/5/2009", "3/5/2009", "Venter");
        QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::MovedIn);
        QCOMPARE(
            f.scalar("SELECT Status FROM TBLbrukere WHERE KeyBruker = '+4799999999'").toString(),
            QString("Ny"));
        QCOMPARE(f.count("SMS_Sent"), 1);
        // The unit is not in the table: the command goes without a name.
        f.addWaiting("+4755555555", "+4733333333", "1/1/2010", "3/1/2010");
        QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::MovedIn);
        QVERIFY(
            f.scalar("SELECT Etternavn FROM SMS_Sent WHERE TilNummer = '+4733333333'").isNull());
    }

    void unhandleableRowsWait_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("saldo");
        QTest::addColumn<QVariant>("konto");
        QTest::newRow("impossible start") << "31/2/2009"
                                          << "0" << QVariant("Gjest");
        QTest::newRow("unreadable balance") << "1/5/2009"
                                            << "ti" << QVariant("Gjest");
        QTest::newRow("no account") << "1/5/2009"
                                    << "0" << QVariant();
    }
    void unhandleableRowsWait()
    {
        QFETCH(QString, from);
        QFETCH(QString, saldo);
        QFETCH(QVariant, konto);
        AdminFixture f;
        const qint64 bad = f.addWaiting("+4787654321", kDoor, from, "3/6/2009", "NY", saldo, konto);
        f.addWaiting(kUser, kDoor, "1/6/2009", "3/6/2009");
        QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::MovedIn);
        QCOMPARE(f.scalar("SELECT KeyBruker FROM TBLbrukere").toString(), kUser);
        QCOMPARE(f.count("NYEbrukere", "ID = ?", {bad}), 1);
        QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::Nothing);
    }

    void storedHoursMoveInAsTwoDigits()
    {
        AdminFixture f;
        const qint64 bad = f.addWaiting("+4787654321", kDoor, "1/5/2009", "3/5/2009");
        f.exec("UPDATE NYEbrukere SET TilTid = '25' WHERE ID = ?", {bad});
        const qint64 padded = f.addWaiting(kUser, kDoor, "1/6/2009", "3/6/2009");
        f.exec("UPDATE NYEbrukere SET FraTid = '7', TilTid = ' 9' WHERE ID = ?", {padded});
        QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::MovedIn);
        QCOMPARE(rights(f), kUser + "@" + kDoor + " Ny 1/6/2009-3/6/2009 0709 Gjest 0");
        QCOMPARE(f.queue(), QStringList{kDoor + "|I 12345678>09060107<09060309|UNSENT"});
        // An hour the unit could not read: the period waits, nothing is sent for it.
        QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::Nothing);
        QCOMPARE(f.count("NYEbrukere", "ID = ?", {bad}), 1);
    }

    void failedMoveChangesNothing()
    {
        AdminFixture f;
        f.addWaiting(kUser, kDoor, "1/6/2009", "3/6/2009");
        f.exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON SMS_Sent BEGIN "
               "SELECT RAISE(ABORT, 'disk full'); END");
        QVERIFY_THROWS_EXCEPTION(std::exception, ProcessNewUsers(f.state, m_walk));
        f.exec("DROP TRIGGER refuse");
        QCOMPARE(f.count("NYEbrukere"), 1);
        QCOMPARE(f.count("TBLbrukere") + f.count("SMS_Sent"), 0);
        // The next tick does the whole move.
        QCOMPARE(ProcessNewUsers(f.state, m_walk), FuturePeriodStep::MovedIn);
        QCOMPARE(f.count("NYEbrukere"), 0);
        QCOMPARE(f.count("SMS_Sent"), 1);
    }
};

QTEST_MAIN(FuturePeriodsTest)
#include "tst_futureperiods.moc"
