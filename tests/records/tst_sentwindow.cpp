// The sent-SMS window: which rows each list holds, the list kept for the window's life, the
// heading sort, deleting (withdrawing a queued SMS, refused for one sent meanwhile), its
// texts, and opening it from the main window's two SMS menu items.

#include "core/mainwindow/frmMain.h"
#include "helper_reports.h"
#include "modem/SendQueue.h"
#include "platform/db/Recordset.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/WindowRegistry.h"
#include "records/frmSMSSent.h"
#include "tests/support/Forms.h"
#include "tests/support/ModelTesters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace portiva;
using namespace portiva::test;

namespace
{

// Adds to ReportFixture the SMS_Sent rows these tests need and a way to open the window on either
// list. The tests use its state, exec and scalar directly.
struct SentFixture : ReportFixture {
    // One row per send state, IDs 1-6 in this order.
    void addStates()
    {
        // The CMGS values, one per row: the first two fall in the outbox list, and the last four,
        // the null included, fall in the sent list.
        const QVariantList states{QStringLiteral("UNSENT"), QStringLiteral("SLETTET"),
                                  QStringLiteral("Error"),  QStringLiteral("12"),
                                  QStringLiteral("12:OK"),  QVariant()};
        // A braced list is evaluated left to right, so 6 - n reads n before ++n raises it. Row 1
        // gets F6 and T1, and row 6 gets F1 and T6, which makes first-name order the reverse of ID
        // order.
        int n = 0;
        for (const QVariant &cmgs : states)
            exec(QStringLiteral("INSERT INTO SMS_Sent (TilNummer, TilNummerKort, Fornavn, "
                                "SMS_Text, CMGS, Dato, DatoLNG) VALUES (?, ?, ?, ?, ?, "
                                "'2024-03-01', 45352)"),
                 {QStringLiteral("+4790000001"), QStringLiteral("90000001"),
                  QStringLiteral("F%1").arg(6 - n), QStringLiteral("T%1").arg(++n), cmgs});
    }

    // count rows, IDs 1.., every fifth still queued.
    void addMany(int count)
    {
        // The recursive CTE yields i = 1..count and inserts one row for each. With count 4000, IDs
        // 5, 10, ... 4000 are UNSENT (800 rows) and the other 3200 rows carry '17:OK'.
        exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                            "WHERE i < ?) INSERT INTO SMS_Sent (TilNummer, TilNummerKort, "
                            "SMS_Text, CMGS, Dato) SELECT '+4790000001', '90000001', 'T' || i, "
                            "CASE i % 5 WHEN 0 THEN 'UNSENT' ELSE '17:OK' END, '2024-03-01' "
                            "FROM n"),
             {count});
    }

    // Returns a loaded window whose grid models already have Qt's model tester on them; the caller
    // owns the window.
    std::unique_ptr<frmSMSSent> open(bool sent)
    {
        // The window takes its list from ShowSentSMS while it loads, so the flag must be set
        // first. Setting it here also overwrites whatever an earlier open left there.
        state.ShowSentSMS = sent;
        std::unique_ptr<frmSMSSent> w(test::tested(RecordWindow::loaded<frmSMSSent>(state)));
        return w;
    }
};

// The IDs the grid lists, top to bottom.
QStringList ids(const RecordWindow &w)
{
    QStringList list;
    // Column 0 holds the ID. Rows are read through the model, so only rows that have already
    // arrived are listed.
    const QAbstractItemModel *model = w.grdDataGrid->model();
    for (int r = 0; r < model->rowCount(); ++r)
        list << model->index(r, 0).data().toString();
    return list;
}

} // namespace

class SentWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Rows 1 and 2 (UNSENT, SLETTET) make up the outbox; rows 3 to 6 (Error, 12, 12:OK, null) make
    // up the sent list, in ID order.
    void listsBySendState_data()
    {
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QStringList>("expected");
        // A row without a send state has left the queue: every row is in one list.
        QTest::newRow("sent") << true << QStringList{"3", "4", "5", "6"};
        QTest::newRow("outbox") << false << QStringList{"1", "2"};
    }

    void listsBySendState()
    {
        QFETCH(bool, sent);
        QFETCH(QStringList, expected);
        SentFixture f;
        f.addStates();
        ScriptedDialogs dialogs;
        auto w = f.open(sent);
        // view() reports which list the window fixed at load, checked here against the flag it was
        // opened with.
        QCOMPARE(w->view(), sent ? SentView::Sent : SentView::Outbox);
        QCOMPARE(ids(*w), expected);
        // After load, the status label shows the first row as the current record.
        QCOMPARE(w->lblStatus->text(), QStringLiteral("Record: 1"));
        // Loading must raise no box at all. This check also catches OK-only boxes, which
        // ScriptedDialogs answers itself.
        QVERIFY(dialogs.calls().isEmpty());
    }

    void everySendStateIsInOneList_data()
    {
        QTest::addColumn<QVariant>("cmgs");
        QTest::addColumn<bool>("sent");
        QTest::newRow("queued") << QVariant(QStringLiteral("UNSENT")) << false;
        QTest::newRow("withdrawn") << QVariant(QStringLiteral("SLETTET")) << false;
        // Each state goes into the sent list; the row is named by the value in quotes, the empty
        // string included.
        for (const char *state : {"17", "17:OK", "17:Fail 70", "ERROR", "Error", "",
                                  "Sendes fra PC-A", "Avbrutt, kanskje sendt"})
            QTest::addRow("'%s'", state) << QVariant(QString::fromLatin1(state)) << true;
        QTest::newRow("Null") << QVariant() << true;
    }

    // Opens both lists on the same single row, so exactly one of the two windows may list it.
    void everySendStateIsInOneList()
    {
        QFETCH(QVariant, cmgs);
        QFETCH(bool, sent);
        SentFixture f;
        f.exec(QStringLiteral("INSERT INTO SMS_Sent (TilNummer, SMS_Text, CMGS) VALUES "
                              "('+4790000001', 'T', ?)"),
               {cmgs});
        ScriptedDialogs dialogs;
        auto sentList = f.open(true);
        // This open switches the shared flag, but the sent window already holds its list.
        auto outbox = f.open(false);
        QCOMPARE(ids(*sentList).size(), sent ? 1 : 0);
        QCOMPARE(ids(*outbox).size(), sent ? 0 : 1);
    }

    // The interrupted send's words read whole in the send-state column, also after a refresh;
    // the queue list keeps the grid's own width.
    void interruptedSendReadsWhole()
    {
        SentFixture f;
        f.exec(QStringLiteral("INSERT INTO SMS_Sent (TilNummer, SMS_Text, CMGS) VALUES "
                              "('+4790000001', 'T', ?)"),
               {interruptedSendText()});
        ScriptedDialogs dialogs;
        auto w = f.open(true);
        // Uses the metrics of the grid's own font, so the measured width matches what the grid
        // draws.
        const QFontMetrics metrics(w->grdDataGrid->font());
        const int column = 6; // CMGS, after ID, recipient, date, names and text
        const QModelIndex cell = w->grdDataGrid->model()->index(0, column);
        QCOMPARE(cell.data().toString(), interruptedSendText());
        // Pass 0 measures after load and then refreshes; pass 1 measures after that refresh. The
        // width must exceed the text by at least 4 px.
        for (int pass = 0; pass < 2; ++pass) {
            const QRect room = w->grdDataGrid->visualRect(cell);
            QVERIFY2(metrics.horizontalAdvance(interruptedSendText()) + 4 <= room.width(),
                     qPrintable(QStringLiteral("%1 px").arg(room.width())));
            w->cmdRefresh->click();
        }
        // The outbox list must not widen column 6; it stays at the header's default section size.
        auto outbox = f.open(false);
        QCOMPARE(outbox->grdDataGrid->columnWidth(column),
                 outbox->grdDataGrid->horizontalHeader()->defaultSectionSize());
    }

    void idsReadWhole_data()
    {
        QTest::addColumn<bool>("sent");
        QTest::newRow("sent") << true;
        QTest::newRow("outbox") << false;
    }

    // A history of a hundred thousand messages and more: every ID reads whole in both lists,
    // the largest one too, also after a refresh has read a larger one.
    void idsReadWhole()
    {
        QFETCH(bool, sent);
        SentFixture f;
        // IDs are given explicitly, so the test sets the largest one.
        const QString insert = QStringLiteral("INSERT INTO SMS_Sent (ID, TilNummer, SMS_Text, "
                                              "CMGS) VALUES (?, '+4790000001', 'T', ?)");
        const QString state = sent ? QStringLiteral("17:OK") : QStringLiteral("UNSENT");
        f.exec(insert, {7, state});
        f.exec(insert, {123456, state});
        ScriptedDialogs dialogs;
        auto w = f.open(sent);
        const QFontMetrics metrics(w->grdDataGrid->font());
        // The first pass checks 123456 as loaded. The second inserts 98765432, refreshes, and
        // checks that the ID column grew to fit it; last() is the largest ID because rows come in
        // ascending ID order.
        for (const char *largest : {"123456", "98765432"}) {
            if (QByteArray(largest) != "123456") {
                f.exec(insert, {QString::fromLatin1(largest).toInt(), state});
                w->cmdRefresh->click();
            }
            QCOMPARE(ids(*w).last(), QString::fromLatin1(largest));
            const QRect room =
                w->grdDataGrid->visualRect(w->grdDataGrid->model()->index(ids(*w).size() - 1, 0));
            QVERIFY2(metrics.horizontalAdvance(QString::fromLatin1(largest)) + 4 <= room.width(),
                     qPrintable(QStringLiteral("%1 px").arg(room.width())));
        }
        QVERIFY(dialogs.calls().isEmpty());
    }

    // A long history shows its first screen before its last rows are read; the rest arrive
    // while the event loop runs, in the list's order.
    void firstScreenBeforeAllRows_data()
    {
        QTest::addColumn<bool>("sent");
        QTest::newRow("sent") << true;
        QTest::newRow("outbox") << false;
    }

    void firstScreenBeforeAllRows()
    {
        QFETCH(bool, sent);
        // The sent list holds 3200 of the 4000 rows and the outbox 800, so both are larger than a
        // first screen of at least 100 rows.
        const int total = 4000;
        SentFixture f;
        f.addMany(total);
        ScriptedDialogs dialogs;
        auto w = f.open(sent);
        // The window is shown, so the grid has a screen to fill.
        w->show();
        QVERIFY(w->isVisible());
        const QAbstractItemModel *model = w->grdDataGrid->model();
        const int listed = sent ? total - total / 5 : total / 5;
        const int first = model->rowCount();
        // Right after open, only part of the list is in the model and the recordset still reports
        // streaming.
        QVERIFY2(first >= 100 && first < listed, qPrintable(QString::number(first)));
        QVERIFY(w->adoPrimaryRS()->streaming());
        // The first row is the lowest ID of its list: 1 for sent, and 5, the first queued row, for
        // the outbox.
        QCOMPARE(model->index(0, 0).data().toString(), sent ? QStringLiteral("1") : "5");
        QCOMPARE(w->lblStatus->text(), QStringLiteral("Record: 1"));
        // QTRY_COMPARE runs the event loop until every row has arrived, up to its timeout.
        QTRY_COMPARE(model->rowCount(), listed);
        QVERIFY(!w->adoPrimaryRS()->streaming());
        const QStringList shown = ids(*w);
        // 3999 is the largest ID not divisible by 5, and 4000 is the largest queued ID.
        QCOMPARE(shown.last(), QString::number(sent ? total - 1 : total));
        // Once streaming ends, the grid and the recordset agree on the row count.
        QCOMPARE(shown.size(), w->adoPrimaryRS()->RecordCount());
        QVERIFY(dialogs.calls().isEmpty());
    }

    // No rows are inserted, so loading an empty list must neither fail nor ask anything.
    void emptyListLoads()
    {
        SentFixture f;
        ScriptedDialogs dialogs;
        auto w = f.open(true);
        QVERIFY(ids(*w).isEmpty());
        QVERIFY(dialogs.calls().isEmpty());
    }

    // Opening the other list changes ShowSentSMS program-wide; a window opened before keeps
    // its own list at every reload and refresh.
    void listKeptAcrossReloadAndRefresh()
    {
        SentFixture f;
        f.addStates();
        ScriptedDialogs dialogs;
        auto sent = f.open(true);
        auto outbox = f.open(false);
        // The second open has set the flag to the outbox list.
        QVERIFY(!f.state.ShowSentSMS);
        f.state.ReloadRequested = true;
        // The tick sees the flag, reloads and clears it; the reload still uses this window's own
        // list.
        sent->Timer1_Timer();
        QVERIFY(!f.state.ReloadRequested);
        QCOMPARE(ids(*sent), (QStringList{"3", "4", "5", "6"}));
        // A real mouse click on Refresh rather than a slot call.
        QTest::mouseClick(sent->cmdRefresh, Qt::LeftButton);
        QCOMPARE(ids(*sent), (QStringList{"3", "4", "5", "6"}));
        // The outbox window, loaded later, is untouched by the other window's reload and refresh.
        QCOMPARE(ids(*outbox), (QStringList{"1", "2"}));
        QVERIFY(dialogs.calls().isEmpty());
    }

    void reloadTimerRunsFromLoad()
    {
        SentFixture f;
        ScriptedDialogs dialogs;
        f.state.ReloadRequested = true;
        auto w = f.open(false);
        QVERIFY(!f.state.ReloadRequested); // the load took it
        // The timer is started during load and ticks every 10 s.
        QVERIFY(w->Timer1 && w->Timer1->isActive());
        QCOMPARE(w->Timer1->interval(), 10000);
        // Rows queued after the load show at the next reload the flag asks for.
        f.exec(QStringLiteral("INSERT INTO SMS_Sent (SMS_Text, CMGS) VALUES ('x', 'UNSENT')"));
        // A tick without the flag does nothing, so the new row is not shown yet.
        w->Timer1_Timer();
        QCOMPARE(ids(*w).size(), 0);
        f.state.ReloadRequested = true;
        w->Timer1_Timer();
        QCOMPARE(ids(*w), QStringList{"1"});
    }

    void headingSort_data()
    {
        // Each row gives the heading columns clicked in order, the sort field expected, and the
        // resulting ID order.
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("expected");
        // Column 8 sorts by ID, ascending: 3, 4, 5, 6.
        QTest::newRow("times column first: ID")
            << QList<int>{8} << "ID" << QStringList{"3", "4", "5", "6"};
        // Rows 3 to 6 hold first names F4 to F1, so ascending name order gives 6, 5, 4, 3.
        QTest::newRow("first name")
            << QList<int>{3} << "fornavn" << QStringList{"6", "5", "4", "3"};
        // Clicking column 9 does not change the sort field, so the first-name order stays.
        QTest::newRow("status after first name keeps it")
            << QList<int>{3, 9} << "fornavn" << QStringList{"6", "5", "4", "3"};
        // Texts T3 to T6 sort in the same order as the IDs.
        QTest::newRow("text") << QList<int>{3, 5} << "SMS_text" << QStringList{"3", "4", "5", "6"};
    }

    void headingSort()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QString, field);
        QFETCH(QStringList, expected);
        SentFixture f;
        f.addStates();
        ScriptedDialogs dialogs;
        auto w = f.open(true);
        for (int column : clicks)
            w->grdDataGrid_HeadClick(column);
        QCOMPARE(w->sortField(), field);
        // The recordset sorts in the background, so the test waits for it to finish before reading
        // the rows.
        QTRY_VERIFY(!w->adoPrimaryRS()->sorting());
        QCOMPARE(ids(*w), expected);
        QVERIFY(dialogs.calls().isEmpty());
    }

    // Deleting a queued row withdraws it: the send worker never finds it.
    void deleteWithdrawsQueuedRow()
    {
        SentFixture f;
        f.addStates();
        ScriptedDialogs dialogs;
        // The outbox's first row, ID 1 (UNSENT), is the current record the delete acts on.
        auto w = f.open(false);
        QTest::mouseClick(w->cmdDelete, Qt::LeftButton);
        QVERIFY(dialogs.calls().isEmpty()); // no question
        // The row is removed from the table, not merely marked.
        QVERIFY(f.scalar(QStringLiteral("SELECT count(*) FROM SMS_Sent WHERE ID = 1")).toInt() ==
                0);
        QCOMPARE(ids(*w), QStringList{"2"});
    }

    // A row the worker sent since the window loaded is history now: the delete is refused
    // with the reason, and the row stays.
    void deleteOfRowSentMeanwhileIsRefused()
    {
        SentFixture f;
        f.addStates();
        ScriptedDialogs dialogs;
        auto w = f.open(false);
        // A separate connection changes the row behind the window, so the window still holds it as
        // UNSENT.
        f.db.openConnection()->exec(QStringLiteral("UPDATE SMS_Sent SET CMGS = '17' WHERE ID = 1"));
        QTest::mouseClick(w->cmdDelete, Qt::LeftButton);
        // One box gives the reason. Nothing was scripted, so it must be an OK-only box, which
        // ScriptedDialogs answers itself.
        QCOMPARE(dialogs.calls().size(), 1);
        QVERIFY(!dialogs.lastText().isEmpty());
        QCOMPARE(f.scalar(QStringLiteral("SELECT CMGS FROM SMS_Sent WHERE ID = 1")).toString(),
                 QStringLiteral("17"));
    }

    void textsFromLanguageTable()
    {
        SentFixture f;
        // 117 and 109 are the text numbers of the column 6 heading and the Refresh button; 118,
        // the column 7 heading, is set empty.
        f.setLanguageText(117, QStringLiteral("Dansk"), QStringLiteral("Besked nr."));
        f.setLanguageText(109, QStringLiteral("Dansk"), QStringLiteral("&Genindlæs"));
        f.setLanguageText(118, QStringLiteral("Dansk"), QString());
        ScriptedDialogs dialogs;
        // The country code selects the language column these texts were set in.
        f.state.CountryCode = QStringLiteral("45");
        auto w = f.open(true);
        const QAbstractItemModel *model = w->grdDataGrid->model();
        QCOMPARE(model->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Besked nr."));
        // An empty translation leaves the window's own heading in place.
        QCOMPARE(model->headerData(7, Qt::Horizontal).toString(), QStringLiteral("Tid Sendt"));
        QCOMPARE(w->cmdRefresh->text(), QString::fromUtf8("&Genindlæs"));
        // A code with no column of its own keeps the window's own texts.
        f.state.CountryCode = QStringLiteral("99");
        auto untranslated = f.open(true);
        QCOMPARE(untranslated->cmdRefresh->text(), QStringLiteral("Opp&frisk"));
        QCOMPARE(untranslated->grdDataGrid->model()->headerData(6, Qt::Horizontal).toString(),
                 QStringLiteral("Meld.No"));
    }

    void menuItemsOpenTheirList_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("sent");
        QTest::newRow("sent") << "mnuSMSSent" << true;
        QTest::newRow("outbox") << "mnuSMSUnSent" << false;
    }

    void menuItemsOpenTheirList()
    {
        QFETCH(QString, item);
        QFETCH(bool, sent);
        SentFixture f;
        f.addStates();
        ScriptedDialogs dialogs;
        // The main window is built on the fixture's state, and its menu actions are looked up by
        // object name.
        frmMain main(f.state);
        auto *action = main.findChild<QAction *>(item);
        QVERIFY(action);
        // Enabled by hand, because trigger() on a disabled QAction does nothing.
        action->setEnabled(true);
        // Starting from the other list proves that the menu item sets the flag itself.
        f.state.ShowSentSMS = !sent;
        action->trigger();
        // Picks up the window the action opened, which the test must close itself.
        frmSMSSent *opened = newestForm<frmSMSSent>();
        QVERIFY(opened);
        QCOMPARE(f.state.ShowSentSMS, sent);
        QCOMPARE(opened->view(), sent ? SentView::Sent : SentView::Outbox);
        // The window's title comes from the menu item's text.
        QCOMPARE(opened->windowTitle(), action->text());
        QVERIFY(opened->isVisible());
        QCOMPARE(ids(*opened), sent ? (QStringList{"3", "4", "5", "6"}) : (QStringList{"1", "2"}));
        QVERIFY(dialogs.calls().isEmpty());
        opened->close();
        // Flushes deferred deletions, so anything deleteLater'd by close is gone before the
        // fixture is destroyed.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs every private slot; the moc
// include supplies the code Q_OBJECT needs.
QTEST_MAIN(SentWindowTest)
#include "tst_sentwindow.moc"
