/*
 * Drives a DataGrid bound to a Recordset over a temporary keyed database, and checks display,
 * layout kept over sort and rebind, the cursor followed in both directions, write-on-move editing,
 * conflict reports, deletion, permissions and the new-row line. Each test builds its own
 * GridFixture and binds a recordset with setRecordset. It then acts through the model (setData,
 * commitPending, refresh, close), the grid (selection, keys, mouse) or the recordset's own moves.
 * Results are compared both as the model shows them and as the file stores them. Edits stay
 * pending until the current row changes or a commit, refresh, rebind or close writes them. A
 * second Connection opened on the same file plays the other workstation, whose changes make
 * pending writes and deletes fail with writeFailed.
 */
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/RecordsetModel.h"
#include "tests/support/GridTyping.h"
#include "tests/support/ModelTesters.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace portiva;
using namespace portiva::test;

namespace
{

// The conflict refusal; "%1" is the file.
const QString Conflict = QStringLiteral("Raden er endret eller slettet på en annen arbeidsstasjon "
                                        "siden den ble lest (databasen «%1»). Endringen er ikke "
                                        "lagret.");

// A small keyed file with four rows, one of them with a Null name.
class GridFixture
{
public:
    // Builds the file, opens a recordset without binding it, and sizes the grid. Each test calls
    // setRecordset itself, so it can bind another query or change rights first.
    GridFixture()
    {
        // otherWorkstation reopens this same path, so it is kept rather than recomputed.
        m_path = m_dir.filePath(QStringLiteral("grid.db"));
        conn = Connection::create(m_path, databasePassword());
        // The tests rely on these rows. IDs 1 to 4 carry Bruker A to D, ID 2 has a Null Navn and
        // ID 3 a Null Antall. NOCASE on the text columns makes the later unique index on Navn
        // case-insensitive.
        conn->exec(QStringLiteral(
            "CREATE TABLE Katalog (ID INTEGER PRIMARY KEY, Bruker TEXT COLLATE NOCASE,"
            " Navn TEXT COLLATE NOCASE, Antall INTEGER);"
            "INSERT INTO Katalog (ID, Bruker, Navn, Antall) VALUES"
            " (1, 'A', 'Anne', 1), (2, 'B', NULL, 2), (3, 'C', 'Carl', NULL),"
            " (4, 'D', 'Dina', 4);"));
        rs = open();
        grid.resize(600, 300);
        test::testModels(&grid);
    }
    // The default query gives the same four columns as rs, so f.open() without arguments yields a
    // recordset of the same shape.
    std::shared_ptr<Recordset>
    open(const QString &sql = QStringLiteral("SELECT ID, Bruker, Navn, Antall FROM Katalog"))
    {
        return Recordset::open(conn, sql);
    }
    // The connection is built from the same path and password but is separate from conn and its
    // recordsets. Its writes therefore reach the file behind the grid's back.
    std::shared_ptr<Connection> otherWorkstation() const
    {
        return Connection::open(buildConnectionString(m_path, databasePassword()));
    }
    // Reads the file through conn, bypassing the grid and recordset. It therefore shows what was
    // written, never a pending edit. The column name is pasted into the SQL and the id is bound as
    // a parameter.
    QVariant stored(int id, const QString &column)
    {
        return conn->scalar(QStringLiteral("SELECT %1 FROM Katalog WHERE ID = ?").arg(column),
                            {id});
    }
    int storedRows()
    {
        return conn->scalar(QStringLiteral("SELECT count(*) FROM Katalog")).toInt();
    }
    RecordsetModel *model() { return grid.recordsetModel(); }
    // Display text only, so a Null and an empty string both read as QString().
    QString cell(int row, int column) { return model()->index(row, column).data().toString(); }
    // Setting the grid's current index also moves the recordset, as cursorFollowedBothWays checks.
    void selectRow(int row, int column = 0) { grid.setCurrentIndex(model()->index(row, column)); }
    // Returns the model's setData result, which is false when the cell may not be edited.
    bool edit(int row, int column, const QString &text)
    {
        return model()->setData(model()->index(row, column), text);
    }

    // Members are destroyed in reverse order: grid, rs and conn go first, and the directory
    // holding the file is removed last.
    QTemporaryDir m_dir;
    QString m_path;
    std::shared_ptr<Connection> conn;
    std::shared_ptr<Recordset> rs;
    DataGrid grid;
};

} // namespace

