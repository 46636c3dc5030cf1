// Each operator action that writes through a view the program keeps (the main window's views,
// the queue view of a free SMS, a properties window's rows, the key-unit list's grid) refused
// by the file at one of its writes (another workstation's read at the commit, a full disk, a
// value the file's rules refuse), then tried again as the operator tries it: the second try
// writes the whole action, and the file holds it once.

#include "admin/panels/KeyUsers.h"
#include "admin/panels/frmKeyProperties.h"
#include "core/mainwindow/frmMain.h"
#include "modem/GsmCharTables.h"
#include "platform/db/Connection.h"
#include "platform/settings/Settings.h"
#include "programstate/AppState.h"
#include "records/frmKEY.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestDatabase.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

using namespace portiva;

namespace
{

// Runs each operator action once with the file made to refuse one of its writes, checks that the
// refusal reached the operator and left the file unchanged, then lifts the refusal and runs the
// same action again. Site seeds a file with two key units, one right and one queued SMS. Action
// picks the table and event to refuse, opens the window the operator works in and performs the
// clicks. Failure installs the refusal on the action's own connection or on a second connection,
// and takeAway lifts it. filed renders five tables as text so both tries can be compared whole.
const QString kUnit = QStringLiteral("+4711111111");
const QString kPerson = QStringLiteral("+4798765432");

// A failure the file gives at the action's write to one table, until it is taken away.
class Failure
{
public:
    // The refusal is chosen by kind: "constraint" and "full disk" add a temp trigger on the
    // actor's connection, and any other kind opens a read on the second connection.
    Failure(const QString &kind, std::shared_ptr<Connection> actor,
            std::shared_ptr<Connection> other, const QString &table, const QString &event)
        : m_kind(kind), m_actor(std::move(actor)), m_other(std::move(other))
    {
        if (kind == "constraint") {
            // SQLite temp triggers belong to the connection that made them, so only the actor's
            // writes are refused; the connection filed opens still reads freely. The table is
            // qualified with main because the trigger itself lives in temp.
            m_actor->exec(QStringLiteral("CREATE TEMP TRIGGER injected BEFORE %1 ON main.%2 BEGIN "
                                         "SELECT RAISE(ABORT, 'refused'); END")
                              .arg(event, table));
        } else if (kind == "full disk") {
            // The write needs more room than the file may take, as on a full disk.
            m_actor->exec(QStringLiteral("CREATE TEMP TRIGGER injected AFTER %1 ON main.%2 BEGIN "
                                         "INSERT INTO Filler (b) VALUES (zeroblob(400000)); "
                                         "END")
                              .arg(event, table));
            // Caps the file a few pages above its present size, e.g. 20 pages now gives a cap of
            // 28, so the trigger's blob insert has too little room.
            m_actor->exec(QStringLiteral("PRAGMA max_page_count = %1")
                              .arg(m_actor->scalar("PRAGMA page_count").toLongLong() + 8));
        } else {
            // Another workstation reads the file until the action has failed at its commit.
            m_other->exec("BEGIN");
            // The read inside the open transaction keeps the second connection reading the file
            // until takeAway commits.
            m_other->scalar("SELECT count(*) FROM SMS_Sent");
        }
    }
    // Lifts the refusal so the same action can be tried again.
    void takeAway()
    {
        if (m_kind == "lock at the commit") {
            m_other->exec("COMMIT");
            return;
        }
        // Only the trigger kinds reach this point; the page cap is raised again for both, though
        // only "full disk" lowered it.
        m_actor->exec("DROP TRIGGER temp.injected");
        m_actor->exec("PRAGMA max_page_count = 1073741823");
    }

private:
    QString m_kind;
    std::shared_ptr<Connection> m_actor, m_other;
};

// The seeded file, the program state and the settings file; the main window exists only after
// openMain.
struct Site {
    TestDatabase db;
    AppState state;
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<frmMain> w;

