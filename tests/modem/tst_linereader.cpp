/*
 * Tests the modem line reader over a Rig, which holds a fake serial or network channel on a
 * virtual clock. Bytes are scheduled with rig.arrive at a virtual time. The reader's
 * ReadModemLine, WaitForOK and WaitForPrompt are driven by a short op string, and their results
 * are compared as one joined string. Table rows run once for serial and once for network, checking
 * the text returned, the bytes left unread (rig.rest) and the virtual time spent; fragments
 * replays the same rows split at every byte. Other tests cover the 600-character terminal log,
 * long listings read raw through takeWaiting and scanListing, notices held back until an
 * ExchangeGuard ends, and the receive buffer cap.
 */
#include "helper_rig.h"
#include "modem/ListingFrame.h"

#include <QtTest>

using namespace portiva;
using namespace portiva::test;

namespace
{

// Runs ops over the rig: L line, O WaitForOK, P prompt. Results joined by "|".
QString run(Rig &rig, const QString &ops)
{
    QStringList out;
    // Each character of ops is one reader call and any other character is skipped, so "LL" on
    // "\rOK\r+CMTI: \"SM\",1\r" gives "OK|+CMTI: \"SM\",1".
    for (QChar op : ops) {
        if (op == u'L')
            out << rig.reader.ReadModemLine();
        else if (op == u'O')
            out << (rig.reader.WaitForOK() ? QStringLiteral("T") : QStringLiteral("F"));
        else if (op == u'P') {
            const PromptResult p = rig.reader.WaitForPrompt();
            // An error line seen before the prompt shows as a leading "!"; the error rows expect
            // just "!", so the prompt text is then empty.
            out << (p.errorSeen ? QStringLiteral("!") : QString()) + p.text;
        }
    }
    return out.join(u'|');
}

} // namespace

class TestLineReader : public QObject
{
    Q_OBJECT
private slots:
    void table_data();
    void table();
    void fragments_data() { table_data(); }
    void fragments();
    void echoAndTerminal();
    void longListingIsNotCut_data();
    void longListingIsNotCut();
    void realListingDrainsToOk();
    void noticeInsideExchangeIsKept();
    void keptNoticeWaitsForTheNextExchange();
    void bufferCapDropsOldData_data();
    void bufferCapDropsOldData();
    void terminalKeepsLast600();
    void readsKeepTheTerminalAtLast600();
};

// rest is what the reader left in its buffer after the ops, and minElapsed is the least virtual
// time in ms the ops must have taken.
void TestLineReader::table_data()
{
    QTest::addColumn<bool>("network");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("ops");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArray>("rest");
    QTest::addColumn<int>("minElapsed");

    // Every row is added twice, named with a "serial " or "net " prefix. The network rows expect
    // half the serial waits (1000 against 2000 for a lone line, 4000 against 8000 for silence),
    // and they leave the LF after the last CR unread where serial leaves nothing. In "hundred and
    // one lines", WaitForOK gives F with 4 of the 105 lines left, so it stops after reading 101
    // lines.
    for (bool net : {false, true}) {
        const char *k = net ? "net " : "serial ";
        auto row = [&](const char *name) {
            return &QTest::newRow((QByteArray(k) + name).constData());
        };
        *row("ok") << net << QByteArray("\r\nOK\r\n") << "L"
                   << "OK" << (net ? QByteArray("\n") : QByteArray()) << 0;
        *row("one character waits for the limit") << net << QByteArray("X\r") << "L"
                                                  << "X" << QByteArray() << (net ? 1000 : 2000);
        *row("notice") << net << QByteArray("\r\n+CMTI: \"SM\",6\r\n") << "L"
                       << "+CMTI: \"SM\",6" << (net ? QByteArray("\n") : QByteArray()) << 0;
        *row("prompt without line end") << net << QByteArray("\r\n> ") << "P"
                                        << ">" << QByteArray(" ") << 0;
        *row("error before prompt") << net << QByteArray("\r\nERROR\r\n") << "P"
                                    << "!" << QByteArray("\n") << 0;
        *row("cms error before prompt") << net << QByteArray("\r\n+CMS ERROR: 304\r\n") << "P"
                                        << "!" << QByteArray("\n") << 0;
        *row("cr only endings") << net << QByteArray("\rOK\r+CMTI: \"SM\",1\r") << "LL"
                                << "OK|+CMTI: \"SM\",1" << QByteArray() << 0;
        *row("silent modem") << net << QByteArray() << "O"
                             << "F" << QByteArray() << (net ? 4000 : 8000);
        *row("ok after echo and error") << net << QByteArray("AT\r\r\nERROR\r\n\r\nOK\r\n") << "O"
                                        << "T" << (net ? QByteArray("\n") : QByteArray()) << 0;
        *row("hundred and one lines")
            << net << QByteArray("X1\r\n").repeated(105) << "O"
            << "F" << (net ? QByteArray("\n") : QByteArray()) + QByteArray("X1\r\n").repeated(4)
            << 0;
    }
}

