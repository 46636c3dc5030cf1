// The catalogue window: its columns and texts, the delete refused while a person holds
// rights, and the recount of rights and national numbers on refresh.

#include "helper_reports.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/ui/DataGrid.h"
#include "records/frmBrukere.h"
#include "tests/support/ModelTesters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace portiva;
using namespace portiva::test;

namespace
{

// The refusal in the built-in language; the load test expects the window to offer it and the
// delete test expects it as the one box text when a person holds rights.
const QString refusal =
    QStringLiteral("Denne brukeren er registrert på en eller flere nøkler. Kan ikke slettes!!!");

// Each test starts from an empty rights table and a catalogue of three people, added in an order
// the tests rely on: the grid's first row is the first person added, and deleting the second
// (+4790000001) leaves the cursor on the third (+46701234567).
struct Fixture : ReportFixture {
    Fixture()
    {
        exec(QStringLiteral("DELETE FROM TBLbrukere"));
        exec(QStringLiteral("DELETE FROM Katalog"));
        addPerson(QStringLiteral("+4790000003"), QStringLiteral("Aas"), QStringLiteral("Cecilie"));
        addPerson(QStringLiteral("+4790000001"), QStringLiteral("O'Hara"), QStringLiteral("Anne"));
        addPerson(QStringLiteral("+46701234567"), QStringLiteral("Berg"), QStringLiteral("Bo"));
    }
    // The returned pointer owns the loaded window, so each test's window is destroyed when the
    // test returns.
    std::unique_ptr<frmBrukere> open()
    {
        return std::unique_ptr<frmBrukere>(test::tested(RecordWindow::loaded<frmBrukere>(state)));
    }
    // The column is pasted into the SQL text while the person is bound as a parameter, so an
    // expression such as count(*) works as a column; the result is the query's single value.
    QVariant stored(const QString &column, const QString &bruker)
    {
        return scalar(QStringLiteral("SELECT %1 FROM Katalog WHERE Bruker = ?").arg(column),
                      {bruker});
    }
};

// MoveFirst comes first so the search covers every row rather than starting from wherever the
// cursor stands; a failed QVERIFY here only leaves this helper, and the calling test goes on.
void moveTo(frmBrukere &w, const QString &bruker)
{
    auto rs = w.adoPrimaryRS();
    rs->MoveFirst();
    QVERIFY(rs->find(QStringLiteral("Bruker"), bruker));
}

} // namespace

class CatalogueTest : public QObject
{
    Q_OBJECT

private slots:
    // A language row with a null text must leave the built-in captions in place, and loading must
    // show no box.
    void loadShowsTheCatalogueAsStored()
    {
        Fixture f;
        f.setLanguageText(109, QStringLiteral("Norsk"), QVariant()); // the built-in caption
        ScriptedDialogs dialogs;
        auto w = f.open();
        QCOMPARE(w->objectName(), QStringLiteral("frmBrukere"));
        // The status label counts from one, so a fresh load on the first row reads "Record: 1".
        QCOMPARE(w->lblStatus->text(), QStringLiteral("Record: 1"));
        QCOMPARE(gridRows(w->grdDataGrid).value(0).section(u'|', 0, 1),
                 QStringLiteral("+4790000003|Aas"));
        const QStringList headings{"Bruker",  "Etternavn", "Fornavn",    "Gate",
                                   "PostNr.", "Sted",      "Tillatelser"};
        for (int i = 0; i < headings.size(); ++i)
            QCOMPARE(w->grdDataGrid->columnCaption(i), headings[i]);
        // Column 7 has no built-in caption; languageRows shows it taking text 127 when a language
        // supplies one.
        QVERIFY(w->grdDataGrid->columnCaption(7).trimmed().isEmpty());
        QCOMPARE(w->cmdRefresh->text(), QStringLiteral("&Opp&frisk"));
        QCOMPARE(w->refusalText(), refusal);
        QVERIFY(dialogs.calls().isEmpty());
    }

    void languageRows()
    {
        Fixture f;
        // Country code 46 makes the window read the Svensk rows; texts 115, 127, 224 and 110 land
        // on the surname caption, column 7, the refusal and the delete button.
        f.state.CountryCode = QStringLiteral("46");
        f.setLanguageText(115, QStringLiteral("Svensk"), QStringLiteral("Efternamn"));
        f.setLanguageText(127, QStringLiteral("Svensk"), QStringLiteral("Kort"));
        f.setLanguageText(224, QStringLiteral("Svensk"), QStringLiteral("Kan inte tas bort"));
        f.setLanguageText(110, QStringLiteral("Svensk"), QStringLiteral("&Ta bort"));
        auto w = f.open();
        QCOMPARE(w->grdDataGrid->columnCaption(1), QStringLiteral("Efternamn"));
        QCOMPARE(w->grdDataGrid->columnCaption(7), QStringLiteral("Kort"));
        QCOMPARE(w->refusalText(), QStringLiteral("Kan inte tas bort"));
        QCOMPARE(w->cmdDelete->text(), QStringLiteral("&Ta bort"));
    }

