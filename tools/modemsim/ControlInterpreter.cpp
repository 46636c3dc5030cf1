/*
 * Turns one line of the control language into reply lines for the ModemSim. execute splits the
 * line into words, decoding quoted strings as it goes, and sorts the words after the verb into
 * key=value options and positional words. It then hands the lowercased verb to dispatch, which
 * picks a handler by verb group. A handler that fails returns an empty Reply after putting a
 * reason in m_error, which dispatch turns into "ERR <reason>". A handler that succeeds ends with
 * "OK", sometimes after a data line such as a storage index. The helpers onOff, number, need and
 * checkOptions report their failures through the same m_error.
 */
#include "tools/modemsim/ControlInterpreter.h"

#include "tools/modemsim/AtEngine.h"
#include "tools/modemsim/ModemSim.h"

#include <QRegularExpression>

namespace portiva::modemsim
{

namespace
{

const QString kOk = QStringLiteral("OK");

// Wraps a reason as the single reply line "ERR <reason>".
QStringList err(const QString &reason)
{
    return {QStringLiteral("ERR ") + reason};
}

// Keeps printable ASCII as it is and writes every other byte, and the backslash itself, as \xHH in
// upper-case hex: a CR becomes "\x0D" and a backslash becomes "\x5C".
QString printable(const QByteArray &bytes)
{
    QString out;
    for (char c : bytes) {
        const uchar u = uchar(c);
        if (u >= 0x20 && u < 0x7F && u != '\\')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x") +
                   QString::number(u, 16).rightJustified(2, QLatin1Char('0')).toUpper();
    }
    return out;
}

// Decodes the escapes \n, \r, \t, \\, \" and \xHH (exactly two hex digits) and appends the plain
// bytes to *out, so "a\tb" appends a, a tab and b. It fails with *error set on an unknown escape,
// on a bad \x, or when the line ends before the closing quote. A lone backslash at the very end
// counts as unterminated.
bool unescape(const QByteArray &in, qsizetype *pos, QByteArray *out, QString *error)
{
    // *pos is just after the opening quote; on success it is just after the closing one.
    qsizetype i = *pos;
    while (i < in.size()) {
        const char c = in[i++];
        if (c == '"') {
            *pos = i;
            return true;
        }
        if (c != '\\') {
            *out += c;
            continue;
        }
        if (i >= in.size())
            break;
        const char e = in[i++];
        switch (e) {
        case 'n':
            *out += '\n';
            break;
        case 'r':
            *out += '\r';
            break;
        case 't':
            *out += '\t';
            break;
        case '\\':
            *out += '\\';
            break;
        case '"':
            *out += '"';
            break;
        case 'x': {
            bool ok = false;
            const int v = in.mid(i, 2).toInt(&ok, 16);
            // The size check matters when the line ends after a single digit: "\x4" at the end
            // gives mid() "4", which toInt would accept.
            if (!ok || in.mid(i, 2).size() != 2) {
                *error = QStringLiteral("bad \\x escape");
                return false;
            }
            *out += char(v);
            i += 2;
            break;
        }
        default:
            *error = QStringLiteral("unknown escape \\%1").arg(QLatin1Char(e));
            return false;
        }
    }
    *error = QStringLiteral("unterminated string");
    return false;
}

} // namespace

// Splits on spaces and tabs. A quoted part may sit anywhere in a word and is decoded in place, so
// it can hold spaces, and the pieces join: ab"c d" gives the word "abc d". For each word, keyEnds
// gets the offset of its first "=", or -1. For example at=mid gives 2, k="a b" gives the word k=a
// b with 1, and "x=y" or =v give -1.
bool ControlInterpreter::split(const QByteArray &line, QList<QByteArray> *words,
                               QList<int> *keyEnds, QString *error)
{
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        QByteArray word;
        bool seenQuote = false;
        int keyEnd = -1; // a "=" before any string makes the word key=value
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            if (line[i] == '"') {
                ++i;
                seenQuote = true;
                if (!unescape(line, &i, &word, error))
                    return false;
            } else {
                // An "=" at the start of a word, or one that comes after a quoted part, never
                // makes a key. So =v and "a"=b stay positional words.
                if (line[i] == '=' && !seenQuote && keyEnd < 0 && !word.isEmpty())
                    keyEnd = int(word.size());
                word += line[i++];
            }
        }
        words->append(word);
        keyEnds->append(keyEnd);
    }
    return true;
}