void TestLineReader::table()
{
    QFETCH(bool, network);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, ops);
    QFETCH(QString, expected);
    QFETCH(QByteArray, rest);
    QFETCH(int, minElapsed);
    Rig rig(network);
    // The silent rows have no bytes and schedule nothing, so the reader must run out its limit.
    if (!bytes.isEmpty())
        rig.arrive(0, bytes);
    QCOMPARE(run(rig, ops), expected);
    QCOMPARE(rig.rest(), rest);
    QVERIFY(rig.clock.now() >= minElapsed);
    // A complete answer must come back well under the shortest limit; 500 virtual ms is the bound
    // used for that.
    if (minElapsed == 0)
        QVERIFY2(rig.clock.now() < 500, "a complete answer must not wait for the limit");
}

void TestLineReader::fragments()
{
    QFETCH(bool, network);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, ops);
    QFETCH(QString, expected);
    // The same answer is cut at each position from 1 to size-1, and its second part arrives 30 ms
    // later; the result must equal the unsplit row. Rows with no bytes run no pass. fragments_data
    // reuses the table's rows, and only four of its columns are fetched here.
    for (qsizetype cut = 1; cut < bytes.size(); ++cut) {
        Rig rig(network);
        rig.arrive(0, bytes.left(cut));
        rig.arrive(30, bytes.mid(cut));
        QCOMPARE(run(rig, ops), expected);
    }
}

void TestLineReader::echoAndTerminal()
{
    Rig rig(false);
    rig.link.SendData("AT\r");
    rig.arrive(0, "\r\nOK\r\n");
    QVERIFY(rig.reader.WaitForOK());
    rig.arrive(rig.clock.now(), "\r\n> ");
    rig.reader.WaitForPrompt();
    rig.link.SendData(QByteArray("hei"));
    // The log shows sent data as "==>" plus the bytes and CR LF, a received line as "<" plus text
    // and CR, and a prompt as "<**>" and CR. Only SendData's bytes reach the channel.
    QCOMPARE(rig.log.text(), QStringLiteral("==>AT\r\n<OK\r<**>\r==>hei\r\n"));
    QCOMPARE(rig.serial.script.written, QByteArray("AT\rhei"));
    // For display, 0x1a shows as ^Z and both CR LF and a lone CR become LF.
    QCOMPARE(TerminalLog::displayText(QStringLiteral("==>x\x1a\r\n<OK\r")),
             QStringLiteral("==>x^Z\n<OK\n"));
}

void TestLineReader::longListingIsNotCut_data()
{
    QTest::addColumn<bool>("network");
    QTest::newRow("serial") << false;
    QTest::newRow("net") << true;
}

