/*
 * Tests the link menu and connect handlers of LinkPanel over a ModemSession built on fake serial
 * and network channels and a virtual clock. ScriptedDialogs supplies queued answers to input boxes
 * and OK/Cancel boxes, and records their texts. LinkRig holds everything the session and panel
 * share: the AppState whose LastComPort is the link in force, the timers, flags, menu actions and
 * widgets. As the tests map it, LastComPort 0 is none, 1 to 4 are the Com items, 255 is the
 * network item, and other numbers belong to the other-port item. The tests check the port in
 * force, the checked item, dialog and status texts, and button states.
 */
#include "helper_rig.h"
#include "modem/ModemSession.h"
#include "modem/panels/LinkPanel.h"
#include "platform/link/SerialLink.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace portiva;
using namespace portiva::test;

namespace
{

// The link handlers over fake channels and virtual time: no device and no socket is touched.
struct LinkRig {
    AppState state;
    RecordingHost host;
    QTimer TimerCom, TimerSEND_SMS;
    ModemFlags flags;
    // These point into the fakes after the unique_ptrs have been moved into the session; they stay
    // usable only while session lives.
    FakeSerialChannel *serial = nullptr;
    FakeNetworkChannel *network = nullptr;
    std::unique_ptr<ModemSession> session;
    std::unique_ptr<LinkPanel> panel;
    // Checkable actions stand in for the menu items, so the checks the panel sets can be read back
    // through checked().
    QAction com[4], none, other, winsock;

    LinkRig()
    {
        auto s = std::make_unique<FakeSerialChannel>();
        auto n = std::make_unique<FakeNetworkChannel>();
        serial = s.get();
        network = n.get();
        auto clock = std::make_unique<VirtualModemClock>();
        auto *c = clock.get();
        // Each pump delivers both channels' scripted data that is due at the new virtual time;
        // this is how bytes scripted in tests reach the session.
        c->onPump = [this](qint64 now) {
            serial->deliver(now);
            network->deliver(now);
        };
        session = std::make_unique<ModemSession>(state, host, TimerCom, TimerSEND_SMS, flags,
                                                 std::move(s), std::move(n), ModemTiming(),
                                                 std::move(clock));
        // The panel is given pointers to the rig's actions and widgets; all members exist before
        // the constructor body runs, so these pointers are set before LinkPanel is built.
        ModemWidgets w;
        for (int i = 0; i < 4; ++i) {
            com[i].setCheckable(true);
            w.mnuComPortCom[i] = &com[i];
        }
        for (QAction *a : {&none, &other, &winsock})
            a->setCheckable(true);
        w.mnuComPortComNone = &none;
        w.mnuComPortComOther = &other;
        w.mnuComPortWinsock = &winsock;
        w.txtHostName = &hostName;
        w.txtPort = &port;
        w.cmdConnect = &connect;
        w.cmdDisconnect = &disconnect;
        w.Command2 = &at;
        w.Command3 = &init;
        other.setText(QStringLiteral("ComOther"));
        hostName.setText(QStringLiteral("127.0.0.1"));
        port.setText(QStringLiteral("23"));
        panel = std::make_unique<LinkPanel>(*session, w);
    }
    QLineEdit hostName, port;
    QPushButton connect, disconnect, at, init;
    // Items are listed in the fixed order com1 to com4, none, other, winsock; the tests expect
    // exactly one.
    QList<QAction *> checked()
    {
        QList<QAction *> out;
        for (QAction *a : {&com[0], &com[1], &com[2], &com[3], &none, &other, &winsock}) {
            if (a->isChecked())
                out << a;
        }
        return out;
    }
};

} // namespace

class TestLinkHandlers : public QObject
{
    Q_OBJECT
private slots:
    void otherPortAnswers_data();
    void otherPortAnswers();
    void openFailureNamesTheChosenItem_data();
    void openFailureNamesTheChosenItem();
    void networkConnectRefusals_data();
    void networkConnectRefusals();
    void menuChecksTheChoiceInForce_data();
    void menuChecksTheChoiceInForce();
    void cancelledConnectionLeavesTheButtonsIdle();
    void modemThatClosesAtOnceIsToldOf();
};

