// The order of the program's lists: the site's language decides, case does not, through both
// roads a list takes (a query's ORDER BY and a recordset's Sort); and the file the program wrote
// stays sound for the sqlcipher tool, which has none of the program's collations.

#include "helper_db.h"
#include "platform/db/DbTexts.h"
#include "platform/db/TextOrder.h"
#include "tests/support/SqlTool.h"

#include <QtTest>

using namespace portiva;
using namespace portiva::testdb;

namespace
{

const QStringList names = {"Aas",   "Ås",    "Ærlig", "Østby", "Zorro", "Öst",   "Äng", "Åberg",
                           "zorro", "østby", "ÆRLIG", "ås",    "äng",   "ÅBERG", "aas", "ÖST"};

// Lower-cased, each value once, in the order the rows came.
QStringList values(const QStringList &sorted)
{
    QStringList out;
    for (const QString &s : sorted) {
        if (!out.contains(s.toLower()))
            out << s.toLower();
    }
    return out;
}

Fixture namesFixture()
{
    QString rows;
    for (int i = 0; i < names.size(); ++i)
        rows += QStringLiteral("INSERT INTO Katalog (Bruker, Etternavn) VALUES ('+47%1', '%2');")
                    .arg(i)
                    .arg(names.at(i));
    return Fixture(rows);
}

QStringList column(const Recordset &rs, int c)
{
    QStringList out;
    for (int r = 0; r < rs.rowCount(); ++r)
        out << rs.cell(r, c).toString();
    return out;
}

} // namespace

class TestDbListOrder : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { setListLanguage(QStringLiteral("47")); }
    void sortsByTheSiteLanguage_data();
    void sortsByTheSiteLanguage();
    void sortAgreesWithTheComparison_data();
    void sortAgreesWithTheComparison();
    void longListsSortAsTheComparison_data();
    void longListsSortAsTheComparison();
    void sortInSlicesOrdersAsAtOnce_data();
    void sortInSlicesOrdersAsAtOnce();
    void sortInSlicesKeepsItsLanguage();
    void sortInSlicesEndsForTheWholeSet();
    void fileStaysSoundForTheTool();
    void switchOrdersAnew();
};

void TestDbListOrder::sortsByTheSiteLanguage_data()
{
    QTest::addColumn<QString>("countryCode");
    QTest::addColumn<QStringList>("expected");
    // "Aa" is read as "Å" by the Norwegian and Danish rules, as "A" by the Swedish ones.
    QTest::newRow("Norwegian") << "47" << QStringList{"zorro", "äng",   "ærlig", "öst",
                                                      "østby", "åberg", "ås",    "aas"};
    QTest::newRow("Danish") << "45" << QStringList{"zorro", "äng",   "ærlig", "öst",
                                                   "østby", "åberg", "aas",   "ås"};
    QTest::newRow("Swedish") << "46" << QStringList{"aas", "zorro", "åberg", "ås",
                                                    "äng", "ærlig", "öst",   "østby"};
    QTest::newRow("other codes are Norwegian")
        << "1" << QStringList{"zorro", "äng", "ærlig", "öst", "østby", "åberg", "ås", "aas"};
}

void TestDbListOrder::sortsByTheSiteLanguage()
{
    QFETCH(QString, countryCode);
    QFETCH(QStringList, expected);
    setListLanguage(countryCode);
    const Fixture fixture = namesFixture();
    auto c = fixture.open();
    auto byQuery = Recordset::open(c, "SELECT Bruker, Etternavn FROM Katalog ORDER BY Etternavn" +
                                          listCollation());
    const QStringList queried = column(*byQuery, 1);
    QCOMPARE(values(queried), expected);

    auto bySort = Recordset::open(c, "SELECT Bruker, Etternavn FROM Katalog");
    bySort->setSort("Etternavn");
    QCOMPARE(values(column(*bySort, 1)), expected);
    // Spellings of one value are neighbours, so a list of the sorted runs holds each once.
    for (int i = 1; i < queried.size(); ++i) {
        if (values(queried.mid(0, i)).size() == values(queried.mid(0, i + 1)).size())
            QCOMPARE(queried.at(i).toLower(), queried.at(i - 1).toLower());
    }
    QCOMPARE(compareListed(u"Østby", u"østby"), 0);
    QVERIFY(compareListed(u"Aas", u"Ås") != 0);
    QVERIFY(bySort->find("Etternavn", "ÆRLIG"));
    QCOMPARE(bySort->value("Etternavn").toString().toLower(), "ærlig");
    QCOMPARE(
        c->scalar("SELECT count(*) FROM Katalog WHERE Etternavn = ?" + listCollation(), {"ØSTBY"}),
        QVariant(qlonglong(2)));
}

