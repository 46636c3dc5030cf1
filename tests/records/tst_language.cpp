// The language-table window, and how record windows take their texts from that table by row
// position at every load.

#include "helper_reports.h"
#include "platform/db/Recordset.h"
#include "platform/ui/DataGrid.h"
#include "records/frmLanguage.h"
#include "records/frmPassword.h"
#include "tests/support/ModelTesters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace portiva;
using namespace portiva::test;

namespace
{

// Builds the window through RecordWindow::loaded, passes it through test::tested, and hands it to
// a unique_ptr so each test's window is destroyed when the test ends.
template <class W> std::unique_ptr<W> open(ReportFixture &f)
{
    return std::unique_ptr<W>(test::tested(RecordWindow::loaded<W>(f.state)));
}

// Three rows whose ID values run against their stored order.
void smallTable(ReportFixture &f)
{
    // Empties the table first so the three rows below are the only ones and their stored positions
    // are 1, 2 and 3.
    f.exec(QStringLiteral("DELETE FROM TBLLanguage"));
    // IDs descend as the rows are stored (30, 20, 10), so a grid in stored order and a grid in ID
    // order differ. The third row's Dansk is NULL and must show as an empty field between two
    // separators.
    f.exec(QStringLiteral("INSERT INTO TBLLanguage (ID, Norsk, Dansk, Svensk) VALUES "
                          "(30, 'en', 'en', 'ett'), (20, 'to', 'to', 'två'), "
                          "(10, 'tre', NULL, 'tre')"));
}

} // namespace

class LanguageTest : public QObject
{
    Q_OBJECT

private slots:
    // The grid keeps the stored order, not ID order. Each row's vertical header is its 1-based
    // position, so model row 2 reads "3" although that row's ID is 10.
    void tableInStoredOrderNumberedByPosition()
    {
        ReportFixture f;
        smallTable(f);
        ScriptedDialogs dialogs;
        auto w = open<frmLanguage>(f);
        QCOMPARE(gridRows(w->grdDataGrid),
                 (QStringList{"30|en|en|ett", "20|to|to|två", "10|tre||tre"}));
        QAbstractItemModel *model = w->grdDataGrid->model();
        QCOMPARE(model->headerData(2, Qt::Vertical).toString(), QStringLiteral("3"));
        const QStringList fields{"ID", "Norsk", "Dansk", "Svensk"};
        for (int i = 0; i < fields.size(); ++i)
            QCOMPARE(w->grdDataGrid->columnCaption(i), fields[i]);
        // Width checks divide twips by 100 before rounding, so a 500-twip column compares as 5 and
        // a 4500-twip column as 45.
        QCOMPARE(qRound(w->grdDataGrid->columnWidthTwips(0) / 100), 5);
        QCOMPARE(qRound(w->grdDataGrid->columnWidthTwips(3) / 100), 45);
        QCOMPARE(w->lblStatus->text(), QStringLiteral("Record: 1"));
        w->cmdLast_Click();
        QCOMPARE(w->lblStatus->text(), QStringLiteral("Record: 3"));
        // This window is built without delete, refresh or timer members, and no child button named
        // cmdDelete exists either.
        QVERIFY(!w->cmdDelete && !w->cmdRefresh && !w->Timer1);
        QVERIFY(!w->findChild<QPushButton *>(QStringLiteral("cmdDelete")));
        QCOMPARE(w->cmdClose->text(), QStringLiteral("&Avslutt"));
        QVERIFY(dialogs.calls().isEmpty());
    }

