/*
 * Tests the login in two layers: LoginCheck::verify run directly on a recordset of a Passwords
 * table seeded once in initTestCase, and the frmLogin window opened through openLogin with a
 * command-line path, a stored DBPath setting, or both. Each window test first installs
 * ScriptedDialogs, so every message box is recorded rather than shown and can be counted and read
 * afterwards. The window is then driven by filling its line edits and clicking its buttons. The
 * outcome is read from LoginSucceeded, the dialog result and the AppState handed to the window.
 * All tests share one temporary folder and one database file, so the only test that changes a row
 * sets it back, and the tests that change the working folder or XDG_DATA_HOME restore them before
 * they end.
 */
#include "StartFixture.h"

#include "core/LoginCheck.h"
#include "core/frmLogin.h"
#include "platform/db/Recordset.h"
#include "platform/settings/Settings.h"
#include "programstate/AppState.h"
#include "tests/support/ScriptedDialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace portiva;
using namespace portiva::test;

// QtTest runs initTestCase before any other slot and the rest in declaration order, so the seeded
// Passwords rows exist before any verify row or window test reads them.
class TestLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    // QtTest runs verify once for each row that verify_data adds.
    void verify_data();
    void verify();
    void verifyReportsALookUpFailure();

    void controlsAndCaptions();
    void rightPasswordLogsIn();
    void wrongPasswordKeepsTheWindow();
    void nullLevelGetsNoProfile();
    // Each row of the _data slot runs the test once with a different unreachable database path.
    void unreachableDatabaseIsReportedAndNeverLetsIn_data();
    void unreachableDatabaseIsReportedAndNeverLetsIn();
    void commandLineDatabaseWinsOverTheSetting();
    void cancelEndsTheLogin();
    void relativeSettingIsTakenInTheUsersFolder_data();
    void relativeSettingIsTakenInTheUsersFolder();
    void chooseDatabaseWhenNoneOpens();

private:
    // login is declared after settings, so it is destroyed first, and the Settings object passed
    // to its constructor is still alive while the window goes.
    struct Window {
        std::unique_ptr<Settings> settings;
        std::unique_ptr<frmLogin> login;
    };
    // An empty settingPath stores no DBPath, so the window has only the command line or its
    // default to go by.
    Window openLogin(AppState &state, const QString &commandLine, const QString &settingPath = {});
    // The user's data folder of this test (XDG_DATA_HOME), made empty.
    QString freshDataFolder(const QString &name);
    static void typeAndPressOk(frmLogin &login, const QString &name, const QString &password);

    // One folder for the whole run, holding the database, settings.ini, the data folders and the
    // working folders some tests switch to.
    QTemporaryDir m_dir;
    // Path of the seeded database, made once in initTestCase and read by every test.
    QString m_database;
};

void TestLogin::initTestCase()
{
    // Every other path in the tests is made inside m_dir, so nothing can proceed without it.
    QVERIFY(m_dir.isValid());
    m_database = freshDatabase(m_dir, QStringLiteral("login.mdb"));
    const auto connection = openDatabase(m_database);
    // Emptied first, so only the rows below exist, whatever the fresh database held.
    connection->exec(QStringLiteral("DELETE FROM Passwords"));
    const QString insert =
        QStringLiteral("INSERT INTO Passwords (USER_ID, Password, SecurityLevel) VALUES (?, ?, ?)");
    // A default QVariant is bound as SQL Null, giving one row a Null password and another a Null
    // level.
    const QVariant null;
    // Each row serves an edge case in verify_data: a level stored as a number, a Null and an empty
    // password, a Null level, two names equal but for case, and a name with an apostrophe.
    const QList<QVariantList> rows = {
        {QStringLiteral("Forvaltermann"), QStringLiteral("Hemmelig"), QStringLiteral("6")},
        {QStringLiteral("Ola"), QStringLiteral("pw7"), 7}, // a level written as a number
        {QStringLiteral("Kari"), null, QStringLiteral("5")},
        {QStringLiteral("Tom"), QString(""), QStringLiteral("4")},
        {QStringLiteral("Nils"), QStringLiteral("nils"), null},
        {QStringLiteral("dup"), QStringLiteral("first"), QStringLiteral("5")},
        {QStringLiteral("DUP"), QStringLiteral("second"), QStringLiteral("6")},
        {QStringLiteral("D'Arcy"), QStringLiteral("quote"), QStringLiteral("4")},
    };
    for (const QVariantList &row : rows)
        connection->exec(insert, row);
}

