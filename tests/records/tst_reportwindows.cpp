// The four report windows on a real database: boxes, lists, sort choices and language texts.

#include "helper_reports.h"
#include "platform/db/Recordset.h"
#include "platform/ui/DataGrid.h"
#include "platform/vb/Error.h"
#include "records/frmPrintBrukere.h"
#include "records/frmPrintKEY.h"
#include "records/frmPrintKatalog.h"
#include "records/frmPrintLogg.h"
#include "tests/support/ScriptedDialogs.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace portiva;
using namespace portiva::test;

namespace
{

// The unit set as selected in the users tests; addUsers gives it five rights and gives one more
// right to a second unit, which the users list must leave out.
const QString Unit = QStringLiteral("+4799000001");

template <class W> std::unique_ptr<W> open(AppState &state)
{
    // The test owns each window through a unique_ptr, so the window is deleted when the test scope
    // ends. When loading throws, no pointer is made and nothing is left to delete.
    return std::unique_ptr<W>(ReportWindow::loaded<W>(state));
}

// Widths go to whole pixels: one pixel is 15 twips at 96 dpi.
bool widthIs(const DataGrid *grid, int column, int twips)
{
    // A width asked for in twips comes back rounded to whole pixels, so it may be off by less than
    // one pixel. For example, 1200 twips is exactly 80 pixels and must come back within 14 twips
    // of 1200.
    return qAbs(grid->columnWidthTwips(column) - twips) < 15.0;
}

// Reads the display text of column c for every model row, in model order, so a comparison checks
// the row order as well as the values. A Null cell reads as an empty string.
QStringList column(const DataGrid *grid, int c)
{
    QStringList values;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        values << grid->model()->index(r, c).data().toString();
    return values;
}

// Users of one unit whose statuses and accounts differ only in case, plus a queued new user.
void addUsers(ReportFixture &f)
{
    // The selected unit is set first, so the users report opened later lists only the rights of
    // Unit.
    f.state.SelectedKeyNummer = Unit;
    // This right and the next differ only in the case of their account and status; the status
    // keeps its trailing blank. Their dates are text, and the later tests sort on them.
    f.addRight("+4711111111", Unit, "a", "Aktiv ", "3/1/2024");
    f.addRight("+4722222222", Unit, "A", "AKTIV ", "1/1/2024");
    f.addRight("+4733333333", Unit, "b", "Ny", "2/1/2024");
    // A Null status and, on the next line, an empty account and status; neither may show up as a
    // status entry.
    f.addRight("+4744444444", Unit, "b", QVariant(), "1/1/2023");
    f.addRight("+4755555555", Unit, "", "");
    // A right under another unit, so it is absent from every list of Unit until the selected unit
    // changes.
    f.addRight("+4766666666", "+4799000002", "c", "Slett");
    f.addPerson("+4711111111", "Berg", "Anne");
    // The second person has a Null name, which usersReportLoad expects to see as an empty cell.
    f.addPerson("+4722222222", "Dahl", QVariant());
    // A queued new user with status NY for Unit, bound through the placeholder. It appears only in
    // the new-user list, mode 1.
    f.exec("INSERT INTO NYEbrukere (Bruker, Etternavn, Fornavn, [Gyldig fra], [Gyldig til], "
           "Konto, Status, KeyNummer) VALUES ('+4777777777', 'Ny', 'Nils', '1/6/2026', "
           "'31/12/2099', 'Gjest', 'NY', ?)",
           {Unit});
}

} // namespace

