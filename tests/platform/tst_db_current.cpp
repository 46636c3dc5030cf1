// Whether a set's rows are still the query's answer, and a set brought up to date by reading
// again only the rows this connection's own writes changed.

#include "helper_db.h"

#include <QtTest>

using namespace portiva;
using namespace portiva::testdb;

namespace
{

// Rights rid 1–4 belong to unit +479 and rid 5 to +478, so rightsOfUnit with "+479" reads four
// rows. SMS_Sent is in no query of the set, which makes it the table that is not read.
const char *rows = "INSERT INTO Katalog (rid, Bruker, Etternavn) VALUES (1, '+471', 'Berg'), "
                   "(2, '+472', 'Dal'), (3, '+473', 'Aas'), (4, '+474', 'Eik');"
                   "INSERT INTO TBLbrukere (rid, KeyBruker, KeyNummer, Status) VALUES "
                   "(1, '+471', '+479', 'Aktiv'), (2, '+472', '+479', 'NY'), "
                   "(3, '+473', '+479', 'Aktiv'), (4, '+474', '+479', 'Aktiv'), "
                   "(5, '+475', '+478', 'Aktiv');"
                   "INSERT INTO SMS_Sent (TilNummer, CMGS) VALUES ('+479', 'UNSENT');";

// One unit's rights with the names of their holders, as the user grid lists them.
QString rightsOfUnit(const QString &order = "t.rid")
{
    // The set reads two tables, TBLbrukere and Katalog. The LEFT JOIN keeps a right whose holder
    // has no catalogue entry, and `order` is pasted in as SQL text.
    return "SELECT t.KeyBruker, k.Etternavn, t.Status, t.rid FROM TBLbrukere t LEFT JOIN "
           "Katalog k ON k.Bruker = t.KeyBruker WHERE t.KeyNummer = ? ORDER BY " +
           order;
}

// A change of this many rights in one go is more than the connection keeps notes of.
const char *manyRights = "INSERT INTO TBLbrukere (KeyBruker, KeyNummer) WITH RECURSIVE n(i) AS "
                         "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) SELECT "
                         "'+4740' || i, '+470' FROM n";

// Every set in these tests is opened on a connection that has had addChangeCounters called on it
// first.
std::shared_ptr<Connection> countedConnection(const Fixture &fixture)
{
    auto c = fixture.open();
    c->addChangeCounters();
    return c;
}

} // namespace

// Checks when a set knows its rows are out of date, and when it patches them by reading only the
// changed rows instead of running its query again.
class TestDbCurrent : public QObject
{
    Q_OBJECT
private slots:
    void stillCurrent_data();
    void stillCurrent();
    void editedClosedAndDeferredRows();
    void readChangedRows_data();
    void readChangedRows();
    void rowsReadAgainWriteBack();
    void streamedRowsAreBroughtUpToDateOnceRead();
};

// Each row gives a change, whether another connection makes it, and whether the set should still
// count as current afterwards.
void TestDbCurrent::stillCurrent_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("otherConnection");
    QTest::addColumn<bool>("current");
    QTest::newRow("unchanged") << "" << false << true;
    // rid 5 belongs to unit +478 and is not among the rows read, yet the set counts as stale,
    // because the change is judged by table, not by row.
    QTest::newRow("a read table") << "UPDATE TBLbrukere SET Status = 'x' WHERE rid = 5" << false
                                  << false;
    QTest::newRow("the other read table")
        << "UPDATE Katalog SET Etternavn = 'Lie' WHERE rid = 1" << false << false;
    // rid 9 does not exist, so the statement changes nothing and the set stays current.
    QTest::newRow("a statement that changes no row")
        << "UPDATE Katalog SET Etternavn = 'Lie' WHERE rid = 9" << false << true;
    QTest::newRow("a table not read") << "UPDATE SMS_Sent SET CMGS = '17'" << false << true;
    QTest::newRow("another connection's commit to a read table")
        << "UPDATE TBLbrukere SET Status = 'x' WHERE rid = 1" << true << false;
    QTest::newRow("another connection's commit to a table not read")
        << "UPDATE SMS_Sent SET CMGS = '17'" << true << true;
    // A rolled-back change leaves the set current.
    QTest::newRow("a change rolled back")
        << "BEGIN; UPDATE TBLbrukere SET Status = 'x'; ROLLBACK" << false << true;
    // A schema change makes the set stale even when it touches no table the set reads, and in the
    // next row even when another connection makes it.
    QTest::newRow("the schema") << "CREATE INDEX TBLbrukere_Konto ON TBLbrukere (Konto)" << false
                                << false;
    QTest::newRow("the schema, by another connection")
        << "CREATE TABLE Extra (rid INTEGER PRIMARY KEY)" << true << false;
}

