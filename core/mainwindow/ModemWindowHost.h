/*
 * Adapts the main window to the ModemHost interface that the modem dialogue calls, so the dialogue
 * never sees frmMain itself. Each override works through the window held below; ProcessNewUsers,
 * for one, hands straight to the window's method.
 */
#pragma once

#include "modem/ModemHost.h"

namespace portiva
{

class frmMain;

// The main window as the modem dialogue sees it.
class ModemWindowHost : public ModemHost
{
public:
    explicit ModemWindowHost(frmMain &window) : m_window(window) {}
    void Write2StatusBox(const QString &MessageEntry) override;
    void setStatusPanel(int panel, const QString &text) override;
    void setModemResponse(const QString &text) override;
    QString modemOwnerShown() const override;
    void OpenMainRecordsets() override;
    void refreshKeyUsers() override;
    void ProcessNewUsers() override;
    void setWaitCursor(bool on) override;
    QDate today() const override;

private:
    // Held by reference, so the window must outlive this host.
    frmMain &m_window;
};

} // namespace portiva
