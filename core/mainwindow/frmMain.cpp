/*
 * Builds and wires the main window. The constructor lays out the menus and controls, then creates
 * the subsystem objects that work on those controls. It then connects the menus, installs the
 * default help opener, registers the window with the window registry and sets up the modem. Most
 * public procedures here only forward to those subsystem objects. Settings come from an injected
 * store or, when none was given, from a store the window creates and owns on first use.
 */
#include "core/mainwindow/frmMain.h"

#include "admin/FuturePeriods.h"
#include "admin/MainRecordsets.h"
#include "admin/MainViews.h"
#include "admin/panels/KeyPanel.h"
#include "admin/panels/KeyUsers.h"
#include "admin/panels/MainViewBoxes.h"
#include "admin/panels/UserPanel.h"
#include "core/DatabaseMenu.h"
#include "core/HelpFile.h"
#include "core/mainwindow/ModemWindowHost.h"
#include "core/mainwindow/WindowFactory.h"
#include "modem/ModemSession.h"
#include "modem/panels/LinkPanel.h"
#include "platform/settings/Settings.h"
#include "platform/ui/WindowRegistry.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QTimer>
#include <QUrl>

namespace portiva
{

// The clock defaults to the system date; setClock replaces it, which lets today() be fixed.
frmMain::frmMain(AppState &state, QWidget *parent)
    : QMainWindow(parent), m_state(state), m_views(std::make_unique<MainViews>()),
      m_today([] { return QDate::currentDate(); })
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QCoreApplication::applicationName());
    buildMenus();
    buildControls();
    // Runs after buildControls, because it copies the control pointers into the subsystems, and
    // before wireAdmin, which uses the key users and recordsets made here.
    wireSubsystems();
    wireAdmin();
    connectMenus();
    // An empty opener installs the default one.
    setHelpOpener({});

    // Activation means the operator moved between the program's own forms, never a box.
    registerForm(this);
    // The registry reports every registered form, so only this window's own activation and
    // deactivation are acted on.
    connect(&WindowRegistry::instance(), &WindowRegistry::formActivated, this,
            [this](QWidget *form) {
                if (form == this)
                    Form_Activate();
            });
    connect(&WindowRegistry::instance(), &WindowRegistry::formDeactivated, this,
            [this](QWidget *form) {
                if (form == this)
                    Form_Deactivate();
            });
    // The modem is set up last, once every other subsystem exists.
    setupModem();
}

frmMain::~frmMain() = default;

void frmMain::wireSubsystems()
{
    // The view boxes below take these recordsets, so the recordsets must be made first.
    m_recordsets = std::make_unique<MainRecordsets>(m_state, *m_views);
    MainViewBoxesControls rc;
    rc.KeyTXT = KeyTXT;
    rc.SMSRectxt = SMSRectxt;
    rc.Modemdata = Modemdata;
    rc.LblModemStatus = LblModemStatus;
    rc.Image1 = Image1;
    rc.Image2 = Image2;
    rc.PhoneOn = PhoneOn;
    rc.PhoneOff = PhoneOff;
    rc.PhoneDisplay = PhoneDisplay;
    // Panel 1 is the modem and link panel of the status bar.
    rc.statusPanel1 = statusPanel(1);
    rc.txtHostName = txtHostName;
    m_viewBoxes = std::make_unique<MainViewBoxes>(m_state, *m_recordsets, rc);

    KeyUsersControls kc;
    // The key users read the key number from the first key field.
    kc.keyNumber = KeyTXT[0];
    kc.TabStrip1 = TabStrip1;
    kc.DataGrid1 = DataGrid1;
    kc.NummerLBL = NummerLBL;
    kc.EtternavnLBL = EtternavnLBL;
    kc.FornavnLBL = FornavnLBL;
    kc.DatoLBL1 = DatoLBL1;
    kc.DatoLBL2 = DatoLBL2;
    kc.KontoLBL = KontoLBL;
    kc.StatusLBL = StatusLBL;
    m_keyUsers = std::make_unique<KeyUsers>(m_state, *m_views, texts, UserGridSortKey, kc);

    m_dbMenu = std::make_unique<DatabaseMenu>(m_state, this, *this);
}

bool frmMain::databaseWorkRefused() const
{
    // Database work is refused while the queue worker runs, while messages are being read, or
    // while a modem exchange is under way.
    return QueueWorkerBusy || ReadingMessages || exchangeInProgress();
}

QList<QTimer *> frmMain::timersHeldStill() const
{
    return {TimerCom, TimerSEND_SMS};
}

DatabaseMenuTexts frmMain::databaseMenuTexts() const
{
    // The braced list fills the DatabaseMenuTexts fields in their declared order.
    return {texts.WaitForSendingText, texts.CompactWarningText, texts.CompactDoneText,
            texts.CompactFailedText};
}

void frmMain::setHelpOpener(std::function<bool(const QString &)> opener)
{
    if (!opener) {
        // The default reports false without trying when desktopHasHtmlViewer finds no viewer.
        // Otherwise it opens the path as a local file URL through the desktop's handler.
        opener = [](const QString &path) {
            return desktopHasHtmlViewer() && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        };
    }
    m_helpOpener = std::move(opener);
}

void frmMain::setSettings(Settings *settings)
{
    m_settings = settings;
    // Passed on to the modem session as well when it already exists, so that both use one store.
    if (m_modem)
        m_modem->setSettings(settings);
}

Settings &frmMain::settings()
{
    // When no store was injected, one is created and owned here on first use; later calls return
    // that same store.
    if (!m_settings) {
        m_ownSettings = std::make_unique<Settings>();
        setSettings(m_ownSettings.get());
    }
    return *m_settings;
}

void frmMain::OpenMainRecordsets()
{
    m_recordsets->OpenMainRecordsets();
}

void frmMain::ShowKeyUsers()
{
    m_keyUsers->ShowKeyUsers();
}

void frmMain::OpenDatabase()
{
    m_dbMenu->OpenDatabase();
}

void frmMain::mnuFileDatabase_Click()
{
    m_dbMenu->mnuFileDatabase_Click();
}

void frmMain::mnuFileCompactDatabase_Click()
{
    m_dbMenu->mnuFileCompactDatabase_Click();
}

void frmMain::ReceiveData(const QString &)
{
    // Public since the first version of the program; nothing ever called it with work to do.
}

} // namespace portiva
