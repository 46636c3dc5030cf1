// The password window: operator accounts sorted by name, edited and added in the grid,
// deleted without a question.

#include "helper_reports.h"
#include "platform/db/Recordset.h"
#include "platform/ui/DataGrid.h"
#include "records/frmPassword.h"
#include "tests/support/GridTyping.h"
#include "tests/support/ModelTesters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace portiva;
using namespace portiva::test;

namespace
{

// Stores 'Petter' before 'anne'. In plain character order 'P' sorts before 'a', so the grid's
// order of anne then Petter shows a sort that ignores case.
struct Fixture : ReportFixture {
    Fixture()
    {
        exec(QStringLiteral("DELETE FROM Passwords"));
        exec(QStringLiteral("INSERT INTO Passwords (USER_ID, Password, SecurityLevel) VALUES "
                            "('Petter', 'hemmelig', '4'), ('anne', 'Passord1', '6')"));
    }
    std::unique_ptr<frmPassword> open()
    {
        // Same wrapping as the other tests: loaded, passed through test::tested, owned by the
        // caller.
        return std::unique_ptr<frmPassword>(test::tested(RecordWindow::loaded<frmPassword>(state)));
    }
};

} // namespace

class PasswordTest : public QObject
{
    Q_OBJECT

private slots:
    // Load sorts by name, shows passwords in the clear, and takes column captions from the
    // language rows.
    void loadSortsByNameAndShowsPasswords()
    {
        Fixture f;
        // Row 10 captions the password column. With its text empty, the built-in "PASSORD" stays.
        f.setLanguageText(10, QStringLiteral("Norsk"), QString()); // empty: the default
        f.setLanguageText(63, QStringLiteral("Norsk"), QStringLiteral("Nivå"));
        ScriptedDialogs dialogs;
        auto w = f.open();
        // Below the accounts, the line where a new one is typed.
        QCOMPARE(gridRows(w->grdDataGrid),
                 (QStringList{"anne|Passord1|6", "Petter|hemmelig|4", "||"}));
        // The current row starts as position 1, the first account in name order.
        QCOMPARE(w->lblStatus->text(), QStringLiteral("Record: 1"));
        QCOMPARE(w->grdDataGrid->columnCaption(0), QStringLiteral("Bruker")); // row 122's text
        QCOMPARE(w->grdDataGrid->columnCaption(1), QStringLiteral("PASSORD"));
        QCOMPARE(w->grdDataGrid->columnCaption(2), QStringLiteral("Nivå"));
        // The level column is 1800 twips wide, which compares as 18.
        QCOMPARE(qRound(w->grdDataGrid->columnWidthTwips(2) / 100), 18);
        QVERIFY(dialogs.calls().isEmpty());
    }

    // With no accounts, the recordset sits at both BOF and EOF, yet the grid still has all three
    // columns with their captions.
    void emptyTableOpensWithCaptions()
    {
        Fixture f;
        f.exec(QStringLiteral("DELETE FROM Passwords"));
        // A NULL text in row 122 counts as no text, so the built-in "BRUKER" shows.
        f.setLanguageText(122, QStringLiteral("Norsk"), QVariant());
        ScriptedDialogs dialogs;
        auto w = f.open();
        QVERIFY(w->adoPrimaryRS()->EOF() && w->adoPrimaryRS()->BOF());
        QCOMPARE(w->grdDataGrid->columnCaption(0), QStringLiteral("BRUKER"));
        QCOMPARE(w->grdDataGrid->columnCount(), 3);
        QVERIFY(dialogs.calls().isEmpty());
    }

    // Values set on the new-row line (model row 2, below anne and Petter) become a new account
    // once the window moves off that line.
    void operatorAddedInTheGrid()
    {
        Fixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        QAbstractItemModel *model = w->grdDataGrid->model();
        QCOMPARE(model->rowCount(), 3); // the new-row line below the two accounts
        QVERIFY(model->setData(model->index(2, 0), QStringLiteral("Kari")));
        QVERIFY(model->setData(model->index(2, 1), QStringLiteral("ny")));
        QVERIFY(model->setData(model->index(2, 2), QStringLiteral("5")));
        // The move away from the new row stores it, with no box shown.
        w->cmdFirst_Click();
        QVERIFY(dialogs.calls().isEmpty());
        QCOMPARE(f.scalar(QStringLiteral("SELECT Password || ':' || SecurityLevel FROM Passwords "
                                         "WHERE USER_ID = 'Kari'")),
                 QVariant("ny:5"));
    }

    // A new operator typed as a new user does: value, Tab, value, Tab, value, Tab.
    void operatorTypedWithTab()
    {
        // Typing through the grid's keys, not setData, checks that Tab carries each value into the
        // next cell.
        Fixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        DataGrid *grid = w->grdDataGrid;
        // Model row 2 is the new-row line below the two accounts.
        QVERIFY(focusCell(grid, 2, 0));
        typeCells(grid, {QStringLiteral("Op6"), QStringLiteral("pw6")});
        // After two values and two Tabs, the cursor stands in the level column of the same new
        // row.
        QCOMPARE(grid->currentIndex(), grid->model()->index(2, 2));
        typeCells(grid, {QStringLiteral("6")});
        w->cmdFirst_Click();
        QVERIFY(dialogs.calls().isEmpty());
        // rid above 2 selects only rows added after the two fixture accounts. The single match
        // holds all three typed values.
        QCOMPARE(f.scalar(QStringLiteral("SELECT group_concat(USER_ID || ':' || Password || ':' "
                                         "|| SecurityLevel) FROM Passwords WHERE rid > 2")),
                 QVariant("Op6:pw6:6"));
    }

    // The edit lands on model row 1, Petter, since anne sorts first. The refresh stores it and
    // re-reads with the name sort kept.
    void editThenRefreshKeepsTheSort()
    {
        Fixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        QAbstractItemModel *model = w->grdDataGrid->model();
        QVERIFY(model->setData(model->index(1, 1), QStringLiteral("nytt")));
        // Abel is stored with no password or level and must sort to the top, ahead of anne.
        f.exec(QStringLiteral("INSERT INTO Passwords (USER_ID) VALUES ('Abel')"));
        w->cmdRefresh_Click();
        QCOMPARE(gridRows(w->grdDataGrid).mid(0, 3),
                 (QStringList{"Abel||", "anne|Passord1|6", "Petter|nytt|4"}));
        // After the refresh the user column is set back to 1500 twips, compared as 15.
        QCOMPARE(qRound(w->grdDataGrid->columnWidthTwips(0) / 100), 15);
        QVERIFY(dialogs.calls().isEmpty());
    }

    // Delete removes the current row (anne, first by name) at once, without a confirmation box.
    void deleteAsksNothing()
    {
        Fixture f;
        ScriptedDialogs dialogs;
        auto w = f.open();
        w->cmdDelete_Click();
        QVERIFY(dialogs.calls().isEmpty());
        QCOMPARE(f.scalar(QStringLiteral("SELECT group_concat(USER_ID) FROM Passwords")),
                 QVariant("Petter"));
        // After the delete, the remaining account is current.
        QCOMPARE(w->adoPrimaryRS()->toText(QStringLiteral("USER_ID")), QStringLiteral("Petter"));
    }
};

QTEST_MAIN(PasswordTest)
#include "tst_password.moc"
