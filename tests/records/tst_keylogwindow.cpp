// The key-log window: the log of the unit in view, the five request buttons with the reload
// timer they start, deleting a stored entry, and opening it from the main window's menu.

#include "core/mainwindow/frmMain.h"
#include "helper_reports.h"
#include "platform/db/Recordset.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/WindowRegistry.h"
#include "records/frmLOGG.h"
#include "tests/support/Forms.h"
#include "tests/support/ModelTesters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace portiva;
using namespace portiva::test;

namespace
{

// Two units in international form: the fixture selects unitA, and unitB holds entries that the
// selected unit's window must leave out.
const QString unitA = QStringLiteral("+4791000001");
const QString unitB = QStringLiteral("+4791000002");

// Fixture for frmLOGG on top of ReportFixture's database and program state; unitA is selected in
// the constructor because the window reads SelectedKeyNummer when it loads.
struct LogFixture : ReportFixture {
    LogFixture() { state.SelectedKeyNummer = unitA; }
    // Stores one LOGGData row with a fixed first and last name, so tests vary only the unit, the
    // user and the date text, written day first as in "02/11,08:00".
    void addEntry(const QString &unit, const QString &user, const QString &dato)
    {
        exec(QStringLiteral("INSERT INTO LOGGData (KeyNummer, KeyUser, Fornavn, Etternavn, Dato) "
                            "VALUES (?, ?, 'Ola', 'Nordmann', ?)"),
             {unit, user, dato});
    }
    // Loads a frmLOGG from the fixture's state and returns it owned by a unique_ptr, so each
    // test's window is destroyed when the test ends.
    std::unique_ptr<frmLOGG> open()
    {
        return std::unique_ptr<frmLOGG>(test::tested(RecordWindow::loaded<frmLOGG>(state)));
    }
    // "TilNummer|SMS_Text|CMGS|Etternavn" of every queued row, in ID order.
    QStringList queue()
    {
        // ORDER BY ID gives the rows in the order they were queued, so a second queued row would
        // show as a second entry.
        auto rs = Recordset::open(db.connection(),
                                  QStringLiteral("SELECT TilNummer, SMS_Text, CMGS, Etternavn "
                                                 "FROM SMS_Sent ORDER BY ID"));
        QStringList rows;
        // Each row becomes its four fields joined by '|', with "-" for a null field: a five-entry
        // request to unitA reads "+4791000001|r5|UNSENT|Hovedport", and a null Etternavn ends in
        // "|-".
        for (; !rs->EOF(); rs->MoveNext())
            rows << QStringList{rs->toTextOr(0, "-"), rs->toTextOr(1, "-"), rs->toTextOr(2, "-"),
                                rs->toTextOr(3, "-")}
                        .join(u'|');
        return rows;
    }
};

// "KeyUser Dato" of the grid's rows, top to bottom.
QStringList entries(const RecordWindow &w)
{
    QStringList list;
    // Reads columns 1 and 2 through the grid's model, so the result is what the window shows, not
    // what the table holds.
    const QAbstractItemModel *model = w.grdDataGrid->model();
    for (int r = 0; r < model->rowCount(); ++r)
        list << model->index(r, 1).data().toString() + u' ' + model->index(r, 2).data().toString();
    return list;
}

} // namespace

class KeyLogWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // The unit's own entries, sorted as the text of their day-first dates.
    void listsTheSelectedUnitsLog()
    {
        // Sorted as text, "01/12,10:30" comes first because '1' is below '2' at the second
        // character, though it is the later date; unitB's entry is absent.
        LogFixture f;
        f.addEntry(unitA, "+4740000001", "02/11,08:00");
        f.addEntry(unitB, "+4740000002", "01/01,09:00");
        f.addEntry(unitA, "+4740000003", "01/12,10:30");
        f.state.CountryCode = QStringLiteral("99"); // the window's own headings
        ScriptedDialogs dialogs;
        auto w = f.open();
        QCOMPARE(entries(*w), (QStringList{"+4740000003 01/12,10:30", "+4740000001 02/11,08:00"}));
        QCOMPARE(w->lblStatus->text(), QStringLiteral("Record: 1"));
        QCOMPARE(w->grdDataGrid->model()->headerData(0, Qt::Horizontal).toString(),
                 QString::fromUtf8("Dør"));
        QVERIFY(!w->findChild<QPushButton *>("cmdRefresh"));
        QVERIFY(dialogs.calls().isEmpty());
    }

    // Zero rows are not an error: the grid is empty and no dialog appears.
    void emptyLogLoads()
    {
        LogFixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        QVERIFY(entries(*w).isEmpty());
        QVERIFY(dialogs.calls().isEmpty());
    }

    // Each row pairs a button's object name with its caption under CountryCode "99" and the SMS
    // text it queues; the count in the caption, 5 to 100, matches the number after "r".
    void requestButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::newRow("5") << "Command1"
                           << "Hent LOGG(5)"
                           << "r5";
        QTest::newRow("10") << "Command2"
                            << "Hent LOGG(10)"
                            << "r10";
        QTest::newRow("25") << "Command3"
                            << "Hent LOGG(25)"
                            << "r25";
        QTest::newRow("50") << "Command4"
                            << "Hent LOGG(50)"
                            << "r50";
        QTest::newRow("100") << "Command5"
                             << "Hent LOGG(100)"
                             << "r100";
    }

    // Each button queues its request to the unit selected at the click, once however often it
    // is pressed, and starts the reload timer.
    void requestButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        LogFixture f;
        f.state.CountryCode = QStringLiteral("99");
        ScriptedDialogs dialogs;
        auto w = f.open();
        auto *b = w->findChild<QPushButton *>(button);
        QVERIFY(b);
        QCOMPARE(b->text(), caption);
        QVERIFY(!w->Timer1->isActive());
        // A second click on the same button must not queue a second row: queue() below still holds
        // exactly one.
        QTest::mouseClick(b, Qt::LeftButton);
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(w->Timer1->isActive());
        QCOMPARE(w->Timer1->interval(), 10000);
        // The row goes to the selected unit with CMGS "UNSENT"; Etternavn follows SelectedKeyName,
        // which the next test clears to get a null.
        QCOMPARE(f.queue(), QStringList{unitA + "|" + text + "|UNSENT|Hovedport"});
        QVERIFY(dialogs.calls().isEmpty());
    }

    // The grid keeps the unit of its last load; the request goes where the program points now.
    void requestGoesToUnitSelectedAtClick()
    {
        LogFixture f;
        f.addEntry(unitA, "+4740000001", "02/11,08:00");
        ScriptedDialogs dialogs;
        auto w = f.open();
        // Changing the selection after the load, without reloading, is what sets the request's
        // target apart from the grid's unit.
        f.state.SelectedKeyNummer = unitB;
        f.state.SelectedKeyName.clear();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(f.queue(), QStringList{unitB + "|r5|UNSENT|-"});
        // The click does not reload: the grid still lists unitA's entry.
        QCOMPARE(entries(*w), QStringList{"+4740000001 02/11,08:00"});
    }

    // A window never used for a request does not reload; once it asked, the next reload the
    // received SMS ask for shows the listing that arrived.
    void reloadOnlyAfterARequest()
    {
        LogFixture f;
        ScriptedDialogs dialogs;
        // A reload request already pending when a window loads is cleared by that load, so the
        // idle window does not inherit it.
        f.state.ReloadRequested = true;
        auto idle = f.open();
        QVERIFY(!f.state.ReloadRequested);
        auto asking = f.open();
        // A window that has sent no request never starts its timer.
        QVERIFY(!idle->Timer1->isActive());
        QTest::mouseClick(asking->Command2, Qt::LeftButton);
        f.addEntry(unitA, "+4740000009", "03/03,03:03");
        // The flag is raised as the received SMS would; the timer slot is then called directly
        // rather than waiting the 10000 ms.
        f.state.ReloadRequested = true;
        QVERIFY(!idle->Timer1->isActive());
        QVERIFY(asking->Timer1->isActive());
        // One tick reloads the asking window and clears the flag.
        asking->Timer1_Timer();
        QVERIFY(!f.state.ReloadRequested);
        QCOMPARE(entries(*asking), QStringList{"+4740000009 03/03,03:03"});
        // The idle window stays empty although the new entry is for unitA too, because it never
        // reloads.
        QVERIFY(entries(*idle).isEmpty());
        QVERIFY(asking->Timer1->isActive()); // never stopped again
    }

    // Only the stored copy of the entry goes; the unit keeps its own log.
    void deleteRemovesStoredEntry()
    {
        LogFixture f;
        f.addEntry(unitA, "+4740000001", "02/11,08:00");
        f.addEntry(unitA, "+4740000003", "01/12,10:30");
        ScriptedDialogs dialogs;
        auto w = f.open();
        // The current row is the first in text order, +4740000003's "01/12,10:30" entry; it is
        // removed with no confirmation dialog.
        QTest::mouseClick(w->cmdDelete, Qt::LeftButton);
        QVERIFY(dialogs.calls().isEmpty());
        QCOMPARE(f.scalar(QStringLiteral("SELECT group_concat(KeyUser) FROM LOGGData")).toString(),
                 QStringLiteral("+4740000001"));
        QCOMPARE(entries(*w), QStringList{"+4740000001 02/11,08:00"});
    }

    void headingSort()
    {
        LogFixture f;
        f.addEntry(unitA, "+4740000002", "01/12,10:30");
        f.addEntry(unitA, "+4740000001", "02/11,08:00");
        ScriptedDialogs dialogs;
        auto w = f.open();
        // A head click on column 1 sets the sort field to "keyuser"; the sort completes later, so
        // QTRY_VERIFY polls until sorting() is false before the rows are read.
        w->grdDataGrid_HeadClick(1);
        QCOMPARE(w->sortField(), QStringLiteral("keyuser"));
        QTRY_VERIFY(!w->adoPrimaryRS()->sorting());
        QCOMPARE(entries(*w), (QStringList{"+4740000001 02/11,08:00", "+4740000002 01/12,10:30"}));
        // Column 2 sorts by the date text, where "01/12" precedes "02/11", which reverses the
        // users' order.
        w->grdDataGrid_HeadClick(2);
        QTRY_VERIFY(!w->adoPrimaryRS()->sorting());
        QCOMPARE(entries(*w), (QStringList{"+4740000002 01/12,10:30", "+4740000001 02/11,08:00"}));
    }

    void menuOpensWindow()
    {
        LogFixture f;
        f.addEntry(unitA, "+4740000001", "02/11,08:00");
        ScriptedDialogs dialogs;
        frmMain main(f.state);
        auto *action = main.findChild<QAction *>("mnuDatafrmKeyLogg");
        QVERIFY(action);
        // The action is enabled directly, so its trigger runs regardless of its state in a fresh
        // main window.
        action->setEnabled(true);
        f.state.SelectedKeyNummer = unitA;
        action->trigger();
        // The menu creates the window itself, so the test finds it as the newest frmLOGG rather
        // than owning it.
        frmLOGG *opened = newestForm<frmLOGG>();
        QVERIFY(opened);
        QCOMPARE(opened->windowTitle(), action->text());
        QVERIFY(opened->isVisible());
        QCOMPARE(entries(*opened), QStringList{"+4740000001 02/11,08:00"});
        QVERIFY(dialogs.calls().isEmpty());
        opened->close();
        // Flushing DeferredDelete events destroys the closed window inside this test instead of
        // leaving its deletion pending.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(KeyLogWindowTest)
#include "tst_keylogwindow.moc"