void TestLineReader::longListingIsNotCut()
{
    QFETCH(bool, network);
    Rig rig(network);
    // Nine entries, each a header plus a 100-byte body of 'b' through 'j', make well over 1000
    // bytes.
    QByteArray listing = "\r\n";
    for (int i = 1; i <= 9; ++i)
        listing += "+CMGL: " + QByteArray::number(i) +
                   ",\"REC UNREAD\",\"+4799887766\",,\"09/05/10,14:03:27+08\",145,100\r\n" +
                   QByteArray(100, char('a' + i)) + "\r\n";
    listing += "\r\nOK\r\n";
    QVERIFY(listing.size() > 1000);
    rig.arrive(0, listing);
    // A listing's answer is read raw and whole, however long, and frames to every entry.
    QByteArray got;
    // Three pumps and takeWaiting calls gather everything delivered; the result must be
    // byte-identical to what was sent, and it must frame into exactly nine entries.
    for (int pass = 0; pass < 3; ++pass) {
        rig.clock.pump();
        got += rig.reader.takeWaiting();
    }
    QCOMPARE(got, listing);
    const AnswerScan scan = scanListing(got);
    QCOMPARE(int(scan.state), int(AnswerScan::State::Complete));
    QCOMPARE(scan.entries.size(), 9);
    for (int i = 1; i <= 9; ++i)
        QCOMPARE(scan.entries[i - 1].body, QByteArray(100, char('a' + i)));
}

