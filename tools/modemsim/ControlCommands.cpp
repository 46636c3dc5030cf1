// The control language's settings, storage shape, key units and queries.

#include "tools/modemsim/AtEngine.h"
#include "tools/modemsim/ControlInterpreter.h"
#include "tools/modemsim/ModemSim.h"

#include <QRegularExpression>

namespace portiva::modemsim
{

namespace
{
// The final line of every successful reply: setting verbs return it alone, and queries append it
// after their listing lines.
const QString kOk = QStringLiteral("OK");
}

// Handles split, coalesce, strict, lineend, cmgs, csdh, identity, charset-reset, clock and
// timescale, and treats any other verb as modem-number. Every rejection returns an empty Reply.
// Where the check is made in this method, the usage text is first put in m_error.
ControlInterpreter::Reply ControlInterpreter::lineShape(const QString &verb, Words &w)
{
    bool on = false;
    if (verb == QLatin1String("split")) {
        int k = 0, gap = 0;
        if (!need(w, 1) || !checkOptions(w, {"gap"}))
            return {};
        // "off" is tested before number() runs, because number() would reject the word; it turns
        // splitting off by passing 0 as the size.
        if (w.positional[0] == "off") {
            m_sim.setSplit(0);
            return {kOk};
        }
        // The size must be 1 to 65536. gap defaults to "0" when the option is absent and must be 0
        // to 60000, so "split 3 gap=50" calls setSplit(3, 50).
        if (!number(w.positional[0], &k, 1, 65536) ||
            !number(w.options.value(QStringLiteral("gap"), "0"), &gap, 0, 60000))
            return {};
        m_sim.setSplit(k, gap);
        return {kOk};
    }
    if (verb == QLatin1String("coalesce") || verb == QLatin1String("strict")) {
        if (!need(w, 1) || !onOff(w.positional[0], &on))
            return {};
        // Both verbs share one on/off check, and the verb only picks which setter receives the
        // value.
        verb == QLatin1String("strict") ? m_sim.setStrict(on) : m_sim.setCoalesce(on);
        return {kOk};
    }
    if (verb == QLatin1String("lineend")) {
        // The map is built once. Keys are the exact lower-case words, so "CRLF" fails the
        // contains() test.
        static const QMap<QByteArray, LineEnd> ends{
            {"crlf", LineEnd::CrLf}, {"cr", LineEnd::Cr}, {"crcrlf", LineEnd::CrCrLf}};
        if (!need(w, 1) || !ends.contains(w.positional[0]))
            return m_error = QStringLiteral("lineend crlf, cr or crcrlf"), Reply{};
        m_sim.setLineEnd(ends.value(w.positional[0]));
        return {kOk};
    }
    if (verb == QLatin1String("cmgs")) {
        int v = 0;
        // All four options are optional, and with none given the reply is OK with nothing changed.
        // Each option is applied as soon as it parses, so "cmgs delay=500 mr=300" sets the delay
        // before failing on mr.
        if (!checkOptions(w, {"delay", "scts", "mr", "echo"}))
            return {};
        if (w.options.contains(QStringLiteral("delay"))) {
            if (!number(w.options["delay"], &v, 0, 3600000))
                return {};
            m_sim.setCmgsDelay(v);
        }
        if (w.options.contains(QStringLiteral("mr"))) {
            if (!number(w.options["mr"], &v, 0, 255))
                return {};
            m_sim.setNextReference(v);
        }
        if (w.options.contains(QStringLiteral("scts"))) {
            if (!onOff(w.options["scts"], &on))
                return {};
            m_sim.setCmgsScts(on);
        }
        if (w.options.contains(QStringLiteral("echo"))) {
            if (!onOff(w.options["echo"], &on))
                return {};
            m_sim.setCmgsEcho(on);
        }
        return {kOk};
    }
    if (verb == QLatin1String("csdh")) {
        int skew = 0;
        // Conditions short-circuit left to right, so the on/off word is checked before skew. skew
        // defaults to 0 and must be within -1000 to 1000.
        if (!need(w, 1) || !checkOptions(w, {"skew"}) || !onOff(w.positional[0], &on) ||
            !number(w.options.value(QStringLiteral("skew"), "0"), &skew, -1000, 1000))
            return {};
        m_sim.setCsdh(on, skew);
        return {kOk};
    }
    if (verb == QLatin1String("identity")) {
        if (!checkOptions(w, {"manufacturer", "model", "revision", "imei", "imsi", "prefixed"}))
            return {};
        // Editing starts from the current identity, so any field whose option is omitted keeps its
        // present value.
        ModemIdentity id = m_sim.identity();
        auto take = [&](const char *key, QString *field) {
            if (w.options.contains(QLatin1String(key)))
                *field = QString::fromUtf8(w.options.value(QLatin1String(key)));
        };
        take("manufacturer", &id.manufacturer);
        take("model", &id.model);
        take("revision", &id.revision);
        take("imei", &id.imei);
        take("imsi", &id.imsi);
        // prefixed is parsed straight into the copy, and a bad value returns before setIdentity().
        // In that case none of the other fields given in the same command take effect.
        if (w.options.contains(QStringLiteral("prefixed")) &&
            !onOff(w.options["prefixed"], &id.prefixed))
            return {};
        m_sim.setIdentity(id);
        return {kOk};
    }
    if (verb == QLatin1String("charset-reset")) {
        // value(0) yields an empty array when no word is given, so a missing charset fails the
        // comparison instead of indexing past the end. Upper-casing makes "ucs2" acceptable.
        const QString cs = QString::fromUtf8(w.positional.value(0)).toUpper();
        if (cs != QLatin1String("GSM") && cs != QLatin1String("IRA") && cs != QLatin1String("UCS2"))
            return m_error = QStringLiteral("charset GSM, IRA or UCS2"), Reply{};
        m_sim.setCharsetReset(cs);
        return {kOk};
    }
    if (verb == QLatin1String("clock")) {
        if (!need(w, 2))
            return {};
        // Both words are required: a time in yy/MM/dd,hh:mm:ss form and a zone that is a mandatory
        // sign followed by one or two digits. The zone is passed on as an integer.
        const QDateTime t = QDateTime::fromString(QString::fromUtf8(w.positional[0]),
                                                  QStringLiteral("yy/MM/dd,hh:mm:ss"));
        static const QRegularExpression zoneRe(QStringLiteral("^[+-]\\d{1,2}$"));
        const QString zone = QString::fromUtf8(w.positional[1]);
        if (!t.isValid() || !zoneRe.match(zone).hasMatch())
            return m_error = QStringLiteral("clock yy/MM/dd,hh:mm:ss +zz"), Reply{};
        // Two-digit years are this century's, as the modem's time stamps mean them.
        m_sim.setClock(t.addYears(t.date().year() < 2000 ? 100 : 0), zone.toInt());
        return {kOk};
    }
    if (verb == QLatin1String("timescale")) {
        bool ok = false;
        // A missing word gives an empty array, whose conversion sets ok to false. Both 0 and 1000
        // are accepted.
        const double f = w.positional.value(0).toDouble(&ok);
        if (!ok || f < 0 || f > 1000)
            return m_error = QStringLiteral("timescale 0-1000"), Reply{};
        m_sim.setTimescale(f);
        return {kOk};
    }
    // modem-number
    static const QRegularExpression digitsRe(QStringLiteral("^\\+?\\d+$"));
    // This fallback takes a number with an optional leading plus, so "+123" passes but "12 3" or
    // "12-3" does not.
    if (!need(w, 1) || !digitsRe.match(QString::fromUtf8(w.positional[0])).hasMatch())
        return m_error = QStringLiteral("modem-number <digits>"), Reply{};
    m_sim.setModemNumber(QString::fromUtf8(w.positional[0]));
    return {kOk};
}

// Handles memory, mt, status-report-store, cnmi-range and cpms-test, and treats any other verb as
// delete-empty.
ControlInterpreter::Reply ControlInterpreter::storage(const QString &verb, Words &w)
{
    bool on = false;
    if (verb == QLatin1String("memory")) {
        // The memory name is checked before the options. Only SM, ME and SR can be reshaped, in
        // any letter case.
        const QString mem = QString::fromUtf8(w.positional.value(0)).toUpper();
        if (mem != QLatin1String("SM") && mem != QLatin1String("ME") && mem != QLatin1String("SR"))
            return m_error = QStringLiteral("memory SM, ME or SR"), Reply{};
        if (!checkOptions(w, {"capacity", "base", "offset"}))
            return {};
        // Each option defaults to the shape's current value written as a number, so an omitted
        // option keeps that value. base may only be 0 or 1, capacity 0 to 10000 and offset 0 to
        // 100000.
        MemoryShape s = m_sim.store().shape(mem);
        if (!number(w.options.value(QStringLiteral("capacity"), QByteArray::number(s.capacity)),
                    &s.capacity, 0, 10000) ||
            !number(w.options.value(QStringLiteral("base"), QByteArray::number(s.base)), &s.base, 0,
                    1) ||
            !number(w.options.value(QStringLiteral("offset"), QByteArray::number(s.offset)),
                    &s.offset, 0, 100000))
            return {};
        m_sim.setMemoryShape(mem, s);
        return {kOk};
    }
    if (verb == QLatin1String("mt")) {
        if (!need(w, 1) || !onOff(w.positional[0], &on))
            return {};
        m_sim.setMtOffered(on);
        return {kOk};
    }
    if (verb == QLatin1String("status-report-store")) {
        const QString mem = QString::fromUtf8(w.positional.value(0)).toUpper();
        // Only SM and SR are accepted as the store for status reports; ME is rejected here.
        if (mem != QLatin1String("SM") && mem != QLatin1String("SR"))
            return m_error = QStringLiteral("status-report-store SM or SR"), Reply{};
        m_sim.setStatusReportStore(mem);
        return {kOk};
    }
    if (verb == QLatin1String("cnmi-range")) {
        // A file= option takes precedence, and any positional word is then ignored. A false return
        // from loadCnmiRange() is reported with the usage text below.
        if (w.options.contains(QStringLiteral("file"))) {
            if (!m_sim.loadCnmiRange(QString::fromUtf8(w.options.value(QStringLiteral("file")))))
                return m_error = QStringLiteral("no +CNMI: line in that file"), Reply{};
            return {kOk};
        }
        if (!need(w, 1))
            return {};
        m_sim.setCnmiRange(w.positional[0]);
        return {kOk};
    }
    if (verb == QLatin1String("cpms-test")) {
        if (!need(w, 1))
            return {};
        // A null word is replaced by a non-null empty array before it is stored.
        m_sim.setCpmsTest(w.positional[0].isNull() ? QByteArray("") : w.positional[0]);
        return {kOk};
    }
    // delete-empty
    if (!need(w, 1) || !onOff(w.positional[0], &on))
        return {};
    // This fallback reads one on/off word for every verb not matched above.
    m_sim.setDeleteEmptyOk(on);
    return {kOk};
}

// The first word picks the subcommand and the second names the unit's number. Only "add" works
// without an existing unit; every other subcommand first looks the unit up.
ControlInterpreter::Reply ControlInterpreter::unitCommand(Words &w)
{
    if (!need(w, 2))
        return {};
    const QByteArray sub = w.positional[0];
    const QString number = QString::fromUtf8(w.positional[1]);
    if (sub == "add") {
        if (!need(w, 3) || !checkOptions(w, {"lang", "delay", "status", "cc"}))
            return {};
        const QString name = QString::fromUtf8(w.positional[2]);
        // A name is rejected if it contains a slash, an asterisk, a hyphen, ":00" or "Forvalt"
        // anywhere in it.
        static const QRegularExpression badName(QStringLiteral("[/*]|-|:00|Forvalt"));
        if (name.isEmpty() || badName.match(name).hasMatch())
            return m_error = QStringLiteral("a unit name must not hold / - :00 * or Forvalt"),
                   Reply{};
        const QString lang = QString::fromUtf8(w.options.value(QStringLiteral("lang"), "nb"));
        if (!KeyUnit::validLanguage(lang))
            return m_error = QStringLiteral("lang nb, da or sv"), Reply{};
        // Options and trailing words are first parsed into a scratch unit, so a bad value fails
        // before addUnit() creates anything. The defaults are delay 2000, status 0 and country
        // code 47.
        KeyUnit probe;
        if (!this->number(w.options.value(QStringLiteral("delay"), "2000"), &probe.delayMs, 0,
                          3600000) ||
            !this->number(w.options.value(QStringLiteral("status"), "0"), &probe.deliveryStatus, 0,
                          255) ||
            !this->number(w.options.value(QStringLiteral("cc"), "47"), &probe.countryCode, 1, 999))
            return {};
        // The only word allowed after the name is "silent"; any other word rejects the whole
        // command.
        for (qsizetype i = 3; i < w.positional.size(); ++i) {
            if (w.positional[i] != "silent")
                return m_error =
                           QStringLiteral("unknown word ") + QString::fromUtf8(w.positional[i]),
                       Reply{};
            probe.silent = true;
        }
        // The parsed fields are copied onto the unit addUnit() returns by reference.
        KeyUnit &u = m_sim.addUnit(number, name, lang);
        u.delayMs = probe.delayMs;
        u.deliveryStatus = probe.deliveryStatus;
        u.countryCode = probe.countryCode;
        u.silent = probe.silent;
        return {kOk};
    }
    KeyUnit *u = m_sim.unit(number);
    if (!u)
        return m_error = QStringLiteral("no unit ") + number, Reply{};
    if (sub == "user") {
        if (!need(w, 3) || !checkOptions(w, {"from", "to", "saldo"}))
            return {};
        KeyUnitUser user;
        // The user's number is stored and looked up in the form national() returns for this unit.
        user.number = u->national(QString::fromUtf8(w.positional[2]));
        static const QRegularExpression stampRe(QStringLiteral("^\\d{8}$"));
        // saldo= takes precedence: when it is present, from= and to= are ignored. Otherwise both
        // must be exactly eight digits, and a missing one fails the match.
        if (w.options.contains(QStringLiteral("saldo"))) {
            user.hasBalance = true;
            user.balance = QString::fromUtf8(w.options.value(QStringLiteral("saldo")));
        } else {
            user.from = QString::fromUtf8(w.options.value(QStringLiteral("from")));
            user.to = QString::fromUtf8(w.options.value(QStringLiteral("to")));
            if (!stampRe.match(user.from).hasMatch() || !stampRe.match(user.to).hasMatch())
                return m_error = QStringLiteral("from= and to= as YYMMDDHH, or saldo="), Reply{};
        }
        // An existing user is replaced whole, so a saldo entry also clears an earlier from/to
        // entry, because hasBalance and the other fields are overwritten together.
        if (KeyUnitUser *held = u->user(user.number))
            *held = user;
        else
            u->users.append(user);
        return {kOk};
    }
    if (sub == "log") {
        static const QRegularExpression whenRe(
            QStringLiteral("^\\d{1,2}/\\d{1,2},\\d{1,2}:\\d{2}$"));
        // need() runs first, so the fourth word exists before the regex reads it. Day, month and
        // hour take one or two digits and minutes take exactly two.
        if (!need(w, 4) || !whenRe.match(QString::fromUtf8(w.positional[3])).hasMatch())
            return m_error = QStringLiteral("unit log <number> <user> <d/m,h:mm>"), Reply{};
        u->log.append({QString::fromUtf8(w.positional[2]), QString::fromUtf8(w.positional[3])});
        return {kOk};
    }
    if (sub == "admin" || sub == "own") {
        if (!need(w, 3))
            return {};
        (sub == "admin" ? u->admin : u->ownNumber) = QString::fromUtf8(w.positional[2]);
        return {kOk};
    }
    if (sub == "assistant") {
        int n = 0;
        // Slots are numbered 1 to 5 and stored at index n - 1, so "assistant 3" writes
        // assistants[2].
        if (!need(w, 4) || !this->number(w.positional[2], &n, 1, 5))
            return {};
        u->assistants[n - 1] = QString::fromUtf8(w.positional[3]);
        return {kOk};
    }
    if (sub == "admin-listing") {
        m_sim.sendAdminListing(number);
        return {kOk};
    }
    // A silent unit keeps each text it is sent and neither acts on it nor answers, as a unit
    // out of reach would; what it would have done is set by hand ("user", "say").
    if (sub == "silent") {
        bool on = false;
        if (!need(w, 3) || !onOff(w.positional[2], &on))
            return {};
        u->silent = on;
        return {kOk};
    }
    if (sub == "say") {
        if (!need(w, 3))
            return {};
        m_sim.sendFromUnit(number, QString::fromUtf8(w.positional[2]));
        return {kOk};
    }
    // Reached only for an existing unit, so an unknown subcommand on a missing unit reports "no
    // unit" instead.
    return m_error = QStringLiteral("unknown unit command ") + QString::fromUtf8(sub), Reply{};
}

// Handles mark, log, submitted, deleted, list and state, and treats any other verb as units. Each
// branch adds its lines, and OK is appended at the end.
ControlInterpreter::Reply ControlInterpreter::queries(const QString &verb, Words &w)
{
    Reply out;
    if (verb == QLatin1String("mark")) {
        out << QString::number(m_sim.mark());
    } else if (verb == QLatin1String("log")) {
        int since = 0;
        // since skips that many earliest events. A value at or beyond the event count lists
        // nothing, and the reply is then just OK.
        if (!checkOptions(w, {"since"}) ||
            !number(w.options.value(QStringLiteral("since"), "0"), &since, 0, INT_MAX))
            return {};
        const QList<SimEvent> events = m_sim.events();
        for (qsizetype i = since; i < events.size(); ++i)
            out << QStringLiteral("%1 %2 %3").arg(events[i].ms).arg(events[i].kind, events[i].text);
    } else if (verb == QLatin1String("submitted")) {
        for (const Submission &s : m_sim.submissions()) {
            QString text = s.text;
            // Backslashes are doubled first, so the backslashes added for newline, return and
            // quote are not doubled again; a newline becomes the two characters \n.
            text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
                .replace(QLatin1Char('\n'), QLatin1String("\\n"))
                .replace(QLatin1Char('\r'), QLatin1String("\\r"))
                .replace(QLatin1Char('"'), QLatin1String("\\\""));
            // Each line gives the reference, the destination, quoted or bare, the first octet and
            // the escaped text in double quotes.
            out << QStringLiteral("%1 %2 %3 fo=%4 \"%5\"")
                       .arg(s.mr)
                       .arg(s.da, s.quoted ? QStringLiteral("quoted") : QStringLiteral("bare"))
                       .arg(s.fo)
                       .arg(text);
        }
    } else if (verb == QLatin1String("deleted")) {
        for (int i : m_sim.deletions())
            out << QString::number(i);
    } else if (verb == QLatin1String("list")) {
        const QString mem = QString::fromUtf8(w.positional.value(0)).toUpper();
        // MT is accepted for listing, although the memory verb can only reshape SM, ME and SR.
        static const QStringList mems{"SM", "ME", "MT", "SR"};
        if (!mems.contains(mem))
            return m_error = QStringLiteral("list SM, ME, MT or SR"), Reply{};
        // Each stored index is laid out by the engine's listingLines(), so the control channel
        // shows the same bytes the modem would send.
        for (int i : m_sim.store().indexes(mem)) {
            const QByteArray lines = m_sim.m_engine->listingLines(*m_sim.store().find(mem, i), i);
            QString shown;
            for (char c : lines) {
                const uchar b = uchar(c);
                shown +=
                    (b >= 0x20 && b < 0x7F)
                        ? QString(QLatin1Char(c))
                        : QStringLiteral("\\x") +
                              QString::number(b, 16).rightJustified(2, QLatin1Char('0')).toUpper();
            }
            out << shown;
        }
    } else if (verb == QLatin1String("state")) {
        const ModemProfile &p = m_sim.profile();
        // CMGF is written as a fixed 1 rather than read from the profile. The other values come
        // from the current profile and the strict flag.
        out << QStringLiteral("E%1 V%2 CMEE %3 CMGF 1 CSCS %4 CSDH %5")
                   .arg(p.echo)
                   .arg(p.verbose)
                   .arg(p.cmee)
                   .arg(p.cscs)
                   .arg(p.csdh)
            << QStringLiteral("CNMI %1,%2,%3,%4,%5")
                   .arg(p.cnmi[0])
                   .arg(p.cnmi[1])
                   .arg(p.cnmi[2])
                   .arg(p.cnmi[3])
                   .arg(p.cnmi[4])
            << QStringLiteral("CSMP %1,%2,%3,%4")
                   .arg(p.csmp[0])
                   .arg(p.csmp[1])
                   .arg(p.csmp[2])
                   .arg(p.csmp[3])
            << QStringLiteral("CPMS %1,%2,%3").arg(p.mem[0], p.mem[1], p.mem[2])
            << QStringLiteral("strict %1").arg(m_sim.m_strict ? "on" : "off");
    } else { // units
        // Each unit's users in the form `unit user` takes, then the commands that reached it.
        for (const KeyUnit &u : m_sim.units()) {
            // The header line gives the number, the name in quotes, the language and the user
            // count. Indented lines for users and received commands follow it.
            out << QStringLiteral("%1 \"%2\" lang=%3 users=%4")
                       .arg(u.number, u.name, u.language)
                       .arg(u.users.size());
            for (const KeyUnitUser &user : u.users) {
                out << (user.hasBalance
                            ? QStringLiteral("  user %1 saldo=%2").arg(user.number, user.balance)
                            : QStringLiteral("  user %1 from=%2 to=%3")
                                  .arg(user.number, user.from, user.to));
            }
            for (const QString &command : u.received)
                out << QStringLiteral("  received \"%1\"").arg(command);
        }
    }
    // Every query branch that does not fail ends with OK, even when it listed nothing.
    out << kOk;
    return out;
}

} // namespace portiva::modemsim
