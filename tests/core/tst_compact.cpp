/*
 * Tests database compaction and the File menu's database commands on fresh copies of one template
 * database. initTestCase builds the template once, with 300 catalogue rows, and deletes every
 * third row to leave free space. init copies it to Brimo02.mdb and removes any BAK or TMP file, so
 * every test starts from the same bytes. The direct tests call DbMaintenance::compact and compare
 * raw file bytes and catalogue fingerprints from before and after. The menu tests drive
 * DatabaseMenu through a recording host and scripted dialog answers, then check the texts shown,
 * the order of host calls, the shared connection and the timers.
 */
#include "StartFixture.h"

#include "core/DatabaseMenu.h"
#include "core/DatabasePaths.h"
#include "core/DbMaintenance.h"
#include "platform/db/Recordset.h"
#include "platform/vb/Error.h"
#include "programstate/AppState.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace portiva;
using namespace portiva::test;

namespace
{

// The texts the host hands to the menu; the tests compare dialog texts against these fields, not
// against copied literals.
const DatabaseMenuTexts kTexts{
    QStringLiteral("Vent til SMS sending er ferdig"), QStringLiteral("compact warning"),
    QStringLiteral("Databasen er komprimert!!"), QStringLiteral("Feil med komprimering")};

// Fingerprints the catalogue as one "rid|Bruker|Etternavn" line per row in rid order, with a null
// Etternavn shown as "<null>". Equal strings from two files mean the rows and their keys survived,
// including the holes in rid.
QString catalogueRows(Connection &connection)
{
    QStringList rows;
    // The shared_ptr gets a deleter that does nothing, because Recordset::open takes shared
    // ownership but the connection belongs to the caller and must not be deleted when the
    // recordset goes.
    const auto rs =
        Recordset::open(std::shared_ptr<Connection>(&connection, [](Connection *) {}),
                        QStringLiteral("select rid, Bruker, Etternavn from Katalog order by rid"));
    // Walks every row until EOF; an empty table gives an empty string.
    for (; !rs->EOF(); rs->MoveNext())
        rows << rs->toText(0) + QLatin1Char('|') + rs->toText(1) + QLatin1Char('|') +
                    rs->toTextOr(2, QStringLiteral("<null>"));
    return rows.join(QLatin1Char('\n'));
}

} // namespace

class TestCompact : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void compactKeepsDataAndMakesTheBackup();
    void compactReplacesAnOldBackup();
    void compactRefusedWhileAnotherConnectionReads();
    void backupFailureLeavesTheFileAsItWas();
    void killedAtEachStepKeepsABackup_data();
    void killedAtEachStepKeepsABackup();

    void menuCompacts();
    void menuCompactCancelled();
    void menuCompactFailureReopens();
    void menuRefusedWhileBusy();

    void chooseCancelled();
    void chooseUnusableFile_data();
    void chooseUnusableFile();
    void chooseOtherDatabase();
    void fileDialogOffersTheAccessFilter();

private:
    // The main window as the menu sees it: each call noted, with whether the line poll ran.
    struct Menu : DatabaseMenuHost {
        AppState state;
        QWidget parent;
        QStringList log;
        // Returned by databaseWorkRefused; menuRefusedWhileBusy sets it to make the menu turn both
        // commands away.
        bool busy = false;
        // Mutable because timersHeldStill is const yet hands out non-const pointers that the menu
        // stops and restarts.
        mutable QTimer timerCom, timerSend; // the menu holds them still
        // Declared last, so it is destroyed first, before the state, parent and host it was built
        // on.
        std::unique_ptr<DatabaseMenu> menu;
        // The suffix records whether timerCom was running during the callback. The expected logs
        // never carry it, so the menu had the timer stopped whenever it called back into the host.
        void note(const char *what)
        {
            log << QString::fromLatin1(what) +
                       (timerCom.isActive() ? QStringLiteral(" (timer running)") : QString());
        }
        bool databaseWorkRefused() const override { return busy; }
        QList<QTimer *> timersHeldStill() const override { return {&timerCom, &timerSend}; }
        DatabaseMenuTexts databaseMenuTexts() const override { return kTexts; }
        void OpenMainRecordsets() override { note("OpenMainRecordsets"); }
        void ShowKeyUsers() override { note("ShowKeyUsers"); }
        void releaseModemRow() override { note("releaseModemRow"); }
        void claimModemAfterDatabaseChange() override { note("claimModemAfterChange"); }
    };
    // Builds a host on dbPath and opens the shared connection before the menu exists, so tests can
    // tell whether the menu replaced it. timerCom runs at 1000 ms and timerSend stays stopped at
    // 60000 ms, so a test can check that each timer gets back its own state and interval.
    std::unique_ptr<Menu> makeMenu(const QString &dbPath);

    QTemporaryDir m_dir;
    // Path of the populated template that init copies for every test.
    QString m_template;
    // The per-test copy under the name the menu and compaction work on.
    QString m_db;
};

