// A streamed recordset: it shows its first rows at once and reads the rest between events, yet
// everything it answers is what a read at once answers. Each case compares with Recordset::open
// on a file of its own (or a connection of its own), which streams and shares nothing. A sliced
// recordset reads the same way in short reads of its own, and holds nothing between them.

#include "helper_db.h"
#include "platform/ui/RecordsetModel.h"
#include "tests/support/ModelTesters.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>
#include <functional>
#include <sqlite3.h>

using namespace portiva;
using namespace portiva::testdb;

namespace
{

// More rows than the first slice holds, so that an open set is still reading.
constexpr int manyRows = 1000;

// Rows 1..count of SMS_Sent; every third queued, the texts padded to width.
QString sentRows(int count, int width = 0)
{
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i "
                          "< %1) INSERT INTO SMS_Sent (TilNummer, SMS_Text, CMGS, Dato) SELECT "
                          "'+47' || (90000000 + i % 97), printf('Tekst %d%-*s', i, %2, ''), CASE "
                          "i % 3 WHEN 0 THEN 'UNSENT' ELSE i END, '2024-03-01' FROM n;")
        .arg(count)
        .arg(width);
}

const QString sent = QStringLiteral("SELECT ID, TilNummer, SMS_Text, CMGS, Dato FROM SMS_Sent");
// The rows of sent after a key, in key order, at most a number of them.
const QString sentSlice = sent + QStringLiteral(" WHERE ID > ? ORDER BY ID LIMIT ?");

// The set read in slices (sliceSql) or streamed by one statement (no sliceSql).
std::shared_ptr<Recordset> openReading(const std::shared_ptr<Connection> &db, const QString &sql,
                                       const QString &sliceSql, const QVariantList &params = {})
{
    return sliceSql.isEmpty() ? Recordset::openStreamed(db, sql, params)
                              : Recordset::openSliced(db, sql, sliceSql, params, "ID");
}

void readToTheEnd(const Recordset &rs)
{
    QTRY_VERIFY_WITH_TIMEOUT(!rs.streaming(), 20000);
}

// Every signal told of the rows right after those told before.
bool contiguous(const QSignalSpy &spy, int from, int to)
{
    int next = from;
    for (const QList<QVariant> &args : spy) {
        if (args.at(0).toInt() != next || args.at(1).toInt() < next)
            return false;
        next = args.at(1).toInt() + 1;
    }
    return next == to;
}

using Action = std::function<QString(Recordset &, Connection &other)>;
using Writer = std::function<void(const std::shared_ptr<Connection> &)>;

QString idAt(const Recordset &rs)
{
    return rs.EOF() || rs.BOF() ? QStringLiteral("-") : rs.toText("ID");
}

QString ids(const Recordset &rs)
{
    QStringList list;
    for (int r = 0; r < rs.rowCount(); ++r)
        list << rs.cellText(r, 0);
    return list.join(u' ');
}

} // namespace

Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Writer)

class TestDbStream : public QObject
{
    Q_OBJECT
private slots:
    void sameRowsAsOpen_data();
    void sameRowsAsOpen();
    void wholeSetOperationMidStream_data();
    void wholeSetOperationMidStream();
    void modelGrowsWithTheRows_data();
    void modelGrowsWithTheRows();
    void writerOfTheSameProcessDoesNotWait_data();
    void writerOfTheSameProcessDoesNotWait();
    void failureMidStreamIsReported_data();
    void failureMidStreamIsReported();
    void statementEndsWithTheSet_data();
    void statementEndsWithTheSet();
    void slicedSameRowsAsOpen_data();
    void slicedSameRowsAsOpen();
    void slicedReadLeavesTheFileFree();
    void slicedKeysThatDoNotGoUpFail();
    void replacedFromItsOwnSignal_data();
    void replacedFromItsOwnSignal();
};

void TestDbStream::sameRowsAsOpen_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QString>("sortInQuery");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("stillReading");
    QTest::newRow("hidden key") << sent << QVariantList() << QString() << manyRows << true;
    QTest::newRow("sorted in the query") << sent + " ORDER BY ID DESC" << QVariantList()
                                         << QStringLiteral("ID DESC") << manyRows << true;
    QTest::newRow("parameters") << sent + " WHERE CMGS = ? OR TilNummer = ?"
                                << QVariantList{"UNSENT", "+4790000005"} << QString() << manyRows
                                << true;
    QTest::newRow("read-only join")
        << "SELECT s.ID, s.SMS_Text, k.KeyNavn FROM SMS_Sent s LEFT JOIN KEYTable k ON "
           "k.KeyNummer = s.TilNummer"
        << QVariantList() << QString() << manyRows << true;
    QTest::newRow("empty result") << sent + " WHERE CMGS = 'none'" << QVariantList() << QString()
                                  << manyRows << false;
    QTest::newRow("smaller than the first slice")
        << sent << QVariantList() << QString() << 40 << false;
}

