/*
 * Builds the modem session for the main window and routes the window's menu clicks, connect
 * buttons, timers and socket signals into the modem's parts. The constructor creates the terminal
 * log, link, line reader, initialiser, sender, send queue, listing drain and dispatcher in
 * dependency order, all sharing one ModemContext of references that the session owns. Most
 * handlers that would talk to the modem first call deferIfBusy with a key and themselves, and
 * return when another exchange is running. A link choice goes through OpenComPort, which drops the
 * network link, closes the serial port, opens the new choice and marks the menu. A link loss
 * signalled during an exchange is held in m_lossPending until the exchange goes idle, then handled
 * by linkLossStep.
 */
#include "modem/ModemSession.h"

#include "modem/DatabaseWatch.h"
#include "modem/LineReader.h"
#include "modem/ModemClock.h"
#include "modem/ModemDispatcher.h"
#include "modem/ModemHost.h"
#include "modem/ModemInit.h"
#include "modem/ModemLink.h"
#include "modem/ReceivedSmsHandler.h"
#include "modem/SendQueue.h"
#include "modem/SmsSender.h"
#include "modem/StatusTexts.h"
#include "modem/TerminalLog.h"
#include "platform/link/LinkTexts.h"
#include "platform/link/SerialLink.h"
#include "platform/link/TcpLink.h"
#include "platform/ui/Dialogs.h"
#include "programstate/AppState.h"
#include "programstate/Phrase.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextEdit>
#include <QTimer>

