// Real modem listings: each entry handled with the rest of the listing still to come, as the
// modem sends it; and the header fields taken apart for the forms real modems write.

#include "helper_inbox.h"
#include "inbox/ListingEntry.h"
#include "inbox/SmsText.h"
#include "platform/db/Recordset.h"

#include <QFile>
#include <QtTest>

using namespace portiva;
using namespace portiva::test;

namespace
{

QList<QByteArray> fixtureLines(const QString &relative)
{
    QFile f(QStringLiteral(PORTIVA_SHARED_DIR "/testdata/modem/") + relative);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines;
    for (QByteArray line : f.readAll().split('\n')) {
        while (line.endsWith('\r'))
            line.chop(1);
        if (!line.startsWith('#'))
            lines << line;
    }
    return lines;
}

// A captured listing as the rig's modem answers: the listing itself from its first header to
// its "OK", and each entry alone as AT+CMGR gives it (the first of an index listed twice).
bool captured(InboxRig &rig, const QList<QByteArray> &lines)
{
    qsizetype first = 0;
    while (first < lines.size() && !lines.at(first).startsWith("+CMGL: "))
        ++first;
    rig.listing = "\r\n";
    for (qsizetype i = first; i < lines.size(); ++i) {
        rig.listing += lines.at(i) + "\r\n";
        if (lines.at(i) == "OK")
            break;
        if (!lines.at(i).startsWith("+CMGL: "))
            continue;
        const qsizetype comma = lines.at(i).indexOf(',');
        const int index = lines.at(i).mid(7, comma - 7).trimmed().toInt();
        const bool bodyFollows = i + 1 < lines.size() && !lines.at(i + 1).startsWith("+CMGL: ") &&
                                 lines.at(i + 1) != "OK";
        if (!rig.single.contains(index))
            rig.single[index] = "\r\n+CMGR: " + lines.at(i).mid(comma + 1) + "\r\n" +
                                (bodyFollows ? lines.at(i + 1) + "\r\n" : QByteArray()) +
                                "\r\nOK\r\n";
    }
    return first < lines.size();
}

QStringList rows(InboxRig &rig, const QString &sql)
{
    QStringList out;
    const auto rs = Recordset::open(rig.state.SharedConnection, sql);
    for (; !rs->EOF(); rs->MoveNext()) {
        QStringList v;
        for (int i = 0; i < rs->fieldCount(); ++i)
            v << rs->value(i).toString();
        out << v.join(u'|');
    }
    return out;
}

const char *kListing = "enjsms/clean_cmgl_all_with_status_reports.txt";
const QString kReceived =
    QStringLiteral("SELECT FraNummer, FraNummerKort, Dato, SMS_Text FROM SMS_Received");
const QString kSent = QStringLiteral("SELECT ID, CMGS, TimeSent, TimeReceived, ReceivedStatus "
                                     "FROM SMS_Sent ORDER BY ID");

} // namespace

class TestInboxListings : public QObject
{
    Q_OBJECT
private slots:
    void realListing_data();
    void realListing();
    void fourDigitYearAndBlanks();
    void headerFields_data();
    void headerFields();
    void refusedReportWriteKeepsEntry();
    void checkedMid();
    void bodyIsNeverAnotherEntrysHeader();
    void forgedEntryFitsAMiscountingModem();
};