void TestDbStream::sameRowsAsOpen()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    QFETCH(QString, sortInQuery);
    QFETCH(int, rows);
    QFETCH(bool, stillReading);
    Fixture fixture(sentRows(rows));
    auto whole = Recordset::open(fixture.open(), sql, params);
    auto db = fixture.open();
    auto streamed = Recordset::openStreamed(db, sql, params, sortInQuery);
    QSignalSpy appended(streamed.get(), &Recordset::rowsAppended);
    QSignalSpy ended(streamed.get(), &Recordset::readEnded);
    const int first = streamed->rowCount();

    QCOMPARE(streamed->streaming(), stillReading);
    QCOMPARE(first < whole->rowCount(), stillReading);
    QCOMPARE(streamed->Sort(), sortInQuery);
    QCOMPARE(streamed->isReadOnly(), whole->isReadOnly());
    QCOMPARE(streamed->EOF(), whole->EOF());
    QCOMPARE(streamed->AbsolutePosition(), whole->AbsolutePosition());
    readToTheEnd(*streamed);
    QVERIFY(contiguous(appended, first, whole->rowCount()));
    QCOMPARE(ended.count(), int(stillReading));
    QCOMPARE(rowsOf(*streamed), rowsOf(*whole));
    // Read whole, the rows are kept for sharing as a read at once keeps them.
    QVERIFY(!Recordset::openStreamed(db, sql, params, sortInQuery)->streaming());
}

void TestDbStream::wholeSetOperationMidStream_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("sliceSql");
    // Each action on a streamed set and on a sliced one.
    const auto add = [](const char *name, const Action &action) {
        QTest::addRow("%s", name) << action << QString();
        QTest::addRow("%s, sliced", name) << action << sentSlice;
    };
    add("RecordCount",
        Action([](Recordset &rs, Connection &) { return QString::number(rs.RecordCount()); }));
    add("MoveLast", Action([](Recordset &rs, Connection &) {
            rs.MoveLast();
            return idAt(rs) + ' ' + QString::number(rs.AbsolutePosition());
        }));
    add("MoveNext until EOF", Action([](Recordset &rs, Connection &) {
            int moves = 0;
            for (; !rs.EOF(); ++moves)
                rs.MoveNext();
            return QString::number(moves) + ' ' + QString::number(rs.AbsolutePosition());
        }));
    add("find", Action([](Recordset &rs, Connection &) {
            const bool found = rs.find("SMS_Text", "tekst 900");
            const QString at = idAt(rs);
            return QString::number(found) + at +
                   QString::number(rs.find("SMS_Text", "tekst 9999")) + QString::number(rs.EOF());
        }));
    add("setSort", Action([](Recordset &rs, Connection &) {
            rs.setSort("TilNummer DESC, SMS_Text");
            return ids(rs);
        }));
    add("Clone", Action([](Recordset &rs, Connection &) {
            rs.MoveNext();
            auto copy = rs.Clone();
            return ids(*copy) + ' ' + idAt(*copy) + idAt(rs);
        }));
    add("setAbsolutePosition", Action([](Recordset &rs, Connection &) {
            rs.setAbsolutePosition(900);
            return idAt(rs);
        }));
    add("Update", Action([](Recordset &rs, Connection &other) {
            rs.MoveNext();
            rs.setValue("SMS_Text", "Endret");
            rs.Update();
            return other.scalar("SELECT SMS_Text FROM SMS_Sent WHERE ID = 2").toString() +
                   rs.cellText(1, 2) + QString::number(rs.RecordCount());
        }));
    // The other connection's commit meets the stream's open read (a sliced set holds none).
    add("Update changed elsewhere", Action([](Recordset &rs, Connection &other) {
            other.exec("UPDATE SMS_Sent SET SMS_Text = 'Der' WHERE ID = 1");
            rs.setValue("SMS_Text", "Her");
            const QString refusal = errorOf([&] { rs.Update(); });
            return refusal.section(u'«', 0, 0) + QString::number(rs.RecordCount()) +
                   other.scalar("SELECT SMS_Text FROM SMS_Sent WHERE ID = 1").toString();
        }));
    add("Delete", Action([](Recordset &rs, Connection &other) {
            rs.MoveNext();
            rs.Delete();
            rs.MoveNext();
            return idAt(rs) + ' ' + QString::number(rs.RecordCount()) + ' ' +
                   other.scalar("SELECT count(*) FROM SMS_Sent").toString();
        }));
    add("AddNew", Action([](Recordset &rs, Connection &) {
            rs.AddNew();
            rs.setValue("SMS_Text", "Ny");
            rs.Update();
            return idAt(rs) + ' ' + QString::number(rs.AbsolutePosition());
        }));
    add("Requery", Action([](Recordset &rs, Connection &other) {
            other.exec("DELETE FROM SMS_Sent WHERE ID > 500");
            rs.Requery();
            return ids(rs);
        }));
}

