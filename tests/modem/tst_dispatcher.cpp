/*
 * Exercises the modem dispatcher on its own. Each test builds a session on a scripted network
 * channel and a virtual clock. It then hands one line to ModemResponse_Change or fires the
 * send-timer tick, and checks the bytes written to the modem, the send timer's interval, the
 * host's panels and its reload count. The poll back-off is also pinned: each step grows the
 * interval by half and rounds half to even, and any input from 29000 up goes straight to 60000.
 */
#include "helper_rig.h"
#include "modem/ModemDispatcher.h"
#include "modem/ModemSession.h"
#include "modem/SendQueue.h"

#include <QTimer>
#include <QtTest>

using namespace portiva;
using namespace portiva::test;

namespace
{

// A session on a scripted network modem and virtual time, unscaled intervals.
struct VirtualSession {
    AppState state;
    RecordingHost host;
    QTimer TimerCom, TimerSEND_SMS;
    ModemFlags flags;
    // These are kept raw so tests can script the network and move time. Ownership passes to
    // session, so nothing here deletes them.
    FakeNetworkChannel *net = new FakeNetworkChannel;
    VirtualModemClock *clock = new VirtualModemClock;
    ModemSession session{state,
                         host,
                         TimerCom,
                         TimerSEND_SMS,
                         flags,
                         std::make_unique<FakeSerialChannel>(),
                         std::unique_ptr<NetworkChannel>(net),
                         ModemTiming(),
                         std::unique_ptr<ModemClock>(clock)};
    VirtualSession()
    {
        // Each pump of virtual time delivers the scripted replies due by then, so a reply added
        // with script.add at the current time reaches the session.
        clock->onPump = [this](qint64 now) { net->deliver(now); };
        state.LastComPort = 255;
        net->connectToHost(QStringLiteral("127.0.0.1"), 23);
        // The modem is marked ready so ticks may act. Case 5 of tickStartsNothingWhileBusy clears
        // this to show that a tick then does nothing.
        state.ModemReady = true;
    }
};

} // namespace

class TestDispatcher : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void refusedListingIsQuotedFromThenOn();
    void backOffChain();
    void tickStartsNothingWhileBusy_data();
    void tickStartsNothingWhileBusy();
    void tickListsOnlyBelowTheThreshold_data();
    void tickListsOnlyBelowTheThreshold();
};

// Each row sets the send timer to before and hands one line to the dispatcher. It then expects the
// interval after, the bytes written, CurrentSMSIndex and panel 2's text.
void TestDispatcher::lines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("queueNotEmpty");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("panel2");

    // A new-message notice with an empty queue shortens the poll to 2000 instead of writing the
    // listing.
    QTest::newRow("notice idle") << "+CMTI: \"SM\",6" << false << 10000 << 2000 << QByteArray()
                                 << -1 << "Mottar SMS";
    // While the queue works, the interval stays where it is and the listing is written at once.
    QTest::newRow("notice while queue works") << "+CMTI: \"SM\",6" << true << 30000 << 30000
                                              << QByteArray("AT+CMGL=ALL\r") << -1 << "Mottar SMS";
    QTest::newRow("report notice")
        << "+CDSI: \"SM\",7" << false << 60000 << 2000 << QByteArray() << -1 << "Mottar Kvittering";
    // OK lengthens the interval by half: 40000 gives 60000, 28000 gives 42000, and 10125 gives
    // 15187.5, which becomes the even 15188.
    QTest::newRow("ok at 40000") << "OK" << false << 40000 << 60000 << QByteArray() << -1 << "";
    QTest::newRow("ok at 28000") << "OK" << false << 28000 << 42000 << QByteArray() << -1 << "";
    QTest::newRow("ok at 10125 rounds half to even")
        << "OK" << false << 10125 << 15188 << QByteArray() << -1 << "";
    QTest::newRow("ok while queue works")
        << "OK" << true << 30000 << 30000 << QByteArray() << -1 << "";
    // An error report drops the interval to 2000 like a notice does, but leaves panel 2 empty.
    QTest::newRow("cms error") << "+CMS ERROR: 500" << false << 10000 << 2000 << QByteArray() << -1
                               << "";
    // Listings are read whole by the one who asked for them: a listing line the poll meets is
    // the rest of one that came too late, or anybody's text, and nothing acts on it.
    QTest::newRow("listing entry 12") << "+CMGL: 12,\"REC UNREAD\",\"+4799887766\"" << false
                                      << 10000 << 10000 << QByteArray() << -1 << "";
    QTest::newRow("listing entry 0")
        << "+CMGL: 0,\"REC READ\"" << false << 10000 << 10000 << QByteArray() << -1 << "";
    QTest::newRow("ok and entry in one line")
        << "OK+CMGL: 3,\"REC READ\"" << false << 10000 << 10000 << QByteArray() << -1 << "";
    // An unknown line leaves the interval, the modem and the panels untouched.
    QTest::newRow("ignored") << "RING" << false << 10000 << 10000 << QByteArray() << -1 << "";
}

