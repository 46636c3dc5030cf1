// The key-unit window: rights by operator level, building tabs, the selected unit, new units
// with their defaults, the number reminder, deleting a unit with what hangs on it, refresh,
// and opening it from the main window's menu.

#include "core/mainwindow/frmMain.h"
#include "helper_reports.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/WindowRegistry.h"
#include "records/frmKEY.h"
#include "records/frmKEYRules.h"
#include "tests/support/Forms.h"
#include "tests/support/GridTyping.h"
#include "tests/support/ModelTesters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QtTest>

using namespace portiva;
using namespace portiva::test;

namespace
{

// unitU sorts before unitV, so it is the first row wherever both are listed.
const QString unitU = QStringLiteral("+4791000001");
const QString unitV = QStringLiteral("+4791000002");

// Fixture for frmKEY: tests store units with addUnit, then open the window at an operator level,
// which decides the rights the window grants.
struct KeyFixture : ReportFixture {
    KeyFixture()
    {
        state.CountryCode = QStringLiteral("99"); // the window's own texts
        state.DBPath = db.path();                 // the properties window opens the file anew
    }
    // The building is a QVariant so a unit can be stored with a null Bygning; the level is stored
    // as text in KeySikkerhet and defaults to "4".
    void addUnit(const QString &number, const QString &name, const QVariant &building,
                 const QString &level = QStringLiteral("4"))
    {
        exec(QStringLiteral("INSERT INTO KEYTable (KeyNummer, KeyNavn, Bygning, KeySikkerhet) "
                            "VALUES (?, ?, ?, ?)"),
             {number, name, building, level});
    }
    // Sets CurrentSecurityLevel before the load because the window takes its rights and the units
    // it shows from it then; the default "6" grants every right.
    std::unique_ptr<frmKEY> open(const QString &level = QStringLiteral("6"))
    {
        state.CurrentSecurityLevel = level;
        return std::unique_ptr<frmKEY>(test::tested(RecordWindow::loaded<frmKEY>(state)));
    }
    int count(const QString &sql, const QVariantList &params = {})
    {
        return scalar(sql, params).toInt();
    }
};

// The numbers the grid lists (the new-row line left out), top to bottom.
QStringList numbers(const frmKEY &w)
{
    // Reads the primary recordset instead of the grid's model, so the grid's new-row line is not
    // counted; a window whose load failed has no recordset and gives an empty list.
    QStringList list;
    const auto rs = w.adoPrimaryRS();
    for (int r = 0; rs && r < rs->rowCount(); ++r)
        list << rs->cellText(r, 0);
    return list;
}

QStringList tabs(const QTabBar *bar)
{
    QStringList list;
    for (int i = 0; i < bar->count(); ++i)
        list << bar->tabText(i);
    return list;
}

} // namespace

class KeyWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Levels "5" and "6" get every right, "4" edits only, "7" opens properties only, and text that
    // is no such digit, or none at all, gets nothing.
    void rightsByLevel_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("add");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<bool>("properties");
        QTest::newRow("6") << "6" << true << true << true << true;
        QTest::newRow("5") << "5" << true << true << true << true;
        QTest::newRow("4") << "4" << false << true << false << false;
        QTest::newRow("7") << "7" << false << false << false << true;
        QTest::newRow("x") << "x" << false << false << false << false;
        QTest::newRow("empty") << "" << false << false << false << false;
    }

    void rightsByLevel()
    {
        QFETCH(QString, level);
        QFETCH(bool, add);
        QFETCH(bool, edit);
        QFETCH(bool, remove);
        QFETCH(bool, properties);
        // keyUnitRights is checked on its own for the properties right before the window built
        // from the same level is checked.
        const KeyUnitRights rights = keyUnitRights(level);
        QCOMPARE(rights.properties, properties);

        KeyFixture f;
        f.addUnit(unitU, "Port", "A", "");
        ScriptedDialogs dialogs;
        auto w = f.open(level);
        RecordsetModel *model = w->grdDataGrid->recordsetModel();
        // Adding and editing are rights of the grid's model, while deleting shows as the delete
        // button being hidden or shown.
        QCOMPARE(model->allowAddNew(), add);
        QCOMPARE(model->allowUpdate(), edit);
        QCOMPARE(!w->cmdDelete->isHidden(), remove);
        // Closing, refreshing and moving between rows are open at every level, an empty one
        // included.
        QVERIFY(!w->cmdClose->isHidden() && !w->cmdRefresh->isHidden());
        QVERIFY(w->cmdNext->isEnabled() && w->cmdFirst->isEnabled());
        // A stored unit's number never changes; its name may where the level edits.
        QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
        QCOMPARE(bool(model->flags(model->index(0, 1)) & Qt::ItemIsEditable), edit);

        // The double click handler opens one frmKeyProperties where the level has the properties
        // right and none otherwise; closeForms keeps that window out of later tests.
        w->grdDataGrid_DblClick();
        const auto opened = formsNamed(QStringLiteral("frmKeyProperties"));
        QCOMPARE(opened.size(), properties ? 1 : 0);
        closeForms(opened);
    }

    // A double click on a cell opens the unit's properties and leaves the cell as it is: the
    // keys typed next belong to the properties window.
    void doubleClickOpensPropertiesOnly()
    {
        KeyFixture f;
        f.addUnit(unitU, "Port", "A");
        ScriptedDialogs dialogs;
        auto w = f.open("6");
        DataGrid *grid = w->grdDataGrid;
        // A click and then a double click on the name cell, as a user makes them; afterwards no
        // line editor is visible in the grid and the stored name is still "Port".
        QVERIFY(focusCell(grid, 0, 1));
        const QPoint cell = grid->visualRect(grid->model()->index(0, 1)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
        const auto opened = formsNamed(QStringLiteral("frmKeyProperties"));
        QCOMPARE(opened.size(), 1);
        QVERIFY(!grid->findChild<QLineEdit *>() || !grid->findChild<QLineEdit *>()->isVisible());
        closeForms(opened);
        QCOMPARE(f.scalar(QStringLiteral("SELECT KeyNavn FROM KEYTable")), QVariant("Port"));
    }

    // One tab per building of the units the level sees; a tab lists its building only and
    // stays selected after the rebuild; the first tab lists all, whatever its caption reads.
    void buildingTabs()
    {
        // Five units: one in B, two in A, one with a null building and one at level "9" in C,
        // which an operator at "6" does not see, so there is no tab C and four units are listed.
        KeyFixture f;
        f.addUnit("+4791000003", "b", "B");
        f.addUnit("+4791000004", "a1", "A");
        f.addUnit("+4791000005", "a2", "A");
        f.addUnit("+4791000006", "none", QVariant());
        f.addUnit("+4791000007", "secret", "C", "9");
        // Row 131 of the language texts gives the first tab its caption once CountryCode is "45";
        // without it the caption reads "ALLE", as the later tests show.
        f.setLanguageText(131, QStringLiteral("Dansk"), QStringLiteral("ALLE BYGNINGER"));
        f.state.CountryCode = QStringLiteral("45");
        ScriptedDialogs dialogs;
        auto w = f.open("6");
        // Tabs are sorted, A before B though B was stored first; the unit with no building has no
        // tab but is listed under the first one.
        QCOMPARE(tabs(w->TabStrip1), (QStringList{"ALLE BYGNINGER", "A", "B"}));
        QCOMPARE(numbers(*w).size(), 4);
        QVERIFY(!numbers(*w).contains("+4791000007"));

        // Choosing a tab sets the filter to its building and lists that building's units; the
        // rebuilt tab bar keeps index 1 selected.
        w->TabStrip1->setCurrentIndex(1);
        QCOMPARE(w->buildingFilter(), QStringLiteral("A"));
        QCOMPARE(numbers(*w), (QStringList{"+4791000004", "+4791000005"}));
        QCOMPARE(w->TabStrip1->currentIndex(), 1);
        QCOMPARE(tabs(w->TabStrip1), (QStringList{"ALLE BYGNINGER", "A", "B"}));

        // Back on the first tab the filter is gone and all four units return.
        w->TabStrip1->setCurrentIndex(0);
        QCOMPARE(numbers(*w).size(), 4);
        QVERIFY(dialogs.calls().isEmpty());
    }

    // A tab whose list cannot be loaded (here an edit another workstation overtook) leaves the
    // list, the filter and the selected tab of the building still on show.
    void tabRefusedKeepsTheShownBuilding()
    {
        KeyFixture f;
        f.addUnit(unitU, "one", "A");
        f.addUnit(unitV, "two", "B");
        ScriptedDialogs dialogs;
        auto w = f.open("6");
        QCOMPARE(numbers(*w), (QStringList{unitU, unitV}));
        QAbstractItemModel *model = w->grdDataGrid->model();
        // setData leaves "mine" as a pending edit of unitU's name; the separate connection then
        // changes the same row, so writing that edit on the tab change is refused.
        QVERIFY(model->setData(model->index(0, 1), QStringLiteral("mine")));
        f.db.openConnection()->exec(
            QStringLiteral("UPDATE KEYTable SET KeyNavn = 'theirs' WHERE KeyNummer = ?"), {unitU});

        // Index 2 is building B; the refusal gives one dialog, and the list, the filter and the
        // tab stay as they were.
        w->TabStrip1->setCurrentIndex(2);
        QCOMPARE(dialogs.calls().size(), 1);
        QCOMPARE(numbers(*w), (QStringList{unitU, unitV}));
        QCOMPARE(w->buildingFilter(), QString());
        QCOMPARE(w->TabStrip1->currentIndex(), 0);
        QCOMPARE(tabs(w->TabStrip1), (QStringList{"ALLE", "A", "B"}));
        // The refused edit is gone and the row shows the other workstation's name; the next
        // tab click lists its building.
        QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("theirs"));
        // Once the refused edit is dropped, the same tab click works with no further dialog and
        // lists unitV alone.
        w->TabStrip1->setCurrentIndex(2);
        QCOMPARE(numbers(*w), QStringList{unitV});
        QCOMPARE(dialogs.calls().size(), 1);
        QCOMPARE(
            f.scalar(QStringLiteral("SELECT KeyNavn FROM KEYTable WHERE KeyNummer = ?"), {unitU}),
            QVariant("theirs"));
    }

    // QTabBar reads '&' as a shortcut marker, so a building "A&B" needs the caption "A&&B" to show
    // as written; an apostrophe is kept as is.
    void buildingNamesAsTheyAre_data()
    {
        QTest::addColumn<QString>("building");
        QTest::addColumn<QString>("caption");
        QTest::newRow("apostrophe") << "St. Olav's"
                                    << "St. Olav's";
        QTest::newRow("ampersand") << "A&B"
                                   << "A&&B";
    }

    void buildingNamesAsTheyAre()
    {
        QFETCH(QString, building);
        QFETCH(QString, caption);
        KeyFixture f;
        f.addUnit(unitU, "one", building);
        f.addUnit(unitV, "other", "Z");
        ScriptedDialogs dialogs;
        auto w = f.open("6");
        QCOMPARE(w->TabStrip1->tabText(1), caption);
        // The filter matches the stored name itself, so "St. Olav's" and "A&B" each list only
        // unitU.
        w->TabStrip1->setCurrentIndex(1);
        QCOMPARE(numbers(*w), QStringList{unitU});
        QVERIFY(dialogs.calls().isEmpty());
    }

    // The row in view is the program's selected unit; its name is the main window's business.
    void selectionFollowsRow()
    {
        KeyFixture f;
        f.addUnit(unitU, "one", "A");
        f.addUnit(unitV, "two", "A");
        // A selection set before the load is overwritten by the first row's number;
        // SelectedKeyName keeps "Hovedport" through every move.
        f.state.SelectedKeyNummer = QStringLiteral("1");
        f.state.SelectedKeyName = QStringLiteral("Hovedport");
        ScriptedDialogs dialogs;
        auto w = f.open("6");
        QCOMPARE(f.state.SelectedKeyNummer, unitU);
        QCOMPARE(w->lblStatus->text(), QStringLiteral("Record: 1"));
        // cmdNext makes unitV the selected unit, and a refresh returns to the first row and unitU.
        QTest::mouseClick(w->cmdNext, Qt::LeftButton);
        QCOMPARE(f.state.SelectedKeyNummer, unitV);
        QTest::mouseClick(w->cmdRefresh, Qt::LeftButton);
        QCOMPARE(f.state.SelectedKeyNummer, unitU);
        QCOMPARE(f.state.SelectedKeyName, QStringLiteral("Hovedport"));
    }

    // A unit typed in with the keyboard gets the texts it later sends to its users, the
    // alarm and lock states, and the operator's level when none was typed.
    void newUnitGetsDefaults()
    {
        KeyFixture f;
        ScriptedDialogs dialogs;
        // With no units the model holds only the new-row line at row 0; the operator's level "5"
        // becomes KeySikkerhet because none is typed.
        auto w = f.open("5");
        RecordsetModel *model = w->grdDataGrid->recordsetModel();
        QCOMPARE(model->rowCount(), 1); // the new-row line
        QVERIFY(model->setData(model->index(0, 0), unitU));
        QVERIFY(model->setData(model->index(0, 1), QStringLiteral("Ny port")));
        QVERIFY(model->commitPending());
        auto rs = Recordset::open(
            f.db.connection(),
            QStringLiteral("SELECT KeySikkerhet, Tekst1, Tekst2, Tekst3, Tekst4, Tekst5, Tekst6, "
                           "Alarmstatus, KeyStatus FROM KEYTable WHERE KeyNummer = ?"),
            {unitU});
        QCOMPARE(rs->RecordCount(), 1);
        QStringList values;
        // toTextOr with "<null>" makes a default that was not written show up in the comparison.
        for (int i = 0; i < rs->fieldCount(); ++i)
            values << rs->toTextOr(i, "<null>");
        QCOMPARE(values,
                 (QStringList{"5", "Velkommen som ny bruker",
                              QString::fromUtf8("for å åpne porten"), "De er slettet som bruker",
                              QString::fromUtf8("Takk for besøket og velkommen igjen"),
                              "**ALARM** Alarm Loop", "Mvh Portiva3", "ALARM AV", "Normal (N)"}));
        QVERIFY(dialogs.calls().isEmpty());
        // Stored units are never touched by the defaults.
        f.addUnit(unitV, "old", "A");
        QTest::mouseClick(w->cmdRefresh, Qt::LeftButton);
        QVERIFY(f.scalar("SELECT Tekst1 FROM KEYTable WHERE KeyNummer = ?", {unitV}).isNull());
    }

    // Commands and log requests go to the number typed here, so it must be one.
    void newUnitNumberMustBeInternational_data()
    {
        // An empty "stored" marks a refused number; blanks around the number are trimmed, and
        // anything but '+' followed by digits is refused, '+' alone and no number included.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("international") << "+4791000009"
                                       << "+4791000009";
        QTest::newRow("blanks around") << " +4791000009 "
                                       << "+4791000009";
        QTest::newRow("word") << "dor"
                              << "";
        QTest::newRow("no plus") << "4791000009"
                                 << "";
        QTest::newRow("blank inside") << "+47 91000009"
                                      << "";
        QTest::newRow("dash") << "+47-91000009"
                              << "";
        QTest::newRow("plus only") << "+"
                                   << "";
        QTest::newRow("none typed") << ""
                                    << "";
    }
    void newUnitNumberMustBeInternational()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        KeyFixture f;
        ScriptedDialogs dialogs;
        auto w = f.open("6");
        RecordsetModel *model = w->grdDataGrid->recordsetModel();
        // With nothing typed the number cell is not set at all, only the name.
        if (!typed.isEmpty())
            QVERIFY(model->setData(model->index(0, 0), typed));
        QVERIFY(model->setData(model->index(0, 1), QStringLiteral("Ny port")));
        // commitPending returns true only when the row was written.
        QCOMPARE(model->commitPending(), !stored.isEmpty());
        if (!stored.isEmpty()) {
            QCOMPARE(f.scalar("SELECT KeyNummer FROM KEYTable").toString(), stored);
            QVERIFY(dialogs.calls().isEmpty());
            return;
        }
        // The message quotes the trimmed input, so nothing typed gives empty quotes.
        QCOMPARE(dialogs.texts(),
                 QStringList{"Nummeret \"" + typed.trimmed() +
                             "\" er ikke et telefonnummer i internasjonal form (+ og bare sifre, "
                             "for eksempel +4791000001). Nøkkelenheten er ikke lagret."});
        QCOMPARE(f.count("SELECT count(*) FROM KEYTable"), 0);
        // What was typed stays in the row, to be corrected there.
        QCOMPARE(model->index(0, 1).data().toString(), QString("Ny port"));
        // The cell keeps the raw text, blanks included, not the trimmed one.
        QCOMPARE(model->index(0, 0).data().toString(), typed);
        // The refused row is still pending, so a valid number and one more commit write it with
        // the name typed before.
        QVERIFY(model->setData(model->index(0, 0), unitU));
        QVERIFY(model->commitPending());
        QCOMPARE(f.scalar("SELECT KeyNummer || ' ' || KeyNavn FROM KEYTable").toString(),
                 unitU + " Ny port");
    }

    // A unit typed in cell by cell with Tab: each value in its own column, the defaults with it.
    void newUnitTypedWithTab()
    {
        KeyFixture f;
        f.addUnit(unitU, "one", "A");
        ScriptedDialogs dialogs;
        auto w = f.open("6");
        DataGrid *grid = w->grdDataGrid;
        // Row 1 is the new-row line below unitU; typeCells enters each value and moves on with
        // Tab, so three values leave the cursor on column 3, the level.
        QVERIFY(focusCell(grid, 1, 0));
        typeCells(grid, {unitV, QStringLiteral("Ny port"), QStringLiteral("Bygg X")});
        QCOMPARE(grid->currentIndex(), grid->model()->index(1, 3));
        typeCells(grid, {QStringLiteral("5")});
        // Moving to the first row leaves the new row, which writes it with the typed level "5" and
        // the default Tekst1.
        w->cmdFirst_Click();
        QVERIFY(dialogs.calls().isEmpty());
        QCOMPARE(f.scalar(QStringLiteral("SELECT KeyNavn || '|' || Bygning || '|' || "
                                         "KeySikkerhet || '|' || Tekst1 FROM KEYTable "
                                         "WHERE KeyNummer = ?"),
                          {unitV}),
                 QVariant("Ny port|Bygg X|5|Velkommen som ny bruker"));
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM KEYTable")), 2);
    }

    // A new unit the database refuses (its number is another unit's) is reported naming the
    // number, and the typed row stays to be corrected; corrected, it is written.
    void refusedNewUnitKeepsTheTypedRow()
    {
        KeyFixture f;
        f.addUnit(unitU, "one", "A");
        ScriptedDialogs dialogs;
        auto w = f.open("6");
        RecordsetModel *model = w->grdDataGrid->recordsetModel();
        // Row 1 is the new-row line, given a number unitU already holds.
        QVERIFY(model->setData(model->index(1, 0), unitU));
        QVERIFY(model->setData(model->index(1, 1), QStringLiteral("Ny port")));
        // Leaving the row tries to write it; the refusal gives one dialog naming the number, and
        // the row stays new with both typed values and nothing stored.
        w->cmdFirst_Click();
        QCOMPARE(dialogs.calls().size(), 1);
        QVERIFY2(dialogs.lastText().startsWith(
                     QStringLiteral("KeyNummer «%1» finnes allerede i databasen").arg(unitU)),
                 qPrintable(dialogs.lastText()));
        QVERIFY(model->currentRowIsNew());
        QCOMPARE(model->data(model->index(1, 0)).toString(), unitU);
        QCOMPARE(model->data(model->index(1, 1)).toString(), QStringLiteral("Ny port"));
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM KEYTable")), 1);
        // With unitV typed, leaving the row again writes it without another dialog, and the list
        // shows both units.
        QVERIFY(model->setData(model->index(1, 0), unitV));
        w->cmdFirst_Click();
        QCOMPARE(dialogs.calls().size(), 1);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM KEYTable WHERE KeyNavn = 'Ny port'")),
                 1);
        QCOMPARE(numbers(*w), (QStringList{unitU, unitV}));
    }

    // A building renamed in the list shows under its new name after a refresh; a building in
    // view that no unit is in any more gives way to every building.
    void refreshShowsRenamedBuildings_data()
    {
        // Tabs read ALLE, Hovedbygg, Lager. Lager becomes Lagerhall and so has no unit left: with
        // its tab in view the first tab returns and lists both units, while on tab 1 the Hovedbygg
        // filter stays and lists unitV only.
        QTest::addColumn<int>("inView"); // the tab chosen before the rename
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("all buildings") << 0 << QStringList{unitU, unitV};
        QTest::newRow("the renamed building") << 2 << QStringList{unitU, unitV};
        QTest::newRow("another building") << 1 << QStringList{unitV};
    }
    void refreshShowsRenamedBuildings()
    {
        QFETCH(int, inView);
        QFETCH(QStringList, listed);
        KeyFixture f;
        f.addUnit(unitU, "Lagerdør", "Lager");
        f.addUnit(unitV, "Port", "Hovedbygg");
        ScriptedDialogs dialogs;
        auto w = f.open("6");
        QCOMPARE(tabs(w->TabStrip1), (QStringList{"ALLE", "Hovedbygg", "Lager"}));
        w->TabStrip1->setCurrentIndex(inView);
        RecordsetModel *model = w->grdDataGrid->recordsetModel();
        // When the tab in view hides unitU the rename goes through a separate connection;
        // otherwise it is typed into column 2 before the refresh.
        const int row = numbers(*w).indexOf(unitU);
        if (row >= 0) {
            QVERIFY(model->setData(model->index(row, 2), QStringLiteral("Lagerhall")));
        } else {
            f.db.openConnection()->exec(
                "UPDATE KEYTable SET Bygning = 'Lagerhall' WHERE KeyNummer = ?", {unitU});
        }
        QTest::mouseClick(w->cmdRefresh, Qt::LeftButton);
        QVERIFY(dialogs.calls().isEmpty());
        // The tabs are rebuilt from the current buildings, "Lagerhall" in Lager's place.
        QCOMPARE(tabs(w->TabStrip1), (QStringList{"ALLE", "Hovedbygg", "Lagerhall"}));
        QCOMPARE(numbers(*w), listed);
        // The tab and its filter survive only when their building still has units; otherwise the
        // first tab and an empty filter return.
        QCOMPARE(w->TabStrip1->currentIndex(), inView == 1 ? 1 : 0);
        QCOMPARE(w->buildingFilter(), inView == 1 ? QStringLiteral("Hovedbygg") : QString());
    }

    // "taken" says whether the typed level is written: one digit from 1 up to the operator's own
    // level.
    void typedLevelIsOneDigitUpToTheOperatorsOwn_data()
    {
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::newRow("own level") << "4"
                                   << "4" << true;
        QTest::newRow("below it") << "4"
                                  << "1" << true;
        QTest::newRow("level 6 its own") << "6"
                                         << "6" << true;
        // Compared as text, "9" would hide the unit from every operator.
        QTest::newRow("above it") << "4"
                                  << "9" << false;
        QTest::newRow("one above it") << "5"
                                      << "6" << false;
        QTest::newRow("two digits") << "6"
                                    << "10" << false;
        // "0" is refused though it is a single digit, since the range starts at 1.
        QTest::newRow("nought") << "6"
                                << "0" << false;
        // Unlike numbers, a level is not trimmed: "3 " is refused.
        QTest::newRow("a blank after it") << "6"
                                          << "3 " << false;
        QTest::newRow("a letter") << "6"
                                  << "x" << false;
    }

    // A level typed into the list is one digit from 1 to the operator's own: anything else is
    // refused, said, and left on the row as typed to be corrected; the units keep comparing
    // their levels as text.
    void typedLevelIsOneDigitUpToTheOperatorsOwn()
    {
        QFETCH(QString, own);
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        KeyFixture f;
        f.addUnit(unitU, "Lagerdør", "A", "4");
        f.addUnit(unitV, "Port", "A", "4");
        ScriptedDialogs dialogs;
        // Both units stand at "4", at or below every own level in the table, so both are listed.
        auto w = f.open(own);
        RecordsetModel *model = w->grdDataGrid->recordsetModel();
        // The level is typed into row 0, unitU's row; cmdLast_Click moves off the row, which
        // writes it or refuses it.
        QVERIFY(model->setData(model->index(0, 3), typed));
        w->cmdLast_Click();
        const QString stored =
            f.scalar(QStringLiteral("SELECT KeySikkerhet FROM KEYTable WHERE KeyNummer = ?"),
                     {unitU})
                .toString();
        if (taken) {
            QVERIFY(dialogs.calls().isEmpty());
            QCOMPARE(stored, typed);
            return;
        }
        // A refused level leaves "4" stored and gives one dialog quoting the typed text and the
        // operator's level.
        QCOMPARE(stored, QStringLiteral("4"));
        QCOMPARE(dialogs.texts().size(), 1);
        QVERIFY2(dialogs.lastText().startsWith(
                     QStringLiteral("Sikkerhetsnivået «%1» kan ikke brukes: skriv ett siffer fra "
                                    "1 til %2, ditt eget nivå.")
                         .arg(typed, own)),
                 qPrintable(dialogs.lastText()));
        // The row stays where it was, with what was typed; corrected, it is written.
        QCOMPARE(model->currentRow(), 0);
        QCOMPARE(model->data(model->index(0, 3)).toString(), typed);
        // Typing the operator's own level and leaving the row again writes it with no new dialog.
        QVERIFY(model->setData(model->index(0, 3), own));
        w->cmdLast_Click();
        QCOMPARE(dialogs.texts().size(), 1);
        QCOMPARE(f.scalar(QStringLiteral("SELECT KeySikkerhet FROM KEYTable WHERE KeyNummer = ?"),
                          {unitU})
                     .toString(),
                 own);
    }

    // Other cells of a unit whose stored level no operator could type are still written.
    void storedLevelIsNotJudgedAgain()
    {
        KeyFixture f;
        // Level "10" is listed for an operator at "6" because, as text, "10" sorts below "6" at
        // its first character '1'.
        f.addUnit(unitU, "Gammel", "A", "10");
        ScriptedDialogs dialogs;
        auto w = f.open("6");
        RecordsetModel *model = w->grdDataGrid->recordsetModel();
        // Only the name is edited: the stored "10" would be refused if typed, yet the row is
        // written without a dialog.
        QVERIFY(model->setData(model->index(0, 1), QStringLiteral("Ny")));
        w->cmdLast_Click();
        QVERIFY(dialogs.calls().isEmpty());
        QCOMPARE(
            f.scalar(QStringLiteral("SELECT KeyNavn FROM KEYTable WHERE KeyNummer = ?"), {unitU})
                .toString(),
            QStringLiteral("Ny"));
    }

    void numberReminder()
    {
        KeyFixture f;
        f.addUnit(unitU, "one", "A");
        ScriptedDialogs dialogs;
        auto w = f.open("6");
        RecordsetModel *model = w->grdDataGrid->recordsetModel();
        // Clicks in the number cell of a stored row and the name cell of the new row show nothing;
        // only the number cell of the empty new-row line brings the reminder.
        w->grdDataGrid_Click(model->index(0, 0));
        w->grdDataGrid_Click(model->index(1, 1));
        QVERIFY(dialogs.calls().isEmpty());
        w->grdDataGrid_Click(model->index(1, 0)); // the empty new row
        QCOMPARE(dialogs.texts(),
                 QStringList{QStringLiteral(" Husk Internasjonalt telefonnummer +47...")});
    }

    // The unit goes with its waiting and withdrawn SMS (also one queued after the window
    // loaded), its rights and its waiting periods; what it sent and its log stay as history.
    void deleteTakesWhatHangsOnTheUnit()
    {
        KeyFixture f;
        f.addUnit(unitU, "U", "A");
        f.addUnit(unitV, "V", "A");
        // Queues an SMS row for a number with a CMGS value; the "17:OK" row is expected to stay as
        // sent history, while "UNSENT" and "SLETTET" rows go with the unit.
        auto queue = [&](const QString &to, const QString &cmgs) {
            f.exec("INSERT INTO SMS_Sent (TilNummer, SMS_Text, CMGS) VALUES (?, 'x', ?)",
                   {to, cmgs});
        };
        queue(unitU, "UNSENT");
        queue(unitU, "UNSENT");
        queue(unitU, "SLETTET");
        queue(unitU, "17:OK");
        queue(unitV, "UNSENT");
        f.addRight("+4740000001", unitU, "a", "Aktiv ");
        f.addRight("+4740000002", unitU, "a", "Ny");
        f.addRight("+4740000001", unitV, "a", "Aktiv ");
        f.exec("INSERT INTO NYEbrukere (Bruker, KeyNummer, Status) VALUES ('+4740000003', ?, "
               "'NY')",
               {unitU});
        f.exec("INSERT INTO LOGGData (KeyNummer, KeyUser, Dato) VALUES (?, '+4740000001', "
               "'01/01,10:00')",
               {unitU});
        ScriptedDialogs dialogs;
        auto w = f.open("6");
        // Queued through another connection after the load, this row shows the delete finds the
        // unit's SMS when it runs, not from what the window loaded.
        f.db.openConnection()->exec(
            "INSERT INTO SMS_Sent (TilNummer, SMS_Text, CMGS) VALUES (?, 'late', 'UNSENT')",
            {unitU});
        // Five strings: the units, the SMS as number:CMGS, the rights as user@unit, and the counts
        // of NYEbrukere and LOGGData rows.
        const auto snapshot = [&] {
            return QStringList{
                f.scalar("SELECT group_concat(KeyNummer) FROM KEYTable").toString(),
                f.scalar("SELECT group_concat(TilNummer || ':' || CMGS) FROM SMS_Sent").toString(),
                f.scalar("SELECT group_concat(KeyBruker || '@' || KeyNummer) FROM TBLbrukere")
                    .toString(),
                f.scalar("SELECT count(*) FROM NYEbrukere").toString(),
                f.scalar("SELECT count(*) FROM LOGGData").toString()};
        };
        const QStringList before = snapshot();

        // Cancel answers the confirmation: one dialog with its title, OK and Cancel, and its text,
        // and nothing changes.
        dialogs.answer(Dialogs::Answer::Cancel);
        QTest::mouseClick(w->cmdDelete, Qt::LeftButton);
        QCOMPARE(dialogs.calls().size(), 1);
        QCOMPARE(dialogs.calls()[0].title, QStringLiteral("DELETE KEY"));
        QCOMPARE(dialogs.calls()[0].buttons, Dialogs::Buttons::OkCancel);
        QCOMPARE(dialogs.calls()[0].text,
                 QString::fromUtf8(
                     "Er Du sikker. Dette vil slette NØKKEL og alle tilhørende brukere!!"));
        QCOMPARE(snapshot(), before);

        // OK removes unitU with its UNSENT and SLETTET rows, the late one included, its rights and
        // its NYEbrukere row; the "17:OK" row and the log entry remain, and the grid and the
        // selection move to unitV.
        dialogs.answer(Dialogs::Answer::Ok);
        QTest::mouseClick(w->cmdDelete, Qt::LeftButton);
        QCOMPARE(dialogs.calls().size(), 2);
        QCOMPARE(snapshot(), (QStringList{unitV, unitU + ":17:OK," + unitV + ":UNSENT",
                                          "+4740000001@" + unitV, "0", "1"}));
        QCOMPARE(numbers(*w), QStringList{unitV});
        QCOMPARE(f.state.SelectedKeyNummer, unitV);
    }

    // A step that fails after the queue was emptied takes nothing with it.
    void failedDeleteChangesNothing()
    {
        KeyFixture f;
        f.addUnit(unitU, "U", "A");
        f.exec("INSERT INTO SMS_Sent (TilNummer, SMS_Text, CMGS) VALUES (?, 'x', 'UNSENT')",
               {unitU});
        f.addRight("+4740000001", unitU, "a", "Aktiv ");
        // The trigger makes deleting from NYEbrukere fail, after the SMS rows would already have
        // gone.
        f.exec("CREATE TRIGGER refuse BEFORE DELETE ON NYEbrukere BEGIN SELECT RAISE(ABORT, "
               "'periods locked'); END");
        f.exec("INSERT INTO NYEbrukere (Bruker, KeyNummer) VALUES ('+4740000003', ?)", {unitU});
        ScriptedDialogs dialogs;
        auto w = f.open("6");
        dialogs.answer(Dialogs::Answer::Ok);
        QTest::mouseClick(w->cmdDelete, Qt::LeftButton);
        // Two dialogs: the confirmation and the error, whose text ends " DELETE" and carries the
        // database's refusal.
        QCOMPARE(dialogs.calls().size(), 2);
        QVERIFY(dialogs.lastText().endsWith(QStringLiteral(" DELETE")));
        QVERIFY2(dialogs.lastText().contains(QStringLiteral("godtar ikke endringen")),
                 qPrintable(dialogs.lastText()));
        // Every count is still one: the SMS row and the right deleted before the failure are back
        // as well, and the grid still lists unitU.
        QCOMPARE(f.count("SELECT count(*) FROM KEYTable"), 1);
        QCOMPARE(f.count("SELECT count(*) FROM SMS_Sent"), 1);
        QCOMPARE(f.count("SELECT count(*) FROM TBLbrukere"), 1);
        QCOMPARE(numbers(*w), QStringList{unitU});
    }

    void deletingTheLastRowLeavesTheEnd()
    {
        KeyFixture f;
        f.addUnit(unitU, "U", "A");
        f.addUnit(unitV, "V", "A");
        ScriptedDialogs dialogs;
        auto w = f.open("6");
        // cmdLast makes unitV, the last row, current before the delete.
        QTest::mouseClick(w->cmdLast, Qt::LeftButton);
        dialogs.answer(Dialogs::Answer::Ok);
        QTest::mouseClick(w->cmdDelete, Qt::LeftButton);
        QCOMPARE(w->lblStatus->text(), QStringLiteral("Record: -3"));
        QCOMPARE(numbers(*w), QStringList{unitU});
    }

    // Refresh reads the units again, lays out the columns and makes the tabs again from the
    // buildings the units are in now, keeping the building in view.
    void refreshKeepsTabsAndFilter()
    {
        KeyFixture f;
        f.addUnit(unitU, "U", "A");
        f.addUnit(unitV, "V", "B");
        ScriptedDialogs dialogs;
        auto w = f.open("6");
        // Tab 1 is building A; the two units stored next are listed only after the refresh.
        w->TabStrip1->setCurrentIndex(1);
        f.addUnit("+4791000003", "W", "A");
        f.addUnit("+4791000004", "X", "C");
        QTest::mouseClick(w->cmdRefresh, Qt::LeftButton);
        QCOMPARE(numbers(*w), (QStringList{unitU, "+4791000003"}));
        // The refresh adds tab C for the new unit and keeps tab 1 and its filter, which lists both
        // A units.
        QCOMPARE(tabs(w->TabStrip1), (QStringList{"ALLE", "A", "B", "C"}));
        QCOMPARE(w->TabStrip1->currentIndex(), 1);
        // Column widths are in twips; at 15 twips to a pixel they are 80 and 90 pixels, and
        // columns 4 to 12 are hidden.
        QCOMPARE(qRound(w->grdDataGrid->columnWidthTwips(0) / 15), 80);
        QCOMPARE(qRound(w->grdDataGrid->columnWidthTwips(3) / 15), 90);
        for (int c = 4; c <= 12; ++c)
            QVERIFY(w->grdDataGrid->isColumnHidden(c));
        QCOMPARE(w->grdDataGrid->model()->headerData(0, Qt::Horizontal).toString(),
                 QString::fromUtf8("Dør Nummer"));
        QVERIFY(dialogs.calls().isEmpty());
    }

    // The close button reads "choose" here: the common close row is not this window's.
    void closeButtonText_data()
    {
        // Language rows 108 and 130 under CountryCode "45": the caption comes from row 130, and
        // with row 130 empty it falls back to "&VELG", never to row 108's "&Luk".
        QTest::addColumn<QVariant>("row108");
        QTest::addColumn<QVariant>("row130");
        QTest::addColumn<QString>("expected");
        QTest::newRow("own row") << QVariant("&Luk") << QVariant(QString::fromUtf8("&VÆLG"))
                                 << QString::fromUtf8("&VÆLG");
        QTest::newRow("own row empty") << QVariant("&Luk") << QVariant(QString()) << "&VELG";
    }

    void closeButtonText()
    {
        QFETCH(QVariant, row108);
        QFETCH(QVariant, row130);
        QFETCH(QString, expected);
        KeyFixture f;
        f.setLanguageText(108, QStringLiteral("Dansk"), row108);
        f.setLanguageText(130, QStringLiteral("Dansk"), row130);
        f.state.CountryCode = QStringLiteral("45");
        ScriptedDialogs dialogs;
        auto w = f.open("6");
        QCOMPARE(w->cmdClose->text(), expected);
    }

    // Its load reports its own failure and the window stays, with what was done.
    void failedLoadIsShownAndWindowStays()
    {
        KeyFixture f;
        // The connection string names a database file that does not exist in the test directory.
        f.state.ConnectionString =
            buildConnectionString(f.db.directory() + "/missing.mdb", databasePassword());
        ScriptedDialogs dialogs;
        auto w = f.open("6");
        // The window is still returned; one dialog with some text reports the failure, and there
        // is no recordset.
        QVERIFY(w);
        QCOMPARE(dialogs.calls().size(), 1);
        QVERIFY(!dialogs.lastText().isEmpty());
        QVERIFY(!w->adoPrimaryRS());
    }

    void menuOpensWindow()
    {
        KeyFixture f;
        f.addUnit(unitU, "U", "A");
        ScriptedDialogs dialogs;
        frmMain main(f.state);
        auto *action = main.findChild<QAction *>("mnuDatafrmKey");
        QVERIFY(action);
        action->setEnabled(true);
        // The level is set just before the trigger, since the window reads it when it loads.
        f.state.CurrentSecurityLevel = QStringLiteral("6");
        action->trigger();
        frmKEY *opened = newestForm<frmKEY>();
        QVERIFY(opened);
        QCOMPARE(opened->windowTitle(), action->text());
        QVERIFY(opened->isVisible());
        QCOMPARE(numbers(*opened), QStringList{unitU});
        // With no language rows stored the close button reads "&VELG".
        QCOMPARE(opened->cmdClose->text(), QStringLiteral("&VELG"));
        QVERIFY(dialogs.calls().isEmpty());
        opened->close();
        // Flushing DeferredDelete events destroys the closed window inside this test.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(KeyWindowTest)
#include "tst_keywindow.moc"