void TestLineReader::realListingDrainsToOk()
{
    QFile f(QStringLiteral(PORTIVA_SHARED_DIR
                           "/testdata/modem/enjsms/clean_cmgl_all_with_status_reports.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray all = f.readAll();
    const qsizetype from = all.indexOf("+CMGL");
    const qsizetype ok = all.indexOf("OK", from);
    QVERIFY(from >= 0 && ok > from);
    // Takes the capture from the first +CMGL through the end of its OK, which is why 2 is added to
    // the index of the OK.
    QByteArray listing = all.mid(from, ok + 2 - from);
    // CR LF is made LF first, so the second replace turns every LF into exactly one CR LF instead
    // of doubling existing CRs.
    listing.replace("\r\n", "\n").replace("\n", "\r\n");
    listing += "\r\n";
    for (bool net : {false, true}) {
        Rig rig(net);
        rig.arrive(0, listing);
        const QString header = rig.reader.ReadModemLine();
        QVERIFY2(header.startsWith(QLatin1String("+CMGL: ")), qPrintable(header));
        QVERIFY(rig.reader.WaitForOK());
        // Both links must reach the OK without waiting for a limit.
        QVERIFY(rig.clock.now() < 500);
    }
}

void TestLineReader::noticeInsideExchangeIsKept()
{
    Rig rig(true);
    QStringList dispatched;
    QObject::connect(&rig.exchange, &ExchangeState::noticeAfterExchange,
                     [&](const QString &n) { dispatched << n; });
    {
        // While the guard lives, QueueWorkerBusy stays set; its destructor clears the flag.
        ExchangeGuard guard(rig.exchange, rig.exchange.flags.QueueWorkerBusy);
        rig.arrive(0, "\r\n+CDSI: \"SM\",7\r\n\r\n+CMTI: \"SM\",6\r\n\r\n> ");
        // The two notices ahead of the prompt are stepped over, and the prompt is still returned.
        const PromptResult p = rig.reader.WaitForPrompt();
        QCOMPARE(p.text, QStringLiteral(">"));
        QVERIFY(rig.exchange.flags.QueueWorkerBusy);
    }
    QVERIFY(!rig.exchange.flags.QueueWorkerBusy);
    QVERIFY(dispatched.isEmpty()); // posted, runs after the handler returns
    QCoreApplication::processEvents();
    // Only the +CDSI notice is delivered, once, although a +CMTI also came during the exchange.
    QCOMPARE(dispatched, QStringList{QStringLiteral("+CDSI: \"SM\",7")});
}

void TestLineReader::keptNoticeWaitsForTheNextExchange()
{
    // A request deferred during a send runs first and starts its own exchange; the notice
    // kept from the send must not be acted on in the middle of that one.
    Rig rig(true);
    QStringList dispatched;
    QStringList seenInsideSecond;
    QObject::connect(&rig.exchange, &ExchangeState::noticeAfterExchange,
                     [&](const QString &n) { dispatched << n; });
    {
        ExchangeGuard send(rig.exchange, rig.exchange.flags.QueueWorkerBusy);
        rig.exchange.noteLine(QStringLiteral("+CMTI: \"SM\",6"));
        // deferIfBusy must accept the call while the send exchange is in force; the call then runs
        // from the event loop after the guard has gone.
        QVERIFY(rig.exchange.deferIfBusy(QStringLiteral("InitModem"), [&] {
            ExchangeGuard init(rig.exchange, rig.exchange.flags.ModemInitBusy);
            // A wait of this exchange runs whatever calls are pending.
            QCoreApplication::sendPostedEvents();
            seenInsideSecond = dispatched;
        }));
    }
    QCoreApplication::processEvents(); // the deferred request, then the notice inside it
    // Nothing was delivered while the second exchange was in force.
    QCOMPARE(seenInsideSecond, QStringList());
    QCoreApplication::processEvents(); // posted again when the second exchange ended
    QCOMPARE(dispatched, QStringList{QStringLiteral("+CMTI: \"SM\",6")});
}

void TestLineReader::bufferCapDropsOldData_data()
{
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QByteArray>("kept");
    // Over the cap, only what follows the last CR is kept, including its LF; with no line end,
    // nothing is kept.
    QTest::newRow("after the last line end")
        << QByteArray("\r\n+CMTI: \"SM\",1") << QByteArray("\n+CMTI: \"SM\",1");
    QTest::newRow("no line end at all") << QByteArray("yy") << QByteArray();
}

void TestLineReader::bufferCapDropsOldData()
{
    QFETCH(QByteArray, tail);
    QFETCH(QByteArray, kept);
    Rig rig(true);
    // The cap's own size in 'x' plus any tail exceeds ModemLink::BufferCap, whatever the cap is.
    rig.network.script.add(0, QByteArray(ModemLink::BufferCap, 'x') + tail);
    rig.clock.pump();
    QCOMPARE(rig.link.NetworkReceiveBuffer, kept);
    QCOMPARE(rig.host.status,
             QStringList{QStringLiteral("Mottaksbuffer over 1 MiB: eldre data forkastet\r\n")});
    // Later lines are read as usual.
    rig.arrive(rig.clock.now(), "\r\nOK\r\n");
    QVERIFY(rig.reader.WaitForOK());
}

void TestLineReader::terminalKeepsLast600()
{
    TerminalLog log;
    // "==>" plus 595 characters plus CR LF makes exactly 600.
    log.echoSent(QByteArray(595, 'a')); // 598 + CR LF = 600
    QCOMPARE(log.text().size(), 600);
    log.clear();
    log.echoSent(QByteArray(596, 'a') + "\r"); // one over: the first character goes
    QCOMPARE(log.text().size(), 600);
    QVERIFY(log.text().startsWith(QLatin1String("=>a")));
    // Appending "==>b\r\n" drops the oldest characters so the length stays at 600.
    log.echoSent("b");
    QCOMPARE(log.text().size(), 600);
    QVERIFY(log.text().endsWith(QLatin1String("==>b\r\n")));
}

void TestLineReader::readsKeepTheTerminalAtLast600()
{
    // A listing of many entries is echoed line by line with no write in between.
    Rig rig(false);
    QByteArray listing;
    // Forty lines of about 40 bytes each far exceed 600 once echoed, so trimming must also happen
    // on reads, not only on writes.
    for (int i = 0; i < 40; ++i)
        listing += "\r\n+CMGL: " + QByteArray::number(i) + ",\"REC READ\",\"+4799887766\"\r\n";
    rig.arrive(0, listing + "\r\nOK\r\n");
    QVERIFY(rig.reader.WaitForOK());
    QCOMPARE(rig.log.text().size(), 600);
    QVERIFY(rig.log.text().endsWith(QLatin1String("<OK\r")));
    rig.arrive(rig.clock.now(), "\r\n> ");
    QCOMPARE(rig.reader.WaitForPrompt().text, QStringLiteral(">"));
    QCOMPARE(rig.log.text().size(), 600);
    QVERIFY(rig.log.text().endsWith(QLatin1String("<OK\r<**>\r")));
}

QTEST_GUILESS_MAIN(TestLineReader)
#include "tst_linereader.moc"