// Whatever the row, the timer must still be running afterwards and ReadingMessages must be off.
void TestDispatcher::lines()
{
    QFETCH(QString, line);
    QFETCH(bool, queueNotEmpty);
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(QByteArray, written);
    QFETCH(int, index);
    QFETCH(QString, panel2);
    VirtualSession v;
    v.flags.QueueNotEmpty = queueNotEmpty;
    v.session.context().restartSendTimer(before);
    v.session.dispatcher().ModemResponse_Change(line);
    QCOMPARE(v.TimerSEND_SMS.interval(), after);
    QVERIFY(v.TimerSEND_SMS.isActive());
    QCOMPARE(v.net->script.written, written);
    QCOMPARE(v.state.CurrentSMSIndex, index);
    QCOMPARE(v.host.panels.value(2), panel2);
    QVERIFY(!v.flags.ReadingMessages);
    if (!written.isEmpty())
        QVERIFY(v.TimerCom.isActive()); // the reader's end puts the poll back on
}

// When the modem answers the bare listing with ERROR, the next tick retries with ALL quoted, and
// the quoted form stays from then on.
void TestDispatcher::refusedListingIsQuotedFromThenOn()
{
    VirtualSession v;
    // The scripted ERROR is due at the current virtual time, so it is read during the same tick
    // that wrote the listing.
    v.net->script.onWrite = [&v](const QByteArray &bytes) {
        if (bytes == "AT+CMGL=ALL\r")
            v.net->script.add(v.clock->now(), "\r\nERROR\r\n");
    };
    v.session.context().restartSendTimer(10000);
    v.session.dispatcher().TimerSEND_SMS_Timer();
    QCOMPARE(v.net->script.written, QByteArray("AT+CMGL=ALL\r"));
    QCOMPARE(v.TimerSEND_SMS.interval(), 2000);
    // The buffer is cleared so the next check sees only the second tick's bytes.
    v.net->script.written.clear();
    v.session.dispatcher().TimerSEND_SMS_Timer();
    QCOMPARE(v.net->script.written, QByteArray("AT+CMGL=\"ALL\"\r"));
    // A refused send elsewhere does not turn the listing form back.
    v.session.dispatcher().ModemResponse_Change(QStringLiteral("OK"));
    v.session.dispatcher().ModemResponse_Change(QStringLiteral("ERROR"));
    QCOMPARE(v.session.dispatcher().listCommand(), QByteArray("AT+CMGL=\"ALL\"\r"));
}

// Follows the back-off from 3000 for eight steps. 22782 grows to 34173, and 34173 is past the
// threshold, so the step after it is 60000.
void TestDispatcher::backOffChain()
{
    QList<int> chain;
    for (int i = 3000; chain.size() < 8; i = SendQueue::PollBackOff(i))
        chain << i;
    QCOMPARE(chain, (QList<int>{3000, 4500, 6750, 10125, 15188, 22782, 34173, 60000}));
    // From 29000 up the result is 60000 outright, even though 1.5 times 29000 is only 43500. One
    // below, the interval still grows normally.
    QCOMPARE(SendQueue::PollBackOff(29000), 60000);
    QCOMPARE(SendQueue::PollBackOff(28999), 43498); // 43498.5, half to even
}

// There is one row for each reason a tick must stay idle, numbered 0 to 6.
void TestDispatcher::tickStartsNothingWhileBusy_data()
{
    QTest::addColumn<int>("flag");
    for (int i = 0; i < 7; ++i)
        QTest::newRow(QByteArray::number(i).constData()) << i;
}

void TestDispatcher::tickStartsNothingWhileBusy()
{
    QFETCH(int, flag);
    VirtualSession v;
    v.session.context().restartSendTimer(10000);
    // Only case 6 fills this. The guard lives until the test returns, so it covers the tick below.
    std::unique_ptr<ExchangeGuard> guard;
    switch (flag) {
    case 0:
        v.flags.QueueWorkerBusy = true;
        break;
    case 1:
        v.flags.ReadingMessages = true;
        break;
    case 2:
        v.flags.ManualSMSBusy = true;
        break;
    case 3:
        v.flags.ModemInitBusy = true;
        break;
    case 4:
        v.flags.CmgsWaitBusy = true;
        break;
    case 5:
        v.state.ModemReady = false;
        break;
    case 6:
        guard = std::make_unique<ExchangeGuard>(v.session.exchange(), v.flags.QueueWorkerBusy);
        break;
    }
    // For every busy reason the tick writes nothing and the host sees no reload.
    v.session.dispatcher().TimerSEND_SMS_Timer();
    QCOMPARE(v.net->script.written, QByteArray());
    QCOMPARE(v.host.reloads, 0);
}

// Intervals below 60000 make the tick list messages; at 60000 it does not.
void TestDispatcher::tickListsOnlyBelowTheThreshold_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("lists");
    QTest::newRow("30000") << 30000 << true;
    QTest::newRow("58999") << 58999 << true;
    QTest::newRow("60000") << 60000 << false;
}

void TestDispatcher::tickListsOnlyBelowTheThreshold()
{
    QFETCH(int, interval);
    QFETCH(bool, lists);
    VirtualSession v;
    v.session.context().restartSendTimer(interval);
    v.session.dispatcher().TimerSEND_SMS_Timer();
    QCOMPARE(v.net->script.written == "AT+CMGL=ALL\r", lists);
    // The host records two reloads whether or not the tick lists.
    QCOMPARE(v.host.reloads, 2);
}

QTEST_GUILESS_MAIN(TestDispatcher)
#include "tst_dispatcher.moc"
