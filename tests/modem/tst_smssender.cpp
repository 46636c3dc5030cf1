#include "helper_rig.h"
#include "modem/ModemContext.h"
#include "modem/SmsSender.h"

#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>

using namespace portiva;
using namespace portiva::test;

namespace
{

// A modem on virtual time that takes one command at a time and keeps whatever comes while it
// is busy, as the real ones do: a prompt given late, or a text's answer, holds up what follows.
class BusyModem
{
public:
    explicit BusyModem(Rig &rig) : m_rig(rig)
    {
        auto written = [this](const QByteArray &bytes) {
            if (bytes.startsWith("AT+CMGS="))
                ++m_commandsWritten;
            else if (!bytes.startsWith("AT") && !bytes.startsWith('\x1b') &&
                     !bytes.startsWith('\x1a') &&
                     m_promptAt.value(m_commandsWritten, m_rig.clock.now() + 1) > m_rig.clock.now())
                ++textsAheadOfTheirPrompt;
            m_kept += bytes;
            run();
        };
        rig.serial.script.onWrite = written;
        rig.network.script.onWrite = written;
    }
    QMap<int, int> promptDelays; // by AT+CMGS command, counted from 1
    QMap<int, int> answerDelays; // by text, counted from 1
    QMap<int, int> okDelays;     // by text: its OK this long after its reference
    QStringList submitted;       // the numbers, a text each
    // Texts written before the prompt of the command they follow had come.
    int textsAheadOfTheirPrompt = 0;

    // The clock's pump: what was kept goes on once the modem is free.
    void run()
    {
        while (!m_kept.isEmpty() && m_rig.clock.now() >= m_busyUntil) {
            const char b = m_kept.at(0);
            m_kept.remove(0, 1);
            m_inText ? textByte(b) : commandByte(b);
        }
    }

private:
    void say(qint64 at, const QByteArray &bytes)
    {
        m_rig.arrive(at, bytes);
        m_busyUntil = at;
    }
    void commandByte(char b)
    {
        if (b == '\x1b') {
            m_line.clear();
        } else if (b != '\r') {
            m_line += b;
        } else if (m_line.startsWith("AT+CMGS=")) {
            m_number = QString::fromLatin1(m_line.mid(8));
            m_line.clear();
            m_inText = true;
            ++m_commands;
            m_promptAt[m_commands] = m_rig.clock.now() + promptDelays.value(m_commands, 10);
            say(m_promptAt[m_commands], "\r\n> ");
        } else {
            const bool probe = m_line == "AT+CMGF?";
            m_line.clear();
            say(m_rig.clock.now(), probe ? "\r\n+CMGF: 1\r\n\r\nOK\r\n" : "\r\nOK\r\n");
        }
    }
    void textByte(char b)
    {
        if (b == '\x1b') {
            m_inText = false;
            m_text.clear();
            say(m_rig.clock.now(), "\r\nOK\r\n");
        } else if (b == '\x1a') {
            m_inText = false;
            submitted << m_number;
            m_text.clear();
            const qint64 at = m_rig.clock.now() + answerDelays.value(submitted.size(), 10);
            say(at, "\r\n+CMGS: " + QByteArray::number(submitted.size()) + "\r\n");
            say(at + okDelays.value(submitted.size()), "\r\nOK\r\n");
        } else {
            m_text += b;
        }
    }

    Rig &m_rig;
    QByteArray m_kept, m_line, m_text;
    QString m_number;
    bool m_inText = false;
    qint64 m_busyUntil = 0;
    int m_commands = 0, m_commandsWritten = 0;
    QMap<int, qint64> m_promptAt;
};

// A sender on a scripted link and virtual time, its line reads told to it as in the session.
struct SenderRig {
    Rig rig;
    BusyModem modem{rig};
    QTimer TimerCom, TimerSEND_SMS;
    ModemContext ctx{rig.state,    rig.link, rig.reader, rig.clock,    rig.timing,
                     rig.exchange, rig.host, TimerCom,   TimerSEND_SMS};
    SmsSender sender{ctx};

    // What each look at the link costs: a busy machine's reads take time of their own.
    int pumpCost = 0;

    explicit SenderRig(bool network) : rig(network)
    {
        rig.state.ModemReady = true;
        rig.clock.onPump = [this](qint64) {
            rig.clock.pause(pumpCost);
            modem.run();
            rig.serial.deliver(rig.clock.now());
            rig.network.deliver(rig.clock.now());
        };
        rig.reader.lineSeen = [this](const QString &line) { sender.lineRead(line); };
    }
};

} // namespace

class TestSmsSender : public QObject
{
    Q_OBJECT
private slots:
    void lateAnswerBeforeItsPrompt_data();
    void lateAnswerBeforeItsPrompt();
    void busyMachineReadsEachAnswerWhole_data();
    void busyMachineReadsEachAnswerWhole();
    void noTextTwiceWhateverTheModemsPace_data();
    void noTextTwiceWhateverTheModemsPace();
};