class TestUiGrid : public QObject
{
    Q_OBJECT
private slots:
    void showsRowsWithNullAsEmpty();
    void captionsAndTwipsWidths();
    void layoutKeptOverSortNewOnRebind();
    void cursorFollowedBothWays();
    void editWrittenWhenRowMovesOff();
    void unchangedEditorKeepsNull();
    void typedEditAndMouseMoveOff();
    void conflictingWriteReportedThenDropped();
    void deleteKeyThenNextRow();
    void headClickKeepsCurrentCell();
    void permissions_data();
    void permissions();
    void newRowLineAddsRow();
    void newRowTypedWithTab();
    void droppedNewRowBecomesLineAgain();
    void pendingEditWrittenBeforeRefreshAndDelete();
};

// A Null shows as empty text. The vertical header numbers rows from 1, and recordset() hands back
// the very pointer that was bound.
void TestUiGrid::showsRowsWithNullAsEmpty()
{
    GridFixture f;
    QVERIFY(f.grid.setRecordset(f.rs));
    QCOMPARE(f.grid.columnCount(), 4);
    QCOMPARE(f.model()->rowCount(), 4);
    QCOMPARE(f.cell(0, 2), QStringLiteral("Anne"));
    QCOMPARE(f.cell(1, 2), QString());
    QCOMPARE(f.cell(2, 3), QString());
    QCOMPARE(f.cell(3, 3), QStringLiteral("4"));
    QCOMPARE(f.grid.columnCaption(1), QStringLiteral("Bruker"));
    QCOMPARE(f.model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
    QCOMPARE(f.grid.recordset(), f.rs);
}

// Widths are given in twips, 1440 to the inch. At 96 dpi, 1500 twips become qRound(1500 * 96 /
// 1440) = 100 pixels. Read back, the width may differ by less than one pixel's worth of twips,
// which is 15 at 96 dpi. An empty caption brings back the field name.
void TestUiGrid::captionsAndTwipsWidths()
{
    GridFixture f;
    f.grid.setRecordset(f.rs);
    f.grid.setColumnCaption(1, QStringLiteral("BRUKER"));
    f.grid.setColumnWidthTwips(1, 1500);
    QCOMPARE(f.grid.columnCaption(1), QStringLiteral("BRUKER"));
    QCOMPARE(f.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("BRUKER"));
    const int dpi = f.grid.logicalDpiX();
    QCOMPARE(f.grid.horizontalHeader()->sectionSize(1), qRound(1500.0 * dpi / 1440));
    QVERIFY(qAbs(f.grid.columnWidthTwips(1) - 1500) < 1440.0 / dpi);
    f.grid.setColumnCaption(1, QString());
    QCOMPARE(f.grid.columnCaption(1), QStringLiteral("Bruker"));
}

// Caption, width, hidden column and alignment set on the grid survive a sort and a Requery of the
// same recordset. A recordset of another shape gets fresh field-name captions. Binding nullptr is
// accepted and leaves no columns and no rows.
void TestUiGrid::layoutKeptOverSortNewOnRebind()
{
    GridFixture f;
    f.grid.setRecordset(f.rs);
    f.grid.setColumnCaption(2, QStringLiteral("NAVN"));
    f.grid.setColumnWidthTwips(2, 2880);
    const int width = f.grid.horizontalHeader()->sectionSize(2);
    f.grid.setColumnHidden(3, true);
    f.model()->setColumnAlignment(0, Qt::AlignCenter);
    // Sorted by Bruker descending, row 0 becomes D, and the grid's current row returns to 0.
    f.rs->setSort(QStringLiteral("Bruker DESC"));
    QVERIFY(f.grid.isColumnHidden(3));
    QCOMPARE(f.model()->index(1, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    QCOMPARE(f.cell(0, 1), QStringLiteral("D"));
    QCOMPARE(f.grid.columnCaption(2), QStringLiteral("NAVN"));
    QCOMPARE(f.grid.horizontalHeader()->sectionSize(2), width);
    QCOMPARE(f.grid.currentIndex().row(), 0);

    // Only IDs 1 and 2 remain. The sort is still descending, so row 0 is B and row 1 is A.
    f.conn->exec(QStringLiteral("DELETE FROM Katalog WHERE ID > 2"));
    f.rs->Requery();
    QCOMPARE(f.model()->rowCount(), 2);
    QCOMPARE(f.cell(0, 1), QStringLiteral("B"));
    QCOMPARE(f.grid.columnCaption(2), QStringLiteral("NAVN"));

    // A query with other columns is a new shape. The "NAVN" caption set for column 2 does not
    // carry over, and column 0 shows its field name.
    QVERIFY(f.grid.setRecordset(f.open(QStringLiteral("SELECT Navn, ID FROM Katalog"))));
    QCOMPARE(f.grid.columnCount(), 2);
    QCOMPARE(f.grid.columnCaption(0), QStringLiteral("Navn"));
    QVERIFY(f.grid.setRecordset(nullptr));
    QCOMPARE(f.grid.columnCount(), 0);
    QCOMPARE(f.model()->rowCount(), 0);
}

// Moves in either direction are followed. AbsolutePosition is one-based, so grid row 3 is position
// 4. The spy is created after binding, so it counts only the MoveNext (1), the selection of row 3
// (2) and the change to another column of that row (3).
void TestUiGrid::cursorFollowedBothWays()
{
    GridFixture f;
    f.grid.setRecordset(f.rs);
    QSignalSpy rowColChange(&f.grid, &DataGrid::rowColChange);
    QCOMPARE(f.grid.currentIndex().row(), 0);
    f.rs->MoveNext();
    QCOMPARE(f.grid.currentIndex().row(), 1);
    f.selectRow(3, 2);
    QCOMPARE(f.rs->AbsolutePosition(), 4);
    QCOMPARE(f.rs->toText(QStringLiteral("Bruker")), QStringLiteral("D"));
    QCOMPARE(rowColChange.count(), 2);
    f.selectRow(3, 1); // another column of the same row moves nothing, but is a change
    QCOMPARE(rowColChange.count(), 3);
    QCOMPARE(f.rs->AbsolutePosition(), 4);
    // Position -3 and an invalid current index are what the recordset and grid report once the
    // cursor is past the last row.
    f.rs->MoveNext(); // past the last row: the grid has no current row
    QVERIFY(!f.grid.currentIndex().isValid());
    QCOMPARE(f.rs->AbsolutePosition(), -3);
}

// A setData edit is shown at once but written only when the row is left. Stored Navn for ID 1
// stays "Anne" until row 2 is selected.
void TestUiGrid::editWrittenWhenRowMovesOff()
{
    GridFixture f;
    f.grid.setRecordset(f.rs);
    f.grid.setAllowUpdate(true);
    QVERIFY(f.edit(0, 2, QStringLiteral("Ann-Mari")));
    QCOMPARE(f.cell(0, 2), QStringLiteral("Ann-Mari"));
    QCOMPARE(f.stored(1, "Navn").toString(), QStringLiteral("Anne"));
    f.selectRow(2);
    QCOMPARE(f.stored(1, "Navn").toString(), QStringLiteral("Ann-Mari"));
    QCOMPARE(f.rs->AbsolutePosition(), 3);
    // Editing a row other than the current one moves there first, writing nothing else.
    QVERIFY(f.edit(1, 3, QStringLiteral("12")));
    QCOMPARE(f.rs->AbsolutePosition(), 2);
    QVERIFY(f.model()->commitPending());
    QCOMPARE(f.stored(2, "Antall").toInt(), 12);
}

// Setting an empty text on a Null cell leaves no pending edit. The stored value therefore stays
// Null rather than becoming an empty string when the row is left.
void TestUiGrid::unchangedEditorKeepsNull()
{
    GridFixture f;
    f.grid.setRecordset(f.rs);
    f.grid.setAllowUpdate(true);
    f.selectRow(1);
    QVERIFY(f.edit(1, 2, QString()));
    QVERIFY(!f.rs->editPending());
    f.selectRow(0);
    QVERIFY(f.stored(2, "Navn").isNull());
}

// F2 opens a QLineEdit on the current cell, and Return hands its text to the model. The new name
// shows in the grid but is not yet stored, so Navn for ID 2 is still Null in the file.
void TestUiGrid::typedEditAndMouseMoveOff()
{
    GridFixture f;
    f.grid.setRecordset(f.rs);
    f.grid.setAllowUpdate(true);
    f.grid.show();
    f.grid.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.grid));
    f.selectRow(1, 2);
    QTest::keyClick(&f.grid, Qt::Key_F2);
    auto *editor = f.grid.findChild<QLineEdit *>();
    QVERIFY(editor && editor->isVisible());
    QTest::keyClicks(editor, QStringLiteral("Berit"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::qWait(0); // the delegate commits after the editor has seen the key
    QCOMPARE(f.cell(1, 2), QStringLiteral("Berit"));
    QVERIFY(f.stored(2, "Navn").isNull());
    // Another workstation changed the row: a click on another row is refused and reported,
    // the grid stays on the row and shows what is stored now.
    f.otherWorkstation()->exec(QStringLiteral("UPDATE Katalog SET Navn = 'X' WHERE ID = 2"));
    QSignalSpy failed(&f.grid, &DataGrid::writeFailed);
    // The target cell's centre is taken once and reused for both clicks on row 3.
    const QRect other = f.grid.visualRect(f.model()->index(3, 1));
    QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, other.center());
    QTest::qWait(0);
    // The refused move leaves the grid and the recordset on row 1, at position 2. The cell is
    // reloaded with the other workstation's 'X'.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(f.grid.currentIndex().row(), 1);
    QVERIFY(f.grid.selectionModel()->isRowSelected(1, {}));
    QCOMPARE(f.rs->AbsolutePosition(), 2);
    QCOMPARE(f.cell(1, 2), QStringLiteral("X"));
    // The refused edit is gone: the same click moves, with no second report.
    QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, other.center());
    QCOMPARE(f.rs->AbsolutePosition(), 4);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(f.stored(2, "Navn").toString(), QStringLiteral("X"));
}

// The move off row 0 finds ID 1 changed by the other workstation. The report carries the Conflict
// text filled with conn's path. Row and position are checked only after a zero wait lets queued
// events run. By then the pending edit is gone and the row shows the stored 'Theirs' and 7.
void TestUiGrid::conflictingWriteReportedThenDropped()
{
    GridFixture f;
    f.grid.setRecordset(f.rs);
    f.grid.setAllowUpdate(true);
    QSignalSpy failed(&f.grid, &DataGrid::writeFailed);
    QVERIFY(f.edit(0, 2, QStringLiteral("Mine")));
    f.otherWorkstation()->exec(
        QStringLiteral("UPDATE Katalog SET Navn = 'Theirs', Antall = 7 WHERE ID = 1"));
    f.selectRow(2);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), Conflict.arg(f.conn->path()));
    QTest::qWait(0);
    QCOMPARE(f.grid.currentIndex().row(), 0);
    QCOMPARE(f.rs->AbsolutePosition(), 1);
    QVERIFY(!f.rs->editPending());
    QCOMPARE(f.cell(0, 2), QStringLiteral("Theirs"));
    QCOMPARE(f.cell(0, 3), QStringLiteral("7"));
    // The row now holds what is stored, so later edits of it are written over the other
    // workstation's values knowingly, and moves, refreshes and deletes go on without a report.
    f.selectRow(2);
    QCOMPARE(f.rs->AbsolutePosition(), 3);
    QVERIFY(f.edit(0, 3, QStringLiteral("8")));
    QVERIFY(f.model()->refresh());
    QCOMPARE(f.stored(1, "Antall").toInt(), 8);
    QCOMPARE(f.stored(1, "Navn").toString(), QStringLiteral("Theirs"));
    QCOMPARE(failed.count(), 1);

    // A row another workstation removed under an edit leaves the grid.
    QVERIFY(f.edit(1, 2, QStringLiteral("Borte")));
    f.otherWorkstation()->exec(QStringLiteral("DELETE FROM Katalog WHERE ID = 2"));
    QVERIFY(!f.model()->deleteCurrent());
    QCOMPARE(failed.count(), 2);
    QCOMPARE(f.model()->rowCount(), 3);
    QCOMPARE(f.cell(1, 1), QStringLiteral("C"));
    QCOMPARE(f.storedRows(), 3);
    f.selectRow(1);
    QCOMPARE(f.rs->toText(QStringLiteral("Bruker")), QStringLiteral("C"));
    QCOMPARE(failed.count(), 2);
}