// Each slot builds its own ReportFixture database, opens one report window on it and checks its
// boxes, grid, captions and any dialogs.
class ReportWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void usersReportLoad()
    {
        ReportFixture f;
        addUsers(f);
        // Country code 46 selects the Svensk language texts; the Dansk row set below belongs to
        // another language and must not be used.
        f.state.CountryCode = "46";
        f.setLanguageText(122, "Svensk", QString::fromUtf8("Användare"));
        f.setLanguageText(41, "Dansk", "Gyldig fra DK"); // not the chosen language
        f.setLanguageText(138, "Svensk", QString::fromUtf8("VÄLJ STATUS"));
        // A text made of a single blank is still a text: the button shows the blank rather than
        // its designed caption.
        f.setLanguageText(141, "Svensk", " ");
        ScriptedDialogs dialogs;
        auto w = open<frmPrintBrukere>(f.state);

        // The first NY entry selects the queue of new users. After it come the statuses in upper
        // case: Aktiv and AKTIV make one entry and Ny makes a second NY. Null and empty statuses
        // and the other unit's status are absent, and Alle closes the list.
        QCOMPARE(entries(w->Combo1), (QStringList{"NY", "AKTIV ", "NY", "Alle"}));
        // The empty account and the other unit's account c are left out of the account entries.
        const QStringList accounts = entries(w->Combo2);
        // One entry for "a" and "A", in the spelling of its first row.
        QCOMPARE(accounts.size(), 3);
        QVERIFY(accounts.first() == "a" || accounts.first() == "A");
        QCOMPARE(accounts.mid(1), (QStringList{"b", "Alle"}));
        QCOMPARE(entries(w->Combo3), (QStringList{"Bruker", "Fornavn", "Etternavn", "[Gyldig fra]",
                                                  "[Gyldig til]", "Konto", "Status"}));
        // With Alle in both filter boxes and Bruker as the sort, the window opens on the
        // unfiltered list.
        QCOMPARE(w->Combo1->currentText(), QString("Alle"));
        QCOMPARE(w->Combo2->currentText(), QString("Alle"));
        QCOMPARE(w->Combo3->currentText(), QString("Bruker"));

        // Mode 2 is the unfiltered list of users for the selected unit.
        QCOMPARE(w->UserListMode, 2);
        QCOMPARE(column(w->DataGrid1, 0), (QStringList{"+4711111111", "+4722222222", "+4733333333",
                                                       "+4744444444", "+4755555555"}));
        QCOMPARE(w->DataGrid1->columnCount(), 7);
        // Row 122 of the Svensk texts replaces the first caption, while column 3 keeps the Swedish
        // caption already in the seeded table.
        QCOMPARE(w->DataGrid1->columnCaption(0), QString::fromUtf8("Användare"));
        QCOMPARE(w->DataGrid1->columnCaption(3), QString::fromUtf8("Giltig från")); // seeded
        QCOMPARE(w->DataGrid1->columnCaption(6), QString("Status"));
        // Column widths are set in twips: 1200 for the user column and 900 for the account column.
        QVERIFY(widthIs(w->DataGrid1, 0, 1200));
        QVERIFY(widthIs(w->DataGrid1, 5, 900));
        // Row 138 sets Label1. Label2 was given no text in this test and shows VÄLJ KONTO.
        QCOMPARE(w->Label1->text(), QString::fromUtf8("VÄLJ STATUS"));
        QCOMPARE(w->Label2->text(), QString::fromUtf8("VÄLJ KONTO"));
        QCOMPARE(w->Command1->text(), QString(" "));
        // A Null name shows as an empty cell.
        QCOMPARE(w->DataGrid1->model()->index(1, 2).data().toString(), QString());
        // Loading with every text present raises no message dialog.
        QVERIFY(dialogs.calls().isEmpty());
    }

    // A selected unit without any rights still loads. Only the queue entry and Alle are offered,
    // and the grid is empty without an error.
    void usersReportWithoutUsers()
    {
        ReportFixture f;
        f.state.SelectedKeyNummer = "+4799999999";
        ScriptedDialogs dialogs;
        auto w = open<frmPrintBrukere>(f.state);
        QCOMPARE(entries(w->Combo1), (QStringList{"NY", "Alle"}));
        QCOMPARE(entries(w->Combo2), (QStringList{"Alle"}));
        QCOMPARE(w->DataGrid1->model()->rowCount(), 0);
    }

    // Each row sets the account box by text, then picks a status, and gives the list mode and
    // users expected. NY selects the queue whatever the account. Status and account match stored
    // values in any case, so AKTIV  finds both active rights and the account A finds both a and A.
    void usersListModes_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("account");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("users");
        QTest::newRow("new-user queue whatever the account")
            << "NY"
            << "b" << 1 << QStringList{"+4777777777"};
        QTest::newRow("all") << "Alle"
                             << "Alle" << 2
                             << QStringList{"+4711111111", "+4722222222", "+4733333333",
                                            "+4744444444", "+4755555555"};
        QTest::newRow("one account") << "Alle"
                                     << "b" << 3 << QStringList{"+4733333333", "+4744444444"};
        QTest::newRow("one status, stored in any case")
            << "AKTIV "
            << "Alle" << 4 << QStringList{"+4711111111", "+4722222222"};
        QTest::newRow("status and account")
            << "AKTIV "
            << "A" << 5 << QStringList{"+4711111111", "+4722222222"};
    }

    void usersListModes()
    {
        QFETCH(QString, status);
        QFETCH(QString, account);
        QFETCH(int, mode);
        QFETCH(QStringList, users);
        ReportFixture f;
        addUsers(f);
        ScriptedDialogs dialogs;
        auto w = open<frmPrintBrukere>(f.state);
        // The account is typed without being chosen. Only the status choice that follows reloads
        // the list, and that reload reads both boxes.
        w->Combo2->setEditText(account);
        choose(w->Combo1, status);
        QCOMPARE(w->UserListMode, mode);
        QCOMPARE(column(w->DataGrid1, 0), users);
        // In mode 1 the users recordset is not held, and the grid is bound to the queue recordset
        // instead. In every other mode the grid shows the users recordset.
        QCOMPARE(bool(w->adoVisBrukereRS), mode != 1);
        QCOMPARE(w->DataGrid1->recordset(), mode == 1 ? w->adoVisNyeBrukereRS : w->adoVisBrukereRS);
        QVERIFY(dialogs.calls().isEmpty());
    }

    // Typing an entry's name and pressing Return changes the box text but is not a choice. The
    // list stays in mode 2 with its five rows.
    void typingIsNoChoice()
    {
        ReportFixture f;
        addUsers(f);
        ScriptedDialogs dialogs;
        auto w = open<frmPrintBrukere>(f.state);
        w->show();
        w->Combo1->lineEdit()->selectAll();
        QTest::keyClicks(w->Combo1->lineEdit(), "NY");
        QTest::keyClick(w->Combo1->lineEdit(), Qt::Key_Return);
        QCOMPARE(w->Combo1->currentText(), QString("NY"));
        QCOMPARE(w->UserListMode, 2);
        QCOMPARE(w->DataGrid1->model()->rowCount(), 5);
    }

    // A typed entry name stays a typed text when focus leaves the box, and the window can go
    // while the box still holds it.
    void typingThenLeavingTheBoxIsNoChoice()
    {
        ReportFixture f;
        addUsers(f);
        ScriptedDialogs dialogs;
        auto w = open<frmPrintBrukere>(f.state);
        w->show();
        w->activateWindow();
        // The window must be active before focus can move between its widgets, or the focus checks
        // below would not test leaving the box.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QLineEdit *edit = w->Combo1->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "NY");
        // Moving focus to the button takes focus out of the box, and leaving with typed text must
        // not reload the list either.
        w->Command1->setFocus();
        QVERIFY(!edit->hasFocus());
        QCOMPARE(w->Combo1->currentText(), QString("NY"));
        QCOMPARE(w->UserListMode, 2);
        QCOMPARE(w->DataGrid1->model()->rowCount(), 5);

        // The base class hides the window on its way out, and focus leaves the field once more.
        edit->setFocus();
        // Deleting the window while the box has focus and typed text raises no message.
        w.reset();
        QVERIFY(dialogs.calls().isEmpty());
    }

    // A reload uses the selected unit as it is at that moment, here changed after opening. The
    // status entries filled at opening stay as they were.
    void usersFollowTheSelectedUnit()
    {
        ReportFixture f;
        addUsers(f);
        ScriptedDialogs dialogs;
        auto w = open<frmPrintBrukere>(f.state);
        const QStringList statuses = entries(w->Combo1);
        f.state.SelectedKeyNummer = "+4799000002";
        choose(w->Combo3, "Status");
        QCOMPARE(column(w->DataGrid1, 0), (QStringList{"+4766666666"}));
        QCOMPARE(entries(w->Combo1), statuses);
    }

    // A quote in a chosen value is a value like any other.
    void quotedValuesAreBound()
    {
        ReportFixture f;
        // The quote in the unit and in the account goes through as part of each value, so the
        // account filter in mode 3 finds its one row.
        f.state.SelectedKeyNummer = "+47O'Hara";
        f.addRight("+4711111111", "+47O'Hara", "St. Olav's", "Aktiv ");
        ScriptedDialogs dialogs;
        auto w = open<frmPrintBrukere>(f.state);
        choose(w->Combo2, "St. Olav's");
        QCOMPARE(w->UserListMode, 3);
        QCOMPARE(column(w->DataGrid1, 5), (QStringList{"St. Olav's"}));
        QVERIFY(dialogs.calls().isEmpty());
    }

    // Each row types a sort text, then reloads through the account box. It gives the message
    // expected, if any, and the first user of the whole list. Lower case, bracketed or bare names
    // with a blank, and DESC are accepted. Ascending on konto puts +4755555555 first because its
    // empty account sorts before a, A and b.
    void sortTexts_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("first");
        QTest::newRow("lower case") << "konto"
                                    << ""
                                    << "+4755555555";
        QTest::newRow("bracketed") << "[Gyldig fra]"
                                   << ""
                                   << "+4744444444";
        QTest::newRow("bare name with blank") << "Gyldig fra"
                                              << ""
                                              << "+4744444444";
        QTest::newRow("descending") << "Bruker DESC"
                                    << ""
                                    << "+4755555555";
        // A text that is not one of the window's field names is refused with a message naming the
        // text, whether it holds more than a name or names a column the report does not list.
        QTest::newRow("statement") << "Konto; DROP TABLE Katalog"
                                   << "Feltet Konto; DROP TABLE Katalog finnes ikke i denne listen."
                                   << "+4711111111";
        QTest::newRow("column of the view, not of the report")
            << "Saldo"
            << "Feltet Saldo finnes ikke i denne listen."
            << "+4711111111";
    }

    void sortTexts()
    {
        QFETCH(QString, sort);
        QFETCH(QString, error);
        QFETCH(QString, first);
        ReportFixture f;
        addUsers(f);
        ScriptedDialogs dialogs;
        auto w = open<frmPrintBrukere>(f.state);
        // The sort text is set before the account choice, so the reload triggered by choosing b
        // applies it.
        w->Combo3->setEditText(sort);
        choose(w->Combo2, "b");
        if (error.isEmpty()) {
            QVERIFY(dialogs.calls().isEmpty());
            QCOMPARE(w->UserListMode, 3);
            // On success the test goes back to Alle, so the first user is checked on the whole
            // sorted list of five.
            choose(w->Combo2, "Alle");
        } else {
            QCOMPARE(dialogs.texts(), QStringList{error});
            // After a refused sort text, the grid keeps the mode 2 list that was loaded at
            // opening.
            QCOMPARE(w->UserListMode, 2); // the previous list stays
            QCOMPARE(w->DataGrid1->model()->rowCount(), 5);
        }
        QCOMPARE(column(w->DataGrid1, 0).value(0), first);
        // Katalog still holds rows after the refused sort text.
        QVERIFY(f.scalar("SELECT count(*) FROM Katalog").toInt() > 0);
    }

    // Opening the catalogue report recounts each person's rights into Tillatelser. The added
    // person stored 0 while holding two rights, and a demo person stored 5. Each grid row reads
    // user, surname, first name and count, and the counts come out as 2 and 0.
    void catalogueReportRecountsAtOpening()
    {
        ReportFixture f;
        f.db.addDemoData();
        f.addPerson("+4712345678", "Aas", "Per", "0");
        f.addRight("+4712345678", "+4791000001", "x", "Aktiv ");
        f.addRight("+4712345678", "+4591000002", "x", "Aktiv ");
        f.exec("UPDATE Katalog SET Tillatelser = '5' WHERE Bruker = '+4690000014'");
        ScriptedDialogs dialogs;
        auto w = open<frmPrintKatalog>(f.state);
        QCOMPARE(entries(w->Combo1), (QStringList{"Alle", "Aktive", "Passive"}));
        QCOMPARE(entries(w->Combo3), (QStringList{"Bruker", "Fornavn", "Etternavn"}));
        QCOMPARE(gridRows(w->DataGrid1),
                 (QStringList{"+4590000013|Hansen|Mette|1", "+4690000014|Svensson|Sven|0",
                              "+4712345678|Aas|Per|2", "+4790000011|Nordmann|Ola|1",
                              "+4790000012|Nordmann|Kari|1"}));
        // The recount is written back to the table as the text 2, not only shown.
        QCOMPARE(f.scalar("SELECT Tillatelser FROM Katalog WHERE Bruker = '+4712345678'"),
                 QVariant("2"));
        QVERIFY(widthIs(w->DataGrid1, 1, 2900));
        QCOMPARE(w->DataGrid1->columnCaption(3), QString("Tillatelser"));
        // Opened again with every count right, the list read at opening is the one shown.
        auto again = open<frmPrintKatalog>(f.state);
        QCOMPARE(gridRows(again->DataGrid1), gridRows(w->DataGrid1));
        QVERIFY(widthIs(again->DataGrid1, 1, 2900));
        QVERIFY(dialogs.calls().isEmpty());
    }

    // The counts are made right once; while neither the catalogue nor the rights change, on
    // any workstation, the next opening leaves them alone without taking the write lock. A
    // change made elsewhere, to the rights or to a count, is counted again at the next opening.
    void catalogueRecountFollowsChangesElsewhere_data()
    {
        // The change is made on a second connection, which stands for another workstation. Adding
        // a right raises the count from 1 to 2. A count written as 7 is put back to 1. Removing
        // the only right gives 0.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("counted"); // +4712345678's count after the next opening
        QTest::newRow("nothing") << ""
                                 << "1";
        QTest::newRow("a right added")
            << "INSERT INTO TBLbrukere (KeyBruker, KeyNummer, Status) VALUES ('+4712345678', "
               "'+4791000009', 'Aktiv ')"
            << "2";
        QTest::newRow("a count written wrong")
            << "UPDATE Katalog SET Tillatelser = '7' WHERE Bruker = '+4712345678'"
            << "1";
        QTest::newRow("a right removed") << "DELETE FROM TBLbrukere WHERE KeyBruker = '+4712345678'"
                                         << "0";
    }
    void catalogueRecountFollowsChangesElsewhere()
    {
        QFETCH(QString, change);
        QFETCH(QString, counted);
        ReportFixture f;
        f.state.SharedConnection->addChangeCounters(); // as the program opens a file
        f.addPerson("+4712345678", "Aas", "Per", "0");
        f.addRight("+4712345678", "+4791000001", "x", "Aktiv ");
        ScriptedDialogs dialogs;
        // The first window is deleted at once. It is opened only to make the counts right before
        // the change.
        open<frmPrintKatalog>(f.state);
        QCOMPARE(f.scalar("SELECT Tillatelser FROM Katalog WHERE Bruker = '+4712345678'"),
                 QVariant("1"));

        auto other = f.db.openConnection();
        std::unique_ptr<frmPrintKatalog> again;
        if (change.isEmpty()) {
            // Another workstation holds the write lock: the opening does not wait for it.
            other->exec("BEGIN IMMEDIATE");
            QElapsedTimer waited;
            waited.start();
            again = open<frmPrintKatalog>(f.state);
            const qint64 ms = waited.elapsed();
            other->exec("ROLLBACK");
            // Taking less than half the busy timeout shows that the opening did not wait on the
            // lock held elsewhere. On failure the message gives the milliseconds.
            QVERIFY2(ms < Connection::busyTimeoutMs / 2, qPrintable(QString::number(ms)));
        } else {
            other->exec(change);
            again = open<frmPrintKatalog>(f.state);
        }
        QCOMPARE(f.scalar("SELECT Tillatelser FROM Katalog WHERE Bruker = '+4712345678'"),
                 QVariant(counted));
        QVERIFY(gridRows(again->DataGrid1).contains("+4712345678|Aas|Per|" + counted));
        QVERIFY(dialogs.calls().isEmpty());
    }

    // A catalogue too large to count at once, as on a site whose counts were never written:
    // the window shows every count as the recount writes it, at once, while the counts are
    // written behind it, a range at a time between events; the next opening finds them right.
    // A filter chosen meanwhile reads the stored counts, so what is left is written first.
    void largeCatalogueIsCountedBehindTheWindow_data()
    {
        QTest::addColumn<QString>("filter"); // chosen right after the opening, or nothing
        QTest::newRow("waited for") << "";
        QTest::newRow("a filter chosen at once") << "Passive";
    }
    void largeCatalogueIsCountedBehindTheWindow()
    {
        QFETCH(QString, filter);
        ReportFixture f;
        f.state.SharedConnection->addChangeCounters(); // as the program opens a file
        // Twenty thousand people, generated by the recursive query, all with a Null count.
        const int people = 20000;
        // Every third person holds two rights, the others none; no count written yet.
        f.exec("INSERT INTO Katalog (Bruker, Etternavn, Fornavn, Tillatelser) WITH RECURSIVE "
               "n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) SELECT '+475' || "
               "(1000000 + i), 'E' || i, 'F', NULL FROM n",
               {people});
        // People whose rid is a multiple of three get two rights, one under each of two units;
        // everyone else gets none.
        f.exec("INSERT INTO TBLbrukere (KeyBruker, KeyNummer, Status) SELECT Bruker, "
               "'+4791000001', 'Aktiv ' FROM Katalog WHERE rid % 3 = 0 UNION ALL SELECT Bruker, "
               "'+4791000002', 'Aktiv ' FROM Katalog WHERE rid % 3 = 0");
        const QString unwritten = "SELECT count(*) FROM Katalog WHERE Tillatelser IS NULL";
        ScriptedDialogs dialogs;
        auto w = open<frmPrintKatalog>(f.state);
        // Column 3 of the grid holds the counts, and every one shows as 2 or 0 at once, even where
        // the table still holds Null.
        const QStringList shown = column(w->DataGrid1, 3);
        QCOMPARE(shown.size(), people);
        QCOMPARE(shown.count("2") + shown.count("0"), people);
        QCOMPARE(shown.count("2"),
                 f.scalar("SELECT count(*) FROM Katalog WHERE rid % 3 = 0").toInt());
        // Some counts are still unwritten just after opening, so the remaining writing happens
        // behind the window.
        QVERIFY(f.scalar(unwritten).toInt() > 0);
        if (filter.isEmpty()) {
            // QTRY_COMPARE runs the event loop while it waits, and the writing goes on between
            // those events until no Null remains.
            QTRY_COMPARE(f.scalar(unwritten).toInt(), 0);
        } else {
            // Choosing Passive reads stored counts, so the remaining counts are written before the
            // list is filtered. Right after the choice no Null is left, and the list holds exactly
            // the people shown with 0.
            choose(w->Combo1, filter);
            QCOMPARE(f.scalar(unwritten).toInt(), 0);
            QCOMPARE(column(w->DataGrid1, 3).size(), shown.count("0"));
        }
        QCOMPARE(f.scalar("SELECT count(*) FROM Katalog WHERE Tillatelser = '2'").toInt(),
                 shown.count("2"));
        // Written whole, with nothing changed meanwhile: the next opening counts nothing.
        QTRY_VERIFY(permissionCountsRight(f.state.SharedConnection));
        QVERIFY(dialogs.calls().isEmpty());
    }

    // A right given elsewhere while the counts are written: the counts are not taken as right,
    // and the next opening counts the person again.
    void changeDuringTheCountIsCountedAgain()
    {
        ReportFixture f;
        f.state.SharedConnection->addChangeCounters();
        f.exec("INSERT INTO Katalog (Bruker, Etternavn, Tillatelser) WITH RECURSIVE n(i) AS "
               "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) SELECT '+475' || "
               "(1000000 + i), 'E' || i, NULL FROM n");
        ScriptedDialogs dialogs;
        auto w = open<frmPrintKatalog>(f.state);
        // A right is added on another connection while the counts are still being written.
        f.db.openConnection()->exec("INSERT INTO TBLbrukere (KeyBruker, KeyNummer, Status) VALUES "
                                    "('+4751000001', '+4791000001', 'Aktiv ')");
        QTRY_COMPARE(f.scalar("SELECT count(*) FROM Katalog WHERE Tillatelser IS NULL").toInt(), 0);
        // Because that change came during the writing, the counts are not taken as right, even
        // though none is Null any more.
        QVERIFY(!permissionCountsRight(f.state.SharedConnection));
        // The next opening recounts that person to 1, and after that the counts are taken as right
        // again.
        auto again = open<frmPrintKatalog>(f.state);
        QTRY_COMPARE(f.scalar("SELECT Tillatelser FROM Katalog WHERE Bruker = '+4751000001'"),
                     QVariant("1"));
        QTRY_VERIFY(permissionCountsRight(f.state.SharedConnection));
        QVERIFY(dialogs.calls().isEmpty());
    }

    // Only the exact entries Aktive and Passive filter the list. The stored counts 2 and 10 count
    // as active and 0 as passive, while a Null count is in neither. A typed text that is none of
    // the three entries leaves the whole list.
    void catalogueFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("users");
        QTest::newRow("active, counts compared as text")
            << "Aktive" << QStringList{"+4711111111", "+4733333333"};
        QTest::newRow("passive") << "Passive" << QStringList{"+4722222222"};
        QTest::newRow("typed, none of the three: the list stays")
            << "Aktiv" << QStringList{"+4711111111", "+4722222222", "+4733333333", "+4744444444"};
    }

    void catalogueFilters()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, users);
        ReportFixture f;
        f.addPerson("+4711111111", "A", "a");
        f.addPerson("+4722222222", "B", "b");
        f.addPerson("+4733333333", "C", "c");
        f.addPerson("+4744444444", "D", "d");
        ScriptedDialogs dialogs;
        // The counts are written after the opening, so the recount at opening does not overwrite
        // them before the filter reads them.
        auto w = open<frmPrintKatalog>(f.state);
        // Counts as another workstation may have left them after the opening recount.
        f.exec("UPDATE Katalog SET Tillatelser = CASE Bruker WHEN '+4711111111' THEN '2' "
               "WHEN '+4722222222' THEN '0' WHEN '+4733333333' THEN '10' ELSE NULL END");
        // The filter is typed, not chosen; choosing the sort field then reloads the list with that
        // filter text.
        w->Combo1->setEditText(filter);
        choose(w->Combo3, "Bruker");
        QCOMPARE(column(w->DataGrid1, 0), users);
        QVERIFY(dialogs.calls().isEmpty());
    }

    // Dates are stored as text with the day first, so a sort on Dato is a text sort. For example,
    // 01/12 comes before 02/11, which comes before 15/01, whatever the months. DESC reverses that
    // order.
    void logReport_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QStringList>("dates");
        QTest::newRow("by date text, day first")
            << "+4791000001"
            << "" << QStringList{"01/12,08:00", "02/11,09:30", "15/01,12:00"};
        QTest::newRow("descending")
            << "+4791000001"
            << "Dato DESC" << QStringList{"15/01,12:00", "02/11,09:30", "01/12,08:00"};
        QTest::newRow("unit without log") << "+4799999999"
                                          << "" << QStringList{};
    }

    void logReport()
    {
        QFETCH(QString, unit);
        QFETCH(QString, sort);
        QFETCH(QStringList, dates);
        ReportFixture f;
        for (const char *d : {"02/11,09:30", "15/01,12:00", "01/12,08:00"})
            f.exec("INSERT INTO LOGGData (KeyNummer, KeyUser, Fornavn, Etternavn, Dato) "
                   "VALUES ('+4791000001', '90000011', 'Ola', 'Nordmann', ?)",
                   {QString::fromLatin1(d)});
        // A log row of another unit, which must not appear.
        f.exec("INSERT INTO LOGGData (KeyNummer, KeyUser, Dato) VALUES ('+4591000002', 'x', "
               "'01/01,00:00')");
        f.state.SelectedKeyNummer = unit;
        ScriptedDialogs dialogs;
        auto w = open<frmPrintLogg>(f.state);
        QCOMPARE(entries(w->Combo1), (QStringList{"Dato", "KeyUser", "Fornavn", "Etternavn"}));
        if (!sort.isEmpty()) {
            w->Combo1->setEditText(sort);
            // The sort text is not one of the entries, so activated is emitted directly to reload
            // with the typed text.
            emit w->Combo1->activated(0);
        }
        QCOMPARE(column(w->DataGrid1, 1), dates);
        // Column 0 is captioned Bruker while its recordset field is KeyUser.
        QCOMPARE(w->DataGrid1->columnCaption(0), QString("Bruker"));
        QCOMPARE(w->DataGrid1->recordset()->fieldName(0), QString("KeyUser"));
        // Row 140 of the seeded table replaces the designed caption.
        QCOMPARE(w->Label1->text(), QString("SORTERING"));
        QVERIFY(dialogs.calls().isEmpty());
    }

    // At opening, a Null Bygning is written as ? in KEYTable, as the count below confirms.
    // Buildings that differ only in case share one entry, chosen with the spelling of one of their
    // rows.
    void keyReportBuildings()
    {
        ReportFixture f;
        f.exec("INSERT INTO KEYTable (KeyNummer, KeyNavn, Bygning, KeySikkerhet) VALUES "
               "('+4799000001', 'Port', 'A', '7'), ('+4799000002', 'Dor', 'a', '4'), "
               "('+4799000003', 'Bom', NULL, '5'), ('+4799000004', 'Luke', NULL, '9'), "
               "('+4799000005', 'Vindu', 'B', '4')");
        ScriptedDialogs dialogs;
        auto w = open<frmPrintKEY>(f.state);
        QCOMPARE(f.scalar("SELECT count(*) FROM KEYTable WHERE Bygning = '?'"), QVariant(2));
        const QStringList buildings = entries(w->Combo1);
        QCOMPARE(buildings.size(), 4);
        QCOMPARE(buildings.first(), QString("?"));
        QVERIFY(buildings.at(1) == "A" || buildings.at(1) == "a");
        QCOMPARE(buildings.mid(2), (QStringList{"B", "Alle"}));
        QCOMPARE(entries(w->Combo3), (QStringList{"KeyNummer", "KeyNavn", "Bygning"}));
        QCOMPARE(w->Combo3->currentText(), QString("Bygning"));
        // Every unit, whatever the operator's level, by building.
        QCOMPARE(column(w->DataGrid1, 2).mid(0, 2), (QStringList{"?", "?"}));
        QCOMPARE(w->DataGrid1->model()->rowCount(), 5);
        QCOMPARE(w->DataGrid1->columnCaption(0), QString::fromUtf8("Dør Nummer"));

        choose(w->Combo1, "?");
        QCOMPARE(column(w->DataGrid1, 0), (QStringList{"+4799000003", "+4799000004"}));
        choose(w->Combo1, "B");
        QCOMPARE(column(w->DataGrid1, 0), (QStringList{"+4799000005"}));
        // The one entry for "A" and "a" lists the units of both spellings.
        choose(w->Combo1, buildings.at(1));
        QStringList both = column(w->DataGrid1, 0);
        both.sort();
        QCOMPARE(both, (QStringList{"+4799000001", "+4799000002"}));
        QVERIFY(dialogs.calls().isEmpty());
    }

    void failedLoadShowsNoWindow()
    {
        ReportFixture f;
        f.exec("DROP TABLE TBLLanguage");
        try {
            // The dropped language table makes loading throw, so delete never runs and no window
            // is made.
            delete ReportWindow::loaded<frmPrintLogg>(f.state);
            QFAIL("loaded without a language table");
        } catch (const Error &e) {
            // The error description names the missing table.
            QVERIFY(e.description().contains("TBLLanguage"));
        }
    }
};

// QTEST_MAIN starts the Qt application and runs the slots in the order they are declared. The moc
// include is needed because the Q_OBJECT class is defined in this file.
QTEST_MAIN(ReportWindowsTest)
#include "tst_reportwindows.moc"