namespace portiva
{

namespace
{
// The socket's own words are the system's, in English: the common causes get the operator's.

void enable(QWidget *w, bool on)
{
    // Widgets not given through setWidgets may be null, so these helpers and every handler check
    // before touching one.
    if (w)
        w->setEnabled(on);
}
void visible(QWidget *w, bool on)
{
    if (w)
        w->setVisible(on);
}
} // namespace

// Order matters: each part takes references to parts built before it, so the channels and clock
// must exist before the link, the link and log before the reader, and all of them before the
// context.
ModemSession::ModemSession(AppState &state, ModemHost &host, QTimer &TimerCom,
                           QTimer &TimerSEND_SMS, ModemFlags &flags,
                           std::unique_ptr<SerialChannel> serial,
                           std::unique_ptr<NetworkChannel> network, const ModemTiming &timing,
                           std::unique_ptr<ModemClock> clock, QObject *parent)
    : QObject(parent), m_state(state), m_host(host), m_timing(timing), m_serial(std::move(serial)),
      m_network(std::move(network)), m_clock(std::move(clock))
{
    // Only a TcpLink is told the connect limit; connectWithin bounds its own wait with the same
    // limit whatever the network channel is.
    if (auto *tcp = dynamic_cast<TcpLink *>(m_network.get()))
        tcp->setConnectLimit(m_timing.connectLimit);
    m_log = std::make_unique<TerminalLog>();
    m_exchange = std::make_unique<ExchangeState>(nullptr, flags);
    m_link = std::make_unique<ModemLink>(state, *m_serial, *m_network, *m_log, host);
    m_reader = std::make_unique<LineReader>(*m_link, *m_clock, *m_log, m_timing, *m_exchange);
    // ModemContext holds references only; the session owns both the context and everything it
    // names.
    m_ctx.reset(new ModemContext{state, *m_link, *m_reader, *m_clock, m_timing, *m_exchange, host,
                                 TimerCom, TimerSEND_SMS});
    // Every part built from here on works through the same context, so they share the link,
    // reader, clock and exchange state.
    m_init = std::make_unique<ModemInit>(*m_ctx);
    m_sender = std::make_unique<SmsSender>(*m_ctx);
    m_queue = std::make_unique<SendQueue>(*m_ctx, *m_sender);
    m_drain = std::make_unique<ListingDrain>(*m_ctx);
    m_dispatcher = std::make_unique<ModemDispatcher>(*m_ctx, *m_queue, *m_drain);

    // A modem another workstation holds is let go as the load lets it go.
    m_init->ownedElsewhere = [this] {
        // Port 0 makes OpenComPort close both links, mark ComNone and, if the choice differs from
        // the one last opened, forget the old modem's quirks.
        m_state.LastComPort = 0;
        OpenComPort();
    };
    // A late answer to a text may come while anything else reads the modem.
    m_reader->lineSeen = [this](const QString &line) { m_sender->lineRead(line); };
    // TimerCom is captured by reference, so the window's timer must outlive the session.
    m_exchange->stopLinePoll = [&TimerCom] { TimerCom.stop(); };
    // Lines the exchange state passes on as notices go to the dispatcher's ModemResponse_Change.
    m_exchange->dispatchNotice = [this](const QString &line) {
        m_dispatcher->ModemResponse_Change(line);
    };
    // Both calls are queued, so they run after the exchange has unwound; a pending loss is posted
    // first and so is handled before exchangeEnded.
    m_exchange->onIdle = [this] {
        if (m_lossPending) {
            m_lossPending = false;
            QMetaObject::invokeMethod(this, &ModemSession::linkLossStep, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(this, &ModemSession::exchangeEnded, Qt::QueuedConnection);
    };
    // A loss signalled mid-exchange only sets m_lossPending in linkLossStep; onIdle picks it up.
    connect(m_link.get(), &ModemLink::linkLostNow, this, &ModemSession::linkLossStep);
    connect(m_network.get(), &NetworkChannel::connected, this, &ModemSession::Winsock1_Connect);
    connect(m_network.get(), &NetworkChannel::failed, this, &ModemSession::Winsock1_Error);
    connect(m_network.get(), &NetworkChannel::peerClosed, this, &ModemSession::Winsock1_Close);
    // The two timer handlers are not called directly but handed to DatabaseWatch::tick.
    m_dbWatch = std::make_unique<DatabaseWatch>(state, host);
    connect(&TimerCom, &QTimer::timeout, this,
            [this] { m_dbWatch->tick([this] { m_dispatcher->TimerCom_Timer(); }); });
    connect(&TimerSEND_SMS, &QTimer::timeout, this,
            [this] { m_dbWatch->tick([this] { m_dispatcher->TimerSEND_SMS_Timer(); }); });
    // Each change of the terminal log redraws the whole terminal view.
    connect(m_log.get(), &TerminalLog::changed, this, &ModemSession::showTerminal);
}

ModemSession::~ModemSession() = default;

// Replaces all widget pointers at once; handlers read them from m_w on each call.
void ModemSession::setWidgets(const ModemWidgets &widgets)
{
    m_w = widgets;
}

void ModemSession::setReceiver(ReceivedSmsHandler &receiver)
{
    m_dispatcher->setReceiver(receiver);
}

void ModemSession::showTerminal()
{
    // Without a terminal view the log still collects; only the drawing is skipped.
    if (!m_w.rtfTerminalScreen)
        return;
    // The text is replaced, not appended, and the cursor moved to the end so the newest lines
    // show.
    m_w.rtfTerminalScreen->setPlainText(TerminalLog::displayText(m_log->text()));
    m_w.rtfTerminalScreen->moveCursor(QTextCursor::End);
}

// True means the exchange state took the call; the caller must return at once. The stored lambda
// calls the same member function on this session.
bool ModemSession::defer(const char *key, void (ModemSession::*handler)())
{
    return m_exchange->deferIfBusy(QString::fromLatin1(key),
                                   [this, handler] { (this->*handler)(); });
}

// Clears the flag however the handler leaves, including by an exception, so later InitModem calls
// run without explicitChoice.
ModemSession::ChoiceScope::~ChoiceScope()
{
    m_init.explicitChoice = false;
}

// The caller keeps the returned scope as a local; explicitChoice stays true until it is destroyed
// at the end of that handler.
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
    // Without a device setting callback, serialDeviceFor gets an empty setting and the number
    // alone decides.
    return serialDeviceFor(n, m_deviceSetting ? m_deviceSetting(n) : QString());
}

QString ModemSession::linkName() const
{
    // A typed port may be 1 to 4 as well: the box names the item that was chosen.
    if (m_otherChosen)
        return QStringLiteral("ComOther");
    // Example: LastComPort 3 gives Com3, 0 gives ComNone, 255 gives ComWinsock, 9 gives ComOther.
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
    // The box text is the description, a carriage return and the item's name, such as "...\rCom2".
    dialogs().msgBox(description + u'\r' + linkName());
}

// Learnt quirks (CMGS quoting, unanswered sends, the dispatcher's link quirks) survive reopening
// the same choice and are reset only when LastComPort differs from the choice last opened.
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

// The choice is read only after disconnectNow, which sets LastComPort to 0 and runs InitModem when
// the network was connected.
void ModemSession::OpenComPort()
{
    disconnectNow();
    closeSerialPort();
    linkChanged();
    const int n = m_state.LastComPort;
    // 1 to 254 are serial ports and 255 the network modem; 0 and any other value open nothing.
    if (n >= 1 && n <= 254) {
        const QString device = serialDevice(n);
        try {
            m_serial->open(device);
            // A successful open clears the loss mark left by an earlier link.
            m_link->setLinkLost(false);
        } catch (const LinkError &e) {
            // A failed open leaves no link; the box and status line say why, and the menu below
            // still marks the chosen item.
            linkErrorBox(e.description());
        }
        disconnectNow();
    } else if (n == 255) {
        connectNow();
    }
    // Every item is cleared first so that at most one ends checked.
    QAction *items[] = {m_w.mnuComPortCom[0], m_w.mnuComPortCom[1],  m_w.mnuComPortCom[2],
                        m_w.mnuComPortCom[3], m_w.mnuComPortComNone, m_w.mnuComPortComOther,
                        m_w.mnuComPortWinsock};
    for (QAction *a : items) {
        if (a)
            a->setChecked(false);
    }
    QAction *mark = nullptr;
    // A port from 5 to 254 is marked only when it equals OtherComPort: LastComPort 9 with
    // OtherComPort 7 leaves every item unchecked.
    if (n == 0)
        mark = m_w.mnuComPortComNone;
    else if (n >= 1 && n <= 4)
        mark = m_w.mnuComPortCom[n - 1];
    else if (n == 255)
        mark = m_w.mnuComPortWinsock;
    else if (n == m_state.OtherComPort)
        mark = m_w.mnuComPortComOther;
    if (mark)
        mark->setChecked(true);
    // The tooltip shows the device the typed port maps to.
    if (m_w.mnuComPortComOther && m_state.OtherComPort >= 1 && m_state.OtherComPort <= 254)
        m_w.mnuComPortComOther->setToolTip(serialDevice(m_state.OtherComPort));
    showNetworkGroup(n == 255);
    // The connect buttons show only for the network choice; connectNow shows them again as it
    // needs.
    if (n != 255) {
        visible(m_w.cmdConnect, false);
        visible(m_w.cmdDisconnect, false);
    }
}

// The network group's widgets show or hide together with the network choice.
void ModemSession::showNetworkGroup(bool on)
{
    for (QWidget *w : m_w.networkGroup)
        visible(w, on);
    // The terminal view belongs to the group: the button's caption says what a click does.
    if (m_w.ComShowCom && m_w.rtfTerminalScreen)
        m_w.ComShowCom->setText(terminalButtonCaption(!m_w.rtfTerminalScreen->isHidden()));
}

// The key carries the port number, so each Com item is deferred under its own key.
void ModemSession::mnuComPortCom_Click(int n)
{
    if (m_exchange->deferIfBusy(QStringLiteral("mnuComPortCom%1").arg(n),
                                [this, n] { mnuComPortCom_Click(n); }))
        return;
    // Kept to the end of the handler so OpenComPort and InitModem both run as the operator's
    // choice.
    const auto chosen = operatorChoice();
    m_state.LastComPort = n;
    OpenComPort();
    InitModem();
}

void ModemSession::mnuComPortComNone_Click()
{
    // No operator choice scope here, so InitModem runs with explicitChoice false.
    if (defer("mnuComPortComNone", &ModemSession::mnuComPortComNone_Click))
        return;
    m_state.LastComPort = 0;
    OpenComPort();
    InitModem();
}

void ModemSession::mnuComPortComOther_Click()
{
    if (defer("mnuComPortComOther", &ModemSession::mnuComPortComOther_Click))
        return;
    // A cancelled box gives an empty answer, which fails the pattern below.
    const QString answer =
        dialogs()
            .inputBox(m_portPromptText, QStringLiteral("Com Port"), QStringLiteral("5"))
            .value_or(QString());
    // One to three digits with optional spaces: " 12 " gives 12, "12a" or "1000" give -1, and "0"
    // or "300" pass the pattern but fail the range.
    static const QRegularExpression whole(QStringLiteral("^\\s*\\d{1,3}\\s*$"));
    const int n = whole.match(answer).hasMatch() ? answer.trimmed().toInt() : -1;
    if (n < 1 || n > 254) {
        dialogs().msgBox(comPortRangeText() + QStringLiteral("\rComOther"));
        return;
    }
    // The scope is taken only after the number was accepted, so a refused entry changes nothing.
    const auto chosen = operatorChoice();
    m_state.OtherComPort = n;
    m_state.LastComPort = n;
    if (m_w.mnuComPortComOther)
        m_w.mnuComPortComOther->setText(QStringLiteral("ComOther(%1)").arg(n));
    {
        // Makes linkName report ComOther during OpenComPort even for a typed 1 to 4; the guard
        // clears it when the block ends, also on an exception.
        m_otherChosen = true;
        const auto reset = qScopeGuard([this] { m_otherChosen = false; });
        OpenComPort();
    }
    // InitModem runs after the flag is cleared, so its messages name the item by number again.
    InitModem();
}

// Cancelling either box returns with the earlier choice and state untouched, though the network
// group stays shown.
void ModemSession::mnuComPortWinsock_Click()
{
    if (defer("mnuComPortWinsock", &ModemSession::mnuComPortWinsock_Click))
        return;
    showNetworkGroup(true);
    const QString title = networkModemTitle();
    const QString host = dialogs()
                             .inputBox(hostNamePrompt(), title,
                                       m_w.txtHostName ? m_w.txtHostName->text() : m_state.HostName)
                             .value_or(QString());
    if (host.isEmpty())
        return;
    const QString port =
        dialogs()
            .inputBox(portNumberPrompt(), title, m_w.txtPort ? m_w.txtPort->text() : m_state.Port)
            .value_or(QString());
    if (port.isEmpty())
        return;
    // State and text boxes are set together because connectNow reads the boxes first; InitModem is
    // not called here, since connectNow runs it once the socket connects.
    const auto chosen = operatorChoice();
    m_state.LastComPort = 255;
    m_state.HostName = host;
    m_state.Port = port;
    if (m_w.txtHostName)
        m_w.txtHostName->setText(host);
    if (m_w.txtPort)
        m_w.txtPort->setText(port);
    OpenComPort();
}

void ModemSession::cmdConnect_Click()
{
    if (defer("cmdConnect_Click", &ModemSession::cmdConnect_Click))
        return;
    connectNow();
}

// Host and port come from the text boxes when they exist, else from the saved state.
void ModemSession::connectNow()
{
    const QString host = m_w.txtHostName ? m_w.txtHostName->text() : m_state.HostName;
    const QString portText = m_w.txtPort ? m_w.txtPort->text() : m_state.Port;
    // Up to five digits so 65535 fits; "99999" passes here and is refused by the range check.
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
    enable(m_w.cmdConnect, false);
    enable(m_w.txtHostName, false);
    enable(m_w.txtPort, false);
    enable(m_w.Command2, true);
    enable(m_w.Command3, true);
    // The terminal view starts afresh for this connection.
    m_log->clear();
    const QString target = connectingText(host, portText);
    m_host.Write2StatusBox(target + QStringLiteral("\r\n"));
    // Cancel restores the connect button and leaves the saved host, port and choice as they were;
    // OK commits them and choice 255 before connecting.
    if (dialogs().msgBox(target, Dialogs::Buttons::OkCancel) == Dialogs::Answer::Ok) {
        enable(m_w.cmdConnect, false);
        visible(m_w.cmdConnect, false);
        enable(m_w.cmdDisconnect, true);
        visible(m_w.cmdDisconnect, true);
        m_state.HostName = host;
        m_state.Port = portText;
        m_state.LastComPort = 255;
        // Runs before connecting, so quirks learnt on a different earlier choice are reset first.
        linkChanged();
        if (!connectWithin(host, quint16(port)))
            return;
        // After connecting, the clock pauses for connectPause before the first command.
        m_clock->pause(m_timing.connectPause);
        InitModem();
    } else {
        visible(m_w.cmdConnect, true);
        enable(m_w.cmdConnect, true);
        visible(m_w.cmdDisconnect, false);
        enable(m_w.cmdDisconnect, false);
    }
}

// Waits by pumping events through the clock, so socket signals still arrive, and stops on
// connection, on a failure recorded by Winsock1_Error, or when connectLimit has passed.
bool ModemSession::connectWithin(const QString &host, quint16 port)
{
    // An earlier failure is cleared, and m_connecting makes Winsock1_Error record errors instead
    // of reporting them.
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
    // With no reported error the wait ran out: a fixed number and the socket timeout reason are
    // shown instead.
    const int number = m_connectFailure ? m_connectFailure->first : 10060;
    const QString why = m_connectFailure ? m_connectFailure->second
                                         : socketFailureReason(QAbstractSocket::SocketTimeoutError);
    // On failure the socket is closed, the buttons reset and ModemReady cleared, and the operator
    // is told in the status box, status panel and a box; InitModem is not run.
    m_network->close();
    m_host.setWaitCursor(false);
    idleButtons();
    m_state.ModemReady = false;
    m_host.Write2StatusBox(winsockErrorText(number, why) + QStringLiteral("\r\n"));
    m_host.OpenMainRecordsets();
    m_host.setStatusPanel(1, noModemText());
    dialogs().msgBox(networkModemUnreachableText(host, port, why));
    return false;
}

// Each text is given in three languages; phrase returns one of them.
QString comPortRangeText()
{
    return phrase(u"Porten er ikke byttet: en COM-port er et tall fra 1 til 254.",
                  u"Porten er ikke skiftet: en COM-port er et tal fra 1 til 254.",
                  u"Porten har inte bytts: en COM-port är ett tal från 1 till 254.");
}

// %1 is the port as typed, trimmed.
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

// True gives the hide caption, false the show caption.
QString terminalButtonCaption(bool terminalShown)
{
    return terminalShown ? phrase(u"Skjul Modemkommunikasjon", u"Skjul modemkommunikation",
                                  u"Dölj modemkommunikation")
                         : phrase(u"Vis Modemkommunikasjon", u"Vis modemkommunikation",
                                  u"Visa modemkommunikation");
}

QString noModemText()
{
    return phrase(u"Ingen modem", u"Intet modem", u"Inget modem");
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

// The state without a network connection: connect and address boxes usable; the test, init and
// disconnect buttons off.
void ModemSession::idleButtons()
{
    visible(m_w.cmdConnect, true);
    enable(m_w.cmdConnect, true);
    enable(m_w.txtHostName, true);
    enable(m_w.txtPort, true);
    enable(m_w.Command2, false);
    enable(m_w.Command3, false);
    enable(m_w.cmdDisconnect, false);
    visible(m_w.cmdDisconnect, false);
}

void ModemSession::cmdDisconnect_Click()
{
    if (defer("cmdDisconnect_Click", &ModemSession::cmdDisconnect_Click))
        return;
    disconnectNow();
}

// Writes the status line and resets the buttons even when nothing was connected.
void ModemSession::disconnectNow()
{
    m_host.Write2StatusBox(disconnectedText() + QStringLiteral("\r\n"));
    idleButtons();
    // Only while connected does the choice fall to 0 and InitModem run, before the socket is
    // closed.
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

// Unlike the other buttons it does not call defer, and it sends only on a connected network link.
void ModemSession::Command2_Click()
{
    if (networkConnected())
        SendData(QByteArray("AT\r"));
}

void ModemSession::Command3_Click()
{
    if (defer("Command3_Click", &ModemSession::Command3_Click))
        return;
    InitModem();
}

void ModemSession::ComShowCom_Click()
{
    if (!m_w.ComShowCom)
        return;
    // The caption may be another language's since a switch: the view itself says which.
    const bool show = m_w.rtfTerminalScreen ? m_w.rtfTerminalScreen->isHidden()
                                            : m_w.ComShowCom->text() != terminalButtonCaption(true);
    // The button's caption follows the state the view was just given.
    visible(m_w.rtfTerminalScreen, show);
    m_w.ComShowCom->setText(terminalButtonCaption(show));
}

// Toggles the view, then shows the button only while the view is visible.
void ModemSession::Image_Click()
{
    ComShowCom_Click();
    visible(m_w.ComShowCom, m_w.rtfTerminalScreen && m_w.rtfTerminalScreen->isVisible());
}

// SMSREPORT off, the menu checks swapped, and InitModem run again with the new value.
void ModemSession::mnuSMSSendingsbekreftelseAv_Click()
{
    if (defer("mnuSMSSendingsbekreftelseAv_Click",
              &ModemSession::mnuSMSSendingsbekreftelseAv_Click))
        return;
    m_state.SMSREPORT = false;
    if (m_w.mnuSMSSendingsbekreftelseAv)
        m_w.mnuSMSSendingsbekreftelseAv->setChecked(true);
    if (m_w.mnuSMSSendingsbekreftelsePå)
        m_w.mnuSMSSendingsbekreftelsePå->setChecked(false);
    InitModem();
}

// Same as the off item with SMSREPORT true.
void ModemSession::mnuSMSSendingsbekreftelsePå_Click()
{
    if (defer("mnuSMSSendingsbekreftelsePå_Click",
              &ModemSession::mnuSMSSendingsbekreftelsePå_Click))
        return;
    m_state.SMSREPORT = true;
    if (m_w.mnuSMSSendingsbekreftelseAv)
        m_w.mnuSMSSendingsbekreftelseAv->setChecked(false);
    if (m_w.mnuSMSSendingsbekreftelsePå)
        m_w.mnuSMSSendingsbekreftelsePå->setChecked(true);
    InitModem();
}

void ModemSession::InitModem()
{
    m_init->InitModem();
}

// ModemLink::SendData's result is not passed on; a LinkError from a closed serial port propagates
// to the caller.
void ModemSession::SendData(const QByteArray &OutString)
{
    m_link->SendData(OutString);
}

QString ModemSession::Get_CMGS()
{
    return m_sender->Get_CMGS();
}

// Closes only an open port.
void ModemSession::closeSerialPort()
{
    if (m_serial->isOpen())
        m_serial->close();
}

// Hold renewal stops first, then both timers, then both links.
void ModemSession::shutdown()
{
    m_init->stopRenewal();
    m_ctx->TimerSEND_SMS.stop();
    m_ctx->TimerCom.stop();
    closeSerialPort();
    m_network->close();
}

// The connect button is left as connectNow set it; only disconnect is enabled.
void ModemSession::Winsock1_Connect()
{
    m_host.Write2StatusBox(connectedText() + QStringLiteral("\r\n"));
    enable(m_w.cmdDisconnect, true);
}

// Outside a connect attempt an error ends the connection: status line, normal cursor, idle
// buttons, socket closed; ModemReady is left as it is.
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
    // The peer went away: the socket is already closed, the choice stays the network.
    disconnectNow();
}

// During an exchange only m_lossPending is set and onIdle queues this step again; with the modem
// not ready there is nothing to take down.
void ModemSession::linkLossStep()
{
    if (m_exchange->active()) {
        m_lossPending = true;
        return;
    }
    if (!m_state.ModemReady)
        return;
    // linkDown may throw when the Modem row cannot be written; the exception is swallowed so
    // OpenMainRecordsets still runs.
    try {
        m_init->linkDown();
    } catch (const std::exception &) {
        // the row stays as it was; the modem is not ready all the same
    }
    m_host.OpenMainRecordsets();
}

} // namespace portiva
