// The simulator on its real links: TCP on loopback, a pseudo-terminal, the control channel.

#include "helper_sim.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace portiva::modemsim;

// Each slot runs a ModemSim on one real link and checks the reply byte for byte. The TCP and pty
// slots write AT commands, the control and script slots speak the simulator's own line language,
// and the last slot starts the built program as a separate process and reads its log file.
class TestTransport : public QObject
{
    Q_OBJECT
private slots:
    void tcpOneClientAndStateSurvives();
    void tcpDropFault();
    void ptyRawAndReopen();
    void ptyUnplugReplug();
    void controlChannel();
    void demoConfig();
    void logOfTheProgram();
};

namespace
{

// Writes the line with a CR and collects replies until `until` appears or three seconds pass.
// Whatever came is returned even if it is cut short, so a failing comparison shows the partial
// reply instead of hanging. The simulator lives in this thread, so processEvents between the short
// waits is what lets it read and answer.
QByteArray exchange(QTcpSocket &s, const QByteArray &line, const QByteArray &until = "OK\r\n")
{
    s.write(line + '\r');
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (!got.contains(until) && t.elapsed() < 3000) {
        // processEvents may already have pulled the bytes into the socket's buffer, and then
        // waitForReadyRead does not signal again, so bytesAvailable is checked too.
        if (s.waitForReadyRead(50) || s.bytesAvailable())
            got += s.readAll();
        QCoreApplication::processEvents();
    }
    return got;
}

// Polls a non-blocking descriptor until `until` appears or three seconds pass, running events in
// between so the simulator can write its side of the pty.
QByteArray readFd(int fd, const QByteArray &until)
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (!got.contains(until) && t.elapsed() < 3000) {
        QCoreApplication::processEvents();
        char buf[256];
        // On a non-blocking descriptor an empty pty gives -1 with EAGAIN instead of waiting, so
        // any result but data leads to a 5 ms sleep and another try.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0)
            got += QByteArray(buf, int(n));
        else
            QThread::msleep(5);
    }
    return got;
}

// Opens the pty slave the way a terminal program would. O_NOCTTY keeps it from becoming the test's
// controlling terminal, and O_NONBLOCK lets readFd poll. cfmakeraw turns off echo, CR/LF
// translation and line buffering, so the bytes compared are exactly the ones the simulator wrote.
int openClient(const QString &path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        termios tio{};
        tcgetattr(fd, &tio);
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

} // namespace

// The simulator serves one TCP client at a time and keeps its modem settings across clients.
void TestTransport::tcpOneClientAndStateSurvives()
{
    ModemSim sim;
    QVERIFY(sim.listen(0));
    QVERIFY(sim.port() != 0);
    QTcpSocket a;
    a.connectToHost(QHostAddress::LocalHost, sim.port());
    QVERIFY(a.waitForConnected(2000));
    QTRY_VERIFY(sim.isConnected());
    // The echo of "ATE0" itself still comes back, because echo is switched off only once the
    // command is run; the OK after it comes without echo.
    QCOMPARE(exchange(a, "ATE0"), QByteArray("ATE0\r\r\nOK\r\n"));
    // A second terminal is turned away while the first holds the modem.
    QTcpSocket b;
    b.connectToHost(QHostAddress::LocalHost, sim.port());
    QVERIFY(b.waitForConnected(2000));
    // The TCP connect itself succeeds, and only then does the simulator close the second socket.
    QTRY_VERIFY(b.state() == QAbstractSocket::UnconnectedState);
    a.disconnectFromHost();
    QTRY_VERIFY(!sim.isConnected());
    // Echo stays off for the next client: the modem kept its state.
    QTcpSocket c;
    c.connectToHost(QHostAddress::LocalHost, sim.port());
    QVERIFY(c.waitForConnected(2000));
    // No "AT+CGMM" before the reply shows echo is still off for the new client.
    QCOMPARE(exchange(c, "AT+CGMM"), QByteArray("\r\nSIM-1\r\n\r\nOK\r\n"));
}

// A scripted fault makes the simulator close the link when it sees AT+CMGS, and it then counts
// itself disconnected.
void TestTransport::tcpDropFault()
{
    ModemSim sim;
    QVERIFY(sim.listen(0));
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, sim.port());
    QVERIFY(s.waitForConnected(2000));
    QTRY_VERIFY(sim.isConnected());
    // The fault is set before the command is written, so it applies to this very AT+CMGS.
    sim.control("fault AT+CMGS drop");
    s.write("AT+CMGS=\"+4712345678\"\r");
    QTRY_COMPARE(s.state(), QAbstractSocket::UnconnectedState);
    QVERIFY(!sim.isConnected());
}

// The pty is reached through a symlink to its /dev/pts path. After one client closes, a second
// client opening the real path is still answered.
void TestTransport::ptyRawAndReopen()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("modem");
    ModemSim sim;
    QVERIFY(sim.openPty(link));
    QVERIFY(sim.ptyPath().startsWith("/dev/pts/"));
    QCOMPARE(QFileInfo(link).symLinkTarget(), sim.ptyPath());
    int fd = openClient(link);
    QVERIFY(fd >= 0);
    QVERIFY(::write(fd, "ATE0\r", 5) == 5);
    // No line discipline in between: CR arrives as CR, nothing is translated.
    QCOMPARE(readFd(fd, "OK\r\n"), QByteArray("ATE0\r\r\nOK\r\n"));
    ::close(fd);
    // Lets the simulator's events run after the close, before the next open.
    QTest::qWait(50);
    fd = openClient(sim.ptyPath());
    QVERIFY(fd >= 0);
    QVERIFY(::write(fd, "AT+CGMI\r", 8) == 8);
    QCOMPARE(readFd(fd, "OK\r\n"), QByteArray("\r\nSIMULATOR\r\n\r\nOK\r\n"));
    ::close(fd);
}

