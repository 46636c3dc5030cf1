// The three languages of a new database, as the operator sees them after the Språk menu: the
// main window's menus, buttons, tabs and grid headers, and a record window opened from it.

#include "core/mainwindow/frmMain.h"
#include "platform/settings/Settings.h"
#include "platform/ui/DataGrid.h"
#include "programstate/AppState.h"
#include "records/RecordWindow.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace portiva;

namespace
{

// Captions of one menu whose access keys clash, as "key: first / second".
QStringList clashes(const QList<QAction *> &actions)
{
    // Collected clash descriptions, one per repeated access key, empty when every key in the menu
    // is distinct.
    QStringList found;
    QHash<QString, QString> seen;
    for (QAction *a : actions) {
        // QKeySequence::mnemonic takes the character after '&' and upper-cases it, so "&a" and
        // "&A" count as the same key.
        const QString key = QKeySequence::mnemonic(a->text()).toString();
        // Captions without an '&' have no access key and cannot clash.
        if (key.isEmpty())
            continue;
        // E.g. "&Luk" then "&Lagre" both give the L key, adding "Alt+L: &Luk / &Lagre" or the
        // platform's spelling of that key.
        if (seen.contains(key))
            found << QStringLiteral("%1: %2 / %3").arg(key).arg(seen[key], a->text());
        // Overwrites the earlier caption, so three actions sharing a key are reported as
        // first/second and second/third.
        seen.insert(key, a->text());
    }
    return found;
}

} // namespace

// The main window lives for the whole run, so each data row starts from the language the previous
// row left behind.
class LanguagesTest : public QObject
{
    Q_OBJECT

private:
    // Declared before m_settings, and members are destroyed in reverse order, so the settings
    // file's directory outlives the Settings object.
    QTemporaryDir m_dir;
    TestDatabase m_db;
    AppState m_state;
    std::unique_ptr<Settings> m_settings;
    // Declared after m_state and m_settings, so the window is destroyed before the state and
    // settings it was given.
    std::unique_ptr<frmMain> m_window;
    ScriptedDialogs m_dialogs;

    void switchTo(const QString &language)
    {
        QAction *items[] = {m_window->mnuSpråkNorsk, m_window->mnuSpråkDansk,
                            m_window->mnuSpråkSvensk};
        // The name list must keep the order of the items array, e.g. "Svensk" gives index 2 and
        // triggers mnuSpråkSvensk.
        const int index = QStringList{"Norsk", "Dansk", "Svensk"}.indexOf(language);
        QVERIFY(index >= 0);
        items[index]->trigger();
    }

    // Returns the visible top-level widget named frmSMSSent after the menu action, or nullptr if
    // none appears.
    QWidget *openSentList()
    {
        m_window->mnuSMSSent->trigger();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // The visibility check skips a list window from an earlier row that was closed but may
            // still exist.
            if (w->objectName() == QLatin1String("frmSMSSent") && w->isVisible())
                return w;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // Settings go to a file in the temporary directory, so the test reads and writes no real
        // user settings.
        m_settings = std::make_unique<Settings>(m_dir.filePath(QStringLiteral("settings.ini")));
        m_state.DBPath = m_db.path();
        m_state.CurrentUserName = QStringLiteral("Forvaltermann");
        m_state.CurrentSecurityLevel = QStringLiteral("6");
        m_state.CurrentComputerName = QStringLiteral("PC-TEST");
        m_window = std::make_unique<frmMain>(m_state);
        // The settings are handed over before Form_Load runs.
        m_window->setSettings(m_settings.get());
        m_window->Form_Load();
    }