// The second call shows the answer holds when asked again; Requery makes the set current once
// more.
void TestDbCurrent::stillCurrent()
{
    QFETCH(QString, change);
    QFETCH(bool, otherConnection);
    QFETCH(bool, current);
    Fixture fixture(rows);
    auto db = countedConnection(fixture);
    auto rights = Recordset::open(db, rightsOfUnit(), {"+479"});
    QVERIFY(rights->stillCurrent());
    // fixture.open() gives a second connection to the same database, used for the rows that need
    // another connection's commit.
    if (!change.isEmpty())
        (otherConnection ? fixture.open() : db)->exec(change);
    QCOMPARE(rights->stillCurrent(), current);
    // Asked again, the answer holds; read anew, the rows are current.
    QCOMPARE(rights->stillCurrent(), current);
    // Reads the rows anew by running the query again.
    rights->Requery();
    QVERIFY(rights->stillCurrent());
}

// A set with an edit waiting, or one that has written rows, is not current. A deferred set that
// has not read yet is current, and a closed set is not.
void TestDbCurrent::editedClosedAndDeferredRows()
{
    Fixture fixture(rows);
    auto db = countedConnection(fixture);
    auto keyed = Recordset::open(db, "SELECT rid, Status FROM TBLbrukere ORDER BY rid");
    keyed->setValue("Status", "Ny");
    QVERIFY(!keyed->stillCurrent()); // an edit waiting to be written is not the query's answer
    keyed->Update();
    QVERIFY(!keyed->stillCurrent()); // nor are rows once written to
    // A deferred set has not read yet, so nothing it holds can be out of date.
    auto deferred = Recordset::openDeferred(db, rightsOfUnit(), {"+479"});
    QVERIFY(deferred->stillCurrent()); // it reads the database as it stands when first used
    QVERIFY(deferred->deferred());
    auto closed = Recordset::open(db, rightsOfUnit(), {"+479"});
    closed->Close();
    QVERIFY(!closed->stillCurrent());
}

