// The main window's key and user panels: the controls handed to the panel objects of admin/
// and their events connected to the handlers there.

#include "admin/FuturePeriods.h"
#include "admin/MainRecordsets.h"
#include "admin/panels/KeyPanel.h"
#include "admin/panels/KeyUsers.h"
#include "admin/panels/UserPanel.h"
#include "core/mainwindow/ModemWindowHost.h"
#include "core/mainwindow/UpDown.h"
#include "core/mainwindow/frmMain.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>

namespace portiva
{

// Forwards the modem dialogue's call to the window's ProcessNewUsers.
void ModemWindowHost::ProcessNewUsers()
{
    m_window.ProcessNewUsers();
}

void frmMain::ProcessNewUsers()
{
    // The waiting walk is made on first use and kept, so its state carries over from one call to
    // the next.
    if (!m_waitingWalk)
        m_waitingWalk = std::make_unique<WaitingWalk>();
    // Hands over the program state, the walk, a refresh of the key users list and the clock's
    // date.
    portiva::ProcessNewUsers(
        m_state, *m_waitingWalk, [this] { ShowKeyUsers(); }, today());
}

void frmMain::CLEAR_INPUT()
{
    m_userPanel->CLEAR_INPUT();
}

void frmMain::reloadQuietly()
{
    // Reopens every recordset through openAll rather than through OpenMainRecordsets.
    m_recordsets->openAll();
}

void frmMain::restartSendTimerForOperator()
{
    // An operator action always restarts the send timer with the fixed interval 3000.
    restartSendTimer(3000);
}

void frmMain::wireAdmin()
{
    UserPanelControls c;
    // The panel gets copies of the control pointers and the field lists; the widgets themselves
    // stay owned by the window.
    c.Txtfields = Txtfields;
    c.KeyTXT = KeyTXT;
    c.FraTid = FraTid;
    c.TilTid = TilTid;
    c.DTPickerFrom = DTPickerFrom;
    c.DTPickerTo = DTPickerTo;
    c.Saldo = Saldo;
    c.KontoLBL = KontoLBL;
    c.Label2 = Label2;
    c.TabStrip1 = TabStrip1;
    c.DataGrid1 = DataGrid1;

    UserPanelFlags flags;
    // These are pointers into the window's own members, so the panel reads and changes the same
    // flags the modem objects share. The window owns the panel, so it outlives it.
    flags.QueueNotEmpty = &QueueNotEmpty;
    flags.ManualSMSBusy = &ManualSMSBusy;
    flags.REGNYBRUKER = &REGNYBRUKER;
    flags.UserGridActive = &UserGridActive;
    flags.UserGridSortKey = &UserGridSortKey;
    // Needs m_keyUsers, which wireSubsystems made; the constructor runs wireSubsystems first.
    m_userPanel =
        std::make_unique<UserPanel>(m_state, *m_views, texts, *m_keyUsers, c, *this, flags);
    UserPanel *panel = m_userPanel.get();

    // The key panel works through the user panel and the recordsets, so it is made after both.
    m_keyPanel = std::make_unique<KeyPanel>(m_state, *m_views, *this, *panel, *m_recordsets,
                                            SMSRectxt, PhoneDisplay);
    KeyPanel *keys = m_keyPanel.get();

    connect(cmdNyBruker, &QPushButton::clicked, panel, &UserPanel::cmdNyBruker_Click);
    connect(CommandRegistrerBruker, &QPushButton::clicked, panel,
            &UserPanel::CommandRegistrerBruker_Click);
    connect(CommandSlettBruker, &QPushButton::clicked, panel, &UserPanel::CommandSlettBruker_Click);
    connect(CmdSMSDoor, &QPushButton::clicked, panel, &UserPanel::CmdSMSDoor_Click);
    connect(CommandSendSMS, &QPushButton::clicked, panel, &UserPanel::CommandSendSMS_Click);
    // The index has changed by now; rebuilds block the strip's signals.
    connect(TabStrip1, &QTabBar::currentChanged, panel, &UserPanel::TabStrip1_Click);
    connect(DTPickerFrom, &QDateEdit::dateChanged, panel, &UserPanel::DTPickerFrom_Change);
    connect(Saldo, &QLineEdit::textChanged, panel, &UserPanel::Saldo_Change);
    connect(UpDown3, &UpDown::downClick, panel, &UserPanel::UpDown3_DownClick);
    connect(UpDown3, &UpDown::upClick, panel, &UserPanel::UpDown3_UpClick);
    // A row change in the user grid is reported by the key users object and reaches the user panel
    // from there.
    connect(m_keyUsers.get(), &KeyUsers::rowChanged, panel, &UserPanel::UserGridRowChange);

    // A header click sorts; it must not select a column or move the current cell.
    QHeaderView *header = DataGrid1->horizontalHeader();
    // QTableView links the header's press and drag signals to its column selection; cutting both
    // links leaves the header with no selecting of its own.
    disconnect(header, &QHeaderView::sectionPressed, DataGrid1, nullptr);
    disconnect(header, &QHeaderView::sectionEntered, DataGrid1, nullptr);
    // Set explicitly because the header emits sectionClicked only for clickable sections.
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, panel, &UserPanel::UserGridSortColumn);

    // The key unit's stepper, and the received SMS viewer's stepper and arrows, all go to the key
    // panel.
    connect(UpDown1, &UpDown::downClick, keys, &KeyPanel::UpDown1_DownClick);
    connect(UpDown1, &UpDown::upClick, keys, &KeyPanel::UpDown1_UpClick);
    connect(UpDown2, &UpDown::downClick, keys, &KeyPanel::UpDown2_DownClick);
    connect(UpDown2, &UpDown::upClick, keys, &KeyPanel::UpDown2_UpClick);
    connect(ArrowLeft, &QToolButton::clicked, keys, &KeyPanel::ArrowLeft_Click);
    connect(ArrowRight, &QToolButton::clicked, keys, &KeyPanel::ArrowRight_Click);
}

} // namespace portiva