// Deleting row 1 (ID 2) keeps the grid on index 1, which now holds C. Deleting the last row leaves
// the recordset at EOF with no current index.
void TestUiGrid::deleteKeyThenNextRow()
{
    GridFixture f;
    f.grid.setRecordset(f.rs);
    f.grid.setAllowDelete(true);
    f.selectRow(1);
    QTest::keyClick(&f.grid, Qt::Key_Delete);
    QCOMPARE(f.storedRows(), 3);
    QCOMPARE(f.model()->rowCount(), 3);
    QCOMPARE(f.rs->toText(QStringLiteral("Bruker")), QStringLiteral("C"));
    QCOMPARE(f.grid.currentIndex().row(), 1);
    QCOMPARE(f.cell(1, 1), QStringLiteral("C"));
    f.selectRow(2);
    QTest::keyClick(&f.grid, Qt::Key_Delete);
    QCOMPARE(f.storedRows(), 2);
    QVERIFY(f.rs->EOF());
    QVERIFY(!f.grid.currentIndex().isValid());
    // A row another workstation removed meanwhile is reported, and stays.
    f.selectRow(0);
    f.otherWorkstation()->exec(QStringLiteral("DELETE FROM Katalog WHERE ID = 1"));
    QSignalSpy failed(&f.grid, &DataGrid::writeFailed);
    QTest::keyClick(&f.grid, Qt::Key_Delete);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), Conflict.arg(f.conn->path()));
    QCOMPARE(f.model()->rowCount(), 2);
}