// readAlone says whether readChangedRows should patch the rows (true) or refuse and leave them as
// they are (false).
void TestDbCurrent::readChangedRows_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("otherConnection");
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("readAlone");
    QTest::newRow("a right's status")
        << "UPDATE TBLbrukere SET Status = 'Registrerer' WHERE rid = 2" << false << "t.rid" << true;
    QTest::newRow("a new right") << "INSERT INTO TBLbrukere (KeyBruker, KeyNummer, Status) VALUES "
                                    "('+472', '+479', 'NY')"
                                 << false << "t.rid" << true;
    QTest::newRow("a right removed")
        << "DELETE FROM TBLbrukere WHERE rid = 1" << false << "t.rid" << true;
    QTest::newRow("a right leaving the unit")
        << "UPDATE TBLbrukere SET KeyNummer = '+478' WHERE rid = 3" << false << "t.rid" << true;
    QTest::newRow("a right joining the unit")
        << "UPDATE TBLbrukere SET KeyNummer = '+479' WHERE rid = 5" << false << "t.rid" << true;
    QTest::newRow("a right's id") << "UPDATE TBLbrukere SET rid = 9 WHERE rid = 2" << false
                                  << "t.rid" << true;
    QTest::newRow("a right joining before the first")
        << "UPDATE TBLbrukere SET rid = 0, KeyNummer = '+479' WHERE rid = 5" << false << "t.rid"
        << true;
    QTest::newRow("a right's status and a new right")
        << "UPDATE TBLbrukere SET Status = 'Registrerer' WHERE rid = 3; INSERT INTO TBLbrukere "
           "(KeyBruker, KeyNummer, Status) VALUES ('+476', '+479', 'NY')"
        << false << "t.rid" << true;
    QTest::newRow("a table not read")
        << "UPDATE SMS_Sent SET CMGS = '17'" << false << "t.rid" << true;
    // 5000 rows written to SMS_Sent do not stop the patch, while 5000 rights in the next row do.
    QTest::newRow("many rows of a table not read, then a right")
        << QString("INSERT INTO SMS_Sent (CMGS) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                   "SELECT i + 1 FROM n WHERE i < 5000) SELECT 'UNSENT' FROM n; UPDATE "
                   "TBLbrukere SET Status = 'Sletter' WHERE rid = 4")
        << false << "t.rid" << true;
    // 5000 rights are more than the connection keeps notes of, so the patch is refused.
    QTest::newRow("more rights than are noted") << manyRights << false << "t.rid" << false;
    // The rows carry the rid of TBLbrukere but no key of Katalog, so a catalogue change cannot be
    // matched to rows.
    QTest::newRow("the catalogue, whose key the rows do not carry")
        << "UPDATE Katalog SET Etternavn = 'Lie' WHERE rid = 2" << false << "t.rid" << false;
    QTest::newRow("another connection's change")
        << "UPDATE TBLbrukere SET Status = 'Registrerer' WHERE rid = 2" << true << "t.rid" << false;
    QTest::newRow("a change rolled back before another")
        << "BEGIN; UPDATE TBLbrukere SET Status = 'x' WHERE rid = 1; ROLLBACK; UPDATE "
           "TBLbrukere SET Status = 'Registrerer' WHERE rid = 2"
        << false << "t.rid" << false;
    // The patch is refused when the query is ordered by something other than rid, even for a
    // change the first row accepts.
    QTest::newRow("rows listed in another order")
        << "UPDATE TBLbrukere SET Status = 'Registrerer' WHERE rid = 2" << false
        << "t.KeyBruker DESC" << false;
}

// After a refused patch the rows and the reset count must stay as they were. After a patch, the
// rows must equal a fresh read sorted the same way, rid 4 must stay the current row, and the set
// must be current again.
void TestDbCurrent::readChangedRows()
{
    QFETCH(QString, change);
    QFETCH(bool, otherConnection);
    QFETCH(QString, order);
    QFETCH(bool, readAlone);
    Fixture fixture(rows);
    auto db = countedConnection(fixture);
    const QString sql = rightsOfUnit(order);
    auto rights = Recordset::open(db, sql, {"+479"});
    // Shown by name: a row read again takes its place in the sort, not at the end.
    rights->setSort("Etternavn");
    rights->find("rid", 4);
    const auto before = rowsOf(*rights);
    // Shares the rows read: whatever is read again for one set must leave the other's as read.
    auto twin = Recordset::open(db, sql, {"+479"});
    // twin's rows are taken before the change, so they can be checked against what the set shares
    // after the patch.
    const auto twinBefore = rowsOf(*twin);
    int resets = 0;
    connect(rights.get(), &Recordset::reset, this, [&] { ++resets; });
    (otherConnection ? fixture.open() : db)->exec(change);
    // Taken before the patch: with "a table not read" the set is still current, so no reset is
    // expected.
    const bool wasCurrent = rights->stillCurrent();

    QCOMPARE(rights->readChangedRows("rid"), readAlone);
    QCOMPARE(rowsOf(*twin), twinBefore);
    // A refusal must leave the rows and the reset count untouched.
    if (!readAlone) {
        QCOMPARE(rowsOf(*rights), before);
        QCOMPARE(resets, 0);
        return;
    }
    // A set on a fresh connection serves as the reference for what the patched rows should be.
    auto fresh = Recordset::open(fixture.open(), sql, {"+479"});
    fresh->setSort("Etternavn");
    QCOMPARE(rowsOf(*rights), rowsOf(*fresh));
    QVERIFY(rights->stillCurrent());
    QCOMPARE(rights->value("rid").toInt(), 4); // the current row stays current
    // reset fires once only when the patch changed rows; when the set was already current, it does
    // not fire.
    QCOMPARE(resets, wasCurrent ? 0 : 1);
}