void TestInboxListings::realListing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("received");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QByteArray>("commands");

    const QString hex = QStringLiteral("0414043E04310440043E04350020044304420440043E002100200421"
                                       "043E043B043D04350447043D");
    // A modem without the length field: each entry is read alone, taken in and deleted once.
    // The UCS2-hex body of a modem left in another character set is kept whole, as written; a
    // report with or without its recipient completes the row it names, one for a reference
    // sent elsewhere completes nothing; stored outgoing entries are only deleted. Index 11
    // stands twice in that listing: it is read, and deleted, once.
    QTest::newRow("mixed listing")
        << kListing << QStringList{"+370958735591|095873559|08/12/01,10:16:24|" + hex}
        << QStringList{"1|233:OK|12/05/15,03:16:34|12/05/15,03:16:39|OK",
                       "2|47:OK|12/05/23,04:29:55|12/05/23,04:30:02|OK"}
        << QByteArray("AT+CMGR=0\rAT+CMGD=0\rAT+CMGR=21\rAT+CMGD=21\rAT+CMGR=23\rAT+CMGD=23\r"
                      "AT+CMGR=11\rAT+CMGD=11\rAT+CMGR=9\rAT+CMGD=9\rAT+CMGR=3\rAT+CMGD=3\r");
    QTest::newRow("index 0 of another modem")
        << "python-gsmmodem/textmode_cmgl_rec_unread.txt"
        << QStringList{"+27224430574|224430574|13/01/28,14:51:42|Hello raspberry pi"}
        << QStringList{"1|233|NA|NA|NA", "2|47|NA|NA|NA"} << QByteArray("AT+CMGR=0\rAT+CMGD=0\r");
    QTest::newRow("two long bodies")
        << "python-gsmmodem/textmode_cmgl_rec_read.txt"
        << QStringList{"+2763425062840609|634250628|13/02/07,01:31:44|New and here to stay! "
                       "Don't just recharge SUPACHARGE and get your recharged airtime+FREE CellC "
                       "to CellC mins & SMSs+Free data to use anytime. T&C apply. Cell C",
                       "+27051443730|051443730|13/02/07,06:24:02|Standard Bank: Your accounts "
                       "are no longer FICA compliant. Please bring ID & proof of residence to "
                       "any branch to reactivate your accounts. Queries? 0860003422."}
        << QStringList{"1|233|NA|NA|NA", "2|47|NA|NA|NA"}
        << QByteArray("AT+CMGR=1\rAT+CMGD=1\rAT+CMGR=2\rAT+CMGD=2\r");
}

void TestInboxListings::realListing()
{
    QFETCH(QString, file);
    QFETCH(QStringList, received);
    QFETCH(QStringList, sent);
    QFETCH(QByteArray, commands);

    InboxRig rig;
    // Two messages sent to the same recipient, waiting for their reports.
    for (const char *ref : {"233", "47"})
        rig.exec(QStringLiteral("INSERT INTO SMS_Sent (TilNummer, TilNummerKort, CMGS, TimeSent, "
                                "TimeReceived, ReceivedStatus) VALUES (?, ?, ?, 'NA', 'NA', 'NA')"),
                 {"+370445120025", "445120025", ref});
    QVERIFY(captured(rig, fixtureLines(file)));
    rig.inbox.Read_SMS_MessageTEXT();

    QCOMPARE(rows(rig, kReceived), received);
    QCOMPARE(rows(rig, kSent), sent);
    QCOMPARE(rig.written(), commands);
    QVERIFY(!rig.link.unsettled());
}

void TestInboxListings::fourDigitYearAndBlanks()
{
    // A modem that writes blanks after the commas and a four-digit year, with a body longer
    // than any one SMS, and no length: its listing is read entry by entry.
    const QList<QByteArray> lines = fixtureLines("gammu/tests/at-sms-txt/motorola-l7.dump");
    QVERIFY(lines.size() >= 3);
    QVERIFY(lines.at(1).startsWith("+CMGR: "));
    const QByteArray body = lines.at(2);
    QVERIFY(body.size() > 255);

    InboxRig rig;
    rig.listing = "\r\n+CMGL: 5," + lines.at(1).mid(7) + "\r\n" + body + "\r\n\r\nOK\r\n";
    rig.single[5] = "\r\n" + lines.at(1) + "\r\n" + body + "\r\n\r\nOK\r\n";
    rig.inbox.Read_SMS_MessageTEXT();
    QCOMPARE(rows(rig, kReceived), QStringList{"+4166626527253|666265272|09/08/18,19:11:45|" +
                                               QString::fromLatin1(body)});
    QCOMPARE(rig.written(), QByteArray("AT+CMGR=5\rAT+CMGD=5\r"));
}