void TestSmsSender::lateAnswerBeforeItsPrompt_data()
{
    QTest::addColumn<bool>("network");
    QTest::addColumn<int>("answer");
    // On the virtual clock of the default timing the second attempt waits for its prompt from
    // 30760 to 32760 ms by a serial link, from 26270 to 28290 by the network; the answer comes
    // within that wait, its OK a second later, after it.
    QTest::newRow("serial") << false << 32000;
    QTest::newRow("network") << true << 27490;
}

// The first text's answer comes while the second attempt waits for its prompt, and that
// prompt only after the wait: the entry the attempt closed still prompts later. Taken for the
// next row's command, it lets that row's text go ahead of its own prompt, into a modem that
// may still be busy with what came before.
void TestSmsSender::lateAnswerBeforeItsPrompt()
{
    QFETCH(bool, network);
    QFETCH(int, answer);
    SenderRig r(network);
    r.modem.answerDelays[1] = answer;
    r.modem.okDelays[1] = 1000;
    r.modem.promptDelays[2] = 1000;
    // The second row's answer comes after its first attempt gave up.
    r.modem.answerDelays[2] = 30000;
    QCOMPARE(r.sender.Send_SMS(QStringLiteral("Første"), QStringLiteral("+4711")),
             QStringLiteral("1"));
    QCOMPARE(r.sender.Send_SMS(QStringLiteral("Andre"), QStringLiteral("+4722")),
             QStringLiteral("2"));
    QCOMPARE(r.modem.submitted, QStringList({"+4711", "+4722"}));
    QCOMPARE(r.modem.textsAheadOfTheirPrompt, 0);
}

void TestSmsSender::busyMachineReadsEachAnswerWhole_data()
{
    QTest::addColumn<bool>("network");
    QTest::addColumn<int>("cost");
    QTest::addColumn<int>("answer");
    for (const bool network : {false, true})
        for (const int cost : {3, 29, 61})
            for (const int answer : {45000, 90000})
                QTest::addRow("%s, %d ms a look, answer after %d s", network ? "network" : "serial",
                              cost, answer / 1000)
                    << network << cost << answer;
}

// Each look at the link takes time on a busy machine, so that a read's limit may fall while
// the bytes of the text's answer wait. However the limit falls, the answer is read whole: cut,
// it is lost, and the text goes out twice.
void TestSmsSender::busyMachineReadsEachAnswerWhole()
{
    QFETCH(bool, network);
    QFETCH(int, cost);
    QFETCH(int, answer);
    SenderRig r(network);
    r.pumpCost = cost;
    r.modem.answerDelays[1] = answer;
    r.modem.answerDelays[2] = answer;
    r.sender.Send_SMS(QStringLiteral("Første"), QStringLiteral("+4711"));
    r.sender.Send_SMS(QStringLiteral("Andre"), QStringLiteral("+4722"));
    QCOMPARE(r.modem.submitted, QStringList({"+4711", "+4722"}));
    QCOMPARE(r.modem.textsAheadOfTheirPrompt, 0);
}

void TestSmsSender::noTextTwiceWhateverTheModemsPace_data()
{
    QTest::addColumn<bool>("network");
    QTest::addColumn<int>("seed");
    for (const bool network : {false, true})
        for (int seed = 1; seed <= 150; ++seed)
            QTest::addRow("%s %d", network ? "network" : "serial", seed) << network << seed;
}

// Prompts and answers each on time, a little late, past their waits or never, in every mix over
// a run of rows: whatever the modem's pace, it is given each text once at most.
void TestSmsSender::noTextTwiceWhateverTheModemsPace()
{
    QFETCH(bool, network);
    QFETCH(int, seed);
    SenderRig r(network);
    QRandomGenerator random(seed);
    const int prompts[] = {10, 10, 1500, 2500, 3000, 5000, 25000};
    const int answers[] = {10, 300, 3000, 21000, 45000, 90000, 3600000};
    constexpr int rows = 8;
    for (int i = 1; i <= 5 * rows; ++i) {
        r.modem.promptDelays[i] = prompts[random.bounded(int(std::size(prompts)))];
        r.modem.answerDelays[i] = answers[random.bounded(int(std::size(answers)))];
        r.modem.okDelays[i] = random.bounded(2) ? 0 : 1500;
    }
    for (int row = 0; row < rows; ++row)
        r.sender.Send_SMS(QStringLiteral("Rad %1").arg(row), QStringLiteral("+47%1").arg(row));
    QStringList twice;
    for (const QString &number : r.modem.submitted)
        if (r.modem.submitted.count(number) > 1 && !twice.contains(number))
            twice << number;
    QVERIFY2(twice.isEmpty(), qPrintable(r.modem.submitted.join(u' ')));
}

QTEST_GUILESS_MAIN(TestSmsSender)
#include "tst_smssender.moc"
