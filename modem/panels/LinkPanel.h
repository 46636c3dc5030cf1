#pragma once

#include "modem/LinkView.h"

#include <QList>
#include <QObject>

class QAction;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QWidget;

namespace portiva
{

class ModemSession;

// The window's controls the link handlers change; any may be missing.
struct ModemWidgets {
    QAction *mnuComPortCom[4] = {};
    QAction *mnuComPortComNone = nullptr, *mnuComPortComOther = nullptr,
            *mnuComPortWinsock = nullptr;
    QAction *mnuSMSSendingsbekreftelseAv = nullptr, *mnuSMSSendingsbekreftelsePå = nullptr;
    QLineEdit *txtHostName = nullptr, *txtPort = nullptr;
    QPushButton *cmdConnect = nullptr, *cmdDisconnect = nullptr, *Command2 = nullptr,
                *Command3 = nullptr, *ComShowCom = nullptr;
    QTextEdit *rtfTerminalScreen = nullptr;
    // The network-modem group shown only while the network modem is chosen.
    QList<QWidget *> networkGroup;
};

// The main window's link menu and network-modem panel: the handlers of their items and
// buttons (connected to the controls given), which hand the operator's choice to the modem
// session, and the controls, which show what the session did with it (LinkView) and what the
// modem said (the terminal view).
class LinkPanel : public QObject, public LinkView
{
    Q_OBJECT
public:
    LinkPanel(ModemSession &session, const ModemWidgets &widgets, QObject *parent = nullptr);
    ~LinkPanel() override;

    void mnuComPortCom_Click(int n);
    void mnuComPortComNone_Click();
    void mnuComPortComOther_Click();
    void mnuComPortWinsock_Click();
    void cmdConnect_Click();
    void cmdDisconnect_Click();
    void Command2_Click();
    void Command3_Click();
    void ComShowCom_Click();
    void Image_Click();
    void mnuSMSSendingsbekreftelseAv_Click();
    void mnuSMSSendingsbekreftelsePå_Click();

    void showLinkChoice(int lastComPort, int otherComPort, bool reportsOn) override;
    void showOtherPort(int port) override;
    void showOtherDevice(const QString &device) override;
    void showNetworkGroup(bool on) override;
    void showNetworkButtons(NetworkButtons state) override;
    std::optional<QString> typedHost() const override;
    std::optional<QString> typedPort() const override;
    void showHostAndPort(const QString &host, const QString &port) override;

private:
    // Each item and button given runs its handler.
    void connectControls();
    void showTerminal();

    ModemSession &m_session;
    ModemWidgets m_w;
};

} // namespace portiva
