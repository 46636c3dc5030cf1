#pragma once

#include "modem/ExchangeGuard.h"
#include "modem/ModemContext.h"
#include "modem/ModemTiming.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace portiva
{

struct AppState;
class ModemHost;
class SerialChannel;
class NetworkChannel;
class ModemClock;
class TerminalLog;
class ModemLink;
class LineReader;
class ModemInit;
class SmsSender;
class SendQueue;
class ModemDispatcher;
class DatabaseWatch;
class ReceivedSmsHandler;
class ListingDrain;
class LinkView;
class Settings;

// The box shown when the network modem at host and port could not be reached, and why.
QString networkModemUnreachableText(const QString &host, quint16 port, const QString &why);
// The refusal of a typed TCP port that is a number but not one of 1-65535.
QString tcpPortRangeText(const QString &typed);
// The refusal of a typed COM port that is not a whole number from 1 to 254.
QString comPortRangeText();
// The terminal button's caption: what a click does with the terminal view.
QString terminalButtonCaption(bool terminalShown);
// The status box's line when the link fell and the modem row could not be given up.
QString modemRowNotReleasedText(const QString &why);
// The status box's line when the operator cancels the connection question.
QString connectionCancelledText(const QString &host, const QString &port);
// The status box's line when the network modem closes a new connection at once.
QString closedAtOnceText();

// Everything of the modem dialogue the main window owns: its parts, assembled, and the link the
// operator chooses. The window's link menu and buttons (LinkPanel) call the choices below and
// are shown what they do through a LinkView.
class ModemSession : public QObject
{
    Q_OBJECT
public:
    ModemSession(AppState &state, ModemHost &host, QTimer &TimerCom, QTimer &TimerSEND_SMS,
                 ModemFlags &flags, std::unique_ptr<SerialChannel> serial,
                 std::unique_ptr<NetworkChannel> network, const ModemTiming &timing,
                 std::unique_ptr<ModemClock> clock, QObject *parent = nullptr);
    ~ModemSession() override;

    // The window's side of the link choice; without one (nullptr), nothing is shown.
    void setLinkView(LinkView *view);
    // The store whose SerialDevice<n> names the device of COM n; without one, or without the
    // setting, the default device is used.
    void setSettings(const Settings *settings) { m_settings = settings; }
    void setPortPromptText(const QString &text) { m_portPromptText = text; }
    void setReceiver(ReceivedSmsHandler &receiver);

    // Opens the link of LastComPort, closing the one open.
    void OpenComPort();
    // The operator's choices of the link, each deferred while an exchange runs. However a
    // choice ends (taken, refused, cancelled, waiting), the view is shown the choice in force.
    // A serial port 1 to 4 of the menu.
    void chooseComPort(int n);
    void chooseNoModem();
    // Asks for the port's number (1 to 254).
    void chooseOtherPort();
    // Asks for host and port, then connects (the connection question first).
    void chooseNetworkModem();
    // Connects to the network modem of the host and port typed in the view.
    void connectNetworkModem();
    void disconnectNetworkModem();
    // "AT" to a connected network modem.
    void sendAt();
    // The operator's Init Modem: once no exchange runs.
    void initModemWhenFree();
    void setDeliveryReports(bool on);

    void InitModem();
    void SendData(const QByteArray &OutString);
    QString Get_CMGS();
    // Stops both timers and closes both links (the window's unload).
    void shutdown();
    void closeSerialPort();
    bool exchangeActive() const;
    bool networkConnected() const;
    QString serialDevice(int n) const;

    AppState &state() { return m_state; }
    ModemContext &context() { return *m_ctx; }
    ModemLink &link() { return *m_link; }
    LineReader &reader() { return *m_reader; }
    TerminalLog &terminal() { return *m_log; }
    ExchangeState &exchange() { return *m_exchange; }
    ModemInit &init() { return *m_init; }
    SmsSender &sender() { return *m_sender; }
    SendQueue &queue() { return *m_queue; }
    ModemDispatcher &dispatcher() { return *m_dispatcher; }
    SerialChannel &serialChannel() { return *m_serial; }
    NetworkChannel &networkChannel() { return *m_network; }
    ModemClock &clock() { return *m_clock; }
    const ModemTiming &timing() const { return m_timing; }

signals:
    // The last exchange has ended (a close asked for meanwhile may go ahead).
    void exchangeEnded();

private:
    void Winsock1_Connect();
    void Winsock1_Error(int number, const QString &description);
    void Winsock1_Close();
    void linkLossStep();
    void disconnectNow();
    void connectNow();
    // Connects to the network modem, waiting at most the connect limit; a refusal or no answer
    // closes the link and is said in a box naming host and port. Whether it is connected.
    bool connectWithin(const QString &host, quint16 port);
    void openNow();
    void linkChanged();
    // Checks the link item of the current choice, and only that one (a menu item checks itself
    // when clicked, whatever becomes of the choice), and the delivery-report item in force.
    void markLinkChoice();
    void idleButtons();
    void linkErrorBox(const QString &description);
    QString linkName() const;
    bool defer(const char *key, void (ModemSession::*handler)());
    // While it lives, the initialisation runs for the operator's own choice of the link.
    struct ChoiceScope {
        explicit ChoiceScope(ModemInit &init) : m_init(init) {}
        ~ChoiceScope();
        ChoiceScope(const ChoiceScope &) = delete;
        ChoiceScope &operator=(const ChoiceScope &) = delete;
        ModemInit &m_init;
    };
    ChoiceScope operatorChoice();

    AppState &m_state;
    ModemHost &m_host;
    ModemTiming m_timing;
    std::unique_ptr<SerialChannel> m_serial;
    std::unique_ptr<NetworkChannel> m_network;
    std::unique_ptr<ModemClock> m_clock;
    std::unique_ptr<TerminalLog> m_log;
    std::unique_ptr<ExchangeState> m_exchange;
    std::unique_ptr<ModemLink> m_link;
    std::unique_ptr<LineReader> m_reader;
    std::unique_ptr<ModemContext> m_ctx;
    std::unique_ptr<ModemInit> m_init;
    std::unique_ptr<SmsSender> m_sender;
    std::unique_ptr<SendQueue> m_queue;
    std::unique_ptr<ListingDrain> m_drain;
    std::unique_ptr<ModemDispatcher> m_dispatcher;
    std::unique_ptr<DatabaseWatch> m_dbWatch;
    LinkView *m_view;
    const Settings *m_settings = nullptr;
    QString m_portPromptText = QStringLiteral("Velg Com Port");
    int m_openedChoice = -1;
    bool m_lossPending = false;
    bool m_otherChosen = false; // OpenComPort runs for the Other item
    bool m_connecting = false;
    qint64 m_connectedAt = -1; // the clock's time of the last connection, -1 before one
    std::optional<std::pair<int, QString>> m_connectFailure;
};

} // namespace portiva