void TestDbListOrder::sortAgreesWithTheComparison_data()
{
    QTest::addColumn<QString>("countryCode");
    QTest::addColumn<bool>("descending");
    for (const char *code : {"47", "45", "46"}) {
        QTest::addRow("%s ascending", code) << code << false;
        QTest::addRow("%s descending", code) << code << true;
    }
}

// A recordset's Sort puts rows where compareListed does, also where texts share more than the
// first bytes of their sort keys, differ only in case, or are equal in the language alone;
// equal values keep the query's order either way.
void TestDbListOrder::sortAgreesWithTheComparison()
{
    QFETCH(QString, countryCode);
    QFETCH(bool, descending);
    setListLanguage(countryCode);
    const QString stem = QString::fromUtf8("Andersen-Østergaard-Hansen ");
    QList<QVariant> texts = {QVariant(),  stem + "b", stem + "B", stem + "Å", stem + "aa", stem,
                             stem + "a",  "Aas",      "ÅS",       "ås",       QVariant(),  "",
                             stem + "AA", "Østby",    "østby",    "Ø",        "Öst",       "z"};
    for (const QString &n : names)
        texts << n << stem + n;
    QString rows;
    for (int i = 0; i < texts.size(); ++i)
        rows += QStringLiteral("INSERT INTO Katalog (rid, Bruker, Etternavn) VALUES (%1, '+47%1', "
                               "%2);")
                    .arg(i)
                    .arg(texts.at(i).isNull() ? QStringLiteral("NULL")
                                              : "'" + texts.at(i).toString() + "'");
    const Fixture fixture(rows);
    auto rs = Recordset::open(fixture.open(), "SELECT rid, Etternavn FROM Katalog ORDER BY rid");
    rs->setSort(descending ? "Etternavn DESC" : "Etternavn");

    QList<int> expected;
    for (int i = 0; i < texts.size(); ++i)
        expected << i;
    const auto order = [&](int a, int b) {
        const QVariant &x = texts.at(a), &y = texts.at(b);
        const int r = x.isNull() || y.isNull() ? int(y.isNull()) - int(x.isNull())
                                               : compareListed(x.toString(), y.toString());
        return descending ? r > 0 : r < 0;
    };
    std::stable_sort(expected.begin(), expected.end(), order);
    QList<int> sorted;
    for (int r = 0; r < rs->rowCount(); ++r)
        sorted << rs->cell(r, 0).toInt();
    QCOMPARE(sorted, expected);
}

void TestDbListOrder::longListsSortAsTheComparison_data()
{
    QTest::addColumn<int>("distinct");
    // A history's unit numbers and names repeat: each value is placed once for many rows.
    QTest::newRow("few values, case and language variants") << 23;
    // Every text apart: each row is placed by its own key.
    QTest::newRow("every text apart") << 0;
    // Apart in the first rows, repeating later: the way chosen on the first rows holds.
    QTest::newRow("apart first, then repeating") << -1;
}