QStringList ControlInterpreter::execute(const QString &line)
{
    QList<QByteArray> words;
    QList<int> keyEnds;
    QString error;
    // The line is split as UTF-8 bytes, so \x escapes and raw message bodies are handled byte for
    // byte.
    if (!split(line.toUtf8(), &words, &keyEnds, &error))
        return err(error);
    if (words.isEmpty())
        return err(QStringLiteral("empty line"));
    Words w;
    // Word 0 is the verb. Option keys are lowercased, and their values are the raw bytes after the
    // "=", so handlers compare keys in lower case only.
    for (qsizetype i = 1; i < words.size(); ++i) {
        const int eq = keyEnds[i];
        // A fault's command prefix may hold "=" itself (AT+CNMI=1,1,0,2,1).
        const bool prefixWord = i == 1 && words[0] == "fault";
        if (eq > 0 && !prefixWord)
            w.options.insert(QString::fromUtf8(words[i].left(eq)).toLower(), words[i].mid(eq + 1));
        else
            w.positional.append(words[i]);
    }
    const QString verb = QString::fromUtf8(words[0]).toLower();
    Reply r = dispatch(verb, w);
    // dispatch returns nothing only for a verb in none of its groups. A handler's failure has
    // already been turned into an ERR line there.
    if (r.isEmpty())
        return err(QStringLiteral("unknown command: ") + verb);
    return r;
}

// Accepts on, yes or ok as true and off, no or error as false, in any letter case. Anything else
// sets m_error and returns false.
bool ControlInterpreter::onOff(const QByteArray &word, bool *value)
{
    const QByteArray l = word.toLower();
    if (l == "on" || l == "yes" || l == "ok") {
        *value = true;
        return true;
    }
    if (l == "off" || l == "no" || l == "error") {
        *value = false;
        return true;
    }
    m_error = QStringLiteral("expected on or off, got '%1'").arg(QString::fromUtf8(word));
    return false;
}

// Parses a decimal integer and checks it against lo..hi inclusive. For example number("7", &v, 1,
// 5) fails with "expected a number 1-5, got '7'". *value is written even when the check fails.
bool ControlInterpreter::number(const QByteArray &word, int *value, int lo, int hi)
{
    bool ok = false;
    *value = word.toInt(&ok);
    if (ok && *value >= lo && *value <= hi)
        return true;
    m_error = QStringLiteral("expected a number %1-%2, got '%3'")
                  .arg(lo)
                  .arg(hi)
                  .arg(QString::fromUtf8(word));
    return false;
}

// Reports the first option key not in allowed. Because execute lowercased the keys, the allowed
// lists must be lowercase too.
bool ControlInterpreter::checkOptions(const Words &w, const QStringList &allowed)
{
    for (auto it = w.options.cbegin(); it != w.options.cend(); ++it) {
        if (!allowed.contains(it.key())) {
            m_error = QStringLiteral("unknown option ") + it.key();
            return false;
        }
    }
    return true;
}

bool ControlInterpreter::need(const Words &w, int count)
{
    if (w.positional.size() >= count)
        return true;
    m_error = QStringLiteral("missing argument");
    return false;
}

// An unknown verb returns an empty Reply, so that execute can report it as an unknown command. An
// empty reply from a handler becomes ERR with m_error, or with "bad arguments" when no reason was
// set.
ControlInterpreter::Reply ControlInterpreter::dispatch(const QString &verb, Words &w)
{
    static const QStringList messageVerbs{"sms", "smsraw", "stored", "status-report", "notice"};
    static const QStringList faultVerbs{"fault", "silence", "drop", "unplug", "replug"};
    static const QStringList lineVerbs{"split",     "coalesce",     "lineend",       "cmgs",
                                       "strict",    "identity",     "charset-reset", "clock",
                                       "timescale", "modem-number", "csdh"};
    static const QStringList storageVerbs{"memory",     "mt",        "status-report-store",
                                          "cnmi-range", "cpms-test", "delete-empty"};
    static const QStringList queryVerbs{"log",  "mark",  "submitted", "deleted",
                                        "list", "state", "units"};
    Reply r;
    if (messageVerbs.contains(verb))
        r = messages(verb, w);
    else if (faultVerbs.contains(verb))
        r = faults(verb, w);
    else if (lineVerbs.contains(verb))
        r = lineShape(verb, w);
    else if (storageVerbs.contains(verb))
        r = storage(verb, w);
    else if (queryVerbs.contains(verb))
        r = queries(verb, w);
    else if (verb == QLatin1String("unit"))
        r = unitCommand(w);
    else
        return {};
    if (r.isEmpty())
        return err(m_error.isEmpty() ? QStringLiteral("bad arguments") : m_error);
    return r;
}