    // Cell edits are stored, but the grid neither offers a line for a new row nor removes a row on
    // the Delete key.
    void gridEditsButNeverAddsOrDeletes()
    {
        ReportFixture f;
        smallTable(f);
        ScriptedDialogs dialogs;
        auto w = open<frmLanguage>(f);
        QAbstractItemModel *model = w->grdDataGrid->model();
        // With three stored rows the model has exactly three. The password window, which allows
        // adding, shows one extra line.
        QCOMPARE(model->rowCount(), 3); // no new-row line
        w->grdDataGrid->setFocus();
        QTest::keyClick(w->grdDataGrid, Qt::Key_Delete);
        // After the Delete key, the table still holds all three rows.
        QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM TBLLanguage")).toInt(), 3);
        // Editing the ID reorders nothing: positions follow the stored order.
        QVERIFY(model->setData(model->index(0, 0), QStringLiteral("99")));
        // The new ID 99 stays in position 1 when the rows are read again, because order follows
        // storage, not ID.
        QVERIFY(model->setData(model->index(1, 3), QStringLiteral("tvåa")));
        // Moving to another row lets the edits reach the table before the second window reads it.
        w->cmdFirst_Click();
        QVERIFY(dialogs.calls().isEmpty());
        // A second window loads from the table, so its rows show what the first window stored.
        auto again = open<frmLanguage>(f);
        QCOMPARE(gridRows(again->grdDataGrid),
                 (QStringList{"99|en|en|ett", "20|to|to|tvåa", "10|tre||tre"}));
    }

    // Escape leaves this window open. The frame's test window hides on Escape, so this window has
    // no key handling of its own.
    void noKeyHandling()
    {
        ReportFixture f;
        smallTable(f);
        ScriptedDialogs dialogs;
        auto w = open<frmLanguage>(f);
        w->show();
        QTest::keyClick(w->grdDataGrid, Qt::Key_Escape);
        QVERIFY(w->isVisible());
        // The grid's own keys move the row, and the cursor follows.
        w->grdDataGrid->setCurrentIndex(w->grdDataGrid->model()->index(0, 1));
        // Down from model row 0 makes row 2 current, and the position line follows without a beep.
        QTest::keyClick(w->grdDataGrid, Qt::Key_Down);
        QCOMPARE(w->lblStatus->text(), QStringLiteral("Record: 2"));
        QCOMPARE(dialogs.beeps(), 0);
    }

    // An empty language table still loads, and moves on zero rows neither beep nor raise a box.
    void emptyTableOpensEmpty()
    {
        ReportFixture f;
        f.exec(QStringLiteral("DELETE FROM TBLLanguage"));
        ScriptedDialogs dialogs;
        auto w = open<frmLanguage>(f);
        QCOMPARE(w->grdDataGrid->model()->rowCount(), 0);
        w->cmdNext_Click();
        w->cmdLast_Click();
        QCOMPARE(dialogs.beeps(), 0);
        QVERIFY(dialogs.calls().isEmpty());
        // Windows that read the table keep their built-in texts.
        auto passwords = open<frmPassword>(f);
        // With no rows to read, frmPassword keeps its built-in captions: "&Avslutt" on the close
        // button and "BRUKER" over the first column.
        QCOMPARE(passwords->cmdClose->text(), QStringLiteral("&Avslutt"));
        QCOMPARE(passwords->grdDataGrid->columnCaption(0), QStringLiteral("BRUKER"));
    }

    // Row 108 captions the close button, row 110 the delete button.
    void textsByPositionAndLanguage_data()
    {
        // Country code that picks the language column for the window under test.
        QTest::addColumn<QString>("countryCode");
        // Names one extra change made to the table after all three languages are filled. Empty
        // means none.
        QTest::addColumn<QString>("setup");
        // Expected caption of the close button, which reads text row 108.
        QTest::addColumn<QString>("close");
        // Expected caption of the delete button, which reads text row 110.
        QTest::addColumn<QString>("remove");

        // Code 47 reads the Norsk column.
        QTest::newRow("norwegian") << "47"
                                   << ""
                                   << "N108"
                                   << "N110";
        // Code 46 reads the Svensk column.
        QTest::newRow("swedish") << "46"
                                 << ""
                                 << "S108"
                                 << "S110";
        // Code 45 reads the Dansk column.
        QTest::newRow("danish") << "45"
                                << ""
                                << "D108"
                                << "D110";
        // An empty Swedish text for row 108 brings back the built-in close caption rather than the
        // Norsk or Dansk text of that row. Row 110 is untouched.
        QTest::newRow("swedish empty: the default, not another language") << "46"
                                                                          << "emptySwedish"
                                                                          << "&Avslutt"
                                                                          << "S110";
        // A single space is not treated as empty, so the button shows that space.
        QTest::newRow("a single blank is a text") << "45"
                                                  << "blankDanish"
                                                  << " "
                                                  << "D110";
        // IDs are rewritten but the rows keep their stored places, so the texts found are the same
        // as without the change.
        QTest::newRow("IDs exchanged: texts stay by position") << "47"
                                                               << "swapIds"
                                                               << "N108"
                                                               << "N110";
        // A code not matched by any column leaves both buttons with their built-in captions.
        QTest::newRow("unknown code: built-in texts") << "44"
                                                      << ""
                                                      << "&Avslutt"
                                                      << "&Slett";
    }

