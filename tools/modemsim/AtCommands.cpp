/*
 * Executes parsed AT commands against a simulated modem's state. run sends names without a +, $ or
 * ^ prefix to runBasic. Otherwise it tries runSetting and then runStorage, each of which sets its
 * handled flag when the name is its own, and leaves every other name to runIdentity, which answers
 * Error for names it does not know. All handlers read and change the one ModemSim through m_sim:
 * its live and stored profile, identity, message store and behaviour switches such as strict
 * quoting. Information lines go out through addInfo, and each handler returns an empty Result on
 * success. Listing and reading mark unread messages read, deletions are logged and held work is
 * retried, and +CMGS switches the engine into text entry.
 */
#include "tools/modemsim/AtEngine.h"

#include "tools/modemsim/GsmCodec.h"
#include "tools/modemsim/ModemSim.h"

#include <QRegularExpression>

namespace portiva::modemsim
{

namespace
{

// The statuses +CMGL accepts as its filter. "ALL" matches every entry; each of the others must
// equal an entry's stat exactly.
const char *const kStats[] = {"REC UNREAD", "REC READ", "STO UNSENT", "STO SENT", "ALL"};

// Quotes a string as an AT field, so SM becomes "SM"; the text is converted with toLatin1.
QByteArray q(const QString &s)
{
    return '"' + s.toLatin1() + '"';
}

// Parses an argument after trimming, so " 7" gives 7. *value is written even when parsing fails,
// with the 0 that toInt returns.
bool isInt(const QByteArray &t, int *value)
{
    bool ok = false;
    *value = t.trimmed().toInt(&ok);
    return ok && !t.trimmed().isEmpty();
}

} // namespace

AtEngine::Result AtEngine::run(const Command &c, QByteArray *info)
{
    // A command with no name, such as a bare AT, succeeds with no output.
    if (c.name.isEmpty())
        return {};
    if (!c.name.startsWith('+') && !c.name.startsWith('$') && !c.name.startsWith('^'))
        return runBasic(c, info);
    // runSetting and runStorage report through handled whether the name was theirs. A name neither
    // claims ends in runIdentity.
    bool handled = false;
    Result r = runSetting(c, info, &handled);
    if (handled)
        return r;
    r = runStorage(c, info, &handled);
    if (handled)
        return r;
    return runIdentity(c, info);
}

AtEngine::Result AtEngine::runBasic(const Command &c, QByteArray *info)
{
    // p is the live profile: Z and &F replace it wholesale, and &W copies it into the stored
    // profile.
    ModemProfile &p = m_sim.m_profile;
    const QByteArray &n = c.name;
    // E and V take 0 or 1, so ATE1 turns echo on and ATE0 turns it off; 2 and higher are refused
    // and change nothing.
    if (n == "E" || n == "V") {
        if (c.number > 1)
            return {Final::Error};
        (n == "E" ? p.echo : p.verbose) = c.number == 1;
        return {};
    }
    // Only Q0 is accepted.
    if (n == "Q")
        return {c.number == 0 ? Final::Ok : Final::Error};
    // Z restores the profile last saved by &W.
    if (n == "Z") {
        p = m_sim.m_stored;
        return {};
    }
    if (n == "&F") {
        m_sim.resetProfile();
        return {};
    }
    if (n == "&W") {
        m_sim.m_stored = p;
        return {};
    }
    // \Q accepts 0 to 3 and changes nothing.
    if (n == "\\Q")
        return {c.number <= 3 ? Final::Ok : Final::Error};
    if (n == "I") {
        addInfo(info, {(m_sim.m_identity.manufacturer + QLatin1Char(' ') + m_sim.m_identity.model)
                           .toLatin1()});
        return {};
    }
    return {Final::Error};
}

AtEngine::Result AtEngine::runIdentity(const Command &c, QByteArray *info)
{
    const ModemIdentity &id = m_sim.m_identity;
    const QByteArray &n = c.name;
    QString value;
    QByteArray prefix;
    // Each identity command has a short alias. +CIMI has no prefix, so it prints the bare value
    // even when prefixed is set.
    if (n == "+CGMI" || n == "+GMI") {
        value = id.manufacturer;
        prefix = "+CGMI: ";
    } else if (n == "+CGMM" || n == "+GMM") {
        value = id.model;
        prefix = "+CGMM: ";
    } else if (n == "+CGMR" || n == "+GMR") {
        value = id.revision;
        prefix = "+CGMR: ";
    } else if (n == "+CGSN" || n == "+GSN") {
        value = id.imei;
        prefix = "+CGSN: ";
    } else if (n == "+CIMI") {
        value = id.imsi;
    } else {
        return {Final::Error};
    }
    // The test form succeeds without lines; only the plain exec form prints the value.
    if (c.type == Command::Test)
        return {};
    if (c.type != Command::Exec)
        return {Final::Error};
    // With prefixed set, AT+GMM prints "+CGMM: " followed by the model, the same as AT+CGMM.
    addInfo(info, {(id.prefixed ? prefix : QByteArray()) + value.toLatin1()});
    return {};
}

AtEngine::Result AtEngine::runSetting(const Command &c, QByteArray *info, bool *handled)
{
    ModemProfile &p = m_sim.m_profile;
    const QByteArray &n = c.name;
    const bool set = c.type == Command::Set;
    const bool query = c.type == Command::Query;
    const bool test = c.type == Command::Test;
    int v = 0;
    // v holds the first argument only for a Set whose first argument parses; Query and Test leave
    // intArg false.
    const bool intArg = set && isInt(c.args.value(0).text, &v);
    *handled = true;
    if (n == "+CMEE") {
        if (set)
            return intArg && v >= 0 && v <= 2 ? (p.cmee = v, Result{}) : Result{Final::Error};
        if (query)
            addInfo(info, {"+CMEE: " + QByteArray::number(p.cmee)});
        if (test)
            addInfo(info, {"+CMEE: (0-2)"});
        return {};
    }
    if (n == "+CFUN") {
        if (set) {
            // CFUN=0 turns the radio off and 1 turns it on; other values are refused. With the
            // radio off, +CMGS fails.
            if (!intArg || v > 1)
                return {Final::Error};
            m_sim.m_radioOn = v == 1;
            return {};
        }
        if (query)
            addInfo(info, {"+CFUN: " + QByteArray(m_sim.m_radioOn ? "1" : "0")});
        if (test)
            addInfo(info, {"+CFUN: (0,1)"});
        return {};
    }
    // Only the query forms of CPIN and CREG and the exec form of CSQ are answered, each with a
    // fixed line. Their other forms match nothing here or in runStorage, so they end in
    // runIdentity's Error.
    if (n == "+CPIN" && query) {
        addInfo(info, {"+CPIN: READY"});
        return {};
    }
    if (n == "+CSQ" && c.type == Command::Exec) {
        addInfo(info, {"+CSQ: 20,99"});
        return {};
    }
    if (n == "+CREG" && query) {
        addInfo(info, {"+CREG: 0,1"});
        return {};
    }
    // CLIP succeeds in any form; only the query prints a line.
    if (n == "+CLIP") {
        if (query)
            addInfo(info, {"+CLIP: 0,1"});
        return {};
    }
    // Only text mode 1 can be set. The exec form is an error, while query and test succeed.
    if (n == "+CMGF") {
        if (set)
            return {intArg && v == 1 ? Final::Ok : Final::Error};
        if (query)
            addInfo(info, {"+CMGF: 1"});
        if (test)
            addInfo(info, {"+CMGF: (1)"});
        return {c.type == Command::Exec ? Final::Error : Final::Ok};
    }
    if (n == "+CSDH") {
        // When m_csdhOffered is false, every form of CSDH fails.
        if (!m_sim.m_csdhOffered)
            return {Final::Error};
        if (set)
            return intArg && v >= 0 && v <= 1 ? (p.csdh = v, Result{}) : Result{Final::Error};
        if (query)
            addInfo(info, {"+CSDH: " + QByteArray::number(p.csdh)});
        if (test)
            addInfo(info, {"+CSDH: (0,1)"});
        return {};
    }
    if (n == "+CSMP") {
        if (query) {
            addInfo(info, {QStringLiteral("+CSMP: %1,%2,%3,%4")
                               .arg(p.csmp[0])
                               .arg(p.csmp[1])
                               .arg(p.csmp[2])
                               .arg(p.csmp[3])
                               .toLatin1()});
            return {};
        }
        if (!set)
            return {test ? Final::Ok : Final::Error};
        // Each value starts from its current setting, so an empty or missing argument keeps it.
        // With 17,167,0,0 stored, AT+CSMP=1,,8 gives 1,167,8,0.
        int values[4];
        for (int i = 0; i < 4; ++i) {
            values[i] = p.csmp[i];
            if (i < c.args.size() && !c.args[i].text.isEmpty() &&
                (!isInt(c.args[i].text, &values[i]) || values[i] < 0 || values[i] > 255))
                return {Final::Error};
        }
        std::copy(values, values + 4, p.csmp);
        return {};
    }
    if (n == "+CSCA") {
        if (query) {
            addInfo(info, {"+CSCA: \"" + encodeField(m_sim.m_sca) + "\"," +
                           QByteArray::number(m_sim.m_tosca)});
            return {};
        }
        // Set needs a non-empty address. The address type defaults to 145 when the second argument
        // is absent.
        if (set && !c.args.value(0).text.isEmpty()) {
            m_sim.m_sca = decodeText(c.args[0].text);
            m_sim.m_tosca = c.args.size() > 1 ? c.args[1].text.toInt() : 145;
            return {};
        }
        // Test succeeds; other forms fail, including a Set with an empty address.
        return {test ? Final::Ok : Final::Error};
    }
    if (n == "+CSCS")
        return cscs(c, info);
    if (n == "+CNMI")
        return cnmi(c, info);
    *handled = false;
    return {};
}

AtEngine::Result AtEngine::runStorage(const Command &c, QByteArray *info, bool *handled)
{
    *handled = true;
    if (c.name == "+CPMS")
        return cpms(c, info);
    if (c.name == "+CMGL")
        return cmgl(c, info);
    if (c.name == "+CMGR")
        return cmgr(c, info);
    if (c.name == "+CMGD")
        return cmgd(c, info);
    if (c.name == "+CMGS")
        return cmgs(c);
    *handled = false;
    return {};
}

AtEngine::Result AtEngine::cscs(const Command &c, QByteArray *info)
{
    if (c.type == Command::Query) {
        addInfo(info, {"+CSCS: " + q(m_sim.m_profile.cscs)});
        return {};
    }
    if (c.type == Command::Test) {
        addInfo(info, {"+CSCS: (\"GSM\",\"IRA\",\"UCS2\")"});
        return {};
    }
    // Character-set names are matched case-insensitively and stored in upper case, so "ucs2" is
    // stored as UCS2.
    const QString cs = QString::fromLatin1(c.args.value(0).text).toUpper();
    if (c.type != Command::Set ||
        !(cs == QLatin1String("GSM") || cs == QLatin1String("IRA") || cs == QLatin1String("UCS2")))
        return {Final::Error};
    m_sim.m_profile.cscs = cs;
    return {};
}

// Checks value against the position-th parenthesised group of m_cnmiRange. With "+CNMI:
// (0-2),(0,1,3)", position 1 and value 3 pass through part "3" (lo = hi = 3), while value 2 fails.
bool AtEngine::cnmiAllowed(int position, int value) const
{
    // The test answer lists one parenthesised group per parameter: "(0-2)", "(0,1,3)".
    static const QRegularExpression groupRe(QStringLiteral("\\(([^)]*)\\)"));
    auto it = groupRe.globalMatch(QString::fromLatin1(m_sim.m_cnmiRange));
    for (int i = 0; it.hasNext(); ++i) {
        const QString group = it.next().captured(1);
        if (i != position)
            continue;
        for (const QString &part : group.split(QLatin1Char(','))) {
            // "a-b" is a range and a single number gives lo = hi; a part that does not parse is
            // skipped.
            const QStringList range = part.trimmed().split(QLatin1Char('-'));
            bool ok1 = false, ok2 = true;
            const int lo = range.value(0).toInt(&ok1);
            const int hi = range.size() > 1 ? range[1].toInt(&ok2) : lo;
            if (ok1 && ok2 && value >= lo && value <= hi)
                return true;
        }
        // The group for this position was found and nothing in it matched.
        return false;
    }
    // A position past the last group allows only 0.
    return value == 0;
}

AtEngine::Result AtEngine::cnmi(const Command &c, QByteArray *info)
{
    ModemProfile &p = m_sim.m_profile;
    if (c.type == Command::Query) {
        addInfo(info, {QStringLiteral("+CNMI: %1,%2,%3,%4,%5")
                           .arg(p.cnmi[0])
                           .arg(p.cnmi[1])
                           .arg(p.cnmi[2])
                           .arg(p.cnmi[3])
                           .arg(p.cnmi[4])
                           .toLatin1()});
        return {};
    }
    if (c.type == Command::Test) {
        // The test form echoes the configured range line verbatim; cnmiAllowed parses the same
        // text.
        addInfo(info, {m_sim.m_cnmiRange});
        return {};
    }
    if (c.type != Command::Set || c.args.size() > 5)
        return {Final::Error};
    // Unlike CSMP, missing or empty arguments become 0 rather than keeping the old values, so
    // AT+CNMI=2,1 stores 2,1,0,0,0.
    int values[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < int(c.args.size()); ++i) {
        if (c.args[i].text.isEmpty())
            continue;
        if (!isInt(c.args[i].text, &values[i]) || !cnmiAllowed(i, values[i]))
            return {Final::Error};
    }
    // p.cnmi is written only after every given value passed.
    std::copy(values, values + 5, p.cnmi);
    return {};
}

// SM and ME are always offered. MT is offered only when m_mtOffered is set, and SR only when
// m_srStore names SR.
bool AtEngine::memoryOffered(const QString &mem) const
{
    if (mem == QLatin1String("SM") || mem == QLatin1String("ME"))
        return true;
    if (mem == QLatin1String("MT"))
        return m_sim.m_mtOffered;
    return mem == QLatin1String("SR") && m_sim.m_srStore == QLatin1String("SR");
}

AtEngine::Result AtEngine::cpms(const Command &c, QByteArray *info)
{
    ModemProfile &p = m_sim.m_profile;
    SmsStore &s = m_sim.m_store;
    if (c.type == Command::Test) {
        // A configured answer, when set, replaces the built one.
        if (!m_sim.m_cpmsTest.isNull()) {
            // A real modem's answer, one information line per LF, blank lines included.
            addInfo(info, m_sim.m_cpmsTest.split('\n'));
            return {};
        }
        // SR is added only to the first group, the memory that listing, reading and deleting use.
        QByteArray list = "\"SM\",\"ME\"";
        if (m_sim.m_mtOffered)
            list += ",\"MT\"";
        const QByteArray first = m_sim.m_srStore == QLatin1String("SR") ? list + ",\"SR\"" : list;
        addInfo(info, {"+CPMS: (" + first + "),(" + list + "),(" + list + ")"});
        return {};
    }
    if (c.type == Command::Query) {
        // The query reports each of the three memories as name, used and total.
        QByteArray line = "+CPMS: ";
        for (int i = 0; i < 3; ++i) {
            line += (i ? "," : "") + q(p.mem[i]) + ',' + QByteArray::number(s.used(p.mem[i])) +
                    ',' + QByteArray::number(s.total(p.mem[i]));
        }
        addInfo(info, {line});
        return {};
    }
    if (c.type != Command::Set || c.args.size() > 3)
        return {Final::Error};
    // Each memory starts from its current setting, so fewer arguments keep the rest: with
    // SM,SM,SM, AT+CPMS="me" gives ME,SM,SM.
    QString mems[3] = {p.mem[0], p.mem[1], p.mem[2]};
    for (int i = 0; i < int(c.args.size()); ++i) {
        const QString m = QString::fromLatin1(c.args[i].text).toUpper();
        // A memory that is not offered fails with CMS error 302, and no memory is changed.
        if (!memoryOffered(m))
            return {Final::Cms, 302};
        mems[i] = m;
    }
    // The Set answer gives only used and total counts, without the memory names.
    QByteArray line = "+CPMS: ";
    for (int i = 0; i < 3; ++i) {
        p.mem[i] = mems[i];
        line += (i ? "," : "") + QByteArray::number(s.used(mems[i])) + ',' +
                QByteArray::number(s.total(mems[i]));
    }
    addInfo(info, {line});
    return {};
}

// The length is the codec length plus m_lengthSkew, never below 0: a length of 3 with a skew of -5
// prints 0.
QByteArray AtEngine::lengthField(const QByteArray &body) const
{
    return QByteArray::number(qMax(0, GsmCodec::length(body) + m_sim.m_lengthSkew));
}

// Builds one +CMGL entry: a header line, then the body after m_sim.eol(), except for status
// reports. The extra fields appear only when CSDH is 1.
QByteArray AtEngine::listingLines(const SmsEntry &e, int index) const
{
    const bool detail = m_sim.m_profile.csdh == 1;
    QByteArray head = "+CMGL: " + QByteArray::number(index) + ',' + q(e.stat) + ',';
    const QByteArray addr = '"' + encodeField(e.address) + '"';
    const QByteArray len = lengthField(e.body);
    // A status report gives fo and mr, then the address and its type or an empty pair, then both
    // timestamps and the status. It has no body line.
    if (e.kind == SmsEntry::StatusReport) {
        head += QByteArray::number(e.fo) + ',' + QByteArray::number(e.mr) + ',';
        head += e.emptyAddress ? QByteArray(",") : addr + ',' + QByteArray::number(e.toa());
        return head + ',' + q(e.scts) + ',' + q(e.dt) + ',' + QByteArray::number(e.st);
    }
    if (e.kind == SmsEntry::Stored) {
        // A stored message has empty alpha and timestamp fields, hence the two commas after the
        // address.
        head += addr + ",,";
        if (detail)
            head += ',' + QByteArray::number(e.toa()) + ',' + len;
    } else {
        // A received message gives an empty alpha field when there is none, then the timestamp,
        // e.g. +CMGL: 2,"REC READ","<addr>",,"<scts>".
        head += addr + ',' + (e.alpha.isEmpty() ? QByteArray() : q(e.alpha)) + ',' + q(e.scts);
        if (detail)
            head += ',' + QByteArray::number(e.toa()) + ',' + len;
    }
    return head + m_sim.eol() + encodeBody(e.body);
}

// Uses the same layouts as listingLines but without the index. A status report may omit its
// status, and CSDH detail adds the service centre and the send parameters.
QByteArray AtEngine::readLines(const SmsEntry &e) const
{
    const bool detail = m_sim.m_profile.csdh == 1;
    const ModemProfile &p = m_sim.m_profile;
    const QByteArray addr = '"' + encodeField(e.address) + '"';
    const QByteArray sca =
        '"' + encodeField(m_sim.m_sca) + "\"," + QByteArray::number(m_sim.m_tosca);
    const QByteArray len = lengthField(e.body);
    QByteArray head = "+CMGR: ";
    if (e.kind == SmsEntry::StatusReport) {
        head += (e.emptyStat ? QByteArray() : q(e.stat)) + ',' + QByteArray::number(e.fo) + ',' +
                QByteArray::number(e.mr) + ',';
        head += e.emptyAddress ? QByteArray(",") : addr + ',' + QByteArray::number(e.toa());
        return head + ',' + q(e.scts) + ',' + q(e.dt) + ',' + QByteArray::number(e.st);
    }
    if (e.kind == SmsEntry::Stored) {
        head += q(e.stat) + ',' + addr + ',';
        if (detail)
            head += ',' + QByteArray::number(e.toa()) + ',' + QByteArray::number(p.csmp[0]) + ',' +
                    QByteArray::number(p.csmp[2]) + ',' + QByteArray::number(p.csmp[3]) + ',' +
                    QByteArray::number(p.csmp[1]) + ',' + sca + ',' + len;
    } else {
        head += q(e.stat) + ',' + addr + ',' + (e.alpha.isEmpty() ? QByteArray() : q(e.alpha)) +
                ',' + q(e.scts);
        if (detail)
            head += ',' + QByteArray::number(e.toa()) + ",4,0,0," + sca + ',' + len;
    }
    return head + m_sim.eol() + encodeBody(e.body);
}

AtEngine::Result AtEngine::cmgl(const Command &c, QByteArray *info)
{
    if (c.type == Command::Test) {
        addInfo(info, {"+CMGL: (\"REC UNREAD\",\"REC READ\",\"STO UNSENT\",\"STO SENT\",\"ALL\")"});
        return {};
    }
    // The exec form lists only unread messages.
    QString stat = QStringLiteral("REC UNREAD");
    if (c.type == Command::Set) {
        const Arg a = c.args.value(0);
        // In strict mode the status filter must be quoted.
        if (!a.quoted && m_sim.m_strict)
            return {Final::Error};
        stat = QString::fromLatin1(a.text).toUpper();
        bool known = false;
        for (const char *s : kStats)
            known = known || stat == QLatin1String(s);
        if (!known)
            return {Final::Error};
    } else if (c.type != Command::Exec) {
        return {Final::Error};
    }
    const QString mem = m_sim.m_profile.mem[0];
    QList<QByteArray> lines;
    // Walks the entries of the first memory in store index order.
    for (int index : m_sim.m_store.indexes(mem)) {
        SmsEntry *e = m_sim.m_store.find(mem, index);
        if (stat != QLatin1String("ALL") && e->stat != stat)
            continue;
        lines.append(listingLines(*e, index));
        // The entry is marked read after its line was built, so this listing still shows REC
        // UNREAD, but a second default listing no longer finds it.
        if (e->stat == QLatin1String("REC UNREAD"))
            e->stat = QStringLiteral("REC READ");
    }
    // No match gives no information lines, only the final answer.
    if (!lines.isEmpty())
        addInfo(info, lines);
    return {};
}

AtEngine::Result AtEngine::cmgr(const Command &c, QByteArray *info)
{
    int index = 0;
    if (c.type == Command::Test)
        return {};
    // Only AT+CMGR=<index> reads, and the index is looked up in the first memory.
    if (c.type != Command::Set || !isInt(c.args.value(0).text, &index))
        return {Final::Error};
    SmsEntry *e = m_sim.m_store.find(m_sim.m_profile.mem[0], index);
    // An empty index gives CMS error 321.
    if (!e)
        return {Final::Cms, 321};
    addInfo(info, {readLines(*e)});
    // As in cmgl, the reply keeps the old status and the entry becomes read afterwards.
    if (e->stat == QLatin1String("REC UNREAD"))
        e->stat = QStringLiteral("REC READ");
    return {};
}

AtEngine::Result AtEngine::cmgd(const Command &c, QByteArray *info)
{
    SmsStore &s = m_sim.m_store;
    const QString mem = m_sim.m_profile.mem[0];
    // The test form lists the used indexes, e.g. "+CMGD: (1,3),(0-4)" when entries sit at 1 and 3.
    if (c.type == Command::Test) {
        QByteArray used;
        for (int i : s.indexes(mem))
            used += (used.isEmpty() ? "" : ",") + QByteArray::number(i);
        addInfo(info, {"+CMGD: (" + used + "),(0-4)"});
        return {};
    }
    int index = 0;
    int flag = 0;
    // The index must parse. The optional flag must be 0 to 4, and an empty flag counts as 0.
    if (c.type != Command::Set || !isInt(c.args.value(0).text, &index) ||
        (c.args.size() > 1 && !c.args[1].text.isEmpty() &&
         (!isInt(c.args[1].text, &flag) || flag < 0 || flag > 4)))
        return {Final::Error};
    QList<int> victims;
    // Flag 0 deletes only the given index. An empty index fails with CMS error 321, unless
    // m_deleteEmptyOk is set, in which case the command succeeds and deletes nothing.
    if (flag == 0) {
        if (s.find(mem, index))
            victims.append(index);
        else if (!m_sim.m_deleteEmptyOk)
            return {Final::Cms, 321};
    } else {
        // Flags above 0 ignore the index: 1 takes read messages, 2 adds sent ones, 3 adds unsent
        // ones, and 4 takes everything.
        for (int i : s.indexes(mem)) {
            const QString st = s.find(mem, i)->stat;
            const bool hit = flag == 4 || st == QLatin1String("REC READ") ||
                             (flag >= 2 && st == QLatin1String("STO SENT")) ||
                             (flag >= 3 && st == QLatin1String("STO UNSENT"));
            if (hit)
                victims.append(i);
        }
    }
    // Victims are collected first, so the store is not changed while its indexes are being walked.
    for (int i : std::as_const(victims)) {
        s.remove(mem, i);
        // Each deletion is recorded in m_deletions and logged, in index order.
        m_sim.m_deletions.append(i);
        m_sim.logEvent(QStringLiteral("delete"), mem + QLatin1Char(' ') + QString::number(i));
    }
    // Held work is retried only when something was removed.
    if (!victims.isEmpty())
        m_sim.retryHeld();
    return {};
}

AtEngine::Result AtEngine::cmgs(const Command &c)
{
    if (c.type == Command::Test)
        return {};
    // The destination argument is required.
    if (c.type != Command::Set || c.args.isEmpty())
        return {Final::Error};
    const Arg da = c.args[0];
    if (!da.quoted && m_sim.m_strict)
        return {Final::Error};
    // The decoded and trimmed destination must be digits with an optional leading +; anything else
    // gives CMS error 305.
    const QString number = decodeText(da.text).trimmed();
    static const QRegularExpression numberRe(QStringLiteral("^\\+?\\d+$"));
    if (!numberRe.match(number).hasMatch())
        return {Final::Cms, 305};
    // With the radio off, the command fails with CMS error 331.
    if (!m_sim.m_radioOn)
        return {Final::Cms, 331};
    // Only a command that passed every check switches to text entry, so a refused one leaves the
    // mode unchanged. The text buffer starts empty, and the destination and whether it was quoted
    // are kept.
    m_mode = Mode::TextEntry;
    m_text.clear();
    m_textDa = number;
    m_textQuoted = da.quoted;
    return {Final::Prompt};
}

} // namespace portiva::modemsim