// Unplugging removes the pty under an open client, and replugging makes a new one and points the
// same link at it.
void TestTransport::ptyUnplugReplug()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("modem");
    ModemSim sim;
    QVERIFY(sim.openPty(link));
    const QString first = sim.ptyPath();
    const int fd = openClient(link);
    QVERIFY(fd >= 0);
    sim.control("unplug");
    QVERIFY(!sim.isConnected());
    char c;
    // Once the master side is gone, a read on the slave gives end of file or fails with EIO.
    QTRY_VERIFY(::read(fd, &c, 1) == 0 || errno == EIO);
    ::close(fd);
    // The control answer is a list of lines, and its last line is the status.
    const QStringList answer = sim.control("replug");
    QCOMPARE(answer.last(), QStringLiteral("OK"));
    QCOMPARE(QFileInfo(link).symLinkTarget(), sim.ptyPath());
    const int fd2 = openClient(link);
    QVERIFY(fd2 >= 0);
    QVERIFY(::write(fd2, "AT\r", 3) == 3);
    QVERIFY(readFd(fd2, "OK\r\n").endsWith("\r\nOK\r\n"));
    ::close(fd2);
    Q_UNUSED(first);
}

// Control lines end in '\n'. A reply is complete when it ends in "OK\n", or when it starts with
// "ERR" and ends in a newline.
void TestTransport::controlChannel()
{
    ModemSim sim;
    QVERIFY(sim.listenControl(0));
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, sim.controlPort());
    QVERIFY(s.waitForConnected(2000));
    auto ask = [&](const QByteArray &line) {
        s.write(line + '\n');
        QByteArray got;
        QElapsedTimer t;
        t.start();
        // Stops at a full OK or ERR reply, or after three seconds.
        while (!(got.endsWith("OK\n") || (got.startsWith("ERR") && got.endsWith('\n'))) &&
               t.elapsed() < 3000) {
            QTest::qWait(5);
            got += s.readAll();
        }
        return got;
    };
    QCOMPARE(ask("sms +4712345678 \"hei\\nder\""), QByteArray("OK\n"));
    QVERIFY(ask("bogus words").startsWith("ERR "));
    QVERIFY(ask("sms +47 \"open").startsWith("ERR "));
    // The stored message shows CR and LF escaped as \x0D\x0A and \x0A, and its timestamp is read
    // back from the store so it is not taken from the clock.
    QCOMPARE(ask("list SM"), QByteArray("+CMGL: 1,\"REC UNREAD\",\"+4712345678\",,\"") +
                                 sim.store().find("SM", 1)->scts.toLatin1() +
                                 "\"\\x0D\\x0Ahei\\x0Ader\nOK\n");
    // feed hands the bytes to the modem as if a terminal had sent them; "deleted" then reports one
    // deletion.
    sim.feed("AT+CMGD=1\r");
    QCOMPARE(ask("deleted"), QByteArray("1\nOK\n"));
    const QByteArray log = ask("log");
    QVERIFY(log.contains(" cmd AT+CMGD=1\n"));
    QVERIFY(log.contains(" control sms +4712345678"));
}

void TestTransport::demoConfig()
{
    ModemSim sim;
    QString error;
    QVERIFY2(sim.runScript(PORTIVA_SOURCE_DIR "/tools/modemsim/demo.conf", &error),
             qPrintable(error));
    QCOMPARE(sim.unit("+4791000001")->name, QStringLiteral("Hovedport"));
    QCOMPARE(sim.unit("+4591000002")->name, QStringLiteral("Lagerd\u00f8r"));
    QCOMPARE(sim.unit("+4591000002")->language, QStringLiteral("da"));
    QCOMPARE(sim.unit("+4691000003")->language, QStringLiteral("sv"));
    QTemporaryDir dir;
    QFile bad(dir.filePath("bad.conf"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("# comment\nunit add +47 \"X\" lang=xx\n");
    bad.close();
    QVERIFY(!sim.runScript(bad.fileName(), &error));
    QVERIFY(error.contains(":2:"));
}

// The simulator program itself writes every exchange to its --log file, for as long as it runs.
void TestTransport::logOfTheProgram()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("sim.log"));
    QProcess sim;
    sim.start(QStringLiteral(PORTIVA_BINARY_DIR "/tools/modemsim/portiva-modemsim"),
              {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--log"), log});
    QVERIFY(sim.waitForStarted());
    QByteArray said;
    while (!said.contains('\n') && sim.waitForReadyRead(5000))
        said += sim.readAllStandardOutput();
    const QByteArray listening = said.trimmed();
    QVERIFY2(listening.startsWith("TCP 127.0.0.1:"), listening.constData());
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), listening.mid(14).toUShort());
    QVERIFY(s.waitForConnected(3000));
    for (int i = 0; i < 3; ++i)
        QVERIFY(exchange(s, "AT").contains("OK"));
    // Written on a short timer, again and again: each command once, in order.
    QByteArray written;
    QElapsedTimer t;
    t.start();
    // Reads the log again every 100 ms until three commands are in it or five seconds pass.
    while (written.count("cmd AT") < 3 && t.elapsed() < 5000) {
        QTest::qWait(100);
        QFile f(log);
        if (f.open(QIODevice::ReadOnly))
            written = f.readAll();
    }
    // Exactly three entries, not just at least three, shows no command was written twice while the
    // log was rewritten again and again.
    QCOMPARE(written.count("cmd AT"), 3);
    QCOMPARE(sim.state(), QProcess::Running);
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
}

QTEST_GUILESS_MAIN(TestTransport)
#include "tst_transport.moc"