// A network modem that takes one connection at a time, and has one, ends a new one at once:
// the status box says why, instead of a connection that seems to come and go.
void TestLinkHandlers::modemThatClosesAtOnceIsToldOf()
{
    LinkRig rig;
    // 255 selects the network link.
    rig.state.LastComPort = 255;
    // Once connected, the first write makes the peer drop the connection, so the session loses the
    // link as soon as it sends its first command.
    rig.network->script.onWrite = [&rig](const QByteArray &) {
        if (rig.network->state() == NetworkChannel::Connected)
            rig.network->dropByPeer();
    };
    ScriptedDialogs dialogs;
    // Ok answers the connection question, so the connect goes ahead.
    dialogs.answer(Dialogs::Answer::Ok);
    rig.session->OpenComPort();
    QVERIFY(!rig.state.ModemReady);
    // The closed-at-once text must appear exactly once among status lines containing "lukket
    // forbindelsen".
    QCOMPARE(rig.host.status.filter(QStringLiteral("lukket forbindelsen")),
             QStringList{closedAtOnceText() + QStringLiteral("\r\n")});
}

void TestLinkHandlers::menuChecksTheChoiceInForce_data()
{
    QTest::addColumn<QString>("item");
    // Answers are consumed in order: a text fills an input box, "-" cancels an input box, and
    // "cancel" presses Cancel on an OK/Cancel box.
    QTest::addColumn<QStringList>("answers"); // input boxes then OK/Cancel boxes; "-" cancels
    QTest::addColumn<int>("inForce");         // LastComPort afterwards
    // Refusing or cancelling the other port leaves 1 in force. A cancelled connection question
    // still leaves 255 in force, and a com3 that fails to open still leaves 3.
    QTest::newRow("other answered 0") << "other" << QStringList{"0"} << 1;
    QTest::newRow("other cancelled") << "other" << QStringList{"-"} << 1;
    QTest::newRow("other answered 7") << "other" << QStringList{"7"} << 7;
    QTest::newRow("network host cancelled") << "winsock" << QStringList{"-"} << 1;
    QTest::newRow("network port cancelled") << "winsock" << QStringList{"127.0.0.1", "-"} << 1;
    QTest::newRow("network question cancelled")
        << "winsock" << QStringList{"127.0.0.1", "2323", "cancel"} << 255;
    QTest::newRow("com3 that cannot be opened") << "com3" << QStringList() << 3;
    QTest::newRow("none") << "none" << QStringList() << 0;
}

// Exactly the item of the choice in force is checked after every choice, refused, cancelled or
// taken, although a click checks the clicked item first.
void TestLinkHandlers::menuChecksTheChoiceInForce()
{
    QFETCH(QString, item);
    QFETCH(QStringList, answers);
    QFETCH(int, inForce);
    // The items as the menu has them: a click checks the item itself before its handler runs.
    LinkRig rig;
    rig.state.LastComPort = 1;
    // Opening with 1 first makes com1 the choice in force before the click.
    rig.session->OpenComPort();
    ScriptedDialogs dialogs;
    for (const QString &answer : std::as_const(answers)) {
        if (answer == QLatin1String("cancel"))
            dialogs.answer(Dialogs::Answer::Cancel);
        else
            dialogs.answerInput(answer == QLatin1String("-") ? std::nullopt
                                                             : std::optional<QString>(answer));
    }
    // Only the com3 row makes the serial open fail.
    rig.serial->failOpen = item == QLatin1String("com3");
    QAction *clicked = item == QLatin1String("other")     ? &rig.other
                       : item == QLatin1String("winsock") ? &rig.winsock
                       : item == QLatin1String("none")    ? &rig.none
                                                          : &rig.com[2];
    // trigger toggles the clicked item's check before its handler runs, as a menu click does.
    clicked->trigger();
    // Every queued answer was used, so the handler asked exactly the questions the row lists.
    QCOMPARE(dialogs.pendingAnswers(), 0);
    QCOMPARE(rig.state.LastComPort, inForce);
    // Maps the expected port back to its item: 0 none, 255 winsock, 7 other, otherwise the Com
    // item at that number minus one.
    QAction *expected = inForce == 0     ? &rig.none
                        : inForce == 255 ? &rig.winsock
                        : inForce == 7   ? &rig.other
                                         : &rig.com[inForce - 1];
    QCOMPARE(rig.checked(), QList<QAction *>{expected});
}