    void cleanupTestCase()
    {
        // Closes every leftover window whose name starts with "frm", except the main window,
        // before that window is destroyed.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w != m_window.get() && w->objectName().startsWith(QLatin1String("frm")))
                w->close();
        }
        m_window.reset();
    }

    // Norsk last, so that going back shows the Norwegian texts again over Swedish ones.
    void captions_data()
    {
        // Each row gives the expected texts after switching to its language, checked in the
        // captions test.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("countryCode");
        QTest::addColumn<QStringList>("menus");   // File, SMS > Sent, Help > About
        QTest::addColumn<QStringList>("buttons"); // new user, register, delete
        QTest::addColumn<QStringList>("labels");  // modem status, user list, account
        QTest::addColumn<QStringList>("tabs");    // new users, all users
        QTest::addColumn<QStringList>("headers"); // user grid: surname, valid from
        QTest::addColumn<QStringList>("sent");    // close, delete, to-number, surname heading
        QTest::addColumn<QString>("monday");      // the date pickers' calendars
        QTest::newRow("Dansk") << "Dansk"
                               << "45" << QStringList{"&Filer", "Sendte", "&Om"}
                               << QStringList{"Ny bruger", "Registrer / opdater bruger",
                                              "Slet bruger"}
                               << QStringList{"Modemstatus", "BRUGEROVERSIGT", "Konto"}
                               << QStringList{"Nye", "Alle"}
                               << QStringList{"Efternavn", "Gyldig fra"}
                               << QStringList{"&Luk", "&Slet", "Nummer", "Efternavn"} << "mandag";
        QTest::newRow("Svensk") << "Svensk"
                                << "46" << QStringList{"&Arkiv", "Skickade", "&Om"}
                                << QStringList{"Ny användare", "Registrera / uppdatera användare",
                                               "Ta bort användare"}
                                << QStringList{"Modemstatus", "ANVÄNDARÖVERSIKT", "Konto"}
                                << QStringList{"Nya", "Alla"}
                                << QStringList{"Efternamn", "Giltig från"}
                                << QStringList{"&Stäng", "&Ta bort", "Nummer", "Efternamn"}
                                << "måndag";
        // The Norwegian captions differ in wording and capitalisation, e.g. "Ny Bruker" against
        // Danish "Ny bruger".
        QTest::newRow("back to Norsk")
            << "Norsk"
            << "47" << QStringList{"&File", "Sent", "&About "}
            << QStringList{"Ny Bruker", "Registrer / Oppdater Bruker", "Slett Bruker"}
            << QStringList{"Modem Status", "BRUKEROVERSIKT", "Konto"} << QStringList{"Nye", "Alle"}
            << QStringList{"Etternavn", "Dato Fra"}
            << QStringList{"&Avslutt", "&Slett", "Til", "Etternavn"} << "mandag";
    }

    void captions()
    {
        QFETCH(QString, language);
        QFETCH(QString, countryCode);
        QFETCH(QStringList, menus);
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, tabs);
        QFETCH(QStringList, headers);
        QFETCH(QStringList, sent);
        QFETCH(QString, monday);
        frmMain &w = *m_window;
        m_state.SelectedUserTab = w.texts.NewUsersTabText;
        switchTo(language);
        // Switching language must not have shown any scripted dialog.
        QCOMPARE(m_dialogs.texts(), QStringList());
        QCOMPARE(m_state.CountryCode, countryCode);

        QCOMPARE((QStringList{w.mnuFile->title(), w.mnuSMSSent->text(), w.mnuHelpAbout->text()}),
                 menus);
        QCOMPARE((QStringList{w.cmdNyBruker->text(), w.CommandRegistrerBruker->text(),
                              w.CommandSlettBruker->text()}),
                 buttons);
        QCOMPARE(
            (QStringList{w.LblModemStatus->text(), w.lblbrukertabell->text(), w.KontoLBL->text()}),
            labels);
        QTabBar *tabBar = w.TabStrip1;
        QVERIFY(tabBar->count() >= 2);
        // Only the first and last tab captions are compared, so tabs in between are not checked.
        QCOMPARE((QStringList{tabBar->tabText(0), tabBar->tabText(tabBar->count() - 1)}), tabs);
        // The new-users list stays chosen under its new caption.
        QCOMPARE(tabBar->currentIndex(), 0);
        QCOMPARE(m_state.SelectedUserTab, tabs.first());
        QAbstractItemModel *grid = w.DataGrid1->model();
        // Grid columns 1 and 3 hold the surname and valid-from headers.
        QCOMPARE((QStringList{grid->headerData(1, Qt::Horizontal).toString(),
                              grid->headerData(3, Qt::Horizontal).toString()}),
                 headers);

        for (QDateEdit *picker : {w.DTPickerFrom, w.DTPickerTo}) {
            // QLocale numbers weekdays from 1 for Monday, so this checks the calendar's locale
            // follows the language.
            QCOMPARE(picker->calendarWidget()->locale().dayName(1), monday);
            // The display format stays dd.MM.yyyy in all three languages.
            QCOMPARE(picker->displayFormat(), "dd.MM.yyyy");
        }

        QWidget *list = openSentList();
        QVERIFY(list);
        // qobject_cast yields null if the window is not a RecordWindow, which the next check
        // catches.
        auto *record = qobject_cast<RecordWindow *>(list);
        QVERIFY(record);
        QCOMPARE((QStringList{record->cmdClose->text(), record->cmdDelete->text(),
                              record->grdDataGrid->columnCaption(1),
                              record->grdDataGrid->columnCaption(4)}),
                 sent);
        // Closing hides the list, so the next row's openSentList finds only the window it opens
        // itself.
        list->close();
    }

    // Every menu of the main window keeps one letter per access key in the new languages.
    void accessKeysStayUnique_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Dansk") << "Dansk";
        QTest::newRow("Svensk") << "Svensk";
    }

    void accessKeysStayUnique()
    {
        QFETCH(QString, language);
        switchTo(language);
        // The menu bar's own actions are the top-level menu titles.
        QStringList found = clashes(m_window->menuBar()->actions());
        // findChildren searches recursively, so submenus are checked as well.
        for (QMenu *menu : m_window->menuBar()->findChildren<QMenu *>())
            found << clashes(menu->actions());
        // Switching back before the comparison leaves Norsk active even if the comparison fails
        // and returns early.
        switchTo(QStringLiteral("Norsk"));
        QCOMPARE(found, QStringList());
    }
};

// QTEST_MAIN supplies main, creating the application object that the widgets need.
QTEST_MAIN(LanguagesTest)
#include "tst_languages.moc"