void TestCompact::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The template is filled only once; init gives each test its own copy of it.
    m_template = freshDatabase(m_dir, QStringLiteral("template.mdb"));
    const auto connection = openDatabase(m_template);
    const QString insert =
        QStringLiteral("INSERT INTO Katalog (Bruker, Etternavn, Fornavn) VALUES (?, ?, ?)");
    // 300 rows with a long Etternavn (the text repeated 8 times) to give VACUUM something to
    // shrink. Fornavn is null when i is a multiple of 7 (0, 7, 14, …), so null columns pass
    // through compaction too.
    for (int i = 0; i < 300; ++i)
        connection->exec(insert, {QStringLiteral("+47%1").arg(90000000 + i),
                                  QStringLiteral("Etternavn %1 ").arg(i).repeated(8),
                                  i % 7 ? QVariant(QStringLiteral("Fornavn")) : QVariant()});
    // Holes in the key sequence and free pages for VACUUM to take away.
    connection->exec(QStringLiteral("DELETE FROM Katalog WHERE rid % 3 = 0"));
}

void TestCompact::init()
{
    // Taking a fresh copy means an earlier test's compaction, inserted rows or locks cannot carry
    // over.
    m_db = copyOf(m_template, m_dir, QStringLiteral("Brimo02.mdb"));
    // A backup left by an earlier test would make the byte comparisons of the backup meaningless.
    QFile::remove(m_dir.filePath(QStringLiteral("Brimo02BAK.mdb")));
    QFile::remove(m_dir.filePath(QStringLiteral("Brimo02TMP.mdb")));
}

// A successful compaction: the backup is a byte copy of the file from before, the database gets
// smaller, the TMP file is gone, and the rows match in the compacted file, in the backup and
// through a connection opened beforehand.
void TestCompact::compactKeepsDataAndMakesTheBackup()
{
    const QString before = catalogueRows(*openDatabase(m_db));
    const QByteArray bytesBefore = fileBytes(m_db);
    const QString backup = m_dir.filePath(QStringLiteral("Brimo02BAK.mdb"));
    // Holding a connection open without a transaction does not block compaction, unlike the
    // reading transaction in the refusal test.
    const auto idle = openDatabase(m_db); // another workstation, open but idle

    DbMaintenance::compact(m_db, backup);

    QCOMPARE(fileBytes(backup), bytesBefore);
    QVERIFY(fileBytes(m_db).size() < bytesBefore.size());
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("Brimo02TMP.mdb"))));
    QCOMPARE(catalogueRows(*openDatabase(m_db)), before);
    QCOMPARE(catalogueRows(*openDatabase(backup)), before);
    QCOMPARE(catalogueRows(*idle), before);
}

// An existing backup with other content is replaced as a whole by the bytes of the database from
// before the compaction.
void TestCompact::compactReplacesAnOldBackup()
{
    const QString backup = m_dir.filePath(QStringLiteral("Brimo02BAK.mdb"));
    {
        QFile old(backup);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an old backup");
    }
    const QByteArray bytesBefore = fileBytes(m_db);
    DbMaintenance::compact(m_db, backup);
    QCOMPARE(fileBytes(backup), bytesBefore);
}

// While another connection sits inside a read transaction, compact throws an Error naming the
// absolute path and leaves the file's bytes and rows unchanged.
void TestCompact::compactRefusedWhileAnotherConnectionReads()
{
    const QString before = catalogueRows(*openDatabase(m_db));
    const QByteArray bytesBefore = fileBytes(m_db);
    const auto other = openDatabase(m_db);
    // BEGIN followed by a read leaves the other connection holding its read inside an open
    // transaction until the COMMIT below.
    other->exec(QStringLiteral("BEGIN"));
    other->scalar(QStringLiteral("SELECT count(*) FROM Katalog"));
    try {
        DbMaintenance::compact(m_db, m_dir.filePath(QStringLiteral("Brimo02BAK.mdb")));
        QFAIL("compacted under another connection's transaction");
    } catch (const Error &e) {
        QCOMPARE(e.description(),
                 QStringLiteral("Databasen «%1» er i bruk på en annen arbeidsstasjon. Prøv igjen.")
                     .arg(QFileInfo(m_db).absoluteFilePath()));
    }
    // The COMMIT comes only after the attempt, so the transaction was open for the whole call.
    other->exec(QStringLiteral("COMMIT"));
    QCOMPARE(fileBytes(m_db), bytesBefore);
    QCOMPARE(catalogueRows(*openDatabase(m_db)), before);
}