// Cancel on the connection question: nothing connects, so the buttons that talk to the modem
// rest, host and port can be corrected, and the status box says so.
void TestLinkHandlers::cancelledConnectionLeavesTheButtonsIdle()
{
    LinkRig rig;
    rig.state.LastComPort = 255;
    ScriptedDialogs dialogs;
    dialogs.answer(Dialogs::Answer::Cancel);
    rig.session->OpenComPort();
    // Only the connection question is shown; no error box follows the cancel.
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Kobler til: 127.0.0.1 Port 23")});
    QCOMPARE(rig.network->state(), int(NetworkChannel::Closed));
    // The modem command buttons stay disabled, while host, port and Connect stay usable, with
    // Connect shown and Disconnect hidden.
    QVERIFY(!rig.at.isEnabled());
    QVERIFY(!rig.init.isEnabled());
    QVERIFY(rig.hostName.isEnabled());
    QVERIFY(rig.port.isEnabled());
    QVERIFY(rig.connect.isEnabled());
    QVERIFY(!rig.connect.isHidden());
    QVERIFY(rig.disconnect.isHidden());
    QCOMPARE(rig.host.status.last(), QStringLiteral("Ikke koblet til 127.0.0.1 Port 23: avbrutt. "
                                                    "Trykk Koble til for å koble til.\r\n"));
    QVERIFY(!rig.state.ModemReady);
}

void TestLinkHandlers::otherPortAnswers_data()
{
    QTest::addColumn<QString>("answer"); // null: Cancel
    QTest::addColumn<int>("port");       // 0: refused
    QTest::newRow("7") << QStringLiteral("7") << 7;
    // Spaces around the number are ignored. 2, 7 and 254 are taken; 0, 255, 300, letters,
    // fractions and Cancel are refused.
    QTest::newRow("254") << QStringLiteral(" 254 ") << 254;
    QTest::newRow("2 typed") << QStringLiteral("2") << 2;
    QTest::newRow("0") << QStringLiteral("0") << 0;
    QTest::newRow("255") << QStringLiteral("255") << 0;
    QTest::newRow("300") << QStringLiteral("300") << 0;
    QTest::newRow("text") << QStringLiteral("abc") << 0;
    QTest::newRow("fraction") << QStringLiteral("7.5") << 0;
    QTest::newRow("cancel") << QString() << 0;
}

void TestLinkHandlers::otherPortAnswers()
{
    QFETCH(QString, answer);
    QFETCH(int, port);
    LinkRig rig;
    rig.state.LastComPort = 1;
    rig.session->OpenComPort();
    ScriptedDialogs dialogs;
    dialogs.answerInput(answer.isNull() ? std::nullopt : std::optional<QString>(answer));
    // Called directly rather than through trigger, so no item is checked by a click first.
    rig.panel->mnuComPortComOther_Click();
    QCOMPARE(dialogs.calls().at(0).title, QStringLiteral("Com Port"));
    // The first dialog is always the input box titled "Com Port" with 5 as its default.
    QCOMPARE(dialogs.calls().at(0).defaultText, QStringLiteral("5"));
    if (port == 0) {
        // A refusal shows the range text with the item name after a CR, and leaves the port, the
        // item text and the com1 check as they were.
        QCOMPARE(dialogs.texts().mid(1),
                 QStringList{comPortRangeText() + QStringLiteral("\rComOther")});
        QCOMPARE(rig.state.LastComPort, 1);
        QCOMPARE(rig.other.text(), QStringLiteral("ComOther"));
        QCOMPARE(rig.checked(), QList<QAction *>{&rig.com[0]});
        return;
    }
    QCOMPARE(rig.state.LastComPort, port);
    QCOMPARE(rig.state.OtherComPort, port);
    // A taken port is stored in OtherComPort and shown in parentheses on the item, e.g.
    // "ComOther(7)".
    QCOMPARE(rig.other.text(), QStringLiteral("ComOther(%1)").arg(port));
    QVERIFY(rig.serial->isOpen());
    QCOMPARE(rig.serial->openedDevice, serialDeviceFor(port, QString()));
    // A typed 2 is COM2's device; the first item that fits is checked.
    QCOMPARE(rig.checked(), QList<QAction *>{port <= 4 ? &rig.com[port - 1] : &rig.other});
}

void TestLinkHandlers::openFailureNamesTheChosenItem_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("name");
    // The Com2 item and the other-port answer 2 open the same device, but the box names the item
    // that was chosen.
    QTest::newRow("com2") << "com2"
                          << "/dev/ttyS1"
                          << "Com2";
    QTest::newRow("other 9") << "9"
                             << "/dev/ttyUSB4"
                             << "ComOther";
    QTest::newRow("other 2") << "2"
                             << "/dev/ttyS1"
                             << "ComOther";
}

