// The main window's reload interface: recordsets, key units by level, user tabs and lists.

#include "admin/MainRecordsets.h"
#include "admin/MainViews.h"
#include "admin/panels/KeyUsers.h"
#include "admin/panels/MainViewBoxes.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "programstate/AppState.h"
#include "programstate/MainTexts.h"
#include "tests/support/ModelTesters.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestDatabase.h"

#include <QDeadlineTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QtTest>

using namespace portiva;

// m_db and m_state are shared by every test function, and QtTest runs them in the order they are
// declared. Rows added by one test, such as the rights of balanceTabHasTheGridsDefaults and
// accountSpelledBeyondAsciiIsOneTab, stay for the tests after it, and so do SelectedUserTab and
// SelectedKeyNummer.
class KeyUsersTest : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so every test function sees initTestCase's rows.
    TestDatabase m_db;
    AppState m_state;

    // Runs on the shared database with positional "?" parameters.
    void exec(const QString &sql, const QVariantList &params = {})
    {
        m_db.connection()->exec(sql, params);
    }
    // The level is a QVariant, so it can be stored as a number, as text, or as NULL with an empty
    // QVariant.
    void addKey(const QString &number, const QVariant &level)
    {
        exec("INSERT INTO KEYTable (KeyNummer, KeyNavn, KeySikkerhet) VALUES (?, ?, ?)",
             {number, "Dør " + number, level});
    }
    // Every right is valid from 1/1/2020 00 to 31/12/2099 24 and has a balance of "0"; only the
    // account and the status vary.
    void addRight(const QString &user, const QString &key, const QString &konto,
                  const QString &status)
    {
        exec("INSERT INTO TBLbrukere (KeyBruker, KeyNummer, [Gyldig fra], FraTid, [Gyldig til], "
             "TilTid, Konto, Saldo, Status) VALUES (?, ?, '1/1/2020', '00', '31/12/2099', '24', "
             "?, '0', ?)",
             {user, key, konto, status});
    }

    // The user grid of one unit as the main window keeps it, on the "Alle" tab.
    struct GridRig {
        // The body runs after every member is built, so the widgets the controls point at already
        // exist when KeyUsers is made and rebuilt.
        explicit GridRig(AppState &state, MainViews &views)
        {
            controls.keyNumber = &key;
            controls.TabStrip1 = &tabStrip;
            controls.DataGrid1 = &grid;
            test::testModels(&grid);
            keyUsers = std::make_unique<KeyUsers>(state, views, texts, sortKey, controls);
            keyUsers->rebuild();
        }
        MainTexts texts;
        // KeyUsers reads this member later: largeListReadAgainBehindTheGrid changes it after
        // construction and expects the list that is read again to be sorted by it.
        QString sortKey = "Bruker";
        // The unit that the refresh tests fill with rights.
        QLineEdit key{"+4790000030"};
        QTabBar tabStrip;
        QTableView grid;
        KeyUsersControls controls;
        // Declared last, so it is destroyed first, before the widgets and texts it refers to.
        std::unique_ptr<KeyUsers> keyUsers;
    };