// A click on a header section emits headClick with the section number. It moves neither the grid's
// current cell nor the recordset.
void TestUiGrid::headClickKeepsCurrentCell()
{
    GridFixture f;
    f.grid.setRecordset(f.rs);
    f.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
    f.selectRow(2, 1);
    QSignalSpy headClick(&f.grid, &DataGrid::headClick);
    QHeaderView *header = f.grid.horizontalHeader();
    // sectionViewportPosition gives the left edge of section 3 in header viewport coordinates.
    // Five pixels in, at half the header height, lies inside that section.
    const QPoint at(header->sectionViewportPosition(3) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(headClick.count(), 1);
    QCOMPARE(headClick.at(0).at(0).toInt(), 3);
    QCOMPARE(f.grid.currentIndex(), f.model()->index(2, 1));
    QCOMPARE(f.rs->AbsolutePosition(), 3);
}

// A neverColumn of -1 means no column is restricted. The DISTINCT row expects a recordset the grid
// does not let anyone edit, even with the update right.
void TestUiGrid::permissions_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("allowUpdate");
    QTest::addColumn<int>("neverColumn");
    QTest::addColumn<bool>("editable");
    const QString table = QStringLiteral("SELECT ID, Bruker, Navn, Antall FROM Katalog");
    QTest::newRow("update allowed") << table << true << -1 << true;
    QTest::newRow("update not allowed") << table << false << -1 << false;
    QTest::newRow("read-only column") << table << true << 2 << false;
    QTest::newRow("read-only recordset")
        << QStringLiteral("SELECT DISTINCT ID, Bruker, Navn, Antall FROM Katalog") << true << -1
        << false;
}