void TestLogin::verify_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    // The outcome is carried as an int taken from LoginResult::Outcome and compared as an int in
    // verify.
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("detail"); // level when accepted, description when failed

    const int accepted = int(LoginResult::Outcome::Accepted);
    const int refused = int(LoginResult::Outcome::Refused);
    const int failed = int(LoginResult::Outcome::Failed);
    QTest::newRow("exact") << "Forvaltermann"
                           << "Hemmelig" << accepted << "6";
    // Names match regardless of case, passwords only exactly: "FORVALTERMANN" is accepted,
    // "hemmelig" is refused.
    QTest::newRow("name in other case") << "FORVALTERMANN"
                                        << "Hemmelig" << accepted << "6";
    QTest::newRow("password in other case") << "Forvaltermann"
                                            << "hemmelig" << refused << "";
    // Neither field is trimmed, so a trailing blank in either one refuses.
    QTest::newRow("password with a blank") << "Forvaltermann"
                                           << "Hemmelig " << refused << "";
    QTest::newRow("name with a blank") << "Forvaltermann "
                                       << "Hemmelig" << refused << "";
    QTest::newRow("unknown name") << "Per"
                                  << "Hemmelig" << refused << "";
    // The level stored as the number 7 comes back as the text "7".
    QTest::newRow("level stored as number") << "Ola"
                                            << "pw7" << accepted << "7";
    // A stored Null does not equal an empty typed password, while a stored empty string does (the
    // next row).
    QTest::newRow("stored Null password, empty typed") << "Kari"
                                                       << "" << refused << "";
    QTest::newRow("empty against empty") << "Tom"
                                         << "" << accepted << "4";
    QTest::newRow("typed against empty") << "Tom"
                                         << "x" << refused << "";
    // Accepted with an empty level, because a Null level gives "".
    QTest::newRow("Null level") << "Nils"
                                << "nils" << accepted << "";
    // An apostrophe in the name neither breaks the look-up nor matches wrongly: the unknown name
    // is refused, and the stored one still matches without regard to case.
    QTest::newRow("apostrophe, unknown") << "O'Brien"
                                         << "x" << refused << "";
    QTest::newRow("apostrophe, stored") << "d'arcy"
                                        << "quote" << accepted << "4";
    // Both "dup" and "DUP" match "Dup". The row reached first after the sort decides, so its
    // password is accepted and the other row's is refused rather than tried next.
    QTest::newRow("duplicate: first after sort") << "Dup"
                                                 << "first" << accepted << "5";
    QTest::newRow("duplicate: second not reached") << "Dup"
                                                   << "second" << refused << "";
    // An empty name matches no row, even together with an empty password.
    QTest::newRow("empty name") << ""
                                << "" << refused << "";
}

void TestLogin::verify()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, outcome);
    QFETCH(QString, detail);

    // Opened anew for each row, so every row reads the table as seeded.
    const auto rs =
        Recordset::open(openDatabase(m_database),
                        QStringLiteral("select USER_ID,Password,SecurityLevel from Passwords"));
    rs->setSort(QStringLiteral("USER_ID"));
    rs->MoveLast(); // the check starts from the first row wherever the cursor stands
    const LoginResult result = LoginCheck::verify(*rs, name, password);
    // Only the detail that belongs to the outcome is compared: the level on acceptance, the
    // description on failure, and nothing more on a refusal.
    QCOMPARE(int(result.outcome), outcome);
    if (result.outcome == LoginResult::Outcome::Accepted)
        QCOMPARE(result.level, detail);
    if (result.outcome == LoginResult::Outcome::Failed)
        QCOMPARE(result.description, detail);
}