    // Any count of rights above zero refuses the delete; one and two rights check that the rule is
    // not an exact-count test.
    void deleteOnlyWithoutRights_data()
    {
        QTest::addColumn<int>("rights");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("no rights") << 0 << true;
        QTest::newRow("one right") << 1 << false;
        QTest::newRow("two rights") << 2 << false;
    }

    void deleteOnlyWithoutRights()
    {
        QFETCH(int, rights);
        QFETCH(bool, deleted);
        Fixture f;
        const QString person = QStringLiteral("+4790000001");
        // Each right gets its own key, +479100000 followed by the loop index, so the rows never
        // collide.
        for (int i = 0; i < rights; ++i)
            f.addRight(person, QStringLiteral("+479100000%1").arg(i), QStringLiteral("1"),
                       QStringLiteral("Aktiv"));
        ScriptedDialogs dialogs;
        auto w = f.open();
        moveTo(*w, person);
        w->cmdDelete_Click();
        // count(*) through stored gives 0 once the person's catalogue row is gone.
        const bool gone = f.stored(QStringLiteral("count(*)"), person).toInt() == 0;
        QCOMPARE(gone, deleted);
        if (deleted) {
            QVERIFY(dialogs.calls().isEmpty());
            QCOMPARE(w->adoPrimaryRS()->toText(QStringLiteral("Bruker")),
                     QStringLiteral("+46701234567")); // the row that followed
        } else {
            QCOMPARE(dialogs.texts(), QStringList{refusal});
            // A refused delete keeps all three rows in the grid.
            QCOMPARE(w->grdDataGrid->model()->rowCount(), 3);
        }
    }

    // Refresh sets Tillatelser to the number of rights a person holds and BrukerKort to the number
    // without its country prefix: +4790000003 becomes 90000003 and +46701234567 becomes 701234567.
    void refreshRecountsRightsAndNumbers()
    {
        Fixture f;
        const QString norwegian = QStringLiteral("+4790000003");
        const QString swedish = QStringLiteral("+46701234567");
        const QString formerly = QStringLiteral("+4790000001");
        for (const char *key : {"+4791000001", "+4791000002", "+4791000003"})
            f.addRight(norwegian, QLatin1String(key), QStringLiteral("1"), QStringLiteral("Aktiv"));
        f.addRight(swedish, QStringLiteral("+4791000001"), QStringLiteral("1"),
                   QStringLiteral("Aktiv"));
        // A right of someone the catalogue does not know disturbs no one's count.
        f.addRight(QStringLiteral("+4799999999"), QStringLiteral("+4791000001"),
                   QStringLiteral("1"), QStringLiteral("Aktiv"));
        // Stale values are seeded so that the refresh has to overwrite them: the former holder
        // drops from 2 to 0, and the Swedish person's wrong card number is replaced.
        f.exec(QStringLiteral("UPDATE Katalog SET Tillatelser = '2', BrukerKort = '7012345' "
                              "WHERE Bruker IN (?, ?)"),
               {formerly, swedish});
        ScriptedDialogs dialogs;
        auto w = f.open();
        w->cmdRefresh_Click();
        QVERIFY(dialogs.calls().isEmpty());
        QCOMPARE(f.stored(QStringLiteral("Tillatelser"), norwegian), QVariant("3"));
        QCOMPARE(f.stored(QStringLiteral("BrukerKort"), norwegian), QVariant("90000003"));
        QCOMPARE(f.stored(QStringLiteral("Tillatelser"), swedish), QVariant("1"));
        QCOMPARE(f.stored(QStringLiteral("BrukerKort"), swedish), QVariant("701234567"));
        QCOMPARE(f.stored(QStringLiteral("Tillatelser"), formerly), QVariant("0"));
        // The unknown holder's right adds no catalogue row; the count stays at three.
        QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM Katalog")).toInt(), 3);
        // The grid shows what was written.
        QVERIFY(gridRows(w->grdDataGrid)
                    .contains(QStringLiteral("+46701234567|Berg|Bo||||1|701234567")));
    }

    // substr(Bruker, 4, 9) drops the three-character prefix, so every row already holds the values
    // a recount with no rights would write; the refresh runs in one window, then an edit made in
    // the other window must still save without a box.
    void recountLeavesAgreeingRowsAlone()
    {
        Fixture f;
        ScriptedDialogs dialogs;
        // Another workstation has the catalogue open; its rows already agree with the counts.
        f.exec(QStringLiteral("UPDATE Katalog SET Tillatelser = '0', BrukerKort = substr(Bruker, "
                              "4, 9)"));
        auto other = f.open();
        auto w = f.open();
        w->cmdRefresh_Click();
        QAbstractItemModel *model = other->grdDataGrid->model();
        QVERIFY(model->setData(model->index(0, 3), QStringLiteral("Storgata 1")));
        other->cmdNext_Click();
        QVERIFY2(dialogs.calls().isEmpty(), qPrintable(dialogs.lastText()));
        QCOMPARE(f.stored(QStringLiteral("Gate"), QStringLiteral("+4790000003")),
                 QVariant("Storgata 1"));
    }