void TestUiGrid::permissions()
{
    QFETCH(QString, sql);
    QFETCH(bool, allowUpdate);
    QFETCH(int, neverColumn);
    QFETCH(bool, editable);
    GridFixture f;
    f.grid.setRecordset(f.open(sql));
    f.grid.setAllowUpdate(allowUpdate);
    if (neverColumn >= 0) {
        f.model()->setColumnEdit(neverColumn, RecordsetModel::ColumnEdit::Never);
    }
    // Cell (0, 2) is Navn of ID 1. The editable flag and the setData result must agree, and the
    // file must show 'X' only when editing was allowed.
    const QModelIndex cell = f.model()->index(0, 2);
    QCOMPARE(bool(f.model()->flags(cell) & Qt::ItemIsEditable), editable);
    QCOMPARE(f.edit(0, 2, QStringLiteral("X")), editable);
    // commitPending must succeed even when nothing is pending.
    QVERIFY(f.model()->commitPending());
    QCOMPARE(f.stored(1, "Navn").toString(), editable ? QStringLiteral("X") : "Anne");
    // Without the right to delete, the Delete key deletes nothing.
    f.selectRow(1);
    // setAllowDelete is never called here.
    QTest::keyClick(&f.grid, Qt::Key_Delete);
    QCOMPARE(f.storedRows(), 4);
    // No new-row line without the right to add.
    QCOMPARE(f.model()->rowCount(), 4);
}