    Site()
    {
        // The GSM character tables are set up before any window can build SMS text.
        GsmCharTables::InitGSMCharTables();
        auto c = db.connection();
        // Filler is the table the "full disk" trigger writes its blob into.
        c->exec("CREATE TABLE Filler (b BLOB)");
        c->exec("INSERT INTO KEYTable (KeyNummer, KeyNavn, KeySikkerhet, Bygning) VALUES (?, "
                "'Hovedport', '4', 'A'), ('+4722222222', 'Garasje', '4', 'B')",
                {kUnit});
        c->exec("INSERT INTO TBLbrukere (KeyBruker, KeyNummer, [Gyldig fra], FraTid, [Gyldig til], "
                "TilTid, Konto, Saldo, Status) VALUES ('+4790000001', ?, '1/1/2026', '00', "
                "'31/12/2099', '24', 'Gjest', '0', 'Aktiv ')",
                {kUnit});
        // The queued SMS "eldre" must stay untouched through both tries; every done text begins
        // its SMS_Sent line with it.
        c->exec("INSERT INTO SMS_Sent (TilNummer, SMS_Text, CMGS) VALUES (?, 'eldre', 'UNSENT')",
                {kUnit});
        state.DBPath = db.path();
        state.ConnectionString = db.connectionString();
        state.CurrentUserName = QStringLiteral("Forvaltermann");
        state.CurrentSecurityLevel = QStringLiteral("6");
        state.CurrentComputerName = QStringLiteral("PC-TEST");
        state.SelectedKeyNummer = kUnit;
        // Settings go to a file in the temporary directory, and KeySelect points at the seeded
        // unit so the main window opens on it.
        settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("s.ini")));
        settings->setText("KeySelect", kUnit);
    }
    void openMain()
    {
        w = std::make_unique<frmMain>(state);
        w->setSettings(settings.get());
        // The clock is fixed to 2026-12-09 so dates the action writes can be compared exactly.
        w->setClock([] { return QDate(2026, 12, 9); });
        w->Form_Load();
        w->show();
        w->CLEAR_INPUT();
        w->ShowKeyUsers();
    }
    // A missing control stops the whole run with qFatal rather than failing one row.
    template <class T> T *find(QWidget *in, const QString &name)
    {
        T *found = in->findChild<T *>(name);
        if (!found)
            qFatal("no control %s", qPrintable(name));
        return found;
    }
    QLineEdit *field(int i)
    {
        return find<QLineEdit>(w.get(), QStringLiteral("Txtfields(%1)").arg(i));
    }
    void click(QWidget *in, const QString &button)
    {
        QTest::mouseClick(find<QAbstractButton>(in, button), Qt::LeftButton);
    }
    void selectTab(const QString &caption)
    {
        // The tab is looked up by caption in the panel's caption list, so the test does not depend
        // on tab order.
        find<QTabBar>(w.get(), QStringLiteral("TabStrip1"))
            ->setCurrentIndex(w->keyUsers().tabCaptions().indexOf(caption));
    }
    void fillPerson()
    {
        field(0)->setText(kPerson);
        field(1)->setText(QStringLiteral("Kari"));
        field(2)->setText(QStringLiteral("Nordmann"));
    }
    QString file(const char *sql)
    {
        // Each read opens a fresh connection, so it sees only what has been committed to the file.
        return db.openConnection()->scalar(QString::fromLatin1(sql)).toString();
    }
};

// What the file holds of the action's rows.
QString filed(Site &s)
{
    // The five tables, one line each in this order: Katalog, TBLbrukere, NYEbrukere, SMS_Sent,
    // KEYTable. An empty table gives an empty line.
    return QStringList{
        s.file("SELECT group_concat(Bruker || ' ' || Fornavn || ' ' || Etternavn, ';') FROM "
               "Katalog"),
        s.file("SELECT group_concat(KeyBruker || '@' || KeyNummer, ';') FROM TBLbrukere"),
        s.file("SELECT group_concat(Bruker || '@' || KeyNummer, ';') FROM NYEbrukere"),
        s.file("SELECT group_concat(TilNummer || ':' || SMS_Text, ';') FROM SMS_Sent"),
        s.file("SELECT group_concat(KeyNummer || ':' || coalesce(Beskrivelse, ''), ';') FROM "
               "KEYTable"),
    }
        .join(QLatin1Char('\n'));
}

// Describes one operator action, the write that will be refused and what the file must hold after
// a successful try.
struct Action {
    const char *table; // the table of the write that fails
    const char *event;
    // Opens what the operator works in; returns the connection the action writes on.
    std::function<std::shared_ptr<Connection>(Site &)> open;
    std::function<void(Site &, ScriptedDialogs &)> act;
    const char *done; // what the file holds after it, beside the site's rows
};

// The windows live at namespace scope so the act lambdas, which take only a Site, can reach the
// window their open lambda made; cleanup drops them after each row.
std::unique_ptr<frmKeyProperties> g_properties;
std::unique_ptr<frmKEY> g_units;

std::shared_ptr<Connection> mainWindow(Site &s)
{
    s.openMain();
    // The connection the main window left in the state after loading is the one it writes on.
    return s.state.SharedConnection;
}