void TestLogin::verifyReportsALookUpFailure()
{
    // The recordset lacks the Password and SecurityLevel columns, so the check cannot read them
    // and has to report Failed with a description instead of accepting or refusing.
    const auto rs =
        Recordset::open(openDatabase(m_database), QStringLiteral("select USER_ID from Passwords"));
    const LoginResult result =
        LoginCheck::verify(*rs, QStringLiteral("Forvaltermann"), QStringLiteral("Hemmelig"));
    QCOMPARE(int(result.outcome), int(LoginResult::Outcome::Failed));
    QVERIFY(!result.description.isEmpty());
}

TestLogin::Window TestLogin::openLogin(AppState &state, const QString &commandLine,
                                       const QString &settingPath)
{
    Window window;
    window.settings = std::make_unique<Settings>(m_dir.filePath(QStringLiteral("settings.ini")));
    window.settings->remove(QStringLiteral("DBpath"));
    // Only a non-empty settingPath is written, under the DBPath key.
    if (!settingPath.isEmpty())
        window.settings->setText(QStringLiteral("DBPath"), settingPath);
    // Opening the window already tries the database and may put up a box, which is why each caller
    // installs ScriptedDialogs before calling openLogin.
    window.login = std::make_unique<frmLogin>(state, *window.settings, commandLine);
    // Shown, so that the later isVisible and focus checks are meaningful.
    window.login->show();
    return window;
}

void TestLogin::typeAndPressOk(frmLogin &login, const QString &name, const QString &password)
{
    // The fields are found by object name, so renaming them in frmLogin breaks every window test.
    login.findChild<QLineEdit *>(QStringLiteral("txtUserName"))->setText(name);
    login.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(password);
    // QTest::mouseClick delivers the press and release at once, so the OK handler has run by the
    // time this returns.
    QTest::mouseClick(login.findChild<QPushButton *>(QStringLiteral("cmdOK")), Qt::LeftButton);
}

void TestLogin::controlsAndCaptions()
{
    // Zero recorded calls below means that opening a working database puts up no box.
    ScriptedDialogs boxes;
    AppState state;
    Window w = openLogin(state, m_database);
    frmLogin &login = *w.login;
    QCOMPARE(login.windowTitle(), QStringLiteral("Login"));
    QCOMPARE(boxes.calls().size(), 0);
    const QStringList captions = {"User ID:", "Password:", "Machine ID:"};
    for (int i = 0; i < 3; ++i) {
        // The captions sit in labels named lblLabels(0) to lblLabels(2), looked up by those names.
        auto *label = login.findChild<QLabel *>(QStringLiteral("lblLabels(%1)").arg(i));
        QVERIFY(label);
        QCOMPARE(label->text(), captions.at(i));
    }
    auto *password = login.findChild<QLineEdit *>(QStringLiteral("txtPassword"));
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QVERIFY(login.findChild<QPushButton *>(QStringLiteral("cmdOK"))->isDefault());
    QCOMPARE(login.findChild<QPushButton *>(QStringLiteral("cmdCancel"))->text(),
             QStringLiteral("Cancel"));
    // The machine field comes filled in, not left empty for the user.
    QVERIFY(!login.findChild<QLineEdit *>(QStringLiteral("txtComputerName"))->text().isEmpty());
    QVERIFY(!login.LoginSucceeded);
    // The choose-database button stays hidden while the database opens.
    QVERIFY(!login.findChild<QPushButton *>(QStringLiteral("cmdChooseDatabase"))->isVisible());
    // The login opened the database: paths and connection are in place.
    QCOMPARE(state.DBPath, m_database);
    // The backup name is the database's base name with BAK added: login.mdb gives loginBAK.mdb.
    QVERIFY(state.BackupDatabasePath.endsWith(QStringLiteral("loginBAK.mdb")));
    QVERIFY(state.SharedConnection && state.SharedConnection->isOpen());
}