// If the backup cannot be written, compact throws and the database stays byte for byte as it was.
void TestCompact::backupFailureLeavesTheFileAsItWas()
{
    const QByteArray bytesBefore = fileBytes(m_db);
    // A folder where the backup should go cannot be replaced by a file.
    const QString backup = m_dir.filePath(QStringLiteral("Brimo02BAK.mdb"));
    QVERIFY(QDir().mkpath(backup + QStringLiteral("/inside")));
    try {
        DbMaintenance::compact(m_db, backup);
        QFAIL("compacted without a backup");
    } catch (const Error &e) {
        // arg(m_db, backup) puts the database in %1 and the backup in %2, so the message names the
        // backup first; only the prefix is compared because the cause that follows comes from the
        // failed copy.
        QVERIFY2(
            e.description().startsWith(
                QStringLiteral("Sikkerhetskopien %2 ble ikke laget av %1: ").arg(m_db, backup)),
            qPrintable(e.description()));
    }
    QCOMPARE(fileBytes(m_db), bytesBefore);
    // The read lock was given back: the file can be written at once.
    openDatabase(m_db)->exec(QStringLiteral("INSERT INTO Katalog (Bruker) VALUES ('after')"));
    // init removes only files, so the folder has to go here, or every later test would find a
    // folder where its backup belongs.
    QDir(backup).removeRecursively();
}

// Each row names the step at which the process dies and whether the backup should by then hold the
// new bytes. Before BackupReplaced the old backup must still be in place; from BackupReplaced on,
// it holds the database from before the compaction.
void TestCompact::killedAtEachStepKeepsABackup_data()
{
    using Step = DbMaintenance::Step;
    QTest::addColumn<int>("killAt");
    QTest::addColumn<bool>("newBackup");
    QTest::newRow("copy started") << int(Step::CopyStarted) << false;
    QTest::newRow("copy written, not yet in place") << int(Step::CopyWritten) << false;
    QTest::newRow("backup replaced") << int(Step::BackupReplaced) << true;
    QTest::newRow("compacted") << int(Step::Compacted) << true;
}

// The process dies at a step of the compaction: a whole backup is always there (the previous
// one until the new one has its name), and the database is sound.
void TestCompact::killedAtEachStepKeepsABackup()
{
    QFETCH(int, killAt);
    QFETCH(bool, newBackup);
    const QString backup = m_dir.filePath(QStringLiteral("Brimo02BAK.mdb"));
    // The backup is seeded with today's file and a row is then added, so the old backup and the
    // current database differ and the byte comparison can tell which one survived.
    QVERIFY(QFile::copy(m_db, backup));
    const QByteArray oldBackup = fileBytes(backup);
    openDatabase(m_db)->exec(QStringLiteral("INSERT INTO Katalog (Bruker) VALUES ('+4712345678')"));
    const QString rows = catalogueRows(*openDatabase(m_db));
    const QByteArray current = fileBytes(m_db);

    // The compaction runs in a forked child, so killing it leaves the test process alive to
    // inspect the files.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        try {
            // The step callback kills the child with SIGKILL when the chosen step is reached, so
            // nothing in it gets to clean up.
            DbMaintenance::compact(m_db, backup, [killAt](DbMaintenance::Step s) {
                if (int(s) == killAt)
                    raise(SIGKILL);
            });
        } catch (...) {
        }
        // Reached only if the step never fired or compact returned. _exit skips the child's atexit
        // handlers and static destructors, and the parent's check on SIGKILL then fails.
        _exit(3);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the compaction was not stopped");

    // For example, killed at CopyWritten: newBackup is false, so the backup must still equal
    // oldBackup even though a full copy had been written under another name.
    QCOMPARE(fileBytes(backup), newBackup ? current : oldBackup);
    // Whichever step the kill came at, the database still holds every row, including the one
    // inserted above.
    QCOMPARE(catalogueRows(*openDatabase(m_db)), rows);
    // A copy cut short stays beside the backup under a name of its own.
    const QStringList left = QDir(m_dir.path()).entryList({QStringLiteral("Brimo02BAK*")});
    // The stray copy is removed here so that the next data row's file listing starts clean.
    for (const QString &name : left) {
        if (name != QStringLiteral("Brimo02BAK.mdb"))
            QFile::remove(m_dir.filePath(name));
    }
}

