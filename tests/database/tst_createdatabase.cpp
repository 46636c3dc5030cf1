/*
 * Checks database creation and its command-line wrapper. createDatabase must make an encrypted
 * file with one operator and seeded Modem, Passwords and 227-row TBLLanguage tables. It must
 * refuse an existing file or an unusable folder and leave nothing behind. runCreateDatabaseCommand
 * takes the operator password from PORTIVA_ADMIN_PASSWORD and returns 0 or 1. It writes its
 * outcome in the phrase language to stdout or stderr, and can add demo data. initTestCase builds
 * one shared database and connection that several tests read; the other tests make their own files
 * under the temporary folder.
 */
#include "database/CreateDatabase.h"
#include "helper_sql.h"
#include "platform/phrase/Phrase.h"
#include "platform/vb/Error.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace portiva;
using test::rows;

namespace
{

// What fn writes to the stream's file descriptor (stdout or stderr).
QString written(FILE *stream, const std::function<void()> &fn)
{
    // Flushing first keeps output buffered earlier from landing in the capture.
    std::fflush(stream);
    QTemporaryFile capture;
    if (!capture.open())
        return QStringLiteral("(no capture)");
    const int fd = fileno(stream);
    // The duplicate keeps the original descriptor so it can be put back afterwards.
    const int saved = dup(fd);
    // Pointing the stream's descriptor at the temporary file catches everything written through
    // it, whether by C stdio or directly.
    dup2(capture.handle(), fd);
    fn();
    // Flushing again before restoring sends any text still buffered into the capture rather than
    // to the terminal.
    std::fflush(stream);
    // Restoring and closing the saved duplicate leaves the descriptor as it was, with no extra
    // handle open.
    dup2(saved, fd);
    close(saved);
    // Rewinds so readAll returns everything fn wrote.
    capture.seek(0);
    return QString::fromUtf8(capture.readAll());
}

} // namespace

class TestCreateDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileIsEncrypted();
    void opensOnlyWithTheDatabasePassword();
    void refusesExistingFile();
    void leavesNothingOnFailure_data();
    void leavesNothingOnFailure();
    void seedRows();
    void languageRows_data();
    void languageRows();
    void languageOrderAndCount();
    void commandReadsPasswordFromEnvironment();
    void commandSpeaksTheChosenLanguage_data();
    void commandSpeaksTheChosenLanguage();
    void demoData();

private:
    // Every path lies in the temporary folder, which QTemporaryDir removes with the test object by
    // default.
    QString freshPath(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_path;
    // Opened once in initTestCase and shared by the tests that read the made database.
    std::shared_ptr<Connection> m_connection;
};

void TestCreateDatabase::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_path = freshPath(QStringLiteral("made.db"));
    // The second argument becomes the operator's stored password, as seedRows checks.
    createDatabase(m_path, QStringLiteral("hemmelig"));
    // The connection key is the one databasePassword() returns, not the operator password given to
    // createDatabase.
    m_connection = Connection::open(buildConnectionString(m_path, QStringLiteral("buRtal")));
}

void TestCreateDatabase::fileIsEncrypted()
{
    const QByteArray header = test::fileHeader(m_path);
    QCOMPARE(header.size(), 16);
    // A plain SQLite file begins with the 16-byte "SQLite format 3" header; an encrypted one must
    // not.
    QVERIFY(!header.startsWith("SQLite format 3"));
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The seeded operator name must not appear in clear anywhere in the file.
    QVERIFY(!file.readAll().contains("Forvaltermann"));
}

void TestCreateDatabase::opensOnlyWithTheDatabasePassword()
{
    QCOMPARE(databasePassword(), QStringLiteral("buRtal"));
    try {
        // A wrong key must raise Error naming the absolute path, not open an unusable connection.
        Connection::open(buildConnectionString(m_path, QStringLiteral("wrong")));
        QFAIL("opened with a wrong key");
    } catch (const Error &e) {
        QCOMPARE(e.description(), QStringLiteral("Filen «%1» er ikke en database for dette "
                                                 "programmet, eller den har et annet passord.")
                                      .arg(QFileInfo(m_path).absoluteFilePath()));
    }
}