void TestLogin::rightPasswordLogsIn()
{
    ScriptedDialogs boxes;
    AppState state;
    Window w = openLogin(state, m_database);
    // A typed machine name replaces the filled-in one, and this typed name is what reaches
    // CurrentComputerName.
    w.login->findChild<QLineEdit *>(QStringLiteral("txtComputerName"))
        ->setText(QStringLiteral("WS-7"));
    // Typed in lower case: the name is still accepted, and CurrentUserName keeps it as typed, not
    // as stored.
    typeAndPressOk(*w.login, QStringLiteral("forvaltermann"), QStringLiteral("Hemmelig"));
    QCOMPARE(boxes.calls().size(), 0);
    QVERIFY(w.login->LoginSucceeded);
    QCOMPARE(w.login->result(), int(QDialog::Accepted));
    QVERIFY(!w.login->isVisible());
    QCOMPARE(state.CurrentSecurityLevel, QStringLiteral("6"));
    QCOMPARE(state.CurrentUserName, QStringLiteral("forvaltermann"));
    QCOMPARE(state.CurrentComputerName, QStringLiteral("WS-7"));
}

void TestLogin::wrongPasswordKeepsTheWindow()
{
    ScriptedDialogs boxes;
    AppState state;
    Window w = openLogin(state, m_database);
    // Kept so the check below can show that a refusal replaces the shared connection.
    const auto firstConnection = state.SharedConnection;
    typeAndPressOk(*w.login, QStringLiteral("Forvaltermann"), QStringLiteral("hemmelig"));
    QCOMPARE(boxes.calls().size(), 1);
    QCOMPARE(boxes.calls().at(0).text, QStringLiteral("Invalid Password, try again!"));
    QCOMPARE(boxes.calls().at(0).title, QStringLiteral("Login"));
    QCOMPARE(boxes.calls().at(0).buttons, Dialogs::Buttons::Ok);
    QVERIFY(!w.login->LoginSucceeded);
    QVERIFY(w.login->isVisible());
    auto *password = w.login->findChild<QLineEdit *>(QStringLiteral("txtPassword"));
    // After a refusal the wrong password is selected and focused, so typing again replaces it.
    QCOMPARE(password->selectedText(), QStringLiteral("hemmelig"));
    QCOMPARE(w.login->focusWidget(), password);
    QVERIFY(state.CurrentSecurityLevel.isEmpty());
    // The table was read again after the refusal.
    QVERIFY(state.SharedConnection != firstConnection);

    // A password changed elsewhere after the table was read counts from the next try on.
    openDatabase(m_database)
        ->exec(QStringLiteral("UPDATE Passwords SET Password = 'hemmelig' WHERE USER_ID = 'Ola'"));
    // This first try is refused, because the table was read before the change. That refusal
    // rereads the table, so the identical second try succeeds.
    typeAndPressOk(*w.login, QStringLiteral("Ola"), QStringLiteral("hemmelig"));
    // One more box, the refusal, and none from the second try (checked below).
    QCOMPARE(boxes.calls().size(), 2);
    typeAndPressOk(*w.login, QStringLiteral("Ola"), QStringLiteral("hemmelig"));
    // Set back at once so later tests find the seeded password; the login has already read the
    // changed one.
    openDatabase(m_database)
        ->exec(QStringLiteral("UPDATE Passwords SET Password = 'pw7' WHERE USER_ID = 'Ola'"));
    QCOMPARE(boxes.calls().size(), 2);
    QVERIFY(w.login->LoginSucceeded);
    QCOMPARE(state.CurrentSecurityLevel, QStringLiteral("7"));
}

void TestLogin::nullLevelGetsNoProfile()
{
    ScriptedDialogs boxes;
    AppState state;
    // Set beforehand to show that a Null level clears a level left from earlier rather than
    // keeping it.
    state.CurrentSecurityLevel = QStringLiteral("7");
    Window w = openLogin(state, m_database);
    typeAndPressOk(*w.login, QStringLiteral("Nils"), QStringLiteral("nils"));
    QVERIFY(boxes.texts().isEmpty());
    QVERIFY(w.login->LoginSucceeded);
    QVERIFY(state.CurrentSecurityLevel.isEmpty());
}