std::unique_ptr<TestCompact::Menu> TestCompact::makeMenu(const QString &dbPath)
{
    auto m = std::make_unique<Menu>();
    setDatabasePath(m->state, dbPath);
    m->state.SharedConnection = Connection::open(m->state.ConnectionString);
    m->timerCom.setInterval(1000);
    m->timerCom.start();
    m->timerSend.setInterval(60000);
    m->menu = std::make_unique<DatabaseMenu>(m->state, &m->parent, *m);
    return m;
}

// Answering Ok to the warning compacts. The boxes are the OkCancel warning and then the done text,
// the backup equals the file from before, the host reloads, both flags end false, and a new
// connection is in place that reads the catalogue.
void TestCompact::menuCompacts()
{
    ScriptedDialogs boxes;
    auto m = makeMenu(m_db);
    const auto before = m->state.SharedConnection;
    const QByteArray bytesBefore = fileBytes(m_db);
    boxes.answer(Dialogs::Answer::Ok);
    m->menu->mnuFileCompactDatabase_Click();

    QCOMPARE(boxes.texts(), (QStringList{kTexts.CompactWarningText, kTexts.CompactDoneText}));
    QCOMPARE(boxes.calls().at(0).buttons, Dialogs::Buttons::OkCancel);
    QCOMPARE(fileBytes(m->state.BackupDatabasePath), bytesBefore);
    QCOMPARE(m->log, (QStringList{"OpenMainRecordsets", "ShowKeyUsers"}));
    QVERIFY(!m->menu->CompactRequested);
    QVERIFY(!m->menu->CompactFailed);
    QVERIFY(m->state.SharedConnection != before);
    QVERIFY(
        m->state.SharedConnection->scalar(QStringLiteral("select count(*) from Katalog")).toInt() >
        0);
    // timerCom runs again at 1000 ms and timerSend, stopped before, stays stopped: the timers go
    // back to how they were rather than being started.
    QVERIFY(m->timerCom.isActive());
    QCOMPARE(m->timerCom.interval(), 1000);
    QVERIFY(!m->timerSend.isActive());
    QCOMPARE(m->timerSend.interval(), 60000);

    // A later plain open does not compact again.
    QFile::remove(m->state.BackupDatabasePath);
    m->menu->OpenDatabase();
    QVERIFY(!QFile::exists(m->state.BackupDatabasePath));
}

// Cancel at the warning ends the command: no backup, no host call, the same connection and the
// poll timer still running.
void TestCompact::menuCompactCancelled()
{
    ScriptedDialogs boxes;
    auto m = makeMenu(m_db);
    const auto before = m->state.SharedConnection;
    boxes.answer(Dialogs::Answer::Cancel);
    m->menu->mnuFileCompactDatabase_Click();
    QCOMPARE(boxes.texts(), QStringList{kTexts.CompactWarningText});
    QVERIFY(!QFile::exists(m->state.BackupDatabasePath));
    QVERIFY(m->log.isEmpty());
    QCOMPARE(m->state.SharedConnection, before);
    QVERIFY(m->timerCom.isActive());
}

// A failed compaction still reopens the database: the boxes are the warning, the Error's
// description and the failure text, and the host reloads on a connection whose rows equal those
// from before.
void TestCompact::menuCompactFailureReopens()
{
    ScriptedDialogs boxes;
    auto m = makeMenu(m_db);
    const QString before = catalogueRows(*openDatabase(m_db));
    const auto other = openDatabase(m_db);
    other->exec(QStringLiteral("BEGIN"));
    other->scalar(QStringLiteral("SELECT count(*) FROM Katalog"));
    boxes.answer(Dialogs::Answer::Ok);
    m->menu->mnuFileCompactDatabase_Click();
    // The reading transaction stays open through the whole click, so the compaction inside it has
    // to fail.
    other->exec(QStringLiteral("COMMIT"));

    QCOMPARE(boxes.texts(),
             (QStringList{kTexts.CompactWarningText,
                          QStringLiteral("Databasen «%1» er i bruk på en annen arbeidsstasjon. "
                                         "Prøv igjen.")
                              .arg(QFileInfo(m_db).absoluteFilePath()),
                          kTexts.CompactFailedText}));
    QCOMPARE(m->log, (QStringList{"OpenMainRecordsets", "ShowKeyUsers"}));
    QVERIFY(!m->menu->CompactRequested);
    QVERIFY(!m->menu->CompactFailed); // the plain open after the failure worked
    QCOMPARE(catalogueRows(*m->state.SharedConnection), before);
    QVERIFY(m->timerCom.isActive());
}