// With the add right, the model shows one extra line after the stored rows, headed "*". A
// NewRowOnly column is editable on that line alone. The first edit on the line starts the row and
// runs the new-row hook once, which sets Antall to 0. Leaving the row inserts it: the
// before-insert hook fills a Null Navn, the file assigns ID 5, and a fresh new-row line appears at
// index 5.
void TestUiGrid::newRowLineAddsRow()
{
    GridFixture f;
    f.grid.setRecordset(f.rs);
    f.grid.setAllowAddNew(true);
    f.model()->setColumnEdit(1, RecordsetModel::ColumnEdit::NewRowOnly);
    int hookRuns = 0;
    f.model()->setNewRowHook([&](Recordset &rs) {
        ++hookRuns;
        rs.setValue(QStringLiteral("Antall"), 0);
    });
    f.model()->setBeforeInsertHook([](Recordset &rs) {
        if (rs.isNull(QStringLiteral("Navn"))) {
            rs.setValue(QStringLiteral("Navn"), QStringLiteral("(uten navn)"));
        }
    });
    QCOMPARE(f.model()->rowCount(), 5);
    QVERIFY(f.model()->isNewRowLine(4));
    QCOMPARE(f.model()->headerData(4, Qt::Vertical).toString(), QStringLiteral("*"));
    // The key column is editable in the new row only; edits of stored rows need the update right.
    QVERIFY(!(f.model()->flags(f.model()->index(0, 1)) & Qt::ItemIsEditable));
    QVERIFY(f.model()->flags(f.model()->index(4, 1)) & Qt::ItemIsEditable);

    // Standing on the line puts the recordset at EOF while the model reports row 4 as current.
    f.selectRow(4, 1);
    QVERIFY(f.rs->EOF());
    QCOMPARE(f.model()->currentRow(), 4);
    QVERIFY(f.edit(4, 1, QStringLiteral("E")));
    QCOMPARE(hookRuns, 1);
    QVERIFY(f.model()->currentRowIsNew());
    QCOMPARE(f.model()->rowCount(), 5);
    QCOMPARE(f.grid.currentIndex().row(), 4);
    QCOMPARE(f.cell(4, 1), QStringLiteral("E"));
    // The started row is only pending, so the file still holds 4 rows.
    QCOMPARE(f.storedRows(), 4);

    f.selectRow(0);
    QCOMPARE(f.storedRows(), 5);
    QCOMPARE(f.model()->rowCount(), 6);
    QVERIFY(f.model()->isNewRowLine(5));
    QCOMPARE(f.cell(4, 0), QStringLiteral("5"));
    QCOMPARE(f.stored(5, "Navn").toString(), QStringLiteral("(uten navn)"));
    QCOMPARE(f.stored(5, "Antall").toInt(), 0);
    QCOMPARE(hookRuns, 1);
}

// Typing a new row cell by cell: the first value starts the row, and Tab and Shift+Tab move
// between its cells as in a stored row, so each value lands in its own column.
void TestUiGrid::newRowTypedWithTab()
{
    GridFixture f;
    QVERIFY(
        f.grid.setRecordset(f.open(QStringLiteral("SELECT Bruker, Navn, Antall FROM Katalog"))));
    f.grid.setAllowAddNew(true);
    // Focus is on the new-row line (row 4) of a three-column query. "E" and "Eva" fill columns 0
    // and 1 and leave column 2 current. "5" typed with the backward flag lands in column 2 and
    // steps back to column 1. "Eva-Li" then replaces "Eva" and steps on to column 2. The row
    // written on leaving, with ID 5 from the table key, reads E|Eva-Li|5.
    QVERIFY(focusCell(&f.grid, 4, 0));
    typeCells(&f.grid, {QStringLiteral("E"), QStringLiteral("Eva")});
    QVERIFY(f.model()->currentRowIsNew());
    QCOMPARE(f.grid.currentIndex(), f.model()->index(4, 2));
    typeCells(&f.grid, {QStringLiteral("5")}, true);
    QCOMPARE(f.grid.currentIndex(), f.model()->index(4, 1));
    typeCells(&f.grid, {QStringLiteral("Eva-Li")});
    QCOMPARE(f.grid.currentIndex(), f.model()->index(4, 2));
    QCOMPARE(f.storedRows(), 4);
    f.selectRow(0);
    QCOMPARE(f.storedRows(), 5);
    QCOMPARE(f.conn->scalar(QStringLiteral("SELECT Bruker || '|' || Navn || '|' || Antall "
                                           "FROM Katalog WHERE ID = 5")),
             QVariant(QStringLiteral("E|Eva-Li|5")));
}

