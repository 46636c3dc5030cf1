#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;

namespace portiva
{

struct AppState;
class Recordset;
class Settings;

// The modal login window. It opens the database for the first time (DBPath, the derived paths,
// ConnectionString, SharedConnection) and lets in only an operator whose name and password
// match a row of Passwords.
class frmLogin : public QDialog
{
    Q_OBJECT
public:
    // commandLineDatabase, when not empty, is used in place of the "DBpath" setting.
    frmLogin(AppState &state, Settings &settings, const QString &commandLineDatabase = {},
             QWidget *parent = nullptr);
    ~frmLogin() override;

    bool LoginSucceeded = false;

    void Form_Load();
    void cmdOK_Click();
    void cmdCancel_Click();

    // Esc and the close box end the login the way Cancel does.
    void reject() override;

    // While no database is open: asks for a database file (as the File menu's "&Database"
    // does) and opens it; a file that opens becomes the database kept for the next start.
    void cmdChooseDatabase_Click();
    // Asks for a database file; an empty result means the operator cancelled.
    using FileChooser = std::function<QString(QWidget *parent, const QString &currentPath)>;
    void setFileChooser(FileChooser chooser) { m_fileChooser = std::move(chooser); }

private:
    void OpenLoginDatabase();
    // The file to open: the one chosen here, else the command line's, else the setting's.
    QString databaseToOpen() const;
    void showDatabaseChoice();
    void selectPassword();

    AppState &m_state;
    Settings &m_settings;
    QString m_commandLineDatabase;
    QString m_chosenDatabase;
    FileChooser m_fileChooser;
    std::shared_ptr<Recordset> adoPrimaryRS;
    QLineEdit *m_txtUserName;
    QLineEdit *m_txtPassword;
    QLineEdit *m_txtComputerName;
    QPushButton *m_cmdChooseDatabase;
};

} // namespace portiva