// While the host reports busy, both the compact and the choose-database commands show only the
// wait text and touch nothing.
void TestCompact::menuRefusedWhileBusy()
{
    ScriptedDialogs boxes;
    auto m = makeMenu(m_db);
    m->busy = true;
    m->menu->mnuFileCompactDatabase_Click();
    m->menu->mnuFileDatabase_Click();
    QCOMPARE(boxes.texts(), (QStringList{kTexts.WaitForSendingText, kTexts.WaitForSendingText}));
    QVERIFY(m->log.isEmpty());
    QVERIFY(!QFile::exists(m->state.BackupDatabasePath));
    QVERIFY(m->timerCom.isActive());
}

// A chooser that returns an empty string counts as cancelled. It was offered the current path, a
// single box with the "\rDB Find" suffix is shown, and path, connection string and connection are
// all unchanged.
void TestCompact::chooseCancelled()
{
    ScriptedDialogs boxes;
    auto m = makeMenu(m_db);
    const AppState before = m->state;
    QString offered;
    m->menu->setFileChooser([&](QWidget *, const QString &current) {
        offered = current;
        return QString();
    });
    m->menu->mnuFileDatabase_Click();
    QCOMPARE(offered, m_db);
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral(
                                "Ingen fil er valgt, så databasen er ikke byttet.\rDB Find")});
    QCOMPARE(m->state.DBPath, before.DBPath);
    QCOMPARE(m->state.ConnectionString, before.ConnectionString);
    QCOMPARE(m->state.SharedConnection, before.SharedConnection);
    QVERIFY(m->log.isEmpty());
    QVERIFY(m->timerCom.isActive());
}

// reloads says whether the menu, after refusing the file, still reloads the current database
// through the host: it does for a missing file and for a file with another key, but not for a name
// too short to derive a backup name from.
void TestCompact::chooseUnusableFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("reloads");
    QTest::newRow("missing") << "missing.mdb"
                             << "Databasefilen «%1» finnes ikke eller kan ikke åpnes." << true;
    QTest::newRow("other key") << "otherkey.mdb"
                               << "Filen «%1» er ikke en database for dette programmet, eller den "
                                  "har et annet passord."
                               << true;
    QTest::newRow("too short")
        << ""
        << "Databasenavnet «%1» er for kort til at sikkerhetskopien kan få navn "
           "etter det, så ingenting er gjort.\rDB Find"
        << false;
}

void TestCompact::chooseUnusableFile()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    QFETCH(bool, reloads);
    // A database with a different key, created once and reused by later rows.
    const QString otherKey = m_dir.filePath(QStringLiteral("otherkey.mdb"));
    if (!QFile::exists(otherKey))
        Connection::create(otherKey, QStringLiteral("not the key"))
            ->exec(QStringLiteral("CREATE TABLE t (a)"));
    // An empty file column makes the chooser return "x.m", a name too short to build the BAK and
    // TMP names from.
    const QString chosen = file.isEmpty() ? QStringLiteral("x.m") : m_dir.filePath(file);

    ScriptedDialogs boxes;
    auto m = makeMenu(m_db);
    const AppState before = m->state;
    // The modem is marked ready, yet the expected logs hold no releaseModemRow, so a refused file
    // releases nothing.
    m->state.ModemReady = true;
    m->menu->setFileChooser([&](QWidget *, const QString &) { return chosen; });
    m->menu->mnuFileDatabase_Click();

    // The expected text is the row's message with %1 replaced by the chosen path.
    QCOMPARE(boxes.texts(), QStringList{QString(message).replace("%1", chosen)});
    QCOMPARE(m->state.DBPath, before.DBPath);
    QCOMPARE(m->state.TempDatabasePath, before.TempDatabasePath);
    QCOMPARE(m->state.BackupDatabasePath, before.BackupDatabasePath);
    QCOMPARE(m->state.ConnectionString, before.ConnectionString);
    QCOMPARE(m->state.SharedConnection, before.SharedConnection);
    QVERIFY(m->state.SharedConnection->isOpen());
    const QStringList reloaded =
        reloads ? QStringList{"OpenMainRecordsets", "ShowKeyUsers"} : QStringList();
    QCOMPARE(m->log, reloaded);
    // Trying to open a missing file must not create it.
    if (file == QLatin1String("missing.mdb"))
        QVERIFY(!QFile::exists(chosen));
    QVERIFY(m->timerCom.isActive());
}