void TestLinkHandlers::openFailureNamesTheChosenItem()
{
    QFETCH(QString, item);
    QFETCH(QString, device);
    QFETCH(QString, name);
    LinkRig rig;
    // Every serial open fails in these rows.
    rig.serial->failOpen = true;
    ScriptedDialogs dialogs;
    if (item == QLatin1String("com2")) {
        rig.panel->mnuComPortCom_Click(2);
    } else {
        dialogs.answerInput(item);
        rig.panel->mnuComPortComOther_Click();
    }
    const QString why =
        QStringLiteral("Modemporten %1 ble ikke åpnet: porten finnes ikke.").arg(device);
    // The last box is the reason followed by CR and the chosen item's name.
    QCOMPARE(dialogs.texts().last(), why + u'\r' + name);
    // The box goes when answered; the status box keeps why there is no link.
    QVERIFY(rig.host.status.contains(why + QStringLiteral("\r\n")));
    // The run still finishes: the link is found down, nothing more is shown.
    QVERIFY(!rig.state.ModemReady);
    // The initialisation run ended rather than staying busy after the failed open.
    QVERIFY(!rig.flags.ModemInitBusy);
}

void TestLinkHandlers::networkConnectRefusals_data()
{
    QTest::addColumn<QString>("port");
    // refuseWith is the error the fake connect fails with; -1 becomes 0 at the fake, which then
    // never answers, so the connect limit runs out.
    QTest::addColumn<int>("refuseWith"); // -1: the modem never answers
    QTest::addColumn<QStringList>("boxes");
    const QString range = "Portnummeret %1 finnes ikke: en TCP-port er et tall fra 1 til 65535 "
                          "(telnet bruker 23).";
    const QString connecting = "Kobler til: 10.0.0.9 Port 2323";
    const QString unreachable =
        "Fikk ikke kontakt med nettverksmodemet på 10.0.0.9, port 2323 (%1).\nSjekk at modemet "
        "er slått på og koblet til nettet, og at vertsnavn og portnummer er riktige. Programmet "
        "har ikke noe modem nå.";
    const QString text = "default telnet port er 23. Ikke skriv tekst her!!.";
    // Letters, a sign or an empty port get the plain-text hint, while numbers outside 1 to 65535
    // get the range text with the trimmed number, e.g. " 65536 " shows as 65536. Only a valid port
    // reaches the connection question, and a failed connect is told in a second box with its
    // reason.
    QTest::newRow("letters") << "telnet" << 0 << QStringList{text};
    QTest::newRow("negative") << "-23" << 0 << QStringList{text};
    QTest::newRow("empty") << "" << 0 << QStringList{text};
    QTest::newRow("0") << "0" << 0 << QStringList{range.arg("0")};
    QTest::newRow("65536") << " 65536 " << 0 << QStringList{range.arg("65536")};
    QTest::newRow("99999") << "99999" << 0 << QStringList{range.arg("99999")};
    QTest::newRow("refused") << "2323" << 10061
                             << QStringList{connecting, unreachable.arg("tilkoblingen ble avvist")};
    QTest::newRow("no answer") << "2323" << -1
                               << QStringList{connecting, unreachable.arg("ingen svar")};
    QTest::newRow("host not found")
        << "2323" << 11001 << QStringList{connecting, unreachable.arg("vertsnavnet finnes ikke")};
}

void TestLinkHandlers::networkConnectRefusals()
{
    QFETCH(QString, port);
    QFETCH(int, refuseWith);
    QFETCH(QStringList, boxes);
    LinkRig rig;
    rig.hostName.setText("10.0.0.9");
    rig.port.setText(port);
    // The connection is only settled as virtual time passes, so a refusal or silence shows up
    // through the clock.
    rig.network->connectAtOnce = false;
    rig.network->refuseWith = qMax(refuseWith, 0);
    ScriptedDialogs dialogs;
    dialogs.answer(Dialogs::Answer::Ok);
    const qint64 start = rig.session->clock().now();
    rig.panel->cmdConnect_Click();
    QCOMPARE(dialogs.texts(), boxes);
    QVERIFY(!rig.state.ModemReady);
    QCOMPARE(rig.network->state(), int(NetworkChannel::Closed));
    // Bounded: the operator hears of it within the connect limit, not after an initialisation.
    QVERIFY(rig.session->clock().now() - start <= ModemTiming().connectLimit + 100);
    if (boxes.size() > 1)
        QCOMPARE(rig.host.panels.value(1), QString("Ingen modem"));
}

QTEST_MAIN(TestLinkHandlers)
#include "tst_linkhandlers.moc"
