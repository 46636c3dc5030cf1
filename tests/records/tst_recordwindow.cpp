// The frame every record window stands on, exercised once through a small window of its own
// over the operator accounts: moves and the position line, delete then next, the heading
// sort, keys, a write conflict, and the timed reload on ReloadRequested.

#include "helper_reports.h"
#include "platform/db/Connection.h"
#include "platform/db/DbTexts.h"
#include "platform/db/Recordset.h"
#include "platform/ui/DataGrid.h"
#include "records/RecordWindow.h"
#include "tests/support/ModelTesters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace portiva;
using namespace portiva::test;

namespace
{

// Turns on the frame's options by flag so one window can exercise moves, delete, refresh, heading
// sort, keys, texts, the reload timer and flag clearing together.
class FrameWindow : public RecordWindow
{
public:
    explicit FrameWindow(AppState &state)
        : RecordWindow(state, QStringLiteral("FrameWindow"),
                       DeleteButton | RefreshButton | HeaderSort | ReloadTimer | TimerFromLoad |
                           KeyNavigation | Translated | FirstRowOnLoad | ClearsReloadFlag,
                       columns())
    {
    }

protected:
    // The sort used from load until a heading with a sort field is clicked.
    QString defaultSortField() const override { return QStringLiteral("USER_ID"); }
    std::shared_ptr<Recordset> openRecordsets(const std::shared_ptr<Connection> &c) override
    {
        // The query has no ORDER BY, so the order the tests see comes from the sort field.
        return Recordset::open(
            c, QStringLiteral("SELECT USER_ID, Password, SecurityLevel FROM Passwords"));
    }
    // Only editing is allowed. With four accounts the grid later shows four rows, so there is no
    // new-row line.
    GridPermissions gridPermissions() const override
    {
        GridPermissions p;
        p.edit = true;
        return p;
    }

private:
    // Each column gives its built-in caption, its language-table row, its width in twips and the
    // field its heading sorts on.
    static QList<RecordColumn> columns()
    {
        RecordColumn user{QStringLiteral("BRUKER"), 122, 1500, QStringLiteral("USER_ID")};
        // An empty sort field makes a click on this heading keep the current sort.
        RecordColumn password{QStringLiteral("PASSORD"), 10, 1500, QString()};
        // Row 63 captions the level column, and its 1800-twip width compares as 18.
        RecordColumn level{QStringLiteral("NIVÅ"), 63, 1800, QStringLiteral("SecurityLevel")};
        return {user, password, level};
    }
};

// Levels 2, 6 and 4 put Carl first when sorted by level and Anna first by name.
struct Fixture : ReportFixture {
    // Three accounts, stored out of name order.
    Fixture()
    {
        exec(QStringLiteral("DELETE FROM Passwords"));
        // Each pair is a user and a level. Every account gets the password 'pw'.
        for (const auto &[user, level] : {std::pair{"Carl", "2"}, {"Anna", "6"}, {"Berit", "4"}})
            exec(QStringLiteral("INSERT INTO Passwords (USER_ID, Password, SecurityLevel) "
                                "VALUES (?, 'pw', ?)"),
                 {QString::fromLatin1(user), QString::fromLatin1(level)});
    }
    std::unique_ptr<FrameWindow> open()
    {
        return std::unique_ptr<FrameWindow>(test::tested(RecordWindow::loaded<FrameWindow>(state)));
    }
};

QString status(const RecordWindow &w)
{
    // The position line, for example "Record: 2".
    return w.lblStatus->text();
}

QString currentUser(const RecordWindow &w)
{
    // The USER_ID of the recordset's current row.
    return w.adoPrimaryRS()->toText(QStringLiteral("USER_ID"));
}

} // namespace

class RecordWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // The load makes row 1 current, takes captions from the language table, clears ReloadRequested
    // and starts the timer.
    void loadShowsFirstRowAndLanguage()
    {
        Fixture f;
        f.setLanguageText(122, QStringLiteral("Norsk"), QStringLiteral("Operatør"));
        f.setLanguageText(108, QStringLiteral("Norsk"), QStringLiteral("&Lukk"));
        // Row 10 captions the password column. Its NULL text keeps "PASSORD".
        f.setLanguageText(10, QStringLiteral("Norsk"), QVariant()); // no text: the default
        ScriptedDialogs dialogs;
        f.state.ReloadRequested = true;
        auto w = f.open();
        QCOMPARE(status(*w), QStringLiteral("Record: 1"));
        QCOMPARE(w->grdDataGrid->columnCaption(0), QStringLiteral("Operatør"));
        QCOMPARE(w->grdDataGrid->columnCaption(1), QStringLiteral("PASSORD"));
        QCOMPARE(w->cmdClose->text(), QStringLiteral("&Lukk"));
        QCOMPARE(qRound(w->grdDataGrid->columnWidthTwips(2) / 100), 18);
        QVERIFY(!f.state.ReloadRequested);
        QVERIFY(w->Timer1->isActive());
        QCOMPARE(w->Timer1->interval(), 10000);
        QCOMPARE(w->sortField(), QStringLiteral("USER_ID"));
        // The own connection, not the program-wide one.
        QVERIFY(w->connection() && w->connection() != f.state.SharedConnection);
        QVERIFY(dialogs.calls().isEmpty());
    }

    void failedLoadThrows()
    {
        Fixture f;
        // Points the connection string at a file that does not exist, so opening the window fails.
        f.state.ConnectionString = buildConnectionString(
            f.db.directory() + QStringLiteral("/missing.mdb"), databasePassword());
        // A failed load throws instead of returning a half-built window.
        QVERIFY_THROWS_EXCEPTION(std::exception, f.open());
    }

    // A move past either end beeps once and leaves the position unchanged.
    void movesBeepAtTheEnds()
    {
        Fixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        w->cmdNext_Click();
        QCOMPARE(status(*w), QStringLiteral("Record: 2"));
        w->cmdLast_Click();
        QCOMPARE(status(*w), QStringLiteral("Record: 3"));
        QCOMPARE(dialogs.beeps(), 0);
        // Next from the last row, 3, stays at 3 with the first beep.
        w->cmdNext_Click();
        QCOMPARE(status(*w), QStringLiteral("Record: 3"));
        QCOMPARE(dialogs.beeps(), 1);
        w->cmdFirst_Click();
        // Previous from row 1 stays at 1 with the second beep, and the grid's current row stays 0.
        w->cmdPrevious_Click();
        QCOMPARE(status(*w), QStringLiteral("Record: 1"));
        QCOMPARE(dialogs.beeps(), 2);
        QCOMPARE(w->grdDataGrid->currentIndex().row(), 0);
        QVERIFY(dialogs.calls().isEmpty());
    }

    // With no rows, all four moves do nothing: no beep and no box. The position line shows a
    // negative value.
    void movesOnEmptySetDoNothing()
    {
        Fixture f;
        f.exec(QStringLiteral("DELETE FROM Passwords"));
        ScriptedDialogs dialogs;
        auto w = f.open();
        w->cmdNext_Click();
        w->cmdPrevious_Click();
        w->cmdFirst_Click();
        w->cmdLast_Click();
        QCOMPARE(dialogs.beeps(), 0);
        QVERIFY(dialogs.calls().isEmpty());
        QVERIFY(status(*w).startsWith(QStringLiteral("Record: -")));
    }

    void deleteMovesToTheNextRow()
    {
        Fixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        w->cmdNext_Click(); // Anna (stored second)
        QCOMPARE(currentUser(*w), QStringLiteral("Anna"));
        // Deleting the current row makes the next row current. Berit then stands at position 2.
        w->cmdDelete_Click();
        QCOMPARE(currentUser(*w), QStringLiteral("Berit"));
        QCOMPARE(status(*w), QStringLiteral("Record: 2"));
        QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM Passwords WHERE USER_ID = 'Anna'"))
                     .toInt(),
                 0);
        // The last row deleted: after the last row; then nothing is current.
        w->cmdDelete_Click();
        // Deleting Berit, the last row, leaves nothing current, without a box.
        QCOMPARE(status(*w), QStringLiteral("Record: -3"));
        QVERIFY(dialogs.calls().isEmpty());
        // A delete with nothing current shows one box with the no-current-row text and removes
        // nothing, so one account remains.
        w->cmdDelete_Click();
        QCOMPARE(dialogs.calls().size(), 1);
        QCOMPARE(dialogs.lastText(), noCurrentRowText());
        QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM Passwords")).toInt(), 1);
        QCOMPARE(dialogs.beeps(), 0);
    }

    void headingSortThroughTheColumnTable_data()
    {
        // Heading indexes clicked in order. Column 1 has no sort field, and 7 lies outside the
        // three columns.
        QTest::addColumn<QList<int>>("clicks");
        // The sort field expected after the clicks.
        QTest::addColumn<QString>("field");
        // The USER_ID expected in the first grid row once sorting ends.
        QTest::addColumn<QString>("first");
        QTest::newRow("user") << QList<int>{0} << "USER_ID"
                              << "Anna";
        QTest::newRow("column without field, before any click: default")
            << QList<int>{1} << "USER_ID"
            << "Anna";
        // Sorting by level puts Carl first, since his level "2" is the lowest.
        QTest::newRow("level") << QList<int>{2} << "SecurityLevel"
                               << "Carl";
        QTest::newRow("column without field keeps the previous")
            << QList<int>{2, 1} << "SecurityLevel"
            << "Carl";
        QTest::newRow("outside the table keeps the previous") << QList<int>{2, 7} << "SecurityLevel"
                                                              << "Carl";
    }

    void headingSortThroughTheColumnTable()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QString, field);
        QFETCH(QString, first);
        Fixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        for (int column : clicks)
            emit w->grdDataGrid->headClick(column);
        QCOMPARE(w->sortField(), field);
        // The sort finishes asynchronously, so the test waits until sorting is over before reading
        // the rows.
        QTRY_VERIFY(!w->adoPrimaryRS()->sorting());
        QCOMPARE(w->adoPrimaryRS()->Sort(), field);
        QCOMPARE(gridRows(w->grdDataGrid).value(0).section(u'|', 0, 0), first);
        QVERIFY(dialogs.calls().isEmpty());
    }

    // Each case starts at row 3 of 5. Ctrl combined with Shift or Alt acts as the plain key.
    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Expected 1-based position. The grid's current row must be that minus one.
        QTest::addColumn<int>("expected"); // position after the key, from row 3 of 5

        QTest::newRow("End") << int(Qt::Key_End) << 0 << 5;
        QTest::newRow("Shift+End") << int(Qt::Key_End) << int(Qt::ShiftModifier) << 5;
        QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << int(Qt::ControlModifier) << 1;
        QTest::newRow("Up") << int(Qt::Key_Up) << 0 << 2;
        // PageDown moves one row, from 3 to 4.
        QTest::newRow("PgDn") << int(Qt::Key_PageDown) << 0 << 4;
        // Ctrl+Down jumps to the last row, 5.
        QTest::newRow("Ctrl+Down") << int(Qt::Key_Down) << int(Qt::ControlModifier) << 5;
        QTest::newRow("Ctrl+PgUp on the keypad")
            << int(Qt::Key_PageUp) << int(Qt::ControlModifier | Qt::KeypadModifier) << 1;
        QTest::newRow("Ctrl+Shift+Down is Down")
            << int(Qt::Key_Down) << int(Qt::ControlModifier | Qt::ShiftModifier) << 4;
        QTest::newRow("Ctrl+Alt+Up is Up")
            << int(Qt::Key_Up) << int(Qt::ControlModifier | Qt::AltModifier) << 2;
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, expected);
        Fixture f;
        // Adds Dag and Eva for five accounts. The two Nexts below move from row 1 to row 3.
        f.exec(QStringLiteral("INSERT INTO Passwords (USER_ID) VALUES ('Dag'), ('Eva')"));
        ScriptedDialogs dialogs;
        auto w = f.open();
        w->cmdNext_Click();
        w->cmdNext_Click();
        QTest::keyClick(w->grdDataGrid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Exactly one move: the grid's own handling of the key must not add a second.
        QCOMPARE(status(*w), QStringLiteral("Record: %1").arg(expected));
        // The grid's current row must agree with the position line.
        QCOMPARE(w->grdDataGrid->currentIndex().row(), expected - 1);
        QVERIFY(dialogs.calls().isEmpty());
    }

    // Escape inside a cell editor only ends the edit. Escape on the grid itself hides the window.
    void escapeClosesButNotInACellEditor()
    {
        Fixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        w->show();
        // The window must be shown and active before the editor can take focus.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();
        w->grdDataGrid->setFocus();
        w->grdDataGrid->edit(w->grdDataGrid->model()->index(0, 1));
        auto *editor = w->grdDataGrid->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
        // Escape to the editor leaves the window visible.
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(w->isVisible());
        QTest::keyClick(w->grdDataGrid, Qt::Key_Escape);
        // Escape to the grid hides the window.
        QVERIFY(!w->isVisible());
    }

    // Two windows on one row: the later write is refused once, its edit dropped and the row
    // shown as the other window stored it; then the window moves, sorts and refreshes on.
    void writeConflictReportedOnceThenTheStoredRow()
    {
        // Both windows load the same three rows, and model row 0 is Carl in each.
        Fixture f;
        ScriptedDialogs dialogs;
        auto first = f.open();
        auto second = f.open();
        QAbstractItemModel *model = second->grdDataGrid->model();
        QAbstractItemModel *firstModel = first->grdDataGrid->model();
        // The first window edits Carl's password and stores it by moving.
        QVERIFY(firstModel->setData(firstModel->index(0, 1), QStringLiteral("first")));
        first->cmdNext_Click();
        // The second window edits the same row from its earlier load. Its move is refused with
        // exactly one box.
        QVERIFY(model->setData(model->index(0, 1), QStringLiteral("second")));
        second->cmdNext_Click();
        QCOMPARE(dialogs.calls().size(), 1);
        QVERIFY2(dialogs.lastText().contains(QStringLiteral("endret eller slettet")),
                 qPrintable(dialogs.lastText()));
        // The second window stays on row 1 with no edit pending, showing the stored "first"
        // instead of its own value.
        QCOMPARE(status(*second), QStringLiteral("Record: 1"));
        QVERIFY(!second->adoPrimaryRS()->editPending());
        QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("first"));

        // After the refusal, moves, the heading sort, refresh and Last all work without any
        // further box.
        second->cmdNext_Click();
        QCOMPARE(status(*second), QStringLiteral("Record: 2"));
        second->grdDataGrid_HeadClick(0);
        QTRY_VERIFY(!second->adoPrimaryRS()->sorting());
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Anna"));
        second->cmdRefresh_Click();
        second->cmdLast_Click();
        QCOMPARE(status(*second), QStringLiteral("Record: 3"));
        QCOMPARE(dialogs.calls().size(), 1);
        // The stored password is still the first window's.
        QCOMPARE(f.scalar(QStringLiteral("SELECT Password FROM Passwords WHERE USER_ID = 'Carl'")),
                 QVariant(QStringLiteral("first")));
    }

    // A pending edit is stored when Refresh runs and when the window closes.
    void pendingEditWrittenOnRefreshAndClose()
    {
        Fixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        QAbstractItemModel *model = w->grdDataGrid->model();
        QVERIFY(model->setData(model->index(0, 1), QStringLiteral("one")));
        f.exec(QStringLiteral("INSERT INTO Passwords (USER_ID) VALUES ('Dag')"));
        w->cmdRefresh_Click();
        // The refresh stores "one" on Carl and reads Dag, giving four rows.
        QCOMPARE(model->rowCount(), 4);
        QCOMPARE(qRound(w->grdDataGrid->columnWidthTwips(0) / 100), 15); // widths set again
        // After the refresh, model row 1 is Anna.
        QVERIFY(model->setData(model->index(1, 1), QStringLiteral("two")));
        w->cmdClose_Click();
        // Checks that both edits reached the table, Carl's "one" and Anna's "two".
        QCOMPARE(f.scalar(QStringLiteral("SELECT group_concat(Password, ',') FROM Passwords "
                                         "WHERE USER_ID IN ('Carl', 'Anna') ORDER BY USER_ID")),
                 QVariant(QStringLiteral("one,two")));
        QVERIFY(dialogs.calls().isEmpty());
    }

    // A tick does nothing unless ReloadRequested is set. With it set, the tick reloads, returns to
    // row 1 and clears the flag.
    void reloadOnlyWhenRequested()
    {
        Fixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        w->cmdLast_Click();
        f.exec(QStringLiteral("INSERT INTO Passwords (USER_ID) VALUES ('Dag')"));
        // Without the request, Dag stays unread and the position stays 3.
        w->Timer1_Timer();
        QCOMPARE(w->grdDataGrid->model()->rowCount(), 3);
        QCOMPARE(status(*w), QStringLiteral("Record: 3"));

        f.state.ReloadRequested = true;
        w->Timer1_Timer();
        QCOMPARE(w->grdDataGrid->model()->rowCount(), 4);
        QCOMPARE(status(*w), QStringLiteral("Record: 1"));
        QVERIFY(!f.state.ReloadRequested);
        QVERIFY(dialogs.calls().isEmpty());
    }

    // The first window's tick clears the shared flag, so the second window's tick finds nothing to
    // do and keeps its three rows.
    void oneRequestReloadsOneWindow()
    {
        Fixture f;
        ScriptedDialogs dialogs;
        auto first = f.open();
        auto second = f.open();
        f.exec(QStringLiteral("INSERT INTO Passwords (USER_ID) VALUES ('Dag')"));
        f.state.ReloadRequested = true;
        first->Timer1_Timer();
        second->Timer1_Timer();
        QCOMPARE(first->grdDataGrid->model()->rowCount(), 4);
        QCOMPARE(second->grdDataGrid->model()->rowCount(), 3);
    }

    // A tick that comes while the window's own box is open neither reloads nor clears the request.
    // The next tick after the box does both.
    void noReloadUnderTheWindowsOwnBox()
    {
        Fixture f;
        f.exec(QStringLiteral("DELETE FROM Passwords"));
        ScriptedDialogs dialogs;
        auto w = f.open();
        f.exec(QStringLiteral("INSERT INTO Passwords (USER_ID) VALUES ('Dag')"));
        // whileNextOkBox runs the lambda while the next OK box is open, here the one raised by the
        // delete below.
        dialogs.whileNextOkBox([&] {
            f.state.ReloadRequested = true;
            w->Timer1_Timer();
        });
        w->cmdDelete_Click(); // nothing current: a box
        QCOMPARE(dialogs.calls().size(), 1);
        QCOMPARE(w->grdDataGrid->model()->rowCount(), 0);
        // The request set during the box is still pending.
        QVERIFY(f.state.ReloadRequested);
        w->Timer1_Timer();
        // The tick after the box reads Dag.
        QCOMPARE(w->grdDataGrid->model()->rowCount(), 1);
    }

    // A reload that cannot connect shows one box and clears the request. It keeps the rows and the
    // earlier connection, and the window can still move.
    void failedReloadKeepsTheRows()
    {
        Fixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        const auto before = w->connection();
        // Points at a file that does not exist, so only the reload fails, not the loaded window.
        f.state.ConnectionString = buildConnectionString(
            f.db.directory() + QStringLiteral("/moved.mdb"), databasePassword());
        f.state.ReloadRequested = true;
        w->Timer1_Timer();
        QCOMPARE(dialogs.calls().size(), 1);
        QVERIFY(!f.state.ReloadRequested);
        QCOMPARE(w->grdDataGrid->model()->rowCount(), 3);
        QCOMPARE(w->connection(), before);
        w->cmdNext_Click(); // still usable
        QCOMPARE(status(*w), QStringLiteral("Record: 2"));
    }
};

QTEST_MAIN(RecordWindowTest)
#include "tst_recordwindow.moc"