// Past the few rows of a window's test: the place of each row, by the first column and then a
// second one, equal values in the query's order, as compareListed orders them.
void TestDbListOrder::longListsSortAsTheComparison()
{
    QFETCH(int, distinct);
    const int rows = 9000;
    QStringList texts;
    for (int i = 0; i < rows; ++i) {
        QString t;
        if (distinct > 0 || (distinct < 0 && i >= 5000))
            t = names.at((i * 7) % names.size()) + QString::number(i % distinct == 0 ? 1 : i % 3);
        else
            t = names.at(i % names.size()) + QString::number(i);
        texts << ((i % 5 == 0) ? t.toUpper() : t);
    }
    QString sql = QStringLiteral("BEGIN;");
    for (int i = 0; i < rows; ++i)
        sql += QStringLiteral("INSERT INTO Katalog (rid, Bruker, Etternavn, Fornavn) VALUES (%1, "
                              "'+47%1', '%2', '%3');")
                   .arg(i)
                   .arg(texts.at(i))
                   .arg(i % 4 ? QStringLiteral("Ås") : QStringLiteral("aas"));
    const Fixture fixture(sql + QStringLiteral("COMMIT;"));
    auto rs = Recordset::open(fixture.open(), "SELECT rid, Etternavn FROM Katalog ORDER BY rid");
    auto both =
        Recordset::open(fixture.open(), "SELECT rid, Etternavn, Fornavn FROM Katalog ORDER BY rid");
    rs->setSort("Etternavn DESC");
    both->setSort("Fornavn, Etternavn");

    QList<int> byName, byTwo;
    for (int i = 0; i < rows; ++i)
        byName << i;
    byTwo = byName;
    std::stable_sort(byName.begin(), byName.end(),
                     [&](int a, int b) { return compareListed(texts.at(a), texts.at(b)) > 0; });
    const auto second = [](int i) { return i % 4 ? QStringLiteral("Ås") : QStringLiteral("aas"); };
    std::stable_sort(byTwo.begin(), byTwo.end(), [&](int a, int b) {
        const int r = compareListed(second(a), second(b));
        return r != 0 ? r < 0 : compareListed(texts.at(a), texts.at(b)) < 0;
    });
    QList<int> sorted, sortedTwo;
    for (int r = 0; r < rows; ++r) {
        sorted << rs->cell(r, 0).toInt();
        sortedTwo << both->cell(r, 0).toInt();
    }
    QCOMPARE(sorted, byName);
    QCOMPARE(sortedTwo, byTwo);
}

// A large list for the sorts in slices: ranks rid, names that repeat (case and language
// variants of 23 values), names all apart, a date for every 1,000 rows.
Fixture largeFixture(int rows)
{
    return Fixture(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO Katalog (rid, Bruker, Etternavn, Fornavn, Tillatelser) SELECT i, "
            "'+47' || i, CASE WHEN i % 5 = 0 THEN upper(substr('ÆØÅaÄÖz', 1 + i % 7, 1) "
            "|| 'nes' || (i * 7 % 23)) ELSE substr('ÆØÅaÄÖz', 1 + i % 7, 1) || 'nes' || "
            "(i * 7 % 23) END, 'Navn' || ((i * 7919) % %2), date('2001-01-01', '+' || "
            "(i / 1000) || ' days') FROM n;")
            .arg(rows - 1)
            .arg(rows));
}

QList<int> ridsOf(const Recordset &rs)
{
    QList<int> out;
    for (int r = 0; r < rs.rowCount(); ++r)
        out << rs.cell(r, 0).toInt();
    return out;
}

void TestDbListOrder::sortInSlicesOrdersAsAtOnce_data()
{
    QTest::addColumn<QString>("sort");
    QTest::newRow("texts that repeat") << "Etternavn";
    QTest::newRow("texts all apart, descending") << "Fornavn DESC";
    QTest::newRow("runs of one day, descending, then texts that repeat")
        << "Tillatelser DESC, Etternavn";
    QTest::newRow("numbers, descending") << "rid DESC";
}