    // The rights table is dropped after loading, so the recount fails; a fourth person is added so
    // the test can show the grid was not reloaded: exactly one box naming the table, and still
    // three rows.
    void failedRecountLeavesTheGrid()
    {
        Fixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        f.exec(QStringLiteral("DROP TABLE TBLbrukere"));
        f.addPerson(QStringLiteral("+4790000009"), QStringLiteral("Ny"), QStringLiteral("Person"));
        w->cmdRefresh_Click();
        QCOMPARE(dialogs.calls().size(), 1);
        QVERIFY2(dialogs.lastText().contains(QStringLiteral("TBLbrukere")),
                 qPrintable(dialogs.lastText()));
        QCOMPARE(w->grdDataGrid->model()->rowCount(), 3);
    }

    void numberIsReadOnlyOtherCellsEdit()
    {
        Fixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        QAbstractItemModel *model = w->grdDataGrid->model();
        // Column 0, the number, refuses edits through both flags and setData; column 5 edits the
        // Poststed field and is written when the cursor moves on.
        QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(!model->setData(model->index(0, 0), QStringLiteral("+4711111111")));
        QVERIFY(model->setData(model->index(0, 5), QStringLiteral("Bergen")));
        w->cmdNext_Click();
        QCOMPARE(f.stored(QStringLiteral("Poststed"), QStringLiteral("+4790000003")),
                 QVariant("Bergen"));
        QCOMPARE(model->rowCount(), 3); // no row added in the grid
        QVERIFY(dialogs.calls().isEmpty());
    }

    // A long catalogue shows its first screen before its last person is read; a heading sort
    // and an edit of a row take in the rest first, so both act on the whole catalogue.
    void longCatalogueShowsItsFirstScreenAtOnce()
    {
        Fixture f;
        const int total = 3000;
        f.exec(QStringLiteral("DELETE FROM Katalog"));
        // All 3000 inserts go in one BEGIN/COMMIT batch. Numbers run from +4791000000 to
        // +4791002999 and surnames count down from Navn3000 to Navn0001, so a surname sort puts
        // the last person inserted first.
        QString rows = QStringLiteral("BEGIN;");
        for (int i = 0; i < total; ++i)
            rows += QStringLiteral("INSERT INTO Katalog (Bruker, Etternavn) VALUES ('+479%1', "
                                   "'Navn%2');")
                        .arg(1000000 + i)
                        .arg(total - i, 4, 10, QLatin1Char('0'));
        f.exec(rows + QStringLiteral("COMMIT;"));
        ScriptedDialogs dialogs;
        auto w = f.open();
        QAbstractItemModel *model = w->grdDataGrid->model();
        QVERIFY(w->adoPrimaryRS()->streaming());
        QVERIFY2(model->rowCount() < total, qPrintable(QString::number(model->rowCount())));
        QCOMPARE(w->lblStatus->text(), QStringLiteral("Record: 1"));
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("+4791000000"));
        // The click sorts once the last row is read, between the window's events.
        w->grdDataGrid_HeadClick(1);
        QVERIFY(w->adoPrimaryRS()->sorting());
        QTRY_VERIFY(!w->adoPrimaryRS()->sorting());
        QCOMPARE(model->rowCount(), total);
        QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("Navn0001"));
        QVERIFY(model->setData(model->index(0, 5), QStringLiteral("Bergen")));
        w->cmdNext_Click();
        // After the sort, row 0 is Navn0001, whose number is +4791002999, so the edit must reach
        // that person and not the first row loaded.
        QCOMPARE(f.stored(QStringLiteral("Poststed"), QStringLiteral("+4791002999")),
                 QVariant("Bergen"));
        QVERIFY(dialogs.calls().isEmpty());
    }

    // A click on column 7 leaves the sort as it stands: "Bruker" on a fresh window, and still
    // "fornavn" after a click on column 2. Columns 5 and 6 sort by poststed and tillatelser.
    void headingSortFields_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QString>("field");
        QTest::newRow("national number first: the default") << QList<int>{7} << "Bruker";
        QTest::newRow("first name, then national number") << QList<int>{2, 7} << "fornavn";
        QTest::newRow("town") << QList<int>{5} << "poststed";
        QTest::newRow("rights") << QList<int>{6} << "tillatelser";
    }

    void headingSortFields()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QString, field);
        Fixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        for (int column : clicks)
            w->grdDataGrid_HeadClick(column);
        // QTRY_VERIFY waits out any sort a click has started before Sort() is read.
        QTRY_VERIFY(!w->adoPrimaryRS()->sorting());
        QCOMPARE(w->adoPrimaryRS()->Sort(), field);
        QVERIFY(dialogs.calls().isEmpty());
    }
};

// The windows here are widgets, so this test uses QTEST_MAIN with a full application rather than
// the guiless main of the include checks.
QTEST_MAIN(CatalogueTest)
#include "tst_catalogue.moc"