// Handles notice, status-report, stored, sms and smsraw. Each checks its arguments before it
// touches the simulator, so a rejected line changes nothing.
ControlInterpreter::Reply ControlInterpreter::messages(const QString &verb, Words &w)
{
    if (verb == QLatin1String("notice")) {
        if (!need(w, 1) || !checkOptions(w, {"at"}))
            return {};
        const QByteArray at = w.options.value(QStringLiteral("at"), "now");
        // The comma expression sets the reason and then returns an empty Reply.
        if (at != "now" && at != "mid")
            return m_error = QStringLiteral("at= now or mid"), Reply{};
        m_sim.sendNotice(w.positional[0], at == "mid");
        return {kOk};
    }
    if (verb == QLatin1String("status-report")) {
        // "status-report delay=N" with no positional words only sets the report delay. Otherwise
        // the words are a report: mr, address and st, in that order.
        if (w.positional.isEmpty() && w.options.contains(QStringLiteral("delay"))) {
            int ms = 0;
            if (!checkOptions(w, {"delay"}) || !number(w.options["delay"], &ms, 0, 3600000))
                return {};
            m_sim.setStatusReportDelay(ms);
            return {kOk};
        }
        // fo is 6 unless fo= is given. mr, st and fo must each be 0-255.
        int mr = 0, st = 0, fo = 6;
        if (!need(w, 3) || !checkOptions(w, {"fo", "form", "notify", "stat", "scts", "dt"}) ||
            !number(w.positional[0], &mr, 0, 255) || !number(w.positional[2], &st, 0, 255) ||
            !number(w.options.value(QStringLiteral("fo"), "6"), &fo, 0, 255))
            return {};
        SmsEntry e;
        e.kind = SmsEntry::StatusReport;
        e.mr = mr;
        e.st = st;
        e.fo = fo;
        e.address = QString::fromUtf8(w.positional[1]);
        // form=empty and stat=empty set flags on the entry. Only stat=read changes the stat text;
        // other stat values leave it as it is.
        e.emptyAddress = w.options.value(QStringLiteral("form")) == "empty";
        e.emptyStat = w.options.value(QStringLiteral("stat")) == "empty";
        if (w.options.value(QStringLiteral("stat")) == "read")
            e.stat = QStringLiteral("REC READ");
        // scts and dt default to the simulated clock's current timestamp.
        e.scts =
            QString::fromUtf8(w.options.value(QStringLiteral("scts"), m_sim.timestamp().toUtf8()));
        e.dt = QString::fromUtf8(w.options.value(QStringLiteral("dt"), m_sim.timestamp().toUtf8()));
        bool notify = false;
        if (w.options.contains(QStringLiteral("notify")) && !onOff(w.options["notify"], &notify))
            return {};
        const int index = m_sim.addStatusReport(e, notify);
        // A negative index from the store is reported as "memory full". On success the index comes
        // before OK.
        if (index < 0)
            return m_error = QStringLiteral("memory full"), Reply{};
        return {QString::number(index), kOk};
    }
    // stored, sms and smsraw all take an address and a body as their first two words.
    if (!need(w, 2) || !checkOptions(w, {"status", "scts", "alpha", "notify"}))
        return {};
    const QString address = QString::fromUtf8(w.positional[0]);
    const QByteArray status = w.options.value(QStringLiteral("status"));
    if (verb == QLatin1String("stored")) {
        // With no status the message is stored as unsent; only status=sent marks it sent.
        if (!status.isEmpty() && status != "unsent" && status != "sent")
            return m_error = QStringLiteral("status= unsent or sent"), Reply{};
        const int index =
            m_sim.addStored(address, QString::fromUtf8(w.positional[1]), status == "sent");
        if (index < 0)
            return m_error = QStringLiteral("memory full"), Reply{};
        return {QString::number(index), kOk};
    }
    DeliverOptions opt;
    if (!status.isEmpty() && status != "unread" && status != "read")
        return m_error = QStringLiteral("status= unread or read"), Reply{};
    opt.read = status == "read";
    opt.scts = QString::fromUtf8(w.options.value(QStringLiteral("scts")));
    opt.alpha = QString::fromUtf8(w.options.value(QStringLiteral("alpha")));
    if (w.options.contains(QStringLiteral("notify")) && !onOff(w.options["notify"], &opt.notify))
        return {};
    if (verb == QLatin1String("smsraw")) {
        const QByteArray hex = w.positional[1];
        // The body must be an even number of hex digits, and an empty body passes: "48656C" is
        // accepted, "486" is not.
        static const QRegularExpression hexRe(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
        if (!hexRe.match(QString::fromLatin1(hex)).hasMatch())
            return m_error = QStringLiteral("body must be pairs of hex digits"), Reply{};
        m_sim.deliverRaw(address, QByteArray::fromHex(hex), opt);
        return {kOk};
    }
    QString error;
    // deliverSms supplies its own reason, which becomes the ERR text.
    if (!m_sim.deliverSms(address, QString::fromUtf8(w.positional[1]), opt, &error))
        return m_error = error, Reply{};
    return {kOk};
}

// Handles silence, drop, unplug, replug and fault. Only fault reads options (times, at) and checks
// them.
ControlInterpreter::Reply ControlInterpreter::faults(const QString &verb, Words &w)
{
    if (verb == QLatin1String("silence")) {
        bool on = false;
        if (!need(w, 1) || !onOff(w.positional[0], &on))
            return {};
        m_sim.setSilent(on);
        return {kOk};
    }
    if (verb == QLatin1String("drop")) {
        m_sim.dropLink();
        return {kOk};
    }
    if (verb == QLatin1String("unplug")) {
        m_sim.unplug();
        return {kOk};
    }
    if (verb == QLatin1String("replug")) {
        if (!m_sim.replug())
            return m_error = QStringLiteral("no pseudo-terminal"), Reply{};
        return {QStringLiteral("PTY ") + m_sim.ptyPath(), kOk};
    }
    if (!need(w, 1) || !checkOptions(w, {"times", "at"}))
        return {};
    if (w.positional[0] == "clear") {
        // With no prefix word after clear, value(1) passes an empty prefix.
        m_sim.clearFaults(QString::fromUtf8(w.positional.value(1)));
        return {kOk};
    }
    if (!need(w, 2))
        return {};
    FaultRule r;
    r.prefix = QString::fromUtf8(w.positional[0]);
    const QByteArray action = w.positional[1].toLower();
    const QByteArray arg = w.positional.value(2);
    // These actions take no argument word. Any third word is ignored.
    static const QMap<QByteArray, FaultRule::Action> plain{
        {"error", FaultRule::Error},     {"notsupport", FaultRule::NotSupport},
        {"silence", FaultRule::Silence}, {"noend", FaultRule::NoEnd},
        {"drop", FaultRule::Drop},       {"ok", FaultRule::Ok},
        {"endless", FaultRule::Endless}};
    if (plain.contains(action)) {
        r.action = plain.value(action);
    } else if (action == "cms" || action == "cme") {
        r.action = action == "cms" ? FaultRule::Cms : FaultRule::Cme;
        // The code for cms or cme is stored in r.value and must be 0-9999.
        if (!number(arg, &r.value, 0, 9999))
            return {};
    } else if (action == "delay") {
        r.action = FaultRule::Delay;
        // The delay is in milliseconds, 0-3600000.
        if (!number(arg, &r.value, 0, 3600000))
            return {};
    } else if (action == "reply") {
        r.action = FaultRule::Reply;
        // The reply text is the third word as bytes, already unescaped by split, so quotes let it
        // hold spaces or control bytes.
        if (!need(w, 3))
            return {};
        r.bytes = arg;
    } else {
        return m_error = QStringLiteral("unknown fault action ") + QString::fromUtf8(action),
               Reply{};
    }
    // With no times= option, r.times keeps its default from FaultRule.
    if (w.options.contains(QStringLiteral("times")) &&
        !number(w.options["times"], &r.times, 1, 1000000))
        return {};
    // The rule fires at the command unless at=submit is given.
    const QByteArray at = w.options.value(QStringLiteral("at"), "command");
    if (at != "command" && at != "submit")
        return m_error = QStringLiteral("at= command or submit"), Reply{};
    r.atSubmit = at == "submit";
    m_sim.addFault(r);
    return {kOk};
}

} // namespace portiva::modemsim