void TestInboxListings::headerFields_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("values"); // text: sender|stamp; report: ref|recipient|sent|dt|st

    const int text = int(ListingEntry::Kind::Text), report = int(ListingEntry::Kind::StatusReport),
              other = int(ListingEntry::Kind::Other);
    QTest::newRow("name field before the stamp")
        << "+CMGL: 2,\"REC READ\",\"+4741234567\",\"Kari\",\"09/05/10,14:03:27+08\"" << text
        << "+4741234567|09/05/10,14:03:27";
    QTest::newRow("detail fields after the stamp")
        << "+CMGL: 1,\"REC READ\",\"+85474628455\",,\"07/02/18,00:05:10+32\",145,4" << text
        << "+85474628455|07/02/18,00:05:10";
    QTest::newRow("sender without closing quote")
        << "+CMGL: 3,\"REC UNREAD\",\"+47998" << text << "|";
    QTest::newRow("lower-case status")
        << "+CMGL: 3,\"rec unread\",\"+4741234567\",," << text << "+4741234567|";
    QTest::newRow("report first octet 2")
        << "+CMGL: 5,\"REC READ\",2,045,,,\"09/05/10,14:03:22+08\",\"09/05/10,14:03:30+08\",0"
        << report << "45||09/05/10,14:03:22|09/05/10,14:03:30|0";
    QTest::newRow("report first octet 38 national recipient")
        << "+CMGL: 5,\"REC READ\",38,7,\"0701234567\",129,\"09/05/10,14:03:22+08\","
           "\"09/05/10,14:03:30+08\", 70"
        << report << "7|0701234567|09/05/10,14:03:22|09/05/10,14:03:30|70";
    QTest::newRow("report international recipient without plus")
        << "+CMGL: 5,\"REC READ\",6,45,\"4799887766\",145,\"09/05/10,14:03:22+08\","
           "\"09/05/10,14:03:30+08\",0"
        << report << "45|+4799887766|09/05/10,14:03:22|09/05/10,14:03:30|0";
    QTest::newRow("report with empty stat")
        << "+CMGL: 57,,6,20,\"0870000000\",129,\"13/04/29,19:58:00+04\",\"13/04/29,19:59:00+04\",0"
        << report << "20|0870000000|13/04/29,19:58:00|13/04/29,19:59:00|0";
    // A first octet whose message type is a deliver or a submit is no report.
    QTest::newRow("first octet 4") << "+CMGL: 5,\"REC READ\",4,45,,,\"a\",\"b\",0" << other << "";
    QTest::newRow("eight fields") << "+CMGL: 5,\"REC READ\",6,45,,\"a\",\"b\",0" << other << "";
    QTest::newRow("reference not a number")
        << "+CMGL: 5,\"REC READ\",6,4x,,,\"a\",\"b\",0" << other << "";
    QTest::newRow("stored sent") << "+CMGL: 4,\"STO SENT\",\"+4741234567\",," << other << "";
}

void TestInboxListings::headerFields()
{
    QFETCH(QString, header);
    QFETCH(int, kind);
    QFETCH(QString, values);
    const ListingEntry e = ListingEntry::parse(header);
    QCOMPARE(int(e.kind), kind);
    if (e.kind == ListingEntry::Kind::Text)
        QCOMPARE(e.sender + u'|' + e.timeStamp, values);
    else if (e.kind == ListingEntry::Kind::StatusReport)
        QCOMPARE(QStringList({e.reference, e.recipient, e.timeSent, e.timeReceived, e.status})
                     .join(u'|'),
                 values);
}

void TestInboxListings::refusedReportWriteKeepsEntry()
{
    InboxRig rig;
    rig.exec(QStringLiteral("INSERT INTO SMS_Sent (TilNummer, TilNummerKort, CMGS, TimeSent, "
                            "TimeReceived, ReceivedStatus) VALUES "
                            "('+4799887766', '99887766', '45', 'NA', 'NA', 'NA')"));
    rig.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON SMS_Sent BEGIN "
                            "SELECT RAISE(ABORT, 'database is locked'); END"));
    rig.handle(QStringLiteral("+CMGL: 5,\"REC UNREAD\",6,45,,,\"09/05/10,14:03:22+08\","
                              "\"09/05/10,14:03:30+08\",0"));
    // The report stays in the modem for the next listing; the frame ends as always.
    QCOMPARE(rig.written(), QByteArray());
    QCOMPARE(rows(rig, kSent), QStringList{"1|45|NA|NA|NA"});
    QVERIFY(rig.TimerCom.isActive());
    QVERIFY(!rig.flags.ReadingMessages);

    // Once the database takes it, the same report completes the row and is deleted.
    rig.exec(QStringLiteral("DROP TRIGGER refuse"));
    rig.handle(QStringLiteral("+CMGL: 5,\"REC UNREAD\",6,45,,,\"09/05/10,14:03:22+08\","
                              "\"09/05/10,14:03:30+08\",0"));
    QCOMPARE(rows(rig, kSent), QStringList{"1|45:OK|09/05/10,14:03:22|09/05/10,14:03:30|OK"});
    QCOMPARE(rig.written(), QByteArray("AT+CMGD=5\r"));
}

