#include "modem/ModemSession.h"

#include "modem/DatabaseWatch.h"
#include "modem/LineReader.h"
#include "modem/LinkView.h"
#include "modem/ModemClock.h"
#include "modem/ModemDispatcher.h"
#include "modem/ModemHost.h"
#include "modem/ModemInit.h"
#include "modem/ModemLink.h"
#include "modem/ModemLog.h"
#include "modem/ReceivedSmsHandler.h"
#include "modem/SendQueue.h"
#include "modem/SmsSender.h"
#include "modem/StatusTexts.h"
#include "modem/TerminalLog.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/Guard.h"
#include "platform/link/LinkTexts.h"
#include "platform/link/SerialLink.h"
#include "platform/link/TcpLink.h"
#include "platform/settings/Settings.h"
#include "programstate/AppState.h"
#include "programstate/Phrase.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

namespace portiva
{

namespace
{
// Until the window gives its own, the choices show nothing.
LinkView g_noView;
} // namespace

ModemSession::ModemSession(AppState &state, ModemHost &host, QTimer &TimerCom,
                           QTimer &TimerSEND_SMS, ModemFlags &flags,
                           std::unique_ptr<SerialChannel> serial,
                           std::unique_ptr<NetworkChannel> network, const ModemTiming &timing,
                           std::unique_ptr<ModemClock> clock, QObject *parent)
    : QObject(parent), m_state(state), m_host(host), m_timing(timing), m_serial(std::move(serial)),
      m_network(std::move(network)), m_clock(std::move(clock)), m_view(&g_noView)
{
    if (auto *tcp = dynamic_cast<TcpLink *>(m_network.get()))
        tcp->setConnectLimit(m_timing.connectLimit);
    m_log = std::make_unique<TerminalLog>();
    m_exchange = std::make_unique<ExchangeState>(nullptr, flags);
    m_link = std::make_unique<ModemLink>(state, *m_serial, *m_network, *m_log, host);
    m_reader = std::make_unique<LineReader>(*m_link, *m_clock, *m_log, m_timing, *m_exchange);
    m_ctx.reset(new ModemContext{state, *m_link, *m_reader, *m_clock, m_timing, *m_exchange, host,
                                 TimerCom, TimerSEND_SMS});
    m_init = std::make_unique<ModemInit>(*m_ctx);
    m_sender = std::make_unique<SmsSender>(*m_ctx);
    m_queue = std::make_unique<SendQueue>(*m_ctx, *m_sender);
    m_drain = std::make_unique<ListingDrain>(*m_ctx);
    m_dispatcher = std::make_unique<ModemDispatcher>(*m_ctx, *m_queue, *m_drain);

    // A modem another workstation holds is let go as the load lets it go.
    connect(m_init.get(), &ModemInit::heldElsewhere, this, [this] {
        m_state.LastComPort = 0;
        OpenComPort();
    });
    // A late answer to a text may come while anything else reads the modem.
    m_reader->lineSeen = [this](const QString &line) { m_sender->lineRead(line); };
    connect(m_exchange.get(), &ExchangeState::begun, &TimerCom, &QTimer::stop);
    connect(m_exchange.get(), &ExchangeState::noticeAfterExchange, this,
            [this](const QString &line) { m_dispatcher->ModemResponse_Change(line); });
    connect(m_exchange.get(), &ExchangeState::idle, this, [this] {
        if (m_lossPending) {
            m_lossPending = false;
            QMetaObject::invokeMethod(this, &ModemSession::linkLossStep, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(this, &ModemSession::exchangeEnded, Qt::QueuedConnection);
    });
    connect(m_link.get(), &ModemLink::linkLostNow, this, &ModemSession::linkLossStep);
    connect(m_network.get(), &NetworkChannel::connected, this, &ModemSession::Winsock1_Connect);
    connect(m_network.get(), &NetworkChannel::failed, this, &ModemSession::Winsock1_Error);
    connect(m_network.get(), &NetworkChannel::peerClosed, this, &ModemSession::Winsock1_Close);
    m_dbWatch = std::make_unique<DatabaseWatch>(state, host);
    connect(&TimerCom, &QTimer::timeout, this,
            [this] { m_dbWatch->tick([this] { m_dispatcher->TimerCom_Timer(); }); });
    connect(&TimerSEND_SMS, &QTimer::timeout, this,
            [this] { m_dbWatch->tick([this] { m_dispatcher->TimerSEND_SMS_Timer(); }); });
}

ModemSession::~ModemSession() = default;

void ModemSession::setLinkView(LinkView *view)
{
    m_view = view ? view : &g_noView;
}

void ModemSession::setReceiver(ReceivedSmsHandler &receiver)
{
    m_dispatcher->setReceiver(receiver);
}

bool ModemSession::defer(const char *key, void (ModemSession::*handler)())
{
    return m_exchange->deferIfBusy(QString::fromLatin1(key),
                                   [this, handler] { (this->*handler)(); });
}

ModemSession::ChoiceScope::~ChoiceScope()
{
    m_init.explicitChoice = false;
}

ModemSession::ChoiceScope ModemSession::operatorChoice()
{
    m_init->explicitChoice = true;
    return ChoiceScope(*m_init);
}

bool ModemSession::exchangeActive() const
{
    return m_exchange->active();
}

QString ModemSession::serialDevice(int n) const
{
    return serialDeviceFor(n, m_settings ? m_settings->text(QStringLiteral("SerialDevice%1").arg(n))
                                         : QString());
}

QString ModemSession::linkName() const
{
    // A typed port may be 1 to 4 as well: the box names the item that was chosen.
    if (m_otherChosen)
        return QStringLiteral("ComOther");
    const int n = m_state.LastComPort;
    if (n >= 1 && n <= 4)
        return QStringLiteral("Com%1").arg(n);
    if (n == 0)
        return QStringLiteral("ComNone");
    if (n == 255)
        return QStringLiteral("ComWinsock");
    return QStringLiteral("ComOther");
}

void ModemSession::linkErrorBox(const QString &description)
{
    // The box goes when it is answered; the status box keeps why the modem has no link.
    m_host.Write2StatusBox(description + QStringLiteral("\r\n"));
    dialogs().msgBox(description + u'\r' + linkName());
}

void ModemSession::linkChanged()
{
    // Another choice may be another modem: its quirks are learnt anew.
    if (m_openedChoice != m_state.LastComPort) {
        m_sender->cmgsQuoted = false;
        m_sender->forgetUnanswered();
        m_dispatcher->resetLinkQuirks();
    }
    m_openedChoice = m_state.LastComPort;
}

void ModemSession::OpenComPort()
{
    disconnectNow();
    closeSerialPort();
    linkChanged();
    const int n = m_state.LastComPort;
    if (n >= 1 && n <= 254) {
        const QString device = serialDevice(n);
        try {
            m_serial->open(device);
            m_link->setLinkLost(false);
        } catch (const LinkError &e) {
            linkErrorBox(e.description());
        }
        disconnectNow();
    } else if (n == 255) {
        connectNow();
    }
    markLinkChoice();
    if (m_state.OtherComPort >= 1 && m_state.OtherComPort <= 254)
        m_view->showOtherDevice(serialDevice(m_state.OtherComPort));
    m_view->showNetworkGroup(n == 255);
    if (n != 255)
        m_view->showNetworkButtons(LinkView::NetworkButtons::OtherLink);
}

void ModemSession::markLinkChoice()
{
    m_view->showLinkChoice(m_state.LastComPort, m_state.OtherComPort, m_state.SMSREPORT);
}

void ModemSession::chooseComPort(int n)
{
    // However the choice ends (taken, refused, cancelled, waiting), the marks say what is in force.
    const auto marks = qScopeGuard([this] { markLinkChoice(); });
    if (m_exchange->deferIfBusy(QStringLiteral("mnuComPortCom%1").arg(n),
                                [this, n] { chooseComPort(n); }))
        return;
    const auto chosen = operatorChoice();
    m_state.LastComPort = n;
    OpenComPort();
    InitModem();
}

void ModemSession::chooseNoModem()
{
    const auto marks = qScopeGuard([this] { markLinkChoice(); });
    if (defer("mnuComPortComNone", &ModemSession::chooseNoModem))
        return;
    m_state.LastComPort = 0;
    OpenComPort();
    InitModem();
}

void ModemSession::chooseOtherPort()
{
    const auto marks = qScopeGuard([this] { markLinkChoice(); });
    if (defer("mnuComPortComOther", &ModemSession::chooseOtherPort))
        return;
    const QString answer =
        dialogs()
            .inputBox(m_portPromptText, QStringLiteral("Com Port"), QStringLiteral("5"))
            .value_or(QString());
    static const QRegularExpression whole(QStringLiteral("^\\s*\\d{1,3}\\s*$"));
    const int n = whole.match(answer).hasMatch() ? answer.trimmed().toInt() : -1;
    if (n < 1 || n > 254) {
        dialogs().msgBox(comPortRangeText() + QStringLiteral("\rComOther"));
        return;
    }
    const auto chosen = operatorChoice();
    m_state.OtherComPort = n;
    m_state.LastComPort = n;
    m_view->showOtherPort(n);
    {
        m_otherChosen = true;
        const auto reset = qScopeGuard([this] { m_otherChosen = false; });
        OpenComPort();
    }
    InitModem();
}

void ModemSession::chooseNetworkModem()
{
    const auto marks = qScopeGuard([this] { markLinkChoice(); });
    if (defer("mnuComPortWinsock", &ModemSession::chooseNetworkModem))
        return;
    m_view->showNetworkGroup(true);
    const QString title = networkModemTitle();
    const QString host =
        dialogs()
            .inputBox(hostNamePrompt(), title, m_view->typedHost().value_or(m_state.HostName))
            .value_or(QString());
    if (host.isEmpty())
        return;
    const QString port =
        dialogs()
            .inputBox(portNumberPrompt(), title, m_view->typedPort().value_or(m_state.Port))
            .value_or(QString());
    if (port.isEmpty())
        return;
    const auto chosen = operatorChoice();
    m_state.LastComPort = 255;
    m_state.HostName = host;
    m_state.Port = port;
    m_view->showHostAndPort(host, port);
    OpenComPort();
}

void ModemSession::connectNetworkModem()
{
    if (defer("cmdConnect_Click", &ModemSession::connectNetworkModem))
        return;
    connectNow();
}

void ModemSession::connectNow()
{
    const QString host = m_view->typedHost().value_or(m_state.HostName);
    const QString portText = m_view->typedPort().value_or(m_state.Port);
    static const QRegularExpression whole(QStringLiteral("^\\s*\\d{1,5}\\s*$"));
    if (!whole.match(portText).hasMatch()) {
        dialogs().msgBox(telnetPortText());
        return;
    }
    const int port = portText.trimmed().toInt();
    if (port < 1 || port > 65535) {
        dialogs().msgBox(tcpPortRangeText(portText.trimmed()));
        return;
    }
    m_host.setWaitCursor(true);
    m_view->showNetworkButtons(LinkView::NetworkButtons::Connecting);
    m_log->clear();
    const QString target = connectingText(host, portText);
    m_host.Write2StatusBox(target + QStringLiteral("\r\n"));
    if (dialogs().msgBox(target, Dialogs::Buttons::OkCancel) == Dialogs::Answer::Ok) {
        m_view->showNetworkButtons(LinkView::NetworkButtons::Connected);
        m_state.HostName = host;
        m_state.Port = portText;
        m_state.LastComPort = 255;
        linkChanged();
        if (!connectWithin(host, quint16(port)))
            return;
        m_clock->pause(m_timing.connectPause);
        InitModem();
    } else {
        // Not connected: the buttons that talk to the modem rest, host and port can be
        // corrected, and the status box says why nothing follows.
        idleButtons();
        m_host.setWaitCursor(false);
        m_host.Write2StatusBox(connectionCancelledText(host, portText) + QStringLiteral("\r\n"));
    }
}

bool ModemSession::connectWithin(const QString &host, quint16 port)
{
    m_connectFailure.reset();
    m_connecting = true;
    m_network->connectToHost(host, port);
    // Bounded here too: a modem that never answers must not leave the operator waiting on an
    // initialisation that has nothing to talk to.
    const qint64 end = m_clock->now() + m_timing.connectLimit;
    while (m_network->state() != NetworkChannel::Connected && !m_connectFailure &&
           m_clock->now() < end) {
        m_clock->pump();
        m_clock->pause(m_timing.lineSleepNetwork);
    }
    m_connecting = false;
    if (m_network->state() == NetworkChannel::Connected)
        return true;
    const int number = m_connectFailure ? m_connectFailure->first : 10060;
    const QString why = m_connectFailure ? m_connectFailure->second
                                         : socketFailureReason(QAbstractSocket::SocketTimeoutError);
    m_network->close();
    m_host.setWaitCursor(false);
    idleButtons();
    m_state.ModemReady = false;
    m_host.Write2StatusBox(winsockErrorText(number, why) + QStringLiteral("\r\n"));
    m_host.reloadAfterModemWork();
    m_host.setStatusPanel(1, noModemText());
    dialogs().msgBox(networkModemUnreachableText(host, port, why));
    return false;
}

QString comPortRangeText()
{
    return phrase(u"Porten er ikke byttet: en COM-port er et tall fra 1 til 254.",
                  u"Porten er ikke skiftet: en COM-port er et tal fra 1 til 254.",
                  u"Porten har inte bytts: en COM-port är ett tal från 1 till 254.");
}

QString tcpPortRangeText(const QString &typed)
{
    return phrase(u"Portnummeret %1 finnes ikke: en TCP-port er et tall fra 1 til 65535 "
                  u"(telnet bruker 23).",
                  u"Portnummeret %1 findes ikke: en TCP-port er et tal fra 1 til 65535 "
                  u"(telnet bruger 23).",
                  u"Portnumret %1 finns inte: en TCP-port är ett tal från 1 till 65535 "
                  u"(telnet använder 23).")
        .arg(typed);
}

QString terminalButtonCaption(bool terminalShown)
{
    return terminalShown ? phrase(u"Skjul Modemkommunikasjon", u"Skjul modemkommunikation",
                                  u"Dölj modemkommunikation")
                         : phrase(u"Vis Modemkommunikasjon", u"Vis modemkommunikation",
                                  u"Visa modemkommunikation");
}

QString connectionCancelledText(const QString &host, const QString &port)
{
    return phrase(u"Ikke koblet til %1 Port %2: avbrutt. Trykk Koble til for å koble til.",
                  u"Ikke forbundet til %1 Port %2: afbrudt. Tryk Koble til for at forbinde.",
                  u"Inte ansluten till %1 Port %2: avbrutet. Tryck Koble til för att ansluta.")
        .arg(host, port);
}

QString closedAtOnceText()
{
    return phrase(u"Nettverksmodemet lukket forbindelsen med en gang: det tar bare én "
                  u"forbindelse om gangen, og et annet program holder den (også et program som "
                  u"er stoppet holder den til det avsluttes).",
                  u"Netværksmodemet lukkede forbindelsen med det samme: det tager kun én "
                  u"forbindelse ad gangen, og et andet program holder den (også et program, der "
                  u"er stoppet, holder den, til det afsluttes).",
                  u"Nätverksmodemet stängde förbindelsen direkt: det tar bara en förbindelse i "
                  u"taget, och ett annat program håller den (även ett program som har stoppats "
                  u"håller den tills det avslutas).");
}

QString modemRowNotReleasedText(const QString &why)
{
    return phrase(u"Forbindelsen til modemet falt, og modemet kunne ikke gis fri i databasen: %1 "
                  u"Andre arbeidsstasjoner kan ta det om et minutt.",
                  u"Forbindelsen til modemet faldt, og modemet kunne ikke gives fri i databasen: "
                  u"%1 Andre arbejdsstationer kan tage det om et minut.",
                  u"Förbindelsen till modemet bröts, och modemet kunde inte släppas i databasen: "
                  u"%1 Andra arbetsstationer kan ta det om en minut.")
        .arg(why);
}

QString networkModemUnreachableText(const QString &host, quint16 port, const QString &why)
{
    return phrase(u"Fikk ikke kontakt med nettverksmodemet på %1, port %2 (%3).\n"
                  u"Sjekk at modemet er slått på og koblet til nettet, og at vertsnavn og "
                  u"portnummer er riktige. Programmet har ikke noe modem nå.",
                  u"Fik ikke forbindelse til netværksmodemet på %1, port %2 (%3).\n"
                  u"Kontrollér at modemet er tændt og sluttet til nettet, og at værtsnavn og "
                  u"portnummer er rigtige. Programmet har intet modem nu.",
                  u"Fick ingen kontakt med nätverksmodemet på %1, port %2 (%3).\n"
                  u"Kontrollera att modemet är påslaget och anslutet till nätet, och att "
                  u"värdnamn och portnummer är rätt. Programmet har inget modem nu.")
        .arg(host)
        .arg(port)
        .arg(why);
}

void ModemSession::idleButtons()
{
    m_view->showNetworkButtons(LinkView::NetworkButtons::Idle);
}

void ModemSession::disconnectNetworkModem()
{
    if (defer("cmdDisconnect_Click", &ModemSession::disconnectNetworkModem))
        return;
    disconnectNow();
}

void ModemSession::disconnectNow()
{
    m_host.Write2StatusBox(disconnectedText() + QStringLiteral("\r\n"));
    idleButtons();
    if (networkConnected()) {
        m_state.LastComPort = 0;
        InitModem();
    }
    m_network->close();
}

bool ModemSession::networkConnected() const
{
    return m_network->state() == NetworkChannel::Connected;
}

void ModemSession::sendAt()
{
    if (networkConnected())
        SendData(QByteArray("AT\r"));
}

void ModemSession::initModemWhenFree()
{
    if (defer("Command3_Click", &ModemSession::initModemWhenFree))
        return;
    InitModem();
}

void ModemSession::setDeliveryReports(bool on)
{
    const auto marks = qScopeGuard([this] { markLinkChoice(); });
    const auto again = [this, on] { setDeliveryReports(on); };
    if (m_exchange->deferIfBusy(on ? QStringLiteral("mnuSMSSendingsbekreftelsePå_Click")
                                   : QStringLiteral("mnuSMSSendingsbekreftelseAv_Click"),
                                again))
        return;
    m_state.SMSREPORT = on;
    markLinkChoice();
    InitModem();
}

void ModemSession::InitModem()
{
    m_init->InitModem();
}

void ModemSession::SendData(const QByteArray &OutString)
{
    m_link->SendData(OutString);
}

QString ModemSession::Get_CMGS()
{
    return m_sender->Get_CMGS();
}

void ModemSession::closeSerialPort()
{
    if (m_serial->isOpen())
        m_serial->close();
}

void ModemSession::shutdown()
{
    m_init->stopRenewal();
    m_ctx->TimerSEND_SMS.stop();
    m_ctx->TimerCom.stop();
    closeSerialPort();
    m_network->close();
}

void ModemSession::Winsock1_Connect()
{
    m_connectedAt = m_clock->now();
    m_host.Write2StatusBox(connectedText() + QStringLiteral("\r\n"));
    m_view->showNetworkButtons(LinkView::NetworkButtons::LinkUp);
}

void ModemSession::Winsock1_Error(int number, const QString &description)
{
    if (m_connecting) {
        // connectWithin says it, with the host and port the operator chose.
        m_connectFailure.emplace(number, description);
        return;
    }
    m_host.Write2StatusBox(winsockErrorText(number, description) + QStringLiteral("\r\n"));
    m_host.setWaitCursor(false);
    idleButtons();
    m_network->close();
}

void ModemSession::Winsock1_Close()
{
    // A modem that ends a new connection before it ever answered takes one connection at a
    // time and has another: the operator is told, or the connection seems to come and go.
    if (!m_state.ModemReady && m_connectedAt >= 0 &&
        m_clock->now() - m_connectedAt < m_timing.connectLimit)
        m_host.Write2StatusBox(closedAtOnceText() + QStringLiteral("\r\n"));
    m_connectedAt = -1;
    // The peer went away: the socket is already closed, the choice stays the network.
    disconnectNow();
}

void ModemSession::linkLossStep()
{
    if (m_exchange->active()) {
        m_lossPending = true;
        return;
    }
    if (!m_state.ModemReady)
        return;
    try {
        m_init->linkDown();
    } catch (const std::exception &e) {
        // The row stays as it was, the modem not ready all the same: other workstations take
        // it once this one's hold is no longer renewed.
        const QString why = errorDescription(e);
        qCWarning(lcModem).noquote()
            << "Not done: giving up the modem row after the link fell -" << why;
        m_host.Write2StatusBox(modemRowNotReleasedText(why) + QStringLiteral("\r\n"));
    }
    m_host.reloadAfterModemWork();
}

} // namespace portiva
