#pragma once

#include <QString>
#include <functional>

namespace portiva
{

class ModemLink;
class ModemClock;
class TerminalLog;
class ExchangeState;
struct ModemTiming;

struct PromptResult {
    QString text;           // ">" when the prompt came
    bool errorSeen = false; // a whole line holding "ERROR" came before any ">"
    QString skipped;        // what was passed over before the prompt or the error line
};

// Line input from the modem: the serial port byte by byte, the network modem from its
// receive buffer. Every wait runs pending events, so the socket and the timers are served.
class LineReader
{
public:
    LineReader(ModemLink &link, ModemClock &clock, TerminalLog &log, const ModemTiming &timing,
               ExchangeState &exchange);

    QString ReadModemLine();
    // Lines until "OK"; each line read is shown to seen first, when given.
    bool WaitForOK(const std::function<void(const QString &)> &seen = {});
    PromptResult WaitForPrompt();
    // Every byte that has come and not yet been read, raw: an answer framed by its own rules.
    QByteArray takeWaiting();
    // Shows an answer read raw in the terminal view, line by line as the line reads do.
    void echoAnswer(const QByteArray &answer);
    // The line poll's read: one line when something waits, else "".
    QString pollLine();
    QString LastModemLine;
    // Shown every line ReadModemLine returns, whoever reads it.
    std::function<void(const QString &)> lineSeen;

private:
    QString readLine();
    QString readSerial(bool &complete);
    QString readNetwork();
    PromptResult promptSerial(QString &skipped);
    PromptResult promptNetwork(QString &skipped);
    void noteSkipped(const QString &skipped);

    ModemLink &m_link;
    ModemClock &m_clock;
    TerminalLog &m_log;
    const ModemTiming &m_timing;
    ExchangeState &m_exchange;
};

} // namespace portiva