private slots:
    void initTestCase()
    {
        // Every MainRecordsets and KeyUsers built on m_state reads this database.
        m_state.SharedConnection = m_db.connection();
        // Levels compared as text: "4" written as a number, "10" sorting below "5".
        addKey("+4790000004", 4);
        addKey("+4790000005", "5");
        addKey("+4790000010", "10");
        addKey("+479000005x", "5x");
        addKey("+4790000007", "7");
        // A unit with a NULL level, which no level lists.
        addKey("+4790000000", QVariant());
        // Unit +4790000005: accounts in two forms, a new right, a removed one, and a
        // queued future period.
        addRight("+4741000001", "+4790000005", "Gjest", "Aktiv ");
        addRight("+4741000002", "+4790000005", "MobReg", "Aktiv ");
        addRight("+4741000003", "+4790000005", "gjest", "Slettet");
        addRight("+4741000004", "+4790000005", "Gjest", "Ny");
        addRight("+4741000005", "+4790000005", "", "Aktiv ");
        // A pending row in NYEbrukere, which is the only user on the "Nye" tab for this unit.
        exec("INSERT INTO NYEbrukere (Bruker, Etternavn, Fornavn, [Gyldig fra], FraTid, "
             "[Gyldig til], TilTid, Konto, Saldo, Status, KeyNummer) VALUES ('+4741000009', "
             "'Nilsen', 'Per', '1/6/2030', '00', '31/12/2099', '24', 'Gjest', '0', 'NY', "
             "'+4790000005')");
        // Two received messages from the unit; the second has the later Dato.
        exec("INSERT INTO SMS_Received (FraNummer, FraNummerKort, Etternavn, Dato, SMS_Text) "
             "VALUES ('+4790000005', '90000005', 'Dør', '20/05/01,10:00:00', 'første')");
        exec("INSERT INTO SMS_Received (FraNummer, FraNummerKort, Etternavn, Dato, SMS_Text) "
             "VALUES ('+4790000005', '90000005', 'Dør', '20/05/02,10:00:00', 'siste')");
    }

    void keyUnitsSeenPerLevel_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QStringList>("seen");
        // Level 4 sees "4" and "10", since "10" sorts before "4" as text. Level 5 adds "5". Level
        // 7 adds "5x" and "7", both of which sort below "7". The NULL level is never listed, and
        // the order is the table's.
        QTest::newRow("4") << "4" << QStringList{"+4790000004", "+4790000010"};
        QTest::newRow("5") << "5" << QStringList{"+4790000004", "+4790000005", "+4790000010"};
        QTest::newRow("7") << "7"
                           << QStringList{"+4790000004", "+4790000005", "+4790000010",
                                          "+479000005x", "+4790000007"};
    }
    void keyUnitsSeenPerLevel()
    {
        QFETCH(QString, level);
        QFETCH(QStringList, seen);
        MainViews views;
        m_state.CurrentSecurityLevel = level;
        // A temporary MainRecordsets opens every view into the views object, which outlives it.
        MainRecordsets(m_state, views).openAll();
        QStringList numbers;
        for (views.adoKEYRS->MoveFirst(); !views.adoKEYRS->EOF(); views.adoKEYRS->MoveNext())
            numbers << views.adoKEYRS->toText("KeyNummer");
        QCOMPARE(numbers, seen);
        // The unfiltered view counts all six units of initTestCase, whatever the level.
        QCOMPARE(views.adoALLKEYRS->RecordCount(), 6);
    }

    void selectedKeyPositionsTheViews()
    {
        MainViews views;
        QLineEdit number, name;
        MainViewBoxesControls controls;
        // Two key boxes: number and name.
        controls.KeyTXT = {&number, &name};
        QVector<QLineEdit *> sms;
        QList<std::shared_ptr<QLineEdit>> keep;
        // The shared pointers in keep own the five message boxes, while the controls hold only raw
        // pointers.
        for (int i = 0; i < 5; ++i) {
            keep << std::make_shared<QLineEdit>();
            sms << keep.last().get();
        }
        controls.SMSRectxt = sms;
        m_state.CurrentSecurityLevel = "5";
        m_state.SelectedKeyNummer = "+4790000005";
        MainRecordsets reload(m_state, views);
        // MainViewBoxes is built on the reload before openAll, so that it fills the boxes when the
        // views open.
        MainViewBoxes boxes(m_state, reload, controls);
        reload.openAll();
        QCOMPARE(number.text(), QString("+4790000005"));
        QCOMPARE(m_state.SelectedKeyName, QString("Dør +4790000005"));
        // All five rights of the unit count here, including the removed one and the new one.
        QCOMPARE(views.adoSELECTEDBrukereRS->RecordCount(), 5);
        // The newest received message is shown.
        QCOMPARE(sms[3]->text(), QString("siste"));
        // Box 1 shows FraNummerKort, the short form of the sender.
        QCOMPARE(sms[1]->text(), QString("90000005"));
        // Shown without reading every message; the view stands on the same one once read.
        QVERIFY(views.adoSMSReceivedRS->deferred());
        QCOMPARE(views.adoSMSReceivedRS->toText("SMS_Text"), QString("siste"));

        // A unit the level does not list: nothing in view, the unit's rights not opened.
        m_state.SelectedKeyNummer = "+4790000007";
        reload.openAll();
        QVERIFY(views.adoKEYRS->EOF());
        QCOMPARE(number.text(), QString());
        QCOMPARE(m_state.SelectedKeyName, QString());
        QCOMPARE(views.adoSELECTEDBrukereRS->RecordCount(), 0);
    }

    void modemPanelText_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("text");
        // The port decides the text: port 2 gives "COM2", port 255 gives the address passed last,
        // and a modem that is not ready gives its owner. A blank manufacturer that is not ready
        // gives "Ingen modem".
        QTest::newRow("serial") << true << 2 << "Wavecom"
                                << "PC-7"
                                << "Wavecom WMOD2 på COM2";
        QTest::newRow("network") << true << 255 << "Wavecom"
                                 << "PC-7"
                                 << "Wavecom WMOD2 på 127.0.0.1";
        QTest::newRow("not ready") << false << 2 << "Wavecom"
                                   << "PC-7"
                                   << "Wavecom WMOD2 på PC-7";
        QTest::newRow("released") << false << 255 << " "
                                  << "?"
                                  << "Ingen modem";
    }
    void modemPanelText()
    {
        QFETCH(bool, ready);
        QFETCH(int, port);
        QFETCH(QString, manufacturer);
        QFETCH(QString, owner);
        QFETCH(QString, text);
        // A blank manufacturer goes with the name " ", any other with "WMOD2".
        const QString name = manufacturer.trimmed().isEmpty() ? " " : "WMOD2";
        QCOMPARE(portiva::modemPanelText(ready, port, manufacturer, name, owner, "127.0.0.1"),
                 text);
    }

    void failureStopsTheReloadUnlessTheModemIsReady()
    {
        // A database of its own with LOGGData dropped, so that one step of the reload fails.
        TestDatabase broken;
        broken.connection()->exec("DROP TABLE LOGGData");
        AppState state;
        state.SharedConnection = broken.connection();
        state.CurrentSecurityLevel = "5";
        MainViews views;
        {
            ScriptedDialogs dialogs;
            MainRecordsets(state, views).OpenMainRecordsets();
            // The message names the missing table and this database's path.
            QCOMPARE(dialogs.texts(),
                     QStringList{QString("Tabellen LOGGData mangler i databasen «%1».\rINIT DB")
                                     .arg(broken.path())});
            QVERIFY(!views.adoModemRS); // the reload ended at the failing step
        }
        {
            ScriptedDialogs dialogs;
            // With the modem ready the same failure shows nothing and the reload goes on, so
            // adoModemRS is set on the same views object.
            state.ModemReady = true;
            MainRecordsets(state, views).OpenMainRecordsets();
            QVERIFY(dialogs.calls().isEmpty());
            QVERIFY(views.adoModemRS); // the steps after it ran
        }
    }

    void listMode_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<int>("mode");
        // Matching is case-insensitive against "Nye" and "Alle"; "saldo" gives 4; any other text,
        // the empty one included, gives 2.
        QTest::newRow("new") << "nye" << 1;
        QTest::newRow("all") << "ALLE" << 3;
        QTest::newRow("account") << "Gjest" << 2;
        QTest::newRow("balance") << "saldo" << 4;
        QTest::newRow("empty") << "" << 2;
    }
    void listMode()
    {
        QFETCH(QString, tab);
        QFETCH(int, mode);
        QCOMPARE(int(userListMode(tab, "Nye", "Alle")), mode);
    }

    void tabsAndLists_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("users");
        QTest::addColumn<int>("highlighted");
        // The account tab hides the new right and lists both forms of the account.
        QTest::newRow("account") << "gjest" << QStringList{"+4741000001", "+4741000003"} << 1;
        QTest::newRow("all") << "Alle"
                             << QStringList{"+4741000001", "+4741000002", "+4741000003",
                                            "+4741000004", "+4741000005"}
                             << 3;
        QTest::newRow("new") << "Nye" << QStringList{"+4741000009"} << 0;
        // An account without a tab falls back to "Alle" at index 3.
        QTest::newRow("other unit's account") << "Hytte" << QStringList{} << 3;
    }
    void tabsAndLists()
    {
        QFETCH(QString, selected);
        QFETCH(QStringList, users);
        QFETCH(int, highlighted);
        MainViews views;
        MainTexts texts;
        QString sortKey = "Bruker";
        QLineEdit key("+4790000005");
        QTabBar tabs;
        QTableView grid;
        QLabel number("Nummer"), status("Status");
        KeyUsersControls controls;
        // NummerLBL and StatusLBL give their texts to the grid's headings.
        controls.keyNumber = &key;
        controls.TabStrip1 = &tabs;
        controls.DataGrid1 = &grid;
        controls.NummerLBL = &number;
        controls.StatusLBL = &status;
        test::testModels(&grid);
        m_state.SelectedUserTab = selected;
        KeyUsers keyUsers(m_state, views, texts, sortKey, controls);
        keyUsers.rebuild();

        // Fixed "Nye" first and "Alle" last, with the unit's accounts between them; the right with
        // an empty account makes no tab.
        QCOMPARE(keyUsers.tabCaptions(), (QStringList{"Nye", "Gjest", "MobReg", "Alle"}));
        QCOMPARE(tabs.count(), 4);
        QCOMPARE(tabs.currentIndex(), highlighted);
        QStringList listed;
        for (int r = 0; r < grid.model()->rowCount(); ++r)
            listed << grid.model()->index(r, 0).data().toString();
        QCOMPARE(listed, users);
        QCOMPARE(grid.model()->headerData(0, Qt::Horizontal).toString(), QString("Nummer"));
        // Column 4 has no label and keeps its field name.
        QCOMPARE(grid.model()->headerData(4, Qt::Horizontal).toString(), QString("FraTid"));
    }

    // The fixed layout holds a whole international number; the balance tab goes back to the
    // grid's own widths and the field names, whatever tab was shown before.
    void balanceTabHasTheGridsDefaults()
    {
        // A twelve-character number on unit +4790000007 under the account "Saldo"; the row stays
        // for later tests.
        addRight("+46701234567", "+4790000007", "Saldo", "Aktiv ");
        MainViews views;
        MainTexts texts;
        QString sortKey = "Bruker";
        QLineEdit key("+4790000007");
        QTableView grid;
        QLabel number("Nummer");
        KeyUsersControls controls;
        controls.keyNumber = &key;
        controls.DataGrid1 = &grid;
        controls.NummerLBL = &number;
        test::testModels(&grid);
        m_state.SelectedUserTab = "Alle";
        KeyUsers keyUsers(m_state, views, texts, sortKey, controls);
        keyUsers.rebuild();
        QHeaderView *header = grid.horizontalHeader();
        // The first column is 1200 times the grid's logical DPI over 1440; at 96 dpi that is 80
        // pixels.
        QCOMPARE(header->sectionSize(0), 1200 * grid.logicalDpiX() / 1440);
        const QString shown = grid.model()->index(0, 0).data().toString();
        QCOMPARE(shown, QString("+46701234567"));
        const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid);
        // The text width plus the focus frame margin and one pixel on each side fits within the
        // column.
        QVERIFY(grid.fontMetrics().horizontalAdvance(shown) + 2 * (margin + 1) <=
                header->sectionSize(0));

        // The balance tab shows the unit's one right, sets every column back to the default size,
        // and uses the field names instead of the labels.
        m_state.SelectedUserTab = "Saldo";
        keyUsers.rebuild();
        QCOMPARE(grid.model()->rowCount(), 1);
        for (int c = 0; c < grid.model()->columnCount(); ++c)
            QCOMPARE(header->sectionSize(c), header->defaultSectionSize());
        QCOMPARE(grid.model()->headerData(0, Qt::Horizontal).toString(), QString("Bruker"));
    }

    void firstShowSortsOnlyOpenLists()
    {
        MainViews views;
        MainTexts texts;
        QString sortKey = "Etternavn";
        m_state.SelectedUserTab = "Nye";
        views.shownKeyNummer = "+4790000005";
        ScriptedDialogs dialogs;
        // Built without controls: ShowKeyUsers opens only what the "Nye" tab needs, with no
        // message.
        KeyUsers(m_state, views, texts, sortKey).ShowKeyUsers();
        QVERIFY(dialogs.calls().isEmpty());
        QVERIFY(!views.adoListBrukereRS);
        // The new users' view takes the sort key "Etternavn".
        QCOMPARE(views.adoNyeBrukereRS->Sort(), QString("Etternavn"));
    }

    // Spellings that differ in a letter beyond ASCII are one account in the list's order but
    // two to the file's NOCASE: still one tab, in the spelling of the unit's first right.
    void accountSpelledBeyondAsciiIsOneTab()
    {
        // A unit of level "5" with two accounts, each spelled two ways.
        addKey("+4790000020", "5");
        addRight("+4741000021", "+4790000020", "ærlig", "Aktiv ");
        addRight("+4741000022", "+4790000020", "Bank", "Aktiv ");
        addRight("+4741000023", "+4790000020", "ÆRLIG", "Aktiv ");
        addRight("+4741000024", "+4790000020", "bank", "Aktiv ");
        MainViews views;
        MainTexts texts;
        QString sortKey = "Bruker";
        m_state.SelectedUserTab = "Nye";
        views.shownKeyNummer = "+4790000020";
        KeyUsers keyUsers(m_state, views, texts, sortKey);
        keyUsers.rebuild();
        // "Bank" comes before "ærlig", and each tab takes the spelling of the first right inserted
        // under it.
        QCOMPARE(keyUsers.tabCaptions(), (QStringList{"Nye", "Bank", "ærlig", "Alle"}));
    }

    void unitWithoutUsersHasTheFixedTabs()
    {
        MainViews views;
        MainTexts texts;
        QString sortKey = "Bruker";
        m_state.SelectedUserTab = "Nye";
        // An empty key number: only the two fixed tabs, and an empty new-users view.
        views.shownKeyNummer = "";
        KeyUsers keyUsers(m_state, views, texts, sortKey);
        keyUsers.rebuild();
        QCOMPARE(keyUsers.tabCaptions(), (QStringList{"Nye", "Alle"}));
        QCOMPARE(views.adoNyeBrukereRS->RecordCount(), 0);
    }

    // What changed since the grid was read shows at the next refresh, whoever changed it:
    // rights this workstation changed are read again alone, anything else by a new read of
    // the list; the tabs follow the accounts; nothing changed, nothing is read or rebound.
    void refreshShowsWhatChanged_data()
    {
        // change is SQL run before the refresh; elsewhere runs it on a second connection; rows are
        // "user name status" from columns 0, 1 and 8; readAlone expects the same recordset and
        // model as before the refresh.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("elsewhere");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<bool>("readAlone"); // the list shown is brought up to date in place
        const QStringList tabs{"Nye", "Gjest", "Alle"};
        QTest::newRow("nothing") << "" << false
                                 << QStringList{"+4741000001 Berg Aktiv", "+4741000002 Dal NY"}
                                 << tabs << true;
        QTest::newRow("a right's status")
            << "UPDATE TBLbrukere SET Status = 'Registrerer' WHERE KeyBruker = '+4741000002'"
            << false << QStringList{"+4741000001 Berg Aktiv", "+4741000002 Dal Registrerer"} << tabs
            << true;
        // A right with no Katalog holder shows an empty name, hence the double space, and adds the
        // "Hytte" tab before "Alle".
        QTest::newRow("a right in a new account")
            << "INSERT INTO TBLbrukere (KeyBruker, KeyNummer, Konto, Status) VALUES "
               "('+4741000000', '+4790000030', 'Hytte', 'NY')"
            << false
            << QStringList{"+4741000000  NY", "+4741000001 Berg Aktiv", "+4741000002 Dal NY"}
            << QStringList{"Nye", "Gjest", "Hytte", "Alle"} << true;
        QTest::newRow("a right removed")
            << "DELETE FROM TBLbrukere WHERE KeyBruker = '+4741000001'" << false
            << QStringList{"+4741000002 Dal NY"} << tabs << true;
        // A change in Katalog is not a change to a right, so the whole list is read again.
        QTest::newRow("a holder's name")
            << "UPDATE Katalog SET Etternavn = 'Aas' WHERE Bruker = '+4741000001'" << false
            << QStringList{"+4741000001 Aas Aktiv", "+4741000002 Dal NY"} << tabs << false;
        QTest::newRow("a right, by another workstation")
            << "UPDATE TBLbrukere SET Status = 'Aktiv' WHERE KeyBruker = '+4741000002'" << true
            << QStringList{"+4741000001 Berg Aktiv", "+4741000002 Dal Aktiv"} << tabs << false;
    }
    void refreshShowsWhatChanged()
    {
        QFETCH(QString, change);
        QFETCH(bool, elsewhere);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, tabs);
        QFETCH(bool, readAlone);
        // A database of its own, so the shared seed of initTestCase does not show here.
        TestDatabase db;
        AppState state;
        state.SharedConnection = db.connection();
        state.SharedConnection->addChangeCounters(); // as a database is opened
        state.SelectedUserTab = "Alle";
        // Two holders and two rights on GridRig's unit; they are inserted in reverse user order,
        // and the grid lists them sorted by Bruker.
        db.connection()->exec(
            "INSERT INTO Katalog (Bruker, BrukerKort, Etternavn) VALUES ('+4741000001', "
            "'41000001', 'Berg'), ('+4741000002', '41000002', 'Dal');"
            "INSERT INTO TBLbrukere (KeyBruker, KeyNummer, Konto, Status) VALUES ('+4741000002', "
            "'+4790000030', 'Gjest', 'NY'), ('+4741000001', '+4790000030', 'Gjest', 'Aktiv')");
        MainViews views;
        GridRig rig(state, views);
        KeyUsers &keyUsers = *rig.keyUsers;
        QTabBar &tabStrip = rig.tabStrip;
        QTableView &grid = rig.grid;
        // Kept so that the test can tell whether the refresh rebound the grid and replaced the
        // recordset.
        const QAbstractItemModel *bound = grid.model();
        const auto list = views.adoListBrukereRS;
        if (!change.isEmpty())
            (elsewhere ? db.openConnection() : db.connection())->exec(change);

        keyUsers.refreshIfChanged();
        QStringList shown;
        const QAbstractItemModel *model = grid.model();
        for (int r = 0; r < model->rowCount(); ++r)
            shown << QStringList{model->index(r, 0).data().toString(),
                                 model->index(r, 1).data().toString(),
                                 model->index(r, 8).data().toString()}
                         .join(' ');
        QCOMPARE(shown, rows);
        QCOMPARE(keyUsers.tabCaptions(), tabs);
        QCOMPARE(tabStrip.count(), tabs.size());
        // The "Alle" tab, the last one, stays chosen whatever the change.
        QCOMPARE(tabStrip.currentIndex(), tabs.size() - 1);
        // The right's key is the list's own: the grid shows the view's columns only.
        QCOMPARE(model->columnCount(), 10);
        QCOMPARE(views.adoListBrukereRS == list, readAlone);
        QCOMPARE(model == bound, readAlone);
    }

    // Another workstation's change to a unit of many rights: the list is read again and sorted
    // behind the one on show, which the grid keeps until the new one is whole and in the
    // grid's order (here not the rights' order), then shows it from its first row. A list
    // asked for meanwhile (another tab) is the one shown; the old read is not. A heading
    // clicked meanwhile gives the list read again the new order before it is shown.
    void largeListReadAgainBehindTheGrid_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("firstUser");
        QTest::newRow("read to its end") << ""
                                         << "+4742198000";
        QTest::newRow("another tab chosen meanwhile") << "tab"
                                                      << "+4742198001";
        QTest::newRow("a heading clicked meanwhile") << "Konto"
                                                     << "+4742199998";
    }
    void largeListReadAgainBehindTheGrid()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, firstUser);
        // 2000 rights: i = 1 gives "+4742199999" and i = 2000 gives "+4742198000"; odd i go under
        // "Hytte" and even i under "Gjest".
        const int rights = 2000;
        TestDatabase db;
        AppState state;
        state.SharedConnection = db.connection();
        state.SharedConnection->addChangeCounters();
        state.SelectedUserTab = "Alle";
        // Each right's holder sorts before the holder of the right made before it.
        db.connection()->exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                           "i < %1) INSERT INTO TBLbrukere (KeyBruker, KeyNummer, Konto, Status) "
                           "SELECT '+4742' || (200000 - i), '+4790000030', CASE i % 2 WHEN 0 "
                           "THEN 'Gjest' ELSE 'Hytte' END, 'Aktiv' FROM n")
                .arg(rights));
        MainViews views;
        GridRig rig(state, views);
        KeyUsers &keyUsers = *rig.keyUsers;
        QTabBar &tabStrip = rig.tabStrip;
        QTableView &grid = rig.grid;
        const auto shownBefore = views.adoListBrukereRS;
        const QAbstractItemModel *boundBefore = grid.model();
        QCOMPARE(boundBefore->rowCount(), rights);
        // i = 1999, a "Hytte" right, is changed from the second connection.
        db.openConnection()->exec(
            "UPDATE TBLbrukere SET Status = 'Sletter' WHERE KeyBruker = '+4742198001'");

        // The refresh returns at once, with the old list and model still in place; the new read
        // runs behind them.
        keyUsers.refreshIfChanged();
        QCOMPARE(views.adoListBrukereRS, shownBefore);
        QCOMPARE(grid.model(), boundBefore);
        // This workstation's own commit meanwhile neither waits for the read nor ends it.
        db.connection()->exec("UPDATE Katalog SET Etternavn = 'Ny' WHERE Bruker = 'ingen'");
        QCOMPARE(views.adoListBrukereRS, shownBefore);
        const auto statusOf = [&](const QString &user) {
            const QAbstractItemModel *model = grid.model();
            for (int r = 0; r < model->rowCount(); ++r) {
                if (model->index(r, 0).data().toString() == user)
                    return model->index(r, 8).data().toString();
            }
            return QString();
        };
        // Until the new list arrives, the grid still shows the old status.
        QCOMPARE(statusOf("+4742198001"), QStringLiteral("Aktiv"));
        if (meanwhile == u"tab") {
            // The "Hytte" tab is rebuilt at once with its 1000 rights and already shows the new
            // status. The read started before must not replace it, even after 200 ms. Its first
            // user, "+4742198001", is i = 1999.
            state.SelectedUserTab = "Hytte";
            keyUsers.rebuild();
            const auto hytte = views.adoListBrukereRS;
            QCOMPARE(grid.model()->rowCount(), rights / 2);
            QTest::qWait(200);
            QCOMPARE(views.adoListBrukereRS, hytte);
            QCOMPARE(statusOf("+4742198001"), QStringLiteral("Sletter"));
            QCOMPARE(grid.model()->index(0, 0).data().toString(), firstUser);
            return;
        }
        if (!meanwhile.isEmpty()) {
            // As the grid's heading does: the key, and the list on show sorted by it.
            rig.sortKey = meanwhile;
            shownBefore->setSort(meanwhile);
        }
        // Every turn of the loop until the new list shows finds the old one on show, whole.
        QDeadlineTimer deadline(10000);
        while (views.adoListBrukereRS == shownBefore && !deadline.hasExpired()) {
            QCOMPARE(grid.model(), boundBefore);
            QCOMPARE(grid.model()->rowCount(), rights);
            // Events are processed for up to 5 ms per turn, so that the result of the read behind
            // the grid can be delivered.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QVERIFY(views.adoListBrukereRS != shownBefore);
        QCOMPARE(statusOf("+4742198001"), QStringLiteral("Sletter"));
        const std::shared_ptr<Recordset> shown = views.adoListBrukereRS;
        // The list that was read again carries the current sort key and has finished sorting
        // before it is shown.
        QCOMPARE(shown->Sort(), rig.sortKey);
        QVERIFY(!shown->sorting());
        QCOMPARE(grid.model()->rowCount(), rights);
        // By user the first row is i = 2000. By Konto "Gjest" comes first and the first row is
        // "+4742199998", i = 2, the first "Gjest" right inserted.
        QCOMPARE(grid.model()->index(0, 0).data().toString(), firstUser);
        // The rows in the grid's order, each after the one before.
        const int column = meanwhile.isEmpty() ? 0 : 7;
        for (int r = 1; r < rights; ++r)
            QVERIFY(grid.model()
                        ->index(r - 1, column)
                        .data()
                        .toString()
                        .compare(grid.model()->index(r, column).data().toString(),
                                 Qt::CaseInsensitive) <= 0);
        // The new list is shown from its first row, and that row is still its current one.
        QCOMPARE(shown->rowOfCurrent(), 0);
        QVERIFY(shown->stillCurrent());
        QCOMPARE(tabStrip.currentIndex(), tabStrip.count() - 1);
    }

    void apostropheIsAnOrdinaryCharacter()
    {
        MainViews views;
        MainTexts texts;
        QString sortKey = "Bruker";
        // A tab named with an apostrophe matches no account, so the list opens empty and no error
        // dialog is shown.
        m_state.SelectedUserTab = "O'Hara";
        views.shownKeyNummer = "+4790000005";
        ScriptedDialogs dialogs;
        KeyUsers(m_state, views, texts, sortKey).ShowKeyUsers();
        QVERIFY(dialogs.calls().isEmpty());
        QCOMPARE(views.adoListBrukereRS->RecordCount(), 0);
    }
};

// QTEST_MAIN supplies main and the application object; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(KeyUsersTest)
#include "tst_keyusers.moc"