void TestDbStream::wholeSetOperationMidStream()
{
    QFETCH(Action, action);
    QFETCH(QString, sliceSql);
    Fixture atOnce(sentRows(manyRows));
    Fixture streamedFile(sentRows(manyRows));
    auto whole = Recordset::open(atOnce.open(), sent);
    auto streamed = openReading(streamedFile.open(), sent, sliceSql);
    QVERIFY(streamed->streaming());
    const QString expected = action(*whole, *atOnce.open());
    QCOMPARE(action(*streamed, *streamedFile.open()), expected);
    QVERIFY(!streamed->streaming());
    QCOMPARE(rowsOf(*streamed), rowsOf(*whole));
}

void TestDbStream::modelGrowsWithTheRows_data()
{
    QTest::addColumn<bool>("newRowLine");
    QTest::addColumn<bool>("byEventLoop"); // else by an operation on the whole set
    for (const bool line : {false, true}) {
        QTest::addRow("event loop%s", line ? ", new-row line" : "") << line << true;
        QTest::addRow("RecordCount%s", line ? ", new-row line" : "") << line << false;
    }
}

void TestDbStream::modelGrowsWithTheRows()
{
    QFETCH(bool, newRowLine);
    QFETCH(bool, byEventLoop);
    Fixture fixture(sentRows(manyRows));
    auto rs = Recordset::openStreamed(fixture.open(), sent);
    RecordsetModel model;
    portiva::test::testModels(&model);
    model.setAllowAddNew(newRowLine);
    QVERIFY(model.setRecordset(rs));
    const int first = model.rowCount();
    QCOMPARE(first, rs->rowCount() + int(newRowLine));
    QVERIFY(first < manyRows);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    if (byEventLoop)
        readToTheEnd(*rs);
    else
        QCOMPARE(rs->RecordCount(), manyRows);
    QCOMPARE(model.rowCount(), manyRows + int(newRowLine));
    int told = first - int(newRowLine);
    for (const QList<QVariant> &args : std::as_const(inserted)) {
        QCOMPARE(args.at(1).toInt(), told);
        told = args.at(2).toInt() + 1;
    }
    QCOMPARE(told, manyRows);
    QCOMPARE(model.isNewRowLine(manyRows), newRowLine);
    QCOMPARE(model.index(manyRows - 1, 0).data().toString(), QString::number(manyRows));
}

void TestDbStream::writerOfTheSameProcessDoesNotWait_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<bool>("counted");
    const Writer plain = [](const std::shared_ptr<Connection> &c) {
        c->exec("INSERT INTO SMS_Sent (TilNummer, SMS_Text) VALUES ('+4799', 'Ny')");
    };
    const Writer transaction = [](const std::shared_ptr<Connection> &c) {
        Connection::Transaction t(c);
        c->exec("INSERT INTO SMS_Sent (TilNummer, SMS_Text) VALUES ('+4799', 'Ny')");
        c->exec("UPDATE SMS_Sent SET CMGS = 'UNSENT' WHERE ID = 1");
        t.commit();
    };
    const Writer recordset = [](const std::shared_ptr<Connection> &c) {
        auto rs = Recordset::open(c, "SELECT TilNummer, SMS_Text FROM SMS_Sent WHERE ID = 1");
        rs->AddNew();
        rs->setValue("SMS_Text", "Ny");
        rs->Update();
    };
    QTest::newRow("statement") << plain << false;
    QTest::newRow("transaction") << transaction << false;
    QTest::newRow("transaction, tables counted") << transaction << true;
    QTest::newRow("recordset") << recordset << true;
}

