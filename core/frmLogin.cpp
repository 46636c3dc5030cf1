/*
 * The login dialog opens the database itself and, while none is open, offers a button to choose
 * one; OK checks the typed name and password against the Passwords table held in adoPrimaryRS.
 * Every open goes through OpenLoginDatabase, which first drops the recordset, so whether
 * adoPrimaryRS is set tells both showDatabaseChoice and cmdOK_Click whether a database is open. A
 * file chosen here is kept only if it opens; otherwise the earlier choice comes back.
 */
#include "core/frmLogin.h"

#include "core/DatabaseMenu.h"
#include "core/DatabasePaths.h"
#include "core/LoginCheck.h"
#include "core/SystemNames.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/Guard.h"
#include "platform/settings/Settings.h"
#include "platform/ui/WindowRegistry.h"
#include "programstate/AppState.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace portiva
{

frmLogin::frmLogin(AppState &state, Settings &settings, const QString &commandLineDatabase,
                   QWidget *parent)
    : QDialog(parent), m_state(state), m_settings(settings),
      m_commandLineDatabase(commandLineDatabase), m_fileChooser(&DatabaseMenu::chooseDatabaseFile),
      m_txtUserName(new QLineEdit(this)), m_txtPassword(new QLineEdit(this)),
      m_txtComputerName(new QLineEdit(this)),
      m_cmdChooseDatabase(new QPushButton(chooseDatabaseCaption(), this))
{
    setObjectName(QStringLiteral("frmLogin"));
    registerForm(this);
    setWindowTitle(QStringLiteral("Login"));

    m_txtUserName->setObjectName(QStringLiteral("txtUserName"));
    m_txtPassword->setObjectName(QStringLiteral("txtPassword"));
    m_txtPassword->setEchoMode(QLineEdit::Password);
    m_txtComputerName->setObjectName(QStringLiteral("txtComputerName"));

    auto *grid = new QGridLayout;
    const QStringList captions = {QStringLiteral("User ID:"), QStringLiteral("Password:"),
                                  QStringLiteral("Machine ID:")};
    const QList<QLineEdit *> boxes = {m_txtUserName, m_txtPassword, m_txtComputerName};
    for (int i = 0; i < captions.size(); ++i) {
        auto *label = new QLabel(captions.at(i), this);
        label->setObjectName(QStringLiteral("lblLabels(%1)").arg(i));
        label->setBuddy(boxes.at(i));
        grid->addWidget(label, i, 0);
        grid->addWidget(boxes.at(i), i, 1);
    }

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cmdChooseDatabase->setObjectName(QStringLiteral("cmdChooseDatabase"));
    // Not auto-default, so Enter in a text box still presses OK rather than the choose button.
    m_cmdChooseDatabase->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cmdChooseDatabase);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &frmLogin::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &frmLogin::cmdCancel_Click);
    connect(m_cmdChooseDatabase, &QPushButton::clicked, this, &frmLogin::cmdChooseDatabase_Click);

    Form_Load();
}

frmLogin::~frmLogin() = default;

void frmLogin::Form_Load()
{
    // A failure to open is caught by guarded and the window still opens; showDatabaseChoice runs
    // outside it, so the choose button appears for that case.
    guarded([this] {
        m_txtUserName->setText(systemUserName());
        m_txtComputerName->setText(systemComputerName());
        OpenLoginDatabase();
    });
    showDatabaseChoice();
}

QString frmLogin::databaseToOpen() const
{
    if (!m_chosenDatabase.isEmpty())
        return m_chosenDatabase;
    if (!m_commandLineDatabase.isEmpty())
        return m_commandLineDatabase;
    // With no setting, "Brimo02.mdb" names that file in the user's data folder.
    const QString file =
        databaseFileFor(m_settings.text(QStringLiteral("DBpath"), QStringLiteral("Brimo02.mdb")));
    // Made at once, so that the file the message names can be made there, or chosen from it.
    if (file.startsWith(userDatabaseFolder() + u'/'))
        QDir().mkpath(userDatabaseFolder());
    return file;
}