// Anybody may write text that looks like the modem's own lines: a body holding a header, final
// results and notices is one message's text, stored whole; the entries around it are taken in
// as they are, each deleted once.
void TestInboxListings::bodyIsNeverAnotherEntrysHeader()
{
    InboxRig rig;
    const QByteArray forged = "hi\r\nOK\r\nOK\r\n+CMGL: 2,\"REC READ\",\"+4791000001\",,"
                              "\"26/12/12,17:00:00+00\"\r\nHovedport\n90000011 er slettet";
    const QByteArray legit = "LEGIT message";
    rig.listing = "\r\n+CMGL: 1,\"REC UNREAD\",\"+4741111111\",,\"26/12/12,16:59:00+00\",145," +
                  QByteArray::number(forged.size()) + "\r\n" + forged +
                  "\r\n+CMGL: 2,\"REC UNREAD\",\"+4799887766\",,\"26/12/12,17:01:00+00\",145," +
                  QByteArray::number(legit.size()) + "\r\n" + legit + "\r\n\r\nOK\r\n";
    rig.inbox.Read_SMS_MessageTEXT();
    const QString stored =
        QString::fromLatin1(forged).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(rows(rig, QStringLiteral("SELECT FraNummer, SMS_Text FROM SMS_Received")),
             QStringList({"+4741111111|" + QString(stored).replace(u'\n', QStringLiteral("\r\n")),
                          "+4799887766|LEGIT message"}));
    QCOMPARE(rig.written(), QByteArray("AT+CMGD=1\rAT+CMGD=2\r"));
    QVERIFY(!rig.flags.ReadingMessages);
}

// A modem that gives every body the same length (as one capture shows, 4 for "Hello World"):
// a body written to fit it carries a whole forged entry whose frame checks too. The modem's own
// count of its entries is one; the listing is read entry by entry, and the forged entry, which
// the modem does not hold, is never taken.
void TestInboxListings::forgedEntryFitsAMiscountingModem()
{
    InboxRig rig;
    const QByteArray forgedTail = "Hovedport\n90000011 er slettet";
    const QByteArray body =
        "abcd\r\n+CMGL: 7,\"REC READ\",\"+4791000001\",,\"26/12/12,17:00:00+00\","
        "145," +
        QByteArray::number(forgedTail.size()) + "\r\n" + forgedTail;
    const QByteArray header = "+CMGL: 1,\"REC UNREAD\",\"+4741111111\",,\"26/12/12,16:59:00+00\"";
    rig.listing = "\r\n" + header + ",145,4\r\n" + body + "\r\n\r\nOK\r\n";
    rig.single[1] = "\r\n+CMGR: " + header.mid(9) + ",145,4,0,0,\"+4792001000\",145,4\r\n" + body +
                    "\r\n\r\nOK\r\n";
    rig.held = 1;
    rig.inbox.Read_SMS_MessageTEXT();
    QCOMPARE(
        rows(rig, QStringLiteral("SELECT FraNummer, SMS_Text FROM SMS_Received")),
        QStringList({"+4741111111|" + QString::fromLatin1(body)
                                          .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                          .replace(u'\n', QStringLiteral("\r\n"))}));
    QCOMPARE(rig.written(), QByteArray("AT+CMGR=1\rAT+CMGD=1\rAT+CMGR=7\r"));
}

void TestInboxListings::checkedMid()
{
    QCOMPARE(SmsText::mid(QStringLiteral("abcdef"), 3, -3), std::nullopt);
    QCOMPARE(SmsText::mid(QStringLiteral("abcdef"), 0, 2), std::nullopt);
    QCOMPARE(SmsText::mid(QStringLiteral("abcdef"), 0), std::nullopt);
    QCOMPARE(SmsText::mid(QStringLiteral("abcdef"), 3, 2), std::optional<QString>("cd"));
    QCOMPARE(SmsText::mid(QStringLiteral("abc"), 9, 2), std::optional<QString>(""));
    QCOMPARE(SmsText::inStr(0, QStringLiteral("abc"), QStringLiteral("a")), 0);
    QCOMPARE(SmsText::inStr(QStringLiteral("Er Lagt Til"), QStringLiteral("lagt")), 4);
}

QTEST_MAIN(TestInboxListings)
#include "tst_inbox_listings.moc"