// A set that writes back keeps each row's own key when rows are read again around it.
void TestDbCurrent::rowsReadAgainWriteBack()
{
    // A set that is patched stays writable, and each row writes back under its own rid.
    Fixture fixture(rows);
    auto db = countedConnection(fixture);
    auto rights = Recordset::open(
        db, "SELECT rid, KeyBruker, Status FROM TBLbrukere WHERE KeyNummer = ? ORDER BY rid",
        {"+479"});
    // Brings in a row the set never read (rid 7) and changes one it holds (rid 3), both on the
    // set's own connection.
    db->exec("INSERT INTO TBLbrukere (rid, KeyBruker, KeyNummer, Status) VALUES (7, '+477', "
             "'+479', 'NY')");
    db->exec("UPDATE TBLbrukere SET Status = 'Slett' WHERE rid = 3");
    // The patch must bring in rid 7 and the new status of rid 3.
    QVERIFY(rights->readChangedRows("rid"));
    QVERIFY(!rights->isReadOnly());
    QVERIFY(rights->find("rid", 7));
    rights->setValue("Status", "Aktiv");
    rights->Update();
    // Goes back to the first row before looking for rid 3, which sorts before the current rid 7.
    rights->MoveFirst();
    QVERIFY(rights->find("rid", 3));
    QCOMPARE(rights->value("Status").toString(), "Slett");
    rights->setValue("Status", "Aktiv");
    rights->Update();
    // Every right of unit +479 is listed with its status: rid 3 and 7 carry the written values,
    // and rid 1, 2 and 4 are unchanged.
    QCOMPARE(db->scalar("SELECT group_concat(rid || Status, ' ') FROM TBLbrukere WHERE "
                        "KeyNummer = '+479'")
                 .toString(),
             "1Aktiv 2NY 3Aktiv 4Aktiv 7Aktiv");
}

// A list still being read in slices is not patched half-way; once read, it is.
void TestDbCurrent::streamedRowsAreBroughtUpToDateOnceRead()
{
    // A set still reading its rows in slices is stale after a write, refuses a patch while
    // streaming, and takes one once all rows are read.
    Fixture fixture(rows);
    auto db = countedConnection(fixture);
    // 2000 more rights make the set large enough that it is most likely still streaming when the
    // next lines run.
    db->exec("INSERT INTO TBLbrukere (KeyBruker, KeyNummer) WITH RECURSIVE n(i) AS (SELECT 1 "
             "UNION ALL SELECT i + 1 FROM n WHERE i < 2000) SELECT '+4740' || i, '+479' FROM n");
    const QString sql = rightsOfUnit();
    auto rights = Recordset::openStreamed(db, sql, {"+479"});
    QVERIFY(rights->streaming());
    db->exec("UPDATE TBLbrukere SET Status = 'Registrerer' WHERE rid = 2");
    QVERIFY(!rights->stillCurrent());
    // Streaming may already have ended, and then the refusal cannot be checked.
    if (rights->streaming())
        QVERIFY(!rights->readChangedRows("rid"));
    QTRY_VERIFY(!rights->streaming());
    // Once streaming ends, the patch goes through and the rows equal a fresh read.
    QVERIFY(rights->readChangedRows("rid"));
    QCOMPARE(rowsOf(*rights), rowsOf(*Recordset::open(fixture.open(), sql, {"+479"})));
    QVERIFY(rights->stillCurrent());
}

QTEST_GUILESS_MAIN(TestDbCurrent)
#include "tst_db_current.moc"