    void textsByPositionAndLanguage()
    {
        QFETCH(QString, countryCode);
        QFETCH(QString, setup);
        QFETCH(QString, close);
        QFETCH(QString, remove);
        ReportFixture f;
        // Set before the window loads, since the texts are taken during the load.
        f.state.CountryCode = countryCode;
        // Each language gets its own marker, such as "S108", so a wrong column shows up as a wrong
        // prefix.
        for (int row : {108, 110}) {
            f.setLanguageText(row, QStringLiteral("Norsk"), QStringLiteral("N%1").arg(row));
            f.setLanguageText(row, QStringLiteral("Dansk"), QStringLiteral("D%1").arg(row));
            f.setLanguageText(row, QStringLiteral("Svensk"), QStringLiteral("S%1").arg(row));
        }
        // Uses a null QString to store an empty text in the Svensk cell of row 108.
        if (setup == QLatin1String("emptySwedish"))
            f.setLanguageText(108, QStringLiteral("Svensk"), QString());
        if (setup == QLatin1String("blankDanish"))
            f.setLanguageText(108, QStringLiteral("Dansk"), QStringLiteral(" "));
        if (setup == QLatin1String("swapIds")) {
            f.setLanguageText(108, QStringLiteral("Norsk"), QStringLiteral("N108"));
            // Rewrites the ID of the rows at stored positions 108 to 110 as 218 minus the old ID.
            // For example, 108 becomes 110 and 110 becomes 108, while their stored places do not
            // change.
            f.exec(QStringLiteral("UPDATE TBLLanguage SET ID = 218 - ID WHERE rowid IN (SELECT "
                                  "rowid FROM TBLLanguage ORDER BY rowid LIMIT 3 OFFSET 107)"));
        }
        // Texts are checked on frmPassword, which has both a close and a delete button.
        auto w = open<frmPassword>(f);
        QCOMPARE(w->cmdClose->text(), close);
        QCOMPARE(w->cmdDelete->text(), remove);
    }

    // Texts are read once per load: an open window keeps its captions after the table changes, and
    // only a new load shows the change.
    void openWindowsKeepTheirTextsUntilTheNextLoad()
    {
        ReportFixture f;
        ScriptedDialogs dialogs;
        auto w = open<frmPassword>(f);
        auto editor = open<frmLanguage>(f);
        QAbstractItemModel *model = editor->grdDataGrid->model();
        // Model row 107 is stored position 108, the close-button row. Column 1 is Norsk in the
        // grid's ID, Norsk, Dansk, Svensk order.
        QVERIFY(model->setData(model->index(107, 1), QStringLiteral("&Lukk")));
        // Closing the language window stores the pending edit, which the fresh window opened below
        // then reads.
        editor->cmdClose_Click();
        // The window loaded before the edit still shows its earlier caption.
        QVERIFY(w->cmdClose->text() != QStringLiteral("&Lukk"));
        QCOMPARE(open<frmPassword>(f)->cmdClose->text(), QStringLiteral("&Lukk"));
        QVERIFY(dialogs.calls().isEmpty());
    }

    // Without the language table, the load of a translated window and of the language window
    // itself throws instead of opening.
    void missingTableFailsTheLoad()
    {
        ReportFixture f;
        f.exec(QStringLiteral("DROP TABLE TBLLanguage"));
        QVERIFY_THROWS_EXCEPTION(std::exception, open<frmPassword>(f));
        QVERIFY_THROWS_EXCEPTION(std::exception, open<frmLanguage>(f));
    }
};

QTEST_MAIN(LanguageTest)
#include "tst_language.moc"
