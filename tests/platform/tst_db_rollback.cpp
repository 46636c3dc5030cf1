// A transaction that does not commit takes back from the recordsets what it wrote: each set
// shows again the rows and values it showed before, at the position it stood on before the
// transaction first changed it, whatever failed (the owner's later step, a full disk, a lock at
// the commit), and the same action tried again afterwards is written whole.

#include "helper_db.h"
#include "platform/db/DbError.h"

#include <QtTest>
#include <functional>
#include <sqlite3.h>

using namespace portiva;
using namespace portiva::testdb;

namespace
{

const char *rows = "INSERT INTO Katalog (rid, Bruker, Etternavn) VALUES (1, '+471', 'Berg'), "
                   "(2, '+472', 'Dal'), (3, '+473', 'Eik');"
                   "CREATE TABLE Filler (b BLOB);";

// What a set shows: its rows in order, its count and its position.
struct Shown {
    QList<QVariantList> rows;
    int count = 0;
    int position = 0;
    bool operator==(const Shown &) const = default;
};

Shown shown(const Recordset &rs)
{
    return {rowsOf(rs), rs.RecordCount(), rs.AbsolutePosition()};
}

QString describe(const Shown &s)
{
    QStringList out;
    for (const QVariantList &row : s.rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << v.toString();
        out << cells.join(u'|');
    }
    return QStringLiteral("%1 rows at %2: %3").arg(s.count).arg(s.position).arg(out.join(u' '));
}

// The catalogue as the file holds it, read by another connection.
Shown filed(const Fixture &fixture, const QString &sql)
{
    auto c = fixture.open();
    auto rs = Recordset::open(c, sql);
    return {rowsOf(*rs), rs->RecordCount(), 0};
}

const QString kView = QStringLiteral("SELECT Bruker, Etternavn FROM Katalog ORDER BY rid");

// Each writes through the view, as the program's actions write through a shared view.
using Action = std::function<void(Connection &, Recordset &)>;

Action action(const QString &name)
{
    if (name == "insert")
        return [](Connection &, Recordset &rs) {
            if (rs.RecordCount() > 0)
                rs.MoveFirst();
            if (rs.find("Bruker", "+474"))
                return; // the row is there already: nothing to add
            rs.AddNew();
            rs.setValue("Bruker", "+474");
            rs.setValue("Etternavn", "Fjell");
            rs.Update();
        };
    if (name == "edit")
        return [](Connection &, Recordset &rs) {
            rs.MoveFirst();
            rs.setValue("Etternavn", "Li");
            rs.Update();
        };
    if (name == "delete")
        return [](Connection &, Recordset &rs) {
            rs.MoveFirst();
            if (!rs.find("Bruker", "+472"))
                return;
            rs.Delete();
            rs.MoveNext();
        };
    // A row written beside the view, then read into it.
    return [](Connection &c, Recordset &rs) {
        c.exec("INSERT INTO Katalog (rid, Bruker, Etternavn) VALUES (9, '+479', 'Nes')");
        rs.Requery();
        rs.MoveLast();
    };
}

} // namespace

class TestDbRollback : public QObject
{
    Q_OBJECT
private slots:
    void failedTransactionLeavesTheViewAsTheFile_data();
    void failedTransactionLeavesTheViewAsTheFile();
    void setsReadInsideAreReadAgain();
    void writesAfterTheFileRolledBackAreRefused();
    void committedWritesStay();
};

void TestDbRollback::failedTransactionLeavesTheViewAsTheFile_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("failure");
    for (const char *write : {"insert", "edit", "delete", "read after a write"}) {
        for (const char *failure : {"constraint", "full disk", "lock at the commit"})
            QTest::addRow("%s, %s", write, failure) << QString(write) << QString(failure);
    }
}