void TestCreateDatabase::refusesExistingFile()
{
    const QString path = freshPath(QStringLiteral("existing.db"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    try {
        // An existing file must be refused with a message naming its path and saying it already
        // exists, and its content must stay untouched.
        createDatabase(path, QString());
        QFAIL("overwrote an existing file");
    } catch (const Error &e) {
        QVERIFY2(e.description().contains(path), qPrintable(e.description()));
        QVERIFY(e.description().contains(QStringLiteral("finnes allerede")));
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep me"));
    // The made database itself is refused as well, and stays usable.
    QVERIFY_THROWS_EXCEPTION(portiva::Error, createDatabase(m_path, QString()));
    // Trying to create over the shared database must leave it readable, with its single Modem row.
    QCOMPARE(m_connection->scalar(QStringLiteral("SELECT count(*) FROM Modem")).toInt(), 1);
}

void TestCreateDatabase::leavesNothingOnFailure_data()
{
    QTest::addColumn<QString>("folder"); // in the test's folder; made as a file when "file"
    QTest::addColumn<QString>("kind");   // "missing", "file", "read-only"
    QTest::addColumn<QString>("said");   // %1 the folder as shown
    QTest::newRow("no such folder") << "no-such-folder/deeper"
                                    << "missing"
                                    << "Mappen «%1» finnes ikke, så ingen database er laget.";
    QTest::newRow("a file where the folder goes")
        << "plain-file"
        << "file"
        << "«%1» er ikke en mappe, så ingen database er laget.";
    QTest::newRow("a folder nobody may write in")
        << "read-only"
        << "read-only"
        << "Mappen «%1» kan ikke skrives i, så ingen database er laget.";
}

void TestCreateDatabase::leavesNothingOnFailure()
{
    QFETCH(QString, folder);
    QFETCH(QString, kind);
    QFETCH(QString, said);
    const QString dir = freshPath(folder);
    // Opening for writing makes an empty file where a folder is expected.
    if (kind == u"file") {
        QFile f(dir);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind == u"read-only") {
        QVERIFY(QDir().mkpath(dir));
        // Owner read and execute only; a user who can still write, such as root, cannot test this
        // case.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
        if (QFileInfo(dir).isWritable())
            QSKIP("this user may write in any folder");
    }
    // The database would go inside the folder, so each kind of folder problem is hit.
    const QString path = dir + QStringLiteral("/new.db");
    try {
        createDatabase(path, QString());
        QFAIL("made a database");
    } catch (const Error &e) {
        QCOMPARE(e.description(), said.arg(dir));
    }
    // A failed creation leaves no database file, and in the read-only folder no other file either.
    QVERIFY(!QFile::exists(path));
    if (kind == u"read-only")
        QVERIFY(QDir(dir).isEmpty());
    // An empty path is refused too.
    QVERIFY_THROWS_EXCEPTION(portiva::Error, createDatabase(QString(), QString()));
}

void TestCreateDatabase::seedRows()
{
    const QList<QVariantList> modem =
        rows(*m_connection, QStringLiteral("SELECT IMEICODE, ModemManufacturer, ModemName, "
                                           "ModemStatus, ModemOwner FROM Modem"));
    QCOMPARE(modem.size(), 1);
    // ModemStatus comes back as an integer, while the other columns are text.
    QCOMPARE(modem.at(0), (QVariantList{QStringLiteral("0"), QStringLiteral(" "),
                                        QStringLiteral(" "), qlonglong(0), QStringLiteral("?")}));
    const QList<QVariantList> operators = rows(
        *m_connection, QStringLiteral("SELECT USER_ID, Password, SecurityLevel FROM Passwords"));
    QCOMPARE(operators.size(), 1);
    QCOMPARE(operators.at(0), (QVariantList{QStringLiteral("Forvaltermann"),
                                            QStringLiteral("hemmelig"), QStringLiteral("6")}));
    // Apart from the seeded rows, these tables start empty.
    for (const char *table : {"KEYTable", "Katalog", "TBLbrukere", "NYEbrukere", "SMS_Sent",
                              "SMS_Received", "LOGGData"})
        QCOMPARE(m_connection->scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt(),
                 0);
}

void TestCreateDatabase::languageRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("norsk");
    QTest::addColumn<QString>("dansk");
    QTest::addColumn<QString>("svensk");
    QTest::newRow("first") << 1 << "&File"
                           << "&Filer"
                           << "&Arkiv";
    QTest::newRow("main window wins") << 10 << "PassWords"
                                      << "Adgangskoder"
                                      << "Lösenord";
    QTest::newRow("main window date") << 41 << "Dato Fra"
                                      << "Gyldig fra"
                                      << "Giltig från";
    QTest::newRow("most windows") << 63 << "Sikkerhetsnivå"
                                  << "Sikkerhedsniveau"
                                  << "Säkerhetsnivå";
    // Empty Danish and Swedish values here stand for Null columns, and an empty Norwegian value
    // for an empty, non-Null string, as languageRows checks.
    QTest::newRow("unused row") << 73 << ""
                                << ""
                                << "";
    QTest::newRow("tie, first window") << 109 << "&Oppdater"
                                       << "&Opdater"
                                       << "&Uppdatera";
    QTest::newRow("from and to") << 112 << "Til"
                                 << "Nummer"
                                 << "Nummer";
    QTest::newRow("empty default") << 127 << ""
                                   << ""
                                   << "";
    QTest::newRow("tie, print windows") << 140 << "SORTERING"
                                        << "SORTERING"
                                        << "SORTERING";
    QTest::newRow("two blanks kept") << 188 << "Normal  (N)"
                                     << "Normal  (N)"
                                     << "Normal  (N)";
    QTest::newRow("signature") << 207 << "Mvh Portiva3"
                               << "Mvh Portiva3"
                               << "Mvh Portiva3";
    QTest::newRow("leading blank kept") << 209 << " Husk Internasjonalt telefonnummer +47..."
                                        << " Husk internationalt telefonnummer +45..."
                                        << " Kom ihåg internationellt telefonnummer +46...";
    QTest::newRow("last unused") << 218 << ""
                                 << ""
                                 << "";
    QTest::newRow("outer blanks kept")
        << 221 << " SJEKK TELEFON NUMMER FOR RIKTIG ANTALL SIFFER !!!! "
        << " KONTROLLER TELEFONNUMMERET FOR RIGTIGT ANTAL CIFRE !!!! "
        << " KONTROLLERA ATT TELEFONNUMRET HAR RÄTT ANTAL SIFFROR !!!! ";
}

void TestCreateDatabase::languageRows()
{
    QFETCH(int, row);
    QFETCH(QString, norsk);
    QFETCH(QString, dansk);
    QFETCH(QString, svensk);
    const QList<QVariantList> r =
        rows(*m_connection,
             QStringLiteral("SELECT ID, Norsk, Dansk, Svensk FROM TBLLanguage WHERE rowid = %1")
                 .arg(row));
    QCOMPARE(r.size(), 1);
    // ID matches rowid for each seeded row.
    QCOMPARE(r.at(0).at(0), QVariant(qlonglong(row)));
    // Norwegian is never Null, even on an unused row.
    QVERIFY(!r.at(0).at(1).isNull());
    QCOMPARE(r.at(0).at(1).toString(), norsk);
    // An unused row leaves the other languages Null, as a site's own new row would.
    QCOMPARE(r.at(0).at(2).isNull(), dansk.isEmpty());
    // A Null value reads back as an empty string, so one comparison serves both used and unused
    // rows.
    QCOMPARE(r.at(0).at(2).toString(), dansk);
    QCOMPARE(r.at(0).at(3).isNull(), svensk.isEmpty());
    QCOMPARE(r.at(0).at(3).toString(), svensk);
}

void TestCreateDatabase::languageOrderAndCount()
{
    const QList<QVariantList> all =
        rows(*m_connection,
             QStringLiteral("SELECT ID, Norsk, Dansk, Svensk FROM TBLLanguage ORDER BY rowid"));
    // IDs run from 1 to 227 in rowid order and match languageSeedRows entry for entry.
    QCOMPARE(all.size(), 227);
    const QList<LanguageSeedRow> seed = languageSeedRows();
    int empty = 0;
    for (int i = 0; i < all.size(); ++i) {
        const QVariantList &r = all.at(i);
        QCOMPARE(r.at(0).toInt(), i + 1);
        QCOMPARE(r.at(1).toString(), seed.at(i).norsk);
        QCOMPARE(r.at(2).toString(), seed.at(i).dansk);
        QCOMPARE(r.at(3).toString(), seed.at(i).svensk);
        // Every row a window uses speaks all three languages.
        const bool used = !r.at(1).toString().isEmpty();
        // A row counts as used when its Norwegian text is non-empty; Danish and Swedish must be
        // non-empty exactly then.
        if (used != !r.at(2).toString().isEmpty() || used != !r.at(3).toString().isEmpty())
            QFAIL(qPrintable(QStringLiteral("row %1 lacks a translation").arg(i + 1)));
        empty += !used;
    }
    QCOMPARE(empty, 14); // 13 rows no window uses, and row 127
    // The unordered read the windows inherit comes back in the same order.
    const QList<QVariantList> plain =
        rows(*m_connection, QStringLiteral("select ID ,Norsk, Dansk, Svensk from TBLLanguage"));
    QCOMPARE(plain.size(), 227);
    // The plain read must also end on ID 227.
    QCOMPARE(plain.last().at(0).toInt(), 227);
}

void TestCreateDatabase::commandReadsPasswordFromEnvironment()
{
    const QString path = freshPath(QStringLiteral("command.db"));
    // The operator password comes from this variable; the second run finds the file and returns 1.
    qputenv("PORTIVA_ADMIN_PASSWORD", "fra miljøet");
    QCOMPARE(runCreateDatabaseCommand(path, false), 0);
    QCOMPARE(runCreateDatabaseCommand(path, false), 1); // exists now
    qunsetenv("PORTIVA_ADMIN_PASSWORD");
    auto c = Connection::open(buildConnectionString(path, databasePassword()));
    // The lookup uses a lowercase user name, yet must find the seeded operator with the password
    // from the environment.
    QCOMPARE(c->scalar(QStringLiteral("SELECT Password FROM Passwords WHERE USER_ID = ?"),
                       {QStringLiteral("forvaltermann")})
                 .toString(),
             QStringLiteral("fra miljøet"));
    // Without the demo flag, no key units are added.
    QCOMPARE(c->scalar(QStringLiteral("SELECT count(*) FROM KEYTable")).toInt(), 0);
}

void TestCreateDatabase::commandSpeaksTheChosenLanguage_data()
{
    QTest::addColumn<QString>("countryCode");
    QTest::addColumn<QStringList>("made");    // what a made database is told with
    QTest::addColumn<QStringList>("refused"); // what a refusal is told with
    QTest::newRow("Norwegian") << "47" << QStringList{"er laget", "Logg inn som Forvaltermann"}
                               << QStringList{"Kunne ikke lage databasen", "finnes allerede"};
    QTest::newRow("Danish") << "45" << QStringList{"er lavet", "Log ind som Forvaltermann"}
                            << QStringList{"Kunne ikke lave databasen", "findes allerede"};
    QTest::newRow("Swedish") << "46" << QStringList{"har skapats", "Logga in som Forvaltermann"}
                             << QStringList{"Kunde inte skapa databasen", "finns redan"};
}

// The command tells what it made, or why not, in one language: the operator's.
void TestCreateDatabase::commandSpeaksTheChosenLanguage()
{
    QFETCH(QString, countryCode);
    QFETCH(QStringList, made);
    QFETCH(QStringList, refused);
    const QString path = freshPath(QStringLiteral("told%1.db").arg(countryCode));
    qputenv("PORTIVA_ADMIN_PASSWORD", "demo");
    // The language is chosen by country code; it is reset to "47" before any check, so a failure
    // cannot leave other tests in another language.
    setPhraseLanguage(countryCode);
    int first = -1, second = -1;
    // The successful run must report on stdout, and the refused second run on stderr.
    const QString out = written(stdout, [&] { first = runCreateDatabaseCommand(path, false); });
    const QString err = written(stderr, [&] { second = runCreateDatabaseCommand(path, false); });
    setPhraseLanguage("47");
    qunsetenv("PORTIVA_ADMIN_PASSWORD");
    QCOMPARE(first, 0);
    QCOMPARE(second, 1);
    for (const QString &words : made)
        QVERIFY2(out.contains(words), qPrintable(out));
    for (const QString &words : refused)
        QVERIFY2(err.contains(words), qPrintable(err));
    // Neither stream may carry English wording.
    QVERIFY2(!err.contains("Could not") && !out.contains("Created"), qPrintable(out + err));
}

void TestCreateDatabase::demoData()
{
    const QString path = freshPath(QStringLiteral("demo.db"));
    // An empty admin password still lets the command succeed.
    qputenv("PORTIVA_ADMIN_PASSWORD", "");
    QCOMPARE(runCreateDatabaseCommand(path, true), 0);
    qunsetenv("PORTIVA_ADMIN_PASSWORD");
    auto c = Connection::open(buildConnectionString(path, databasePassword()));
    const QList<QVariantList> units = rows(
        *c, QStringLiteral("SELECT KeyNummer, KeyNavn, KeySikkerhet FROM KEYTable ORDER BY rid"));
    QCOMPARE(units.size(), 3);
    // Rows come back in rid order, so the first unit is the first one seeded.
    QCOMPARE(units.at(0), (QVariantList{QStringLiteral("+4791000001"), QStringLiteral("Hovedport"),
                                        QStringLiteral("4")}));
    QCOMPARE(units.at(1).at(1).toString(), QStringLiteral("Lagerdør"));
    QCOMPARE(units.at(2).at(0).toString(), QStringLiteral("+4691000003"));
    // The stored counts agree with the rights, as the catalogue recount would make them.
    const QList<QVariantList> mismatched =
        rows(*c, QStringLiteral("SELECT k.Bruker FROM Katalog k JOIN brukertillatelser b "
                                "ON b.Bruker = k.Bruker WHERE k.Tillatelser <> "
                                "CAST(b.antallavkeynummer AS TEXT)"));
    QVERIFY(mismatched.isEmpty());
    // For this user the card value is the number without "+47": "+4790000011" gives "90000011".
    QCOMPARE(c->scalar(QStringLiteral("SELECT BrukerKort FROM Katalog WHERE Bruker = "
                                      "'+4790000011'"))
                 .toString(),
             QStringLiteral("90000011"));
    // The status is matched with its trailing blank; three named users belong to the first unit.
    QCOMPARE(
        c->scalar(QStringLiteral("SELECT count(*) FROM Brukere WHERE KeyNummer = "
                                 "'+4791000001' AND Status = 'Aktiv ' AND Fornavn IS NOT NULL"))
            .toInt(),
        3);

    // The test fixture offers the same rows.
    TestDatabase fixture;
    fixture.addDemoData();
    // The fixture's demo data must give the same four catalogue rows.
    QCOMPARE(fixture.connection()->scalar(QStringLiteral("SELECT count(*) FROM Katalog")).toInt(),
             4);
    // A fresh connection must find the fixture's operator with its password.
    QCOMPARE(fixture.openConnection()
                 ->scalar(QStringLiteral("SELECT Password FROM Passwords WHERE USER_ID = ?"),
                          {QString::fromLatin1(TestDatabase::OperatorName)})
                 .toString(),
             QString::fromLatin1(TestDatabase::OperatorPassword));
}

QTEST_GUILESS_MAIN(TestCreateDatabase)
#include "tst_createdatabase.moc"