void TestLogin::unreachableDatabaseIsReportedAndNeverLetsIn_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // written to the file first unless empty
    QTest::addColumn<QString>("first"); // the message's first line, %1 the file; "" names it only
    QTest::newRow("no such file") << "missing.mdb" << QByteArray() << "Databasen %1 finnes ikke.";
    // A one-letter name gets the same missing-file message as any other missing path.
    QTest::newRow("a path too short") << "a" << QByteArray() << "Databasen %1 finnes ikke.";
    // The file exists but holds 4096 bytes of 'x', so it is no database; the message's first line
    // only has to contain the path.
    QTest::newRow("not a database") << "garbage.mdb" << QByteArray(4096, 'x') << "";
}

void TestLogin::unreachableDatabaseIsReportedAndNeverLetsIn()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, first);
    // Second line of every unreachable-database message, compared as it stands.
    const QString hint = QStringLiteral(
        "Velg en annen database med knappen «Velg database …», eller start programmet med "
        "«Portiva3 --database FILE»; en ny lages med «Portiva3 --create-database FILE».");
    ScriptedDialogs boxes;
    AppState state;
    const QString path = m_dir.filePath(name);
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A bare name is looked for in the working folder, and the message names it there.
    const QString previous = QDir::currentPath();
    // The bare name is looked up against the working folder while the window opens. The folder is
    // restored before any check, so a failing check cannot leave it changed.
    QDir::setCurrent(m_dir.path());
    Window w = openLogin(state, name);
    QDir::setCurrent(previous);
    QCOMPARE(boxes.calls().size(), 1);
    const QStringList lines = boxes.lastText().split(u'\n');
    // Exactly two lines: the reason naming the full path, then the hint.
    QCOMPARE(lines.size(), 2);
    if (first.isEmpty())
        QVERIFY2(lines[0].contains(path), qPrintable(lines[0]));
    else
        QCOMPARE(lines[0], first.arg(path));
    QCOMPARE(lines[1], hint);
    QVERIFY(w.login->isVisible());
    QCOMPARE(QFile::exists(path), !content.isEmpty()); // never made by opening it

    // Pressing OK with no database open raises the hint again and never lets anyone in.
    typeAndPressOk(*w.login, QStringLiteral("Forvaltermann"), QStringLiteral("Hemmelig"));
    QCOMPARE(boxes.calls().size(), 2);
    QCOMPARE(boxes.calls().at(1).text.split(u'\n').value(1), hint);
    QVERIFY(!w.login->LoginSucceeded);
    QVERIFY(w.login->isVisible());
    QVERIFY(state.CurrentSecurityLevel.isEmpty());
    auto *password = w.login->findChild<QLineEdit *>(QStringLiteral("txtPassword"));
    QCOMPARE(w.login->focusWidget(), password);
}

void TestLogin::commandLineDatabaseWinsOverTheSetting()
{
    ScriptedDialogs boxes;
    AppState fromSetting;
    Window a = openLogin(fromSetting, QString(), m_database);
    QCOMPARE(boxes.calls().size(), 0);
    QCOMPARE(fromSetting.DBPath, m_database);
    // A path taken from the setting is not marked as for this run only.
    QVERIFY(!fromSetting.DBPathForThisRun);

    AppState fromCommandLine;
    // The setting names a missing file, but the command line names a database, so the setting is
    // ignored and no box comes.
    Window b = openLogin(fromCommandLine, m_database, m_dir.filePath(QStringLiteral("nope.mdb")));
    QCOMPARE(boxes.calls().size(), 0);
    QCOMPARE(fromCommandLine.DBPath, m_database);
    QVERIFY(fromCommandLine.DBPathForThisRun); // the unload leaves the setting alone
}