void frmLogin::OpenLoginDatabase()
{
    // Dropped first, so that any failure below leaves no recordset and the dialog treats the
    // database as not open.
    adoPrimaryRS.reset();
    const QString path = databaseToOpen();
    // Before a login nothing else in the program can choose a file: the message says which
    // file was looked for and how to choose or make another.
    try {
        setDatabasePath(m_state, path);
        // True only when the command line's file is being opened and nothing was chosen in this
        // window.
        m_state.DBPathForThisRun = m_chosenDatabase.isEmpty() && !m_commandLineDatabase.isEmpty();
        m_state.SharedConnection = Connection::open(m_state.ConnectionString);
        auto passwords =
            Recordset::open(m_state.SharedConnection,
                            QStringLiteral("select USER_ID,Password,SecurityLevel from Passwords"));
        passwords->setSort(QStringLiteral("USER_ID"));
        adoPrimaryRS = std::move(passwords);
    } catch (const std::exception &e) {
        // Every failure, a path too short included, reaches the operator as the start-up text
        // naming the file looked for.
        throw Error(startupDatabaseFailureText(path, errorDescription(e)));
    }
}

void frmLogin::showDatabaseChoice()
{
    // Shown only while no password table is open, hidden as soon as one is.
    m_cmdChooseDatabase->setVisible(!adoPrimaryRS);
}

void frmLogin::cmdChooseDatabase_Click()
{
    // The chooser opens at the file that would be opened now; with no chooser set, the click does
    // nothing.
    const QString chosen = m_fileChooser ? m_fileChooser(this, databaseToOpen()) : QString();
    if (chosen.isEmpty())
        return; // cancelled: the login stays as it was
    const QString previous = m_chosenDatabase;
    // Stored absolute, resolved against the working folder at the moment of choosing.
    m_chosenDatabase = QFileInfo(chosen).absoluteFilePath();
    // A file that does not open is said so and is not kept: the next try is the file before it.
    if (!guarded([this] { OpenLoginDatabase(); }))
        m_chosenDatabase = previous;
    showDatabaseChoice();
    if (adoPrimaryRS) {
        // The login starts now, as it would have with this file: at the user name.
        m_txtUserName->selectAll();
        m_txtUserName->setFocus();
    }
}

void frmLogin::selectPassword()
{
    m_txtPassword->selectAll();
    m_txtPassword->setFocus();
}

void frmLogin::cmdOK_Click()
{
    guarded([this] {
        m_state.CurrentUserName = m_txtUserName->text();
        m_state.CurrentComputerName = m_txtComputerName->text();
        // Names are stored in state before the check, so they hold the typed values even when the
        // login is refused.
        if (!adoPrimaryRS) {
            // The database did not open at load: try again, and say why when it still fails.
            const bool opened = guarded([this] { OpenLoginDatabase(); });
            showDatabaseChoice();
            if (!opened) {
                selectPassword();
                return;
            }
        }
        // verify moves to the first row and searches USER_ID each time, so the recordset's
        // position after earlier tries does not matter.
        const LoginResult result =
            LoginCheck::verify(*adoPrimaryRS, m_txtUserName->text(), m_txtPassword->text());
        switch (result.outcome) {
        case LoginResult::Outcome::Accepted:
            // The level may be empty when the row stores none.
            m_state.CurrentSecurityLevel = result.level;
            LoginSucceeded = true;
            accept();
            return;
        case LoginResult::Outcome::Failed:
            dialogs().msgBox(result.description);
            selectPassword();
            return;
        case LoginResult::Outcome::Refused:
            dialogs().msgBox(QStringLiteral("Invalid Password, try again!"), Dialogs::Buttons::Ok,
                             QStringLiteral("Login"));
            selectPassword();
            // Re-read the table, so a password changed at another workstation counts.
            guarded([this] { OpenLoginDatabase(); });
            showDatabaseChoice();
            return;
        }
    });
}

void frmLogin::cmdCancel_Click()
{
    reject();
}

void frmLogin::reject()
{
    // Cleared here so that Esc, the close box and Cancel all end the login the same way.
    LoginSucceeded = false;
    QDialog::reject();
}

} // namespace portiva
