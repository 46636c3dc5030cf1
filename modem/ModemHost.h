#pragma once

#include "platform/vb/Vb.h"

#include <QDate>
#include <QString>

namespace portiva
{

// What the modem dialogue needs of the window that owns it. Every call has a harmless
// default so that headless code and tests override only what they look at.
class ModemHost
{
public:
    virtual ~ModemHost() = default;
    // Appends to the status box (txtMessages).
    virtual void Write2StatusBox(const QString &MessageEntry) { (void)MessageEntry; }
    // Status bar panel 1-based as the window numbers them (2 receive, 3 send).
    virtual void setStatusPanel(int panel, const QString &text)
    {
        (void)panel;
        (void)text;
    }
    // The ModemResponse caption (not dispatched from here).
    virtual void setModemResponse(const QString &text) { (void)text; }
    // Modemdata(3): the owner of the Modem row as the window shows it.
    virtual QString modemOwnerShown() const { return {}; }
    // Reloads the main window's recordsets and the modem display (frmMain::OpenMainRecordsets).
    virtual void OpenMainRecordsets() {}
    // The user grid follows what changed since it was read (KeyUsers::refreshIfChanged).
    virtual void refreshKeyUsers() {}
    // The reload after modem work: the views, then the user grid, since the modem road and
    // other workstations change rights with no operator action to reload it.
    void reloadAfterModemWork()
    {
        OpenMainRecordsets();
        refreshKeyUsers();
    }
    virtual void ProcessNewUsers() {}
    virtual void setWaitCursor(bool on) { (void)on; }
    // A message box could not be shown headless; windows route it to the dialog service.
    virtual void beep() {}
    // The window's day (tests set it), and the system's short date of a day.
    virtual QDate today() const { return QDate::currentDate(); }
    virtual QString shortDateText(const QDate &day) const { return vb::shortDateText(day); }
};

} // namespace portiva