void TestDbStream::writerOfTheSameProcessDoesNotWait()
{
    QFETCH(Writer, writer);
    QFETCH(bool, counted);
    Fixture fixture(sentRows(manyRows));
    auto window = fixture.open();
    if (counted)
        window->addChangeCounters();
    const auto before = rowsOf(*Recordset::open(fixture.open(), sent));
    auto rs = Recordset::openStreamed(window, sent);
    QSignalSpy appended(rs.get(), &Recordset::rowsAppended);
    QVERIFY(rs->streaming());

    QElapsedTimer waited;
    waited.start();
    writer(fixture.open());
    // The busy timeout is five seconds; a writer left to wait for the stream's lock takes it all
    // and fails.
    QVERIFY2(waited.elapsed() < Connection::busyTimeoutMs / 2,
             qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(fixture.open()->scalar("SELECT count(*) FROM SMS_Sent").toInt(), manyRows + 1);
    // The rows were told of later, from the event loop, never inside the writer's statement.
    QCOMPARE(appended.count(), 0);
    readToTheEnd(*rs);
    QVERIFY(!appended.isEmpty());
    QCOMPARE(rowsOf(*rs), before);
    // The next reload reads the file as the writer left it.
    auto reload = Recordset::openStreamed(window, sent);
    QCOMPARE(reload->RecordCount(), manyRows + 1);
    QCOMPARE(rowsOf(*reload), rowsOf(*Recordset::open(fixture.open(), sent)));
}

void TestDbStream::failureMidStreamIsReported_data()
{
    QTest::addColumn<bool>("byEventLoop"); // else met by an operation on the whole set
    QTest::newRow("met by the event loop") << true;
    QTest::newRow("met by RecordCount") << false;
}

// The last pages of the file are the last rows' pages; spoiled while the stream reads its
// first ones, they fail the read when it reaches them.
void TestDbStream::failureMidStreamIsReported()
{
    QFETCH(bool, byEventLoop);
    const int rows = 3000;
    Fixture fixture(sentRows(rows, 200));
    auto rs = Recordset::openStreamed(fixture.open(), sent);
    QSignalSpy failed(rs.get(), &Recordset::readFailed);
    QSignalSpy ended(rs.get(), &Recordset::readEnded);
    QVERIFY(rs->streaming());
    {
        QFile file(fixture.path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 spoiled = 40 * 4096;
        QVERIFY(file.size() > 4 * spoiled);
        file.seek(file.size() - spoiled);
        file.write(QByteArray(spoiled, '\x5a'));
    }

    QString described;
    if (byEventLoop) {
        readToTheEnd(*rs);
        QCOMPARE(failed.count(), 1);
        described = failed.at(0).at(0).toString();
        QCOMPARE(errorOf([&] { rs->RecordCount(); }), described);
    } else {
        described = errorOf([&] { rs->RecordCount(); });
        QCoreApplication::processEvents();
        // The operation's caller shows it; no second report follows.
        QCOMPARE(failed.count(), 0);
    }
    QVERIFY(!described.isEmpty());
    QVERIFY(!rs->streaming());
    QCOMPARE(ended.count(), 0);
    QVERIFY(rs->rowCount() < rows);
    // Kept: no later operation takes the rows read for the whole answer.
    QCOMPARE(errorOf([&] { rs->MoveLast(); }), described);
    QCOMPARE(errorOf([&] { rs->Clone(); }), described);
}

void TestDbStream::statementEndsWithTheSet_data()
{
    QTest::addColumn<Action>("end");
    QTest::addColumn<int>("rowsKept");
    QTest::newRow("Close") << Action([](Recordset &rs, Connection &) {
        rs.Close();
        return QString();
    }) << 0;
    QTest::newRow("connection closed") << Action([](Recordset &, Connection &c) {
        c.close();
        return QString();
    }) << manyRows;
}

void TestDbStream::statementEndsWithTheSet()
{
    QFETCH(Action, end);
    QFETCH(int, rowsKept);
    Fixture fixture(sentRows(manyRows));
    auto db = fixture.open();
    sqlite3 *handle = db->handle();
    {
        auto gone = Recordset::openStreamed(db, sent);
        QVERIFY(sqlite3_next_stmt(handle, nullptr));
    }
    QVERIFY(!sqlite3_next_stmt(handle, nullptr));

    auto rs = Recordset::openStreamed(db, sent);
    QVERIFY(sqlite3_next_stmt(handle, nullptr));
    end(*rs, *db);
    if (db->isOpen())
        QVERIFY(!sqlite3_next_stmt(handle, nullptr));
    readToTheEnd(*rs);
    QCOMPARE(rs->rowCount(), rowsKept);
}

void TestDbStream::slicedSameRowsAsOpen_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("sliceSql");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("stillReading");
    QTest::newRow("hidden key") << sent << sentSlice << QVariantList() << manyRows << true;
    QTest::newRow("parameters")
        << sent + " WHERE CMGS = ? OR TilNummer = ?"
        << sent + " WHERE (CMGS = ? OR TilNummer = ?) AND ID > ? ORDER BY ID LIMIT ?"
        << QVariantList{"UNSENT", "+4790000005"} << manyRows << true;
    const QString join = "SELECT s.ID, s.SMS_Text, k.KeyNavn FROM SMS_Sent s LEFT JOIN KEYTable "
                         "k ON k.KeyNummer = s.TilNummer";
    QTest::newRow("read-only join") << join << join + " WHERE s.ID > ? ORDER BY s.ID LIMIT ?"
                                    << QVariantList() << manyRows << true;
    QTest::newRow("empty result") << sent + " WHERE CMGS = 'none'"
                                  << sent + " WHERE CMGS = 'none' AND ID > ? ORDER BY ID LIMIT ?"
                                  << QVariantList() << manyRows << false;
    QTest::newRow("smaller than the first slice")
        << sent << sentSlice << QVariantList() << 40 << false;
}

void TestDbStream::slicedSameRowsAsOpen()
{
    QFETCH(QString, sql);
    QFETCH(QString, sliceSql);
    QFETCH(QVariantList, params);
    QFETCH(int, rows);
    QFETCH(bool, stillReading);
    Fixture fixture(sentRows(rows));
    auto whole = Recordset::open(fixture.open(), sql, params);
    auto db = fixture.open();
    db->addChangeCounters();
    auto sliced = Recordset::openSliced(db, sql, sliceSql, params, "ID");
    QSignalSpy appended(sliced.get(), &Recordset::rowsAppended);
    QSignalSpy ended(sliced.get(), &Recordset::readEnded);
    const int first = sliced->rowCount();

    QCOMPARE(sliced->streaming(), stillReading);
    QCOMPARE(first < whole->rowCount(), stillReading);
    QCOMPARE(sliced->isReadOnly(), whole->isReadOnly());
    QCOMPARE(sliced->EOF(), whole->EOF());
    readToTheEnd(*sliced);
    QVERIFY(contiguous(appended, first, whole->rowCount()));
    QCOMPARE(ended.count(), int(stillReading));
    QCOMPARE(rowsOf(*sliced), rowsOf(*whole));
    QVERIFY(sliced->stillCurrent());
    // Read whole with nothing changed meanwhile, the rows are kept for sharing.
    QVERIFY(!Recordset::openSliced(db, sql, sliceSql, params, "ID")->streaming());
    QCOMPARE(rowsOf(*Recordset::open(db, sql, params)), rowsOf(*whole));
}

// Between two slices no statement is open: a writer of this process neither waits nor ends the
// read early (a streamed read is read to its end first), and the slices after its commit read
// the rows as it left them. The set is stamped as its first slice was read, so it says it is
// no longer current, and the next reload reads it again.
void TestDbStream::slicedReadLeavesTheFileFree()
{
    Fixture fixture(sentRows(manyRows));
    auto window = fixture.open();
    window->addChangeCounters();
    auto rs = Recordset::openSliced(window, sent, sentSlice, {}, "ID");
    QVERIFY(rs->streaming());
    QVERIFY(!sqlite3_next_stmt(window->handle(), nullptr));

    auto other = fixture.open();
    QElapsedTimer waited;
    waited.start();
    {
        Connection::Transaction t(other);
        other->exec("UPDATE SMS_Sent SET SMS_Text = 'Endret' WHERE ID = 900");
        other->exec("INSERT INTO SMS_Sent (TilNummer, SMS_Text) VALUES ('+4799', 'Ny')");
        t.commit();
    }
    QVERIFY2(waited.elapsed() < Connection::busyTimeoutMs / 2,
             qPrintable(QString::number(waited.elapsed())));
    QVERIFY(rs->streaming());
    readToTheEnd(*rs);
    QCOMPARE(rs->RecordCount(), manyRows + 1);
    QVERIFY(rs->find("ID", 900));
    QCOMPARE(rs->toText("SMS_Text"), QStringLiteral("Endret"));
    QVERIFY(!rs->stillCurrent());
    auto again = Recordset::openSliced(window, sent, sentSlice, {}, "ID");
    readToTheEnd(*again);
    QVERIFY(again->stillCurrent());
    QCOMPARE(rowsOf(*again), rowsOf(*Recordset::open(fixture.open(), sent)));
}

// A slice query whose keys do not go up would read the same rows again without end: the read
// stops with a refusal, and a key column the query does not have is refused at once.
void TestDbStream::slicedKeysThatDoNotGoUpFail()
{
    Fixture fixture(sentRows(manyRows));
    auto db = fixture.open();
    // The first slice goes up; the second starts from the first key again.
    auto rs =
        Recordset::openSliced(db, sent, sent + " WHERE ID <> ? ORDER BY ID LIMIT ?", {}, "ID");
    QSignalSpy failed(rs.get(), &Recordset::readFailed);
    readToTheEnd(*rs);
    QCOMPARE(failed.count(), 1);
    const QString refusal = failed.at(0).at(0).toString();
    QVERIFY2(refusal.contains("ID"), qPrintable(refusal));
    QVERIFY(rs->rowCount() < manyRows);
    QCOMPARE(errorOf([&] { rs->RecordCount(); }), refusal);
    // Out of key order from the first row on, and a key the query does not have: at the open.
    QCOMPARE(errorOf([&] {
                 Recordset::openSliced(db, sent, sent + " WHERE ID > ? ORDER BY TilNummer LIMIT ?",
                                       {}, "ID");
             }),
             refusal);
    QVERIFY(!errorOf([&] { Recordset::openSliced(db, sent, sentSlice, {}, "Nummer"); }).isEmpty());
}

void TestDbStream::replacedFromItsOwnSignal_data()
{
    QTest::addColumn<QString>("sliceSql");
    QTest::addColumn<bool>("requery");
    QTest::addColumn<bool>("onEnd");
    for (const QString &way : {QString(), sentSlice}) {
        const QString name = way.isEmpty() ? QStringLiteral("streamed") : QStringLiteral("sliced");
        QTest::newRow(qPrintable(name + ", closed mid-read")) << way << false << false;
        QTest::newRow(qPrintable(name + ", read again mid-read")) << way << true << false;
        QTest::newRow(qPrintable(name + ", read again on its end")) << way << true << true;
    }
}

// A window may close or read again its list from a handler of the list's own signals: the read
// under way ends there, and nothing more of it is told.
void TestDbStream::replacedFromItsOwnSignal()
{
    QFETCH(QString, sliceSql);
    QFETCH(bool, requery);
    QFETCH(bool, onEnd);
    // Far more than one slice reads.
    Fixture fixture(sentRows(60000, 100));
    auto whole = Recordset::open(fixture.open(), sent);
    auto rs = openReading(fixture.open(), sent, sliceSql);
    QVERIFY(rs->streaming());
    bool replaced = false;
    bool midRead = false;
    int toldAfter = 0;
    const auto replace = [&] {
        if (replaced) {
            ++toldAfter;
            return;
        }
        replaced = true;
        midRead = rs->streaming();
        requery ? rs->Requery() : rs->Close();
    };
    if (onEnd)
        connect(rs.get(), &Recordset::readEnded, rs.get(), replace);
    else
        connect(rs.get(), &Recordset::rowsAppended, rs.get(), replace);
    QSignalSpy failed(rs.get(), &Recordset::readFailed);
    QSignalSpy ended(rs.get(), &Recordset::readEnded);
    if (!onEnd) {
        // Rows read that the grid has not heard of: a move onto them tells of them now.
        while (!rs->cell(rs->rowCount(), 0).isValid())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        rs->moveToRow(rs->rowCount() - 1);
        rs->MoveNext();
    }
    QTRY_VERIFY_WITH_TIMEOUT(replaced, 20000);
    QTest::qWait(200);
    QCOMPARE(midRead, !onEnd);
    QVERIFY(!rs->streaming());
    QCOMPARE(toldAfter, 0);
    // A read given up did not end: only one that read its last row says so.
    QCOMPARE(ended.count(), int(onEnd));
    QCOMPARE(failed.count(), 0);
    QCOMPARE(rs->isOpen(), requery);
    if (requery)
        QCOMPARE(rowsOf(*rs), rowsOf(*whole));
    else
        QCOMPARE(rs->rowCount(), 0);
}

QTEST_GUILESS_MAIN(TestDbStream)
#include "tst_db_stream.moc"