// Switching to another database moves path, BAK and TMP names, connection string and connection to
// the new file. When the modem is ready, the old modem row is released before the recordsets are
// reopened and a row is claimed after that.
void TestCompact::chooseOtherDatabase()
{
    const QString other = copyOf(m_template, m_dir, QStringLiteral("Annen.mdb"));
    ScriptedDialogs boxes;
    auto m = makeMenu(m_db);
    // A weak reference, so the test holds nothing that keeps the old connection alive.
    std::weak_ptr<Connection> old = m->state.SharedConnection;
    // A view still open on the old connection, as a report window would hold one.
    const auto view =
        Recordset::open(m->state.SharedConnection, QStringLiteral("select Bruker from Katalog"));
    // Ready, so the switch releases and claims the modem row; the second half of the test turns
    // this off.
    m->state.ModemReady = true;
    m->menu->setFileChooser([&](QWidget *, const QString &) { return other; });
    m->menu->mnuFileDatabase_Click();
    // The old connection is expected to still exist and be open while a view on it is held, and
    // the view can still requery it.
    QVERIFY(!old.expired());
    QVERIFY(old.lock()->isOpen());
    view->Requery();
    QVERIFY(view->RecordCount() > 0);

    QCOMPARE(boxes.calls().size(), 0);
    QCOMPARE(m->state.DBPath, other);
    // The backup and temporary names come from the chosen file's base name: Annen.mdb gives
    // AnnenBAK.mdb and AnnenTMP.mdb.
    QCOMPARE(m->state.BackupDatabasePath, m_dir.filePath(QStringLiteral("AnnenBAK.mdb")));
    QCOMPARE(m->state.TempDatabasePath, m_dir.filePath(QStringLiteral("AnnenTMP.mdb")));
    QCOMPARE(parseConnectionString(m->state.ConnectionString).dataSource, other);
    QVERIFY(m->state.SharedConnection != old.lock());
    QCOMPARE(m->state.SharedConnection->path(), other);
    // The old row goes back before the new recordsets replace the old ones; timers held still.
    QCOMPARE(m->log, (QStringList{"releaseModemRow", "OpenMainRecordsets", "claimModemAfterChange",
                                  "ShowKeyUsers"}));
    // Switching databases makes no backup.
    QVERIFY(!QFile::exists(m->state.BackupDatabasePath));
    QVERIFY(m->timerCom.isActive());

    // Without a ready modem nothing is released or claimed.
    m->log.clear();
    m->state.ModemReady = false;
    // Switching back to the first database checks that the path follows the choice every time.
    m->menu->setFileChooser([&](QWidget *, const QString &) { return m_db; });
    m->menu->mnuFileDatabase_Click();
    QCOMPARE(m->log, (QStringList{"OpenMainRecordsets", "ShowKeyUsers"}));
    QCOMPARE(m->state.DBPath, m_db);
}

// chooseDatabaseFile shows a modal QFileDialog. A 20 ms poll finds it, records its filters and
// preselected file, and rejects it. A rejected dialog yields an empty string, and the file offered
// first is the current database.
void TestCompact::fileDialogOffersTheAccessFilter()
{
    QStringList filters, selectedFiles;
    QString selectedFilter;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, &poll, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        filters = dialog->nameFilters();
        selectedFilter = dialog->selectedNameFilter();
        selectedFiles = dialog->selectedFiles();
        dialog->reject();
    });
    poll.start();
    QCOMPARE(DatabaseMenu::chooseDatabaseFile(nullptr, m_db), QString());
    QCOMPARE(filters, (QStringList{"Access (*.mdb)", "All (*.*)"}));
    QCOMPARE(selectedFilter, QStringLiteral("Access (*.mdb)"));
    QCOMPARE(selectedFiles, QStringList{m_db});
}

QTEST_MAIN(TestCompact)
#include "tst_compact.moc"