// A header click on a long list: the window's events run between the slices of the sort, and
// the order it applies at the end is the order a sort at once gives.
void TestDbListOrder::sortInSlicesOrdersAsAtOnce()
{
    QFETCH(QString, sort);
    const int rows = 200000;
    static const Fixture fixture = largeFixture(rows);
    const QString sql = "SELECT rid, Etternavn, Fornavn, Tillatelser, Bruker FROM Katalog";
    auto atOnce = Recordset::open(fixture.open(), sql);
    auto inSlices = Recordset::open(fixture.open(), sql);
    QCOMPARE(inSlices->RecordCount(), rows);
    atOnce->setSort(sort);
    int turns = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] { ++turns; });
    turn.start(0);
    QSignalSpy resets(inSlices.get(), &Recordset::reset);
    inSlices->MoveNext();
    inSlices->setSortInSlices(sort);
    QVERIFY(inSlices->sorting());
    // Meanwhile the rows keep their order and the cursor moves among them.
    QCOMPARE(ridsOf(*inSlices).mid(0, 3), (QList<int>{0, 1, 2}));
    inSlices->MoveNext();
    QCOMPARE(inSlices->AbsolutePosition(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(!inSlices->sorting(), 60000);
    QVERIFY2(turns > 1, qPrintable(QString::number(turns)));
    QCOMPARE(resets.size(), 1);
    QCOMPARE(inSlices->Sort(), sort);
    QCOMPARE(inSlices->AbsolutePosition(), 1);
    QCOMPARE(ridsOf(*inSlices), ridsOf(*atOnce));
}

// The order follows the language chosen when the heading was clicked, whatever is chosen while
// the sort goes on.
void TestDbListOrder::sortInSlicesKeepsItsLanguage()
{
    const Fixture fixture = largeFixture(30000);
    const QString sql = "SELECT rid, Etternavn FROM Katalog";
    setListLanguage("46");
    auto swedish = Recordset::open(fixture.open(), sql);
    swedish->setSort("Etternavn");
    auto inSlices = Recordset::open(fixture.open(), sql);
    inSlices->setSortInSlices("Etternavn");
    setListLanguage("47");
    QTRY_VERIFY(!inSlices->sorting());
    QCOMPARE(ridsOf(*inSlices), ridsOf(*swedish));
    inSlices->setSort("Etternavn");
    QVERIFY(ridsOf(*inSlices) != ridsOf(*swedish));
}

// What needs the whole set in its new order takes the sort to its end at once, the current
// row staying current (an edit or a delete is meant for it); a read again takes the sort asked
// for, and a close leaves nothing to apply.
void TestDbListOrder::sortInSlicesEndsForTheWholeSet()
{
    const Fixture fixture = largeFixture(30000);
    const QString sql = "SELECT rid, Etternavn, Fornavn FROM Katalog";
    auto atOnce = Recordset::open(fixture.open(), sql);
    atOnce->setSort("Etternavn DESC");
    const QList<int> sorted = ridsOf(*atOnce);

    auto rs = Recordset::open(fixture.open(), sql);
    rs->setSortInSlices("Etternavn DESC");
    QCOMPARE(rs->RecordCount(), 30000);
    QVERIFY(!rs->sorting());
    QCOMPARE(ridsOf(*rs), sorted);

    rs->setSortInSlices("Etternavn");
    rs->Requery();
    QVERIFY(!rs->sorting());
    QCOMPARE(rs->Sort(), QStringLiteral("Etternavn"));
    QCOMPARE(rs->AbsolutePosition(), 1);

    rs->setSortInSlices("Fornavn");
    rs->setSortInSlices("Etternavn DESC"); // the second click takes the first one's place
    rs->moveToRow(7);
    const int edited = rs->value("rid").toInt();
    QVERIFY(edited != sorted.at(7));
    rs->setValue("Etternavn", "Endret");
    QVERIFY(!rs->sorting());
    QCOMPARE(ridsOf(*rs), sorted);
    QCOMPARE(rs->value("rid").toInt(), edited);
    rs->Update();
    QCOMPARE(fixture.open()->scalar("SELECT Etternavn FROM Katalog WHERE rid = ?", {edited}),
             QVariant("Endret"));

    rs->setSortInSlices("Etternavn DESC");
    rs->Close();
    QVERIFY(!rs->sorting());
    QTest::qWait(20);
    QCOMPARE(rs->rowCount(), 0);
    QCOMPARE(errorOf([&] { rs->setSortInSlices("Nothing"); }), closedRowsText());
}

void TestDbListOrder::fileStaysSoundForTheTool()
{
    if (test::sqlTool().isEmpty())
        QSKIP("the sqlcipher tool is not installed (scripts/install-deps.sh installs it)");
    const Fixture fixture = namesFixture();
    {
        auto c = fixture.open();
        setListLanguage("46");
        for (int i = 0; i < names.size(); ++i) {
            c->exec("INSERT INTO KEYTable (KeyNummer, KeyNavn, Bygning) VALUES (?, ?, ?)",
                    {names.at(i) + QString::number(i), names.at(i), names.at(i)});
            c->exec("INSERT INTO TBLbrukere (KeyBruker, KeyNummer, Konto) VALUES (?, ?, ?)",
                    {"+47" + QString::number(i), names.at(i), names.at(i)});
        }
        c->exec("CREATE INDEX IF NOT EXISTS TBLbrukere_KeyNummer ON TBLbrukere (KeyNummer)");
        setListLanguage("47");
        c->exec("UPDATE Katalog SET Etternavn = Etternavn || 'x'");
        auto rs = Recordset::open(c, "SELECT KeyNummer FROM KEYTable ORDER BY KeyNummer" +
                                         listCollation());
        QCOMPARE(rs->RecordCount(), names.size());
    }
    QCOMPARE(test::sqlToolLines(fixture.path(),
                                "PRAGMA integrity_check;\n"
                                "SELECT count(*) FROM sqlite_master WHERE sql LIKE '%LISTORDER%';"),
             (QStringList{"ok", "0"}));
}

// After a language switch no list keeps the order of the language before: an ordered query
// shares no rows with one still held from before (a clone the grid printer keeps, a set on
// show), and a sorted set brought up to date sorts its rows anew rather than placing new rows
// among ones in the old order.
void TestDbListOrder::switchOrdersAnew()
{
    const Fixture fixture = namesFixture();
    auto c = fixture.open();
    c->addChangeCounters();
    // Enough rows that one row read again is placed among them, not sorted with them.
    c->exec("INSERT INTO Katalog (Bruker, Etternavn) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
            "SELECT i + 1 FROM n WHERE i < 100) SELECT '+4790' || i, 'Mo' FROM n");
    const QString ordered =
        "SELECT Bruker, Etternavn FROM Katalog ORDER BY Etternavn" + listCollation();
    auto held = Recordset::open(c, ordered)->Clone();
    auto sorted = Recordset::open(c, "SELECT rid, Bruker, Etternavn FROM Katalog");
    sorted->setSort("Etternavn");
    QCOMPARE(values(column(*held, 1)).first(), "mo");
    QVERIFY(held->stillCurrent());

    setListLanguage("46");
    const QStringList swedish = {"aas", "mo",    "zorro", "åberg", "ås",
                                 "äng", "ærlig", "öst",   "østby"};
    QVERIFY(!held->stillCurrent());
    QCOMPARE(values(column(*Recordset::open(c, ordered), 1)), swedish);
    // Unordered queries still share what they read.
    auto plain = Recordset::open(c, "SELECT Bruker FROM Katalog");
    QVERIFY(plain->stillCurrent());

    c->exec("INSERT INTO Katalog (Bruker, Etternavn) VALUES ('+4799', 'Ödmjuk')");
    QVERIFY(sorted->readChangedRows("rid"));
    QStringList withNew = swedish;
    withNew.insert(7, "ödmjuk");
    QCOMPARE(values(column(*sorted, 2)), withNew);
}

QTEST_GUILESS_MAIN(TestDbListOrder)
#include "tst_db_listorder.moc"