Action actionNamed(const QString &name)
{
    if (name == "register")
        return {"SMS_Sent", "INSERT", mainWindow,
                [](Site &s, ScriptedDialogs &) {
                    s.selectTab(QStringLiteral("Alle"));
                    // Fields are filled only if they do not already hold the person, so the retry
                    // can run on a form that still holds the first entry.
                    if (s.field(0)->text() != kPerson)
                        s.fillPerson();
                    s.click(s.w.get(), "CommandRegistrerBruker");
                },
                "+4798765432 Kari Nordmann\n+4790000001@+4711111111;+4798765432@+4711111111\n\n"
                "+4711111111:eldre;+4711111111:I 98765432>26120900<26121124\n"
                "+4711111111:;+4722222222:"};
    if (name == "queued period")
        return {"NYEbrukere", "INSERT", mainWindow,
                [](Site &s, ScriptedDialogs &) {
                    // The tab chosen anew, as the operator clicks it: the panel queues periods.
                    s.selectTab(QStringLiteral("Alle"));
                    // Selecting "Alle" first makes the move to "Nye" a real index change, and
                    // QTabBar signals only on a change.
                    s.selectTab(QStringLiteral("Nye"));
                    if (s.field(0)->text() != kPerson)
                        s.fillPerson();
                    s.click(s.w.get(), "CommandRegistrerBruker");
                },
                "+4798765432 Kari Nordmann\n+4790000001@+4711111111\n+4798765432@+4711111111\n"
                "+4711111111:eldre\n+4711111111:;+4722222222:"};
    if (name == "free SMS to the unit")
        return {"SMS_Sent", "INSERT", mainWindow,
                [](Site &s, ScriptedDialogs &dialogs) {
                    // The answer to the text prompt is queued before the click that asks for it.
                    dialogs.answerInput(QStringLiteral("Åpne kl 8"));
                    s.click(s.w.get(), "CmdSMSDoor");
                },
                "\n+4790000001@+4711111111\n\n+4711111111:eldre;+4711111111:Åpne kl 8\n"
                "+4711111111:;+4722222222:"};
    if (name == "unit setting")
        return {"SMS_Sent", "INSERT",
                [](Site &s) {
                    // The properties window is built on a fresh connection set into the state, and
                    // that connection is what gets refused.
                    s.state.SharedConnection = s.db.connection();
                    g_properties = std::make_unique<frmKeyProperties>(s.state);
                    return s.state.SharedConnection;
                },
                [](Site &s, ScriptedDialogs &dialogs) {
                    // The confirmation is answered Ok ahead of the click.
                    dialogs.answer(Dialogs::Answer::Ok);
                    s.find<QLineEdit>(g_properties.get(), QStringLiteral("KeyTXT(10)"))
                        ->setText(QStringLiteral("Port"));
                    s.click(g_properties.get(), "Command1(10)");
                },
                "\n+4790000001@+4711111111\n\n+4711111111:eldre;+4711111111:B !Port\n"
                "+4711111111:Port;+4722222222:"};
    // The key-unit list deletes the unit in view, its rights and its queue with it.
    return {"KEYTable", "DELETE",
            [](Site &s) {
                s.state.SharedConnection = s.db.connection();
                // reset takes ownership of the loaded window; the list writes on its own
                // connection, returned below.
                g_units.reset(RecordWindow::loaded<frmKEY>(s.state));
                return g_units->connection();
            },
            [](Site &, ScriptedDialogs &dialogs) {
                dialogs.answer(Dialogs::Answer::Ok);
                // After the delete, only the second unit is left in KEYTable, so the first four
                // lines of the expected text are empty.
                QTest::mouseClick(g_units->cmdDelete, Qt::LeftButton);
            },
            "\n\n\n\n+4722222222:"};
}

} // namespace

class MainRetriesTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every data row so no window from one row remains in the next.
    void cleanup()
    {
        g_properties.reset();
        g_units.reset();
    }

    void retryAfterARefusalWritesTheWholeAction_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("failure");
        // Five actions times three failures give fifteen rows, named like "register, full disk".
        for (const char *action :
             {"register", "queued period", "free SMS to the unit", "unit setting", "delete unit"}) {
            for (const char *failure : {"lock at the commit", "full disk", "constraint"})
                QTest::addRow("%s, %s", action, failure) << QString(action) << QString(failure);
        }
    }
    void retryAfterARefusalWritesTheWholeAction()
    {
        QFETCH(QString, action);
        QFETCH(QString, failure);
        ScriptedDialogs dialogs;
        Site site;
        const Action a = actionNamed(action);
        auto actor = a.open(site);
        const QString before = filed(site);
        // The refusal is installed only after the window is open and the before text is taken, so
        // loading the window is never refused.
        Failure injected(failure, actor, site.db.openConnection(), a.table, a.event);
        {
            // The budget exists only around the first try and is gone before the retry.
            Connection::BusyBudget budget(300);
            a.act(site, dialogs);
        }
        // The refusal must reach the operator as a dialog whose text mentions the database; the
        // failing text is printed if not.
        QVERIFY2(dialogs.lastText().contains(QStringLiteral("Databasen")),
                 qPrintable(dialogs.lastText()));
        // Nothing of the refused action may remain, not even its writes that came before the
        // refused one.
        QCOMPARE(filed(site), before);
        injected.takeAway();
        dialogs.clear();
        a.act(site, dialogs);
        // The retry must write the whole action once; a repeated row from the first try would show
        // up in the text.
        QCOMPARE(filed(site), QString::fromUtf8(a.done));
    }
};

QTEST_MAIN(MainRetriesTest)
#include "tst_mainretries.moc"
