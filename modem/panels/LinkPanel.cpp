#include "modem/panels/LinkPanel.h"

#include "modem/ModemSession.h"
#include "modem/TerminalLog.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace portiva
{

namespace
{

void enable(QWidget *w, bool on)
{
    if (w)
        w->setEnabled(on);
}

void visible(QWidget *w, bool on)
{
    if (w)
        w->setVisible(on);
}

} // namespace

LinkPanel::LinkPanel(ModemSession &session, const ModemWidgets &widgets, QObject *parent)
    : QObject(parent), m_session(session), m_w(widgets)
{
    m_session.setLinkView(this);
    connect(&m_session.terminal(), &TerminalLog::changed, this, &LinkPanel::showTerminal);
    connectControls();
}

void LinkPanel::connectControls()
{
    for (int i = 0; i < 4; ++i) {
        if (QAction *item = m_w.mnuComPortCom[i])
            connect(item, &QAction::triggered, this, [this, i] { mnuComPortCom_Click(i + 1); });
    }
    const std::pair<QAction *, void (LinkPanel::*)()> items[] = {
        {m_w.mnuComPortComNone, &LinkPanel::mnuComPortComNone_Click},
        {m_w.mnuComPortComOther, &LinkPanel::mnuComPortComOther_Click},
        {m_w.mnuComPortWinsock, &LinkPanel::mnuComPortWinsock_Click},
        {m_w.mnuSMSSendingsbekreftelseAv, &LinkPanel::mnuSMSSendingsbekreftelseAv_Click},
        {m_w.mnuSMSSendingsbekreftelsePå, &LinkPanel::mnuSMSSendingsbekreftelsePå_Click}};
    for (const auto &[item, handler] : items) {
        if (item)
            connect(item, &QAction::triggered, this, handler);
    }
    const std::pair<QPushButton *, void (LinkPanel::*)()> buttons[] = {
        {m_w.cmdConnect, &LinkPanel::cmdConnect_Click},
        {m_w.cmdDisconnect, &LinkPanel::cmdDisconnect_Click},
        {m_w.Command2, &LinkPanel::Command2_Click},
        {m_w.Command3, &LinkPanel::Command3_Click},
        {m_w.ComShowCom, &LinkPanel::ComShowCom_Click}};
    for (const auto &[button, handler] : buttons) {
        if (button)
            connect(button, &QPushButton::clicked, this, handler);
    }
}

LinkPanel::~LinkPanel()
{
    m_session.setLinkView(nullptr);
}

void LinkPanel::mnuComPortCom_Click(int n)
{
    m_session.chooseComPort(n);
}

void LinkPanel::mnuComPortComNone_Click()
{
    m_session.chooseNoModem();
}

void LinkPanel::mnuComPortComOther_Click()
{
    m_session.chooseOtherPort();
}

void LinkPanel::mnuComPortWinsock_Click()
{
    m_session.chooseNetworkModem();
}

void LinkPanel::cmdConnect_Click()
{
    m_session.connectNetworkModem();
}

void LinkPanel::cmdDisconnect_Click()
{
    m_session.disconnectNetworkModem();
}

void LinkPanel::Command2_Click()
{
    m_session.sendAt();
}

void LinkPanel::Command3_Click()
{
    m_session.initModemWhenFree();
}

void LinkPanel::mnuSMSSendingsbekreftelseAv_Click()
{
    m_session.setDeliveryReports(false);
}

void LinkPanel::mnuSMSSendingsbekreftelsePå_Click()
{
    m_session.setDeliveryReports(true);
}

void LinkPanel::ComShowCom_Click()
{
    if (!m_w.ComShowCom)
        return;
    // The caption may be another language's since a switch: the view itself says which.
    const bool show = m_w.rtfTerminalScreen ? m_w.rtfTerminalScreen->isHidden()
                                            : m_w.ComShowCom->text() != terminalButtonCaption(true);
    visible(m_w.rtfTerminalScreen, show);
    m_w.ComShowCom->setText(terminalButtonCaption(show));
}

void LinkPanel::Image_Click()
{
    ComShowCom_Click();
    visible(m_w.ComShowCom, m_w.rtfTerminalScreen && m_w.rtfTerminalScreen->isVisible());
}

void LinkPanel::showTerminal()
{
    if (!m_w.rtfTerminalScreen)
        return;
    m_w.rtfTerminalScreen->setPlainText(TerminalLog::displayText(m_session.terminal().text()));
    m_w.rtfTerminalScreen->moveCursor(QTextCursor::End);
}

void LinkPanel::showLinkChoice(int lastComPort, int otherComPort, bool reportsOn)
{
    const int n = lastComPort;
    QAction *mark = nullptr;
    if (n == 0)
        mark = m_w.mnuComPortComNone;
    else if (n >= 1 && n <= 4)
        mark = m_w.mnuComPortCom[n - 1];
    else if (n == 255)
        mark = m_w.mnuComPortWinsock;
    else if (n == otherComPort)
        mark = m_w.mnuComPortComOther;
    QAction *items[] = {m_w.mnuComPortCom[0], m_w.mnuComPortCom[1],  m_w.mnuComPortCom[2],
                        m_w.mnuComPortCom[3], m_w.mnuComPortComNone, m_w.mnuComPortComOther,
                        m_w.mnuComPortWinsock};
    for (QAction *a : items) {
        if (a)
            a->setChecked(a == mark);
    }
    if (m_w.mnuSMSSendingsbekreftelseAv)
        m_w.mnuSMSSendingsbekreftelseAv->setChecked(!reportsOn);
    if (m_w.mnuSMSSendingsbekreftelsePå)
        m_w.mnuSMSSendingsbekreftelsePå->setChecked(reportsOn);
}

void LinkPanel::showOtherPort(int port)
{
    if (m_w.mnuComPortComOther)
        m_w.mnuComPortComOther->setText(QStringLiteral("ComOther(%1)").arg(port));
}

void LinkPanel::showOtherDevice(const QString &device)
{
    if (m_w.mnuComPortComOther)
        m_w.mnuComPortComOther->setToolTip(device);
}

void LinkPanel::showNetworkGroup(bool on)
{
    for (QWidget *w : std::as_const(m_w.networkGroup))
        visible(w, on);
    // The terminal view belongs to the group: the button's caption says what a click does.
    if (m_w.ComShowCom && m_w.rtfTerminalScreen)
        m_w.ComShowCom->setText(terminalButtonCaption(!m_w.rtfTerminalScreen->isHidden()));
}

void LinkPanel::showNetworkButtons(NetworkButtons state)
{
    switch (state) {
    case NetworkButtons::Idle:
        visible(m_w.cmdConnect, true);
        enable(m_w.cmdConnect, true);
        enable(m_w.txtHostName, true);
        enable(m_w.txtPort, true);
        enable(m_w.Command2, false);
        enable(m_w.Command3, false);
        enable(m_w.cmdDisconnect, false);
        visible(m_w.cmdDisconnect, false);
        break;
    case NetworkButtons::Connecting:
        enable(m_w.cmdConnect, false);
        enable(m_w.txtHostName, false);
        enable(m_w.txtPort, false);
        enable(m_w.Command2, true);
        enable(m_w.Command3, true);
        break;
    case NetworkButtons::Connected:
        enable(m_w.cmdConnect, false);
        visible(m_w.cmdConnect, false);
        enable(m_w.cmdDisconnect, true);
        visible(m_w.cmdDisconnect, true);
        break;
    case NetworkButtons::LinkUp:
        enable(m_w.cmdDisconnect, true);
        break;
    case NetworkButtons::OtherLink:
        visible(m_w.cmdConnect, false);
        visible(m_w.cmdDisconnect, false);
        break;
    }
}

std::optional<QString> LinkPanel::typedHost() const
{
    return m_w.txtHostName ? std::optional<QString>(m_w.txtHostName->text()) : std::nullopt;
}

std::optional<QString> LinkPanel::typedPort() const
{
    return m_w.txtPort ? std::optional<QString>(m_w.txtPort->text()) : std::nullopt;
}

void LinkPanel::showHostAndPort(const QString &host, const QString &port)
{
    if (m_w.txtHostName)
        m_w.txtHostName->setText(host);
    if (m_w.txtPort)
        m_w.txtPort->setText(port);
}

} // namespace portiva