void TestLogin::cancelEndsTheLogin()
{
    ScriptedDialogs boxes;
    AppState state;
    Window w = openLogin(state, m_database);
    typeAndPressOk(*w.login, QStringLiteral("Forvaltermann"), QStringLiteral("Hemmelig"));
    QVERIFY(w.login->LoginSucceeded);

    // A second window on the same state: Cancel rejects it, and its own LoginSucceeded stays false
    // although the earlier window succeeded.
    Window c = openLogin(state, m_database);
    QTest::mouseClick(c.login->findChild<QPushButton *>(QStringLiteral("cmdCancel")),
                      Qt::LeftButton);
    QVERIFY(!c.login->LoginSucceeded);
    QCOMPARE(c.login->result(), int(QDialog::Rejected));

    Window e = openLogin(state, m_database);
    // Escape closes the dialog without a login, as Cancel does.
    QTest::keyClick(e.login.get(), Qt::Key_Escape);
    QVERIFY(!e.login->LoginSucceeded);
    QVERIFY(!e.login->isVisible());
}

QString TestLogin::freshDataFolder(const QString &name)
{
    const QString home = m_dir.filePath(name);
    // Any folder left by an earlier row is removed, so the test starts without a database there;
    // callers unset XDG_DATA_HOME when they are done.
    QDir(home).removeRecursively();
    qputenv("XDG_DATA_HOME", QFile::encodeName(home));
    return home;
}

void TestLogin::relativeSettingIsTakenInTheUsersFolder_data()
{
    QTest::addColumn<QString>("setting"); // "" = no DBPath stored
    QTest::addColumn<QString>("file");    // <data> the user's data folder, <tmp> the test's folder
    // With no setting, the file is the default name inside the Portiva3 folder of the data folder.
    QTest::newRow("no setting") << ""
                                << "<data>/Portiva3/Brimo02.mdb";
    QTest::newRow("a bare name") << "Anlegg.mdb"
                                 << "<data>/Portiva3/Anlegg.mdb";
    // The path is cleaned, so "sites/.." drops out and leaves the same file as the bare name.
    QTest::newRow("a relative path") << "sites/../Anlegg.mdb"
                                     << "<data>/Portiva3/Anlegg.mdb";
    // An absolute setting is used as it stands, outside the data folder.
    QTest::newRow("an absolute path") << "<tmp>/elsewhere.mdb"
                                      << "<tmp>/elsewhere.mdb";
}

// The file the program opens is the same from every working folder (a desktop entry's start
// names none), and the message of a missing one names that file.
void TestLogin::relativeSettingIsTakenInTheUsersFolder()
{
    QFETCH(QString, setting);
    QFETCH(QString, file);
    const QString data = freshDataFolder(QStringLiteral("data"));
    setting.replace(QStringLiteral("<tmp>"), m_dir.path());
    // The expected path is cleaned so that it compares equal, character for character, with the
    // path the program reports.
    file = QDir::cleanPath(file.replace(QStringLiteral("<data>"), data)
                               .replace(QStringLiteral("<tmp>"), m_dir.path()));
    // Removed so that the first window in each working folder finds the file missing.
    QFile::remove(file);
    const QString previous = QDir::currentPath();
    // Two working folders at different depths: a path resolved against the working folder would
    // differ between them and fail the comparisons.
    for (const QString &folder : {QStringLiteral("first"), QStringLiteral("second/deeper")}) {
        QVERIFY(QDir().mkpath(m_dir.filePath(folder)));
        QDir::setCurrent(m_dir.filePath(folder));
        ScriptedDialogs boxes;
        AppState state;
        Window missing = openLogin(state, QString(), setting);
        QCOMPARE(boxes.calls().size(), 1);
        QCOMPARE(boxes.lastText().section(u'\n', 0, 0),
                 QStringLiteral("Databasen %1 finnes ikke.").arg(file));
        // The folder is there, ready for the file the message names.
        QVERIFY(QFileInfo(QFileInfo(file).absolutePath()).isDir());

        // Copied to the very path the message named, so the second window must open it without a
        // box.
        QVERIFY(QFile::copy(m_database, file));
        AppState opened;
        Window w = openLogin(opened, QString(), setting);
        // Still one call: the count covers both windows made under the same ScriptedDialogs.
        QCOMPARE(boxes.calls().size(), 1);
        QCOMPARE(opened.DBPath, file);
        QVERIFY(opened.BackupDatabasePath.startsWith(QFileInfo(file).absolutePath()));
        typeAndPressOk(*w.login, QStringLiteral("Forvaltermann"), QStringLiteral("Hemmelig"));
        QVERIFY(w.login->LoginSucceeded);
        // Removed so the next working folder again starts with the file missing.
        QVERIFY(QFile::remove(file));
    }
    QDir::setCurrent(previous);
    qunsetenv("XDG_DATA_HOME");
}