// cancelPending and a move made through the recordset both drop the started row unwritten. Each
// leaves 5 model rows with the new-row line back at index 4 and nothing added to the file.
void TestUiGrid::droppedNewRowBecomesLineAgain()
{
    GridFixture f;
    f.grid.setRecordset(f.rs);
    f.grid.setAllowAddNew(true);
    QVERIFY(f.edit(4, 2, QStringLiteral("Ny")));
    QVERIFY(f.model()->currentRowIsNew());
    f.model()->cancelPending();
    QCOMPARE(f.model()->rowCount(), 5);
    QVERIFY(f.model()->isNewRowLine(4));
    QCOMPARE(f.cell(4, 2), QString());
    // A move made by the window drops the new row unwritten; the line comes back.
    QVERIFY(f.edit(4, 2, QStringLiteral("Ny")));
    f.rs->MoveFirst();
    QCOMPARE(f.model()->rowCount(), 5);
    QVERIFY(f.model()->isNewRowLine(4));
    QCOMPARE(f.grid.currentIndex().row(), 0);
    QCOMPARE(f.storedRows(), 4);
    // A refused insert is reported naming the value; the typed row stays to be corrected,
    // refused again at each move until it is, then written.
    f.conn->exec(QStringLiteral("CREATE UNIQUE INDEX Navnene ON Katalog (Navn)"));
    QSignalSpy failed(&f.grid, &DataGrid::writeFailed);
    QVERIFY(f.edit(4, 2, QStringLiteral("Anne")));
    f.selectRow(0);
    QCOMPARE(failed.count(), 1);
    QVERIFY2(
        failed.at(0).at(0).toString().startsWith(QStringLiteral("Navn «Anne» finnes allerede")),
        qPrintable(failed.at(0).at(0).toString()));
    QVERIFY(f.model()->currentRowIsNew());
    QCOMPARE(f.cell(4, 2), QStringLiteral("Anne"));
    QCOMPARE(f.storedRows(), 4);
    QTest::qWait(0);
    f.selectRow(0);
    QCOMPARE(failed.count(), 2);
    QVERIFY(f.model()->currentRowIsNew());
    QTest::qWait(0);
    QVERIFY(f.edit(4, 2, QStringLiteral("Anne-Marie")));
    f.selectRow(0);
    QCOMPARE(failed.count(), 2);
    QCOMPARE(f.storedRows(), 5);
    QCOMPARE(f.rs->AbsolutePosition(), 1);
}

// Before they act, refresh, a rebind with setRecordset and the model's close all write a pending
// edit. close also closes the bound recordset and empties the model.
void TestUiGrid::pendingEditWrittenBeforeRefreshAndDelete()
{
    GridFixture f;
    f.grid.setRecordset(f.rs);
    f.grid.setAllowUpdate(true);
    QVERIFY(f.edit(0, 2, QStringLiteral("Refreshed")));
    QVERIFY(f.model()->refresh());
    QCOMPARE(f.stored(1, "Navn").toString(), QStringLiteral("Refreshed"));
    QCOMPARE(f.cell(0, 2), QStringLiteral("Refreshed"));
    QVERIFY(f.edit(0, 3, QStringLiteral("9")));
    auto next = f.open();
    QVERIFY(f.grid.setRecordset(next));
    QCOMPARE(f.stored(1, "Antall").toInt(), 9);
    f.grid.setAllowUpdate(true);
    QVERIFY(f.edit(1, 2, QStringLiteral("Closed")));
    f.model()->close();
    QCOMPARE(f.stored(2, "Navn").toString(), QStringLiteral("Closed"));
    QVERIFY(!next->isOpen());
    QCOMPARE(f.model()->rowCount(), 0);
}

QTEST_MAIN(TestUiGrid)
#include "tst_uigrid.moc"