void TestDbRollback::failedTransactionLeavesTheViewAsTheFile()
{
    QFETCH(QString, write);
    QFETCH(QString, failure);
    Fixture fixture(rows);
    auto c = fixture.open();
    auto other = fixture.open();
    auto view = Recordset::open(c, kView);
    view->MoveNext(); // on the second row, as an operator left it
    const Shown before = shown(*view);
    const Action act = action(write);
    QSignalSpy told(view.get(), &Recordset::reset);

    QString refusal;
    try {
        Connection::BusyBudget budget(200);
        Connection::Transaction transaction(c);
        act(*c, *view);
        if (failure == "constraint") {
            c->exec("INSERT INTO Katalog (Bruker) VALUES ('+471')");
        } else if (failure == "full disk") {
            c->exec(QStringLiteral("PRAGMA max_page_count = %1")
                        .arg(c->scalar("PRAGMA page_count").toLongLong()));
            c->exec("INSERT INTO Filler (b) VALUES (zeroblob(200000))");
        } else {
            // Another workstation reads the file meanwhile; the commit cannot wait it out.
            other->exec("BEGIN");
            other->scalar("SELECT count(*) FROM Katalog");
        }
        transaction.commit();
    } catch (const DatabaseError &e) {
        refusal = e.description();
    }
    QVERIFY2(!refusal.isEmpty(), "the transaction committed");
    if (failure == "full disk")
        c->exec("PRAGMA max_page_count = 1073741823");
    else if (failure == "lock at the commit")
        other->exec("COMMIT");

    // The view shows what the file holds, and what it showed before, on a row of the file or
    // at either end.
    const Shown after = shown(*view);
    QVERIFY2(after.rows == before.rows && after.count == before.count, qPrintable(describe(after)));
    QCOMPARE(filed(fixture, kView).rows, before.rows);
    QVERIFY2(after.position != -1, qPrintable(describe(after)));
    QVERIFY(!view->editPending());
    QVERIFY(told.count() > 0);

    // Tried again, the action is written whole, and the view shows it.
    act(*c, *view);
    const Shown now = filed(fixture, kView);
    QVERIFY2(now.rows != before.rows, qPrintable(describe(now)));
    QCOMPARE(rowsOf(*view), now.rows);
}

// Sets first read inside the transaction (opened there, read at their first use there, cloned
// from a set it wrote) read the file again after the rollback.
void TestDbRollback::setsReadInsideAreReadAgain()
{
    Fixture fixture(rows);
    auto c = fixture.open();
    auto written = Recordset::open(c, kView);
    auto deferred = Recordset::openDeferred(c, kView);
    std::shared_ptr<Recordset> opened, clone;
    try {
        Connection::Transaction transaction(c);
        c->exec("INSERT INTO Katalog (rid, Bruker, Etternavn) VALUES (9, '+479', 'Nes')");
        opened = Recordset::open(c, kView);
        QCOMPARE(deferred->RecordCount(), 4);
        written->MoveLast();
        written->Delete();
        clone = written->Clone();
        QCOMPARE(opened->RecordCount(), 4);
        throw Error(QStringLiteral("a later step refused"));
    } catch (const Error &) {
    }
    const QList<QVariantList> file = filed(fixture, kView).rows;
    QCOMPARE(file.size(), 3);
    for (const auto &rs : {written, deferred, opened, clone}) {
        QCOMPARE(rowsOf(*rs), file);
        QCOMPARE(rs->RecordCount(), 3);
    }
    // Where it stood when the transaction first changed it; the others from their first row.
    QCOMPARE(written->toText("Bruker"), QStringLiteral("+473"));
    for (const auto &rs : {deferred, opened, clone})
        QCOMPARE(rs->AbsolutePosition(), 1);
}

// Once the file has rolled the transaction back on its own, a later write of the same action
// would be committed alone: it is refused until the transaction ends.
void TestDbRollback::writesAfterTheFileRolledBackAreRefused()
{
    Fixture fixture(rows);
    auto c = fixture.open();
    auto view = Recordset::open(c, kView);
    QString refusal;
    {
        Connection::Transaction transaction(c);
        view->AddNew();
        view->setValue("Bruker", "+474");
        view->Update();
        // As SQLite does after some failures of the disk.
        sqlite3_exec(c->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        refusal = errorOf([&] { c->exec("INSERT INTO Katalog (Bruker) VALUES ('+475')"); });
        QCOMPARE(view->RecordCount(), 3);
        view->AddNew();
        view->setValue("Bruker", "+476");
        QCOMPARE(errorOf([&] { view->Update(); }), refusal);
        view->CancelUpdate();
    }
    QCOMPARE(refusal, QStringLiteral("Databasen «%1» har rullet tilbake endringene etter en feil: "
                                     "ingenting av dem er lagret.")
                          .arg(fixture.path()));
    QCOMPARE(filed(fixture, kView).count, 3);
    c->exec("INSERT INTO Katalog (Bruker) VALUES ('+475')");
    QCOMPARE(filed(fixture, kView).count, 4);
}

void TestDbRollback::committedWritesStay()
{
    Fixture fixture(rows);
    auto c = fixture.open();
    auto view = Recordset::open(c, kView);
    {
        Connection::Transaction transaction(c);
        action("insert")(*c, *view);
        transaction.commit();
    }
    // A later transaction's rollback takes back only its own writes.
    try {
        Connection::Transaction transaction(c);
        action("delete")(*c, *view);
        throw Error(QStringLiteral("refused"));
    } catch (const Error &) {
    }
    QCOMPARE(view->RecordCount(), 4);
    QCOMPARE(rowsOf(*view), filed(fixture, kView).rows);
    QCOMPARE(view->toText("Bruker"), QStringLiteral("+472"));
}

QTEST_GUILESS_MAIN(TestDbRollback)
#include "tst_db_rollback.moc"