void TestLogin::chooseDatabaseWhenNoneOpens()
{
    // XDG_DATA_HOME points at an empty folder for this test and is unset at its end.
    freshDataFolder(QStringLiteral("choosing"));
    ScriptedDialogs boxes;
    AppState state;
    const QString missing = m_dir.filePath(QStringLiteral("gone.mdb"));
    Window w = openLogin(state, missing);
    frmLogin &login = *w.login;
    auto *choose = login.findChild<QPushButton *>(QStringLiteral("cmdChooseDatabase"));
    QVERIFY(choose);
    QCOMPARE(choose->text(), QStringLiteral("Velg database …"));
    QVERIFY(choose->isVisible());
    QVERIFY(boxes.lastText().contains(QStringLiteral("knappen «Velg database …»")));

    QStringList offered;
    QString answer;
    // Replaces the file dialog: it records the path offered as current and returns answer. An
    // empty answer is treated as a cancelled choice, as the next check shows.
    login.setFileChooser([&](QWidget *, const QString &current) {
        offered << current;
        return answer;
    });
    // Cancelled: nothing changes, nothing is said.
    QTest::mouseClick(choose, Qt::LeftButton);
    // The chooser is offered the missing path the window was started with.
    QCOMPARE(offered, QStringList{missing});
    QCOMPARE(boxes.calls().size(), 1);
    QVERIFY(choose->isVisible());

    // A file that is no database: said, and not kept.
    answer = m_dir.filePath(QStringLiteral("not-a-database.mdb"));
    {
        QFile f(answer);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    // A file that is no database is reported by name, and the button stays visible.
    QTest::mouseClick(choose, Qt::LeftButton);
    QCOMPARE(boxes.calls().size(), 2);
    QVERIFY2(boxes.lastText().contains(answer), qPrintable(boxes.lastText()));
    QVERIFY(choose->isVisible());
    // The failed choice is not kept: OK still reports the missing file named at the start.
    typeAndPressOk(login, QStringLiteral("Forvaltermann"), QStringLiteral("Hemmelig"));
    QCOMPARE(boxes.calls().size(), 3);
    QCOMPARE(boxes.lastText().section(u'\n', 0, 0),
             QStringLiteral("Databasen %1 finnes ikke.").arg(missing));
    QVERIFY(!login.LoginSucceeded);

    // A database: opened, kept for the next start (not for this run only), and logged in to.
    answer = m_database;
    QTest::mouseClick(choose, Qt::LeftButton);
    QCOMPARE(boxes.calls().size(), 3);
    // Once a database opens, the button hides again.
    QVERIFY(!choose->isVisible());
    QCOMPARE(state.DBPath, m_database);
    // A chosen file is kept for later starts, unlike a path given on the command line.
    QVERIFY(!state.DBPathForThisRun);
    QVERIFY(state.SharedConnection && state.SharedConnection->isOpen());
    // Focus moves to the user name, ready for typing.
    QCOMPARE(login.focusWidget(), login.findChild<QLineEdit *>(QStringLiteral("txtUserName")));
    // A refused password reads the chosen file again, not the one named at the start.
    typeAndPressOk(login, QStringLiteral("Forvaltermann"), QStringLiteral("feil"));
    QCOMPARE(boxes.lastText(), QStringLiteral("Invalid Password, try again!"));
    QCOMPARE(state.DBPath, m_database);
    typeAndPressOk(login, QStringLiteral("Forvaltermann"), QStringLiteral("Hemmelig"));
    QVERIFY(login.LoginSucceeded);
    // Unset so that later tests see the environment as it was before.
    qunsetenv("XDG_DATA_HOME");
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
