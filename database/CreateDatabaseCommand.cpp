/*
 * Runs the command that creates a database file at a given path and can fill it with demonstration
 * data. The first operator's password comes from an environment variable or is read from standard
 * input. On a terminal the password is read with echo off and must be typed twice. The password is
 * settled before anything is written, so a missing or mismatched password leaves no file. Prompts
 * and errors go to stderr and only the final summary goes to stdout. The result is a process exit
 * code: 0 on success, 1 on any handled failure.
 */
#include "database/CreateDatabase.h"

#include "platform/db/Connection.h"
#include "platform/phrase/Phrase.h"
#include "platform/vb/Error.h"

#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace portiva
{

namespace
{

// Environment variable that supplies the password. When it is set, even to an empty value, it is
// used as is, with no prompt and no confirmation.
constexpr const char *PasswordVariable = "PORTIVA_ADMIN_PASSWORD";

// Reads one line from std::cin and returns nullopt on end of input or stream failure. With hidden
// set and stdin a terminal, echo is off during the read. A newline then goes to stderr, because
// the user's Enter was not echoed.
std::optional<QString> readLine(bool hidden)
{
    termios saved{};
    // Short-circuits, so tcgetattr runs only for a hidden read on a tty. If tcgetattr fails, echo
    // is left alone and nothing is restored later.
    const bool terminal = hidden && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH drops any typed-ahead input that has not been read yet before echo goes off.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool ok = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        // Restores echo even when getline failed, so the terminal is never left silent.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    if (!ok)
        return std::nullopt;
    return QString::fromStdString(line);
}

// The password from the environment, else asked twice on the terminal.
std::optional<QString> operatorPassword(QTextStream &err)
{
    // The environment takes precedence over the terminal, even when both are available.
    if (qEnvironmentVariableIsSet(PasswordVariable))
        return qEnvironmentVariable(PasswordVariable);
    // Checked here as well as in readLine, because the confirmation prompt is asked only on a tty.
    // Piped input supplies exactly one line.
    const bool terminal = isatty(STDIN_FILENO);
    err << phrase(u"Passord for operatøren %1: ", u"Adgangskode til operatøren %1: ",
                  u"Lösenord för operatören %1: ")
               .arg(QLatin1String(FirstOperatorName))
        << Qt::flush;
    const std::optional<QString> first = readLine(true);
    // Only end of input lands here. An empty line is an empty password, not a missing one.
    if (!first) {
        err << u'\n'
            << phrase(u"Ingen passord ble gitt.", u"Der blev ikke givet nogen adgangskode.",
                      u"Inget lösenord angavs.")
            << Qt::endl;
        return std::nullopt;
    }
    // With piped input such as "secret\n", the single line is accepted without a second read.
    if (!terminal)
        return first;
    err << phrase(u"Gjenta passordet: ", u"Gentag adgangskoden: ", u"Upprepa lösenordet: ")
        << Qt::flush;
    const std::optional<QString> second = readLine(true);
    // End of input on the second read counts as a mismatch. Either way the caller returns 1 before
    // creating anything.
    if (!second || *second != *first) {
        err << phrase(u"De to passordene er ulike; ingenting er laget.",
                      u"De to adgangskoder er forskellige; intet er lavet.",
                      u"De två lösenorden skiljer sig åt; ingenting har skapats.")
            << Qt::endl;
        return std::nullopt;
    }
    return first;
}

// Builds the success line from two messages joined by a space. The first carries the path and
// names the demo data when present. The second names the operator and uses the empty-password
// wording when the password was empty.
QString createdText(const QString &path, bool demo, bool emptyPassword)
{
    const QString made = demo ? phrase(u"Databasen %1 er laget, med demonstrasjonsdata.",
                                       u"Databasen %1 er lavet, med demonstrationsdata.",
                                       u"Databasen %1 har skapats, med demonstrationsdata.")
                              : phrase(u"Databasen %1 er laget.", u"Databasen %1 er lavet.",
                                       u"Databasen %1 har skapats.");
    const QString login =
        emptyPassword
            ? phrase(u"Logg inn som %1 med tomt passord, og sett operatørenes passord i PassWords.",
                     u"Log ind som %1 med tom adgangskode, og sæt operatørernes adgangskoder i "
                     u"PassWords.",
                     u"Logga in som %1 med tomt lösenord, och ange operatörernas lösenord i "
                     u"PassWords.")
            : phrase(u"Logg inn som %1, og sett operatørenes passord i PassWords.",
                     u"Log ind som %1, og sæt operatørernes adgangskoder i PassWords.",
                     u"Logga in som %1, och ange operatörernas lösenord i PassWords.");
    // Each message gets its own arg call, so a "%1" inside the path cannot be replaced again by
    // the operator name.
    return made.arg(path) + u' ' + login.arg(QLatin1String(FirstOperatorName));
}

} // namespace

// Returns the exit code. The file is created with the operator password, then optionally filled
// with demo data.
int runCreateDatabaseCommand(const QString &path, bool demo)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    // A refused password returns before createDatabase, so no file is touched.
    const std::optional<QString> password = operatorPassword(err);
    if (!password)
        return 1;
    try {
        createDatabase(path, *password);
        if (demo) {
            try {
                // A fresh connection is opened with databasePassword() for the demo data, separate
                // from whatever createDatabase used.
                std::shared_ptr<Connection> connection =
                    Connection::open(buildConnectionString(path, databasePassword()));
                // All demo rows share one transaction, which is committed only after addDemoData
                // returns without throwing.
                Connection::Transaction transaction(connection);
                addDemoData(*connection);
                transaction.commit();
            } catch (const Error &) {
                // By the time this handler runs, the try block's transaction and connection
                // objects have been destroyed. The rethrow lets the outer handler report the error
                // and return 1.
                QFile::remove(path); // a half-filled demonstration database is of no use
                throw;
            }
        }
    } catch (const Error &e) {
        // Only Error is caught here. Any other exception type leaves this function.
        err << phrase(u"Kunne ikke lage databasen %1: %2", u"Kunne ikke lave databasen %1: %2",
                      u"Kunde inte skapa databasen %1: %2")
                   .arg(path, e.description())
            << Qt::endl;
        return 1;
    }
    // The empty-password check selects which login hint is printed.
    out << createdText(path, demo, password->isEmpty()) << Qt::endl;
    return 0;
}

} // namespace portiva
