#include "database/CreateDatabase.h"

#include "database/DatabaseLog.h"
#include "platform/db/Connection.h"
#include "platform/db/DbTexts.h"
#include "platform/db/Recordset.h"
#include "platform/phrase/Phrase.h"
#include "platform/vb/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

// Kept outside the namespace, where Q_INIT_RESOURCE can be used; resourceText calls it before
// every read.
static void initDatabaseResources()
{
    // The resources live in a static library: referencing the initialiser keeps them linked.
    Q_INIT_RESOURCE(database);
}

namespace portiva
{

namespace
{

// Shared by languageSeedRows for every way the language table can be wrong: a bad line or the
// wrong row count.
QString damagedLanguageTableText()
{
    return phrase(u"Programmets innebygde språktabell er skadet, så ingen database er laget. "
                  u"Installer programmet på nytt.",
                  u"Programmets indbyggede sprogtabel er beskadiget, så ingen database er lavet. "
                  u"Installér programmet igen.",
                  u"Programmets inbyggda språktabell är skadad, så ingen databas har skapats. "
                  u"Installera programmet på nytt.");
}

// A new file needs a folder to go into: when that is what is missing, the message names the
// folder, not the file.
void requireFolderFor(const QString &path)
{
    // The folder is the parent of the absolute path, so a relative file name is judged against the
    // current working folder.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    const QString shown =
        QStringLiteral("«") + QDir::toNativeSeparators(folder.filePath()) + QStringLiteral("»");
    // Checked in this order, and the first failing check throws: a missing folder, then a path
    // that is not a folder, then a folder that cannot be written in.
    if (!folder.exists())
        throw Error(phrase(u"Mappen %1 finnes ikke, så ingen database er laget.",
                           u"Mappen %1 findes ikke, så ingen database er lavet.",
                           u"Mappen %1 finns inte, så ingen databas har skapats.")
                        .arg(shown));
    if (!folder.isDir())
        throw Error(phrase(u"%1 er ikke en mappe, så ingen database er laget.",
                           u"%1 er ikke en mappe, så ingen database er lavet.",
                           u"%1 är inte en mapp, så ingen databas har skapats.")
                        .arg(shown));
    if (!folder.isWritable())
        throw Error(phrase(u"Mappen %1 kan ikke skrives i, så ingen database er laget.",
                           u"Mappen %1 kan ikke skrives i, så ingen database er lavet.",
                           u"Det går inte att skriva i mappen %1, så ingen databas har skapats.")
                        .arg(shown));
}

QString resourceText(const QString &name)
{
    initDatabaseResources();
    // Read whole from the embedded :/database/ folder and decoded as UTF-8; a resource that cannot
    // be opened throws.
    QFile file(QStringLiteral(":/database/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(phrase(u"Programmet mangler sin databasebeskrivelse %1, så ingen database er "
                           u"laget. Installer programmet på nytt.",
                           u"Programmet mangler sin databasebeskrivelse %1, så ingen database er "
                           u"lavet. Installér programmet igen.",
                           u"Programmet saknar sin databasbeskrivning %1, så ingen databas har "
                           u"skapats. Installera programmet på nytt.")
                        .arg(name));
    return QString::fromUtf8(file.readAll());
}

void seed(Connection &connection, const QString &adminPassword, const QList<LanguageSeedRow> &texts)
{
    // The Modem row starts with the same values releaseModemRow writes when a workstation gives
    // the modem up, so a new file starts as a released one does.
    connection.exec(QStringLiteral("INSERT INTO Modem (IMEICODE, ModemManufacturer, ModemName, "
                                   "ModemStatus, ModemOwner) VALUES (?, ?, ?, ?, ?)"),
                    {QStringLiteral("0"), QStringLiteral(" "), QStringLiteral(" "), false,
                     QStringLiteral("?")});
    connection.exec(
        QStringLiteral("INSERT INTO Passwords (USER_ID, Password, SecurityLevel) VALUES (?, ?, ?)"),
        {QString::fromLatin1(FirstOperatorName), adminPassword,
         QString::fromLatin1(FirstOperatorLevel)});
    // An unused row keeps its empty Norwegian cell, so that the windows' own defaults apply
    // there; its other languages stay Null, as a site's own new rows would be.
    const auto orNull = [](const QString &text) {
        return text.isEmpty() ? QVariant() : QVariant(text);
    };
    // Rows are numbered from 1 into both rid and ID: the first seed row, texts[0], becomes row 1.
    for (int row = 1; row <= texts.size(); ++row) {
        const LanguageSeedRow &t = texts.at(row - 1);
        connection.exec(QStringLiteral("INSERT INTO TBLLanguage (rid, ID, Norsk, Dansk, Svensk) "
                                       "VALUES (?, ?, ?, ?, ?)"),
                        {row, row, t.norsk, orNull(t.dansk), orNull(t.svensk)});
    }
}

void removeDatabaseFiles(const QString &path)
{
    // Removes the file and SQLite's -journal, -wal and -shm companions; a file that is not there
    // is simply not removed.
    for (const QString &suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
}

} // namespace

QString schemaSql()
{
    return resourceText(QStringLiteral("schema.sql"));
}

QList<LanguageSeedRow> languageSeedRows()
{
    QList<LanguageSeedRow> texts;
    // Empty lines are skipped, so a final newline adds no row.
    const QStringList lines = resourceText(QStringLiteral("language.txt")).split(u'\n');
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        // "row<TAB>Norsk<TAB>Dansk<TAB>Svensk": blanks in the texts count, so nothing is trimmed.
        const QStringList cells = line.split(u'\t');
        // The first cell must be the running number: the fifth non-empty line must start with 5. A
        // missing or repeated number, a non-number (which toInt reads as 0), or a line with other
        // than four cells throws.
        if (cells.size() != 4 || cells.at(0).toInt() != texts.size() + 1)
            throw Error(damagedLanguageTableText());
        texts.append({cells.at(1), cells.at(2), cells.at(3)});
    }
    // A table cut short or with extra rows is refused as a whole.
    if (texts.size() != LanguageRowCount)
        throw Error(damagedLanguageTableText());
    return texts;
}

bool addIndexes(const std::shared_ptr<Connection> &connection)
{
    try {
        const QString script = resourceText(QStringLiteral("indexes.sql"));
        // Only names written in exactly this form are counted; a script naming none counts as
        // complete and is not run.
        static const QRegularExpression name(QStringLiteral("CREATE INDEX IF NOT EXISTS (\\w+)"));
        auto have = Recordset::open(
            connection, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"));
        QSet<QString> present;
        for (; !have->EOF(); have->MoveNext())
            present.insert(have->toText(0));
        bool complete = true;
        // A single missing index makes the whole script run; the IF NOT EXISTS of the matched
        // statements leaves the indexes already there alone.
        for (auto m = name.globalMatch(script); m.hasNext();) {
            if (!present.contains(m.next().captured(1)))
                complete = false;
        }
        if (complete)
            return true;
        Connection::Transaction transaction(connection);
        connection->exec(script);
        transaction.commit();
        return true;
    } catch (const std::exception &e) {
        qCInfo(lcDatabase).noquote()
            << "Not done: adding the look-up indexes (the file works without them) -" << e.what();
        return false;
    }
}

bool rebuildTextIndexes(const std::shared_ptr<Connection> &connection)
{
    // The text indexes count as current once user_version has reached TextIndexesVersion;
    // createDatabase sets it on a new file, so only older files are rebuilt.
    const auto marked = [&connection] {
        return connection->scalar(QStringLiteral("PRAGMA user_version")).toLongLong() >=
               TextIndexesVersion;
    };
    try {
        if (marked())
            return true;
        Connection::Transaction transaction(connection);
        // Another workstation may have done it while this one waited for the lock.
        if (marked())
            return true;
        // REINDEX with a collation name rebuilds every index that uses NOCASE. The version is
        // raised in the same transaction, so the mark is set only if the rebuild commits.
        connection->exec(QStringLiteral("REINDEX NOCASE"));
        connection->exec(QStringLiteral("PRAGMA user_version = %1").arg(TextIndexesVersion));
        transaction.commit();
        return true;
    } catch (const std::exception &e) {
        qCInfo(lcDatabase).noquote()
            << "Not done: building the text indexes again (tried at the next opening) -"
            << e.what();
        return false;
    }
}

void createDatabase(const QString &path, const QString &adminPassword)
{
    if (path.trimmed().isEmpty())
        throw Error(phrase(u"Ingen databasefil er oppgitt, så ingen database er laget.",
                           u"Ingen databasefil er angivet, så ingen database er lavet.",
                           u"Ingen databasfil angavs, så ingen databas har skapats."));
    // Anything already at the path, file or folder, is refused.
    if (QFileInfo::exists(path))
        throw Error(databaseExistsText(path));
    requireFolderFor(path);
    const QString schema = schemaSql();
    const QList<LanguageSeedRow> texts = languageSeedRows(); // fail before any file exists
    std::shared_ptr<Connection> connection;
    try {
        // A failure while creating may still leave a file behind, which the catch removes.
        connection = Connection::create(path, databasePassword());
    } catch (...) {
        removeDatabaseFiles(path); // nothing was there before: whatever exists now is ours
        throw;
    }
    try {
        {
            Connection::Transaction transaction(connection);
            connection->exec(schema);
            connection->exec(resourceText(QStringLiteral("indexes.sql")));
            // A new file is built with its indexes already in the current form, so
            // rebuildTextIndexes finds the mark and does nothing.
            connection->exec(QStringLiteral("PRAGMA user_version = %1").arg(TextIndexesVersion));
            seed(*connection, adminPassword, texts);
            transaction.commit();
        }
        connection->close();
    } catch (...) {
        // The connection is closed and released before its files are removed.
        connection->close();
        connection.reset();
        removeDatabaseFiles(path);
        throw;
    }
}

} // namespace portiva
