// The frames of the message store's answers: a listing framed by the lengths its headers give,
// checked by what follows each body; one entry read alone, framed by its length or, when that
// does not check, by the last final result once the modem is quiet. Real modems' answers (the
// captures) and answers whose bodies read like the modem's own lines.

#include "modem/ListingFrame.h"

#include <QFile>
#include <QtTest>

using namespace portiva;

namespace
{

// A capture as the modem sends it: its lines with CR LF, the command's echo left out.
QByteArray captured(const QString &relative)
{
    QFile f(QStringLiteral(PORTIVA_SHARED_DIR "/testdata/modem/") + relative);
    // A missing file gives an empty answer, which capturesReadAlone rejects at once.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray out;
    // Splitting on LF leaves an empty last piece after the final LF, so one extra CR LF is
    // appended at the end.
    for (QByteArray line : f.readAll().split('\n')) {
        while (line.endsWith('\r'))
            line.chop(1);
        // Lines starting with "AT" are the command echo and are dropped.
        if (!line.startsWith("AT"))
            out += line + "\r\n";
    }
    return out;
}

QByteArray entry(int index, const QByteArray &sender, const QByteArray &body, int length)
{
    // The length field is taken as given and need not match the body, so rows can state lengths
    // that are too long or too short. Each entry ends with CR LF after its body.
    return "+CMGL: " + QByteArray::number(index) + ",\"REC UNREAD\",\"" + sender +
           "\",,\"26/12/12,17:00:00+00\",145," + QByteArray::number(length) + "\r\n" + body +
           "\r\n";
}

// The body holds line ends, two OK lines and a +CMGL header, so only its header's length can frame
// it; it is 100 bytes long.
const QByteArray kForged = "hi\r\nOK\r\nOK\r\n+CMGL: 2,\"REC READ\",\"+4791000001\",,"
                           "\"26/12/12,17:00:00+00\"\r\nHovedport\n90000011 er slettet";

} // namespace

class TestListingFrame : public QObject
{
    Q_OBJECT
private slots:
    void capturesReadAlone_data();
    void capturesReadAlone();
    void listings_data();
    void listings();
    void comesInPieces();
    void indexesNamedAnywhere();
    void bodyText_data();
    void bodyText();
};

void TestListingFrame::capturesReadAlone_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("index");
    // framedAtOnce says whether scanSingle must frame the entry before the modem is quiet, which
    // holds only where the header's length matches the body.
    QTest::addColumn<bool>("framedAtOnce");
    QTest::addColumn<QByteArray>("body");
    // Two modems count their bodies as they give them; two do not (93 for 69 characters, 4
    // for "Hello World"), and are framed only once they are quiet.
    QTest::newRow("m2m") << "gammu/tests/at-sms-txt-detail/m2m.dump" << 1 << true
                         << QByteArray("hello.");
    QTest::newRow("sample2") << "gammu/tests/at-sms-txt-detail/sample2.dump" << 1 << true
                             << QByteArray("It is easy to read text messages via AT commands.");
    QTest::newRow("sample") << "gammu/tests/at-sms-txt-detail/sample.dump" << 303 << false
                            << QByteArray("You have a missed called. Freeinformation provided by "
                                          "your operator.");
    QTest::newRow("unsent") << "gammu/tests/at-sms-txt-detail/unsent.dump" << 1 << false
                            << QByteArray("Hello World");
    QTest::newRow("no length, lines of its own")
        << "gammu/tests/at-sms-txt/motorola-long.dump" << 3787 << false
        << QByteArray("Hoewfliepl jookfotu oediutocou noabd fjumuywuncuzx lqutyehw. Joifdykojgdh "
                      "pyigypaslp jomxuauxosiau arhi ludiqigitoda rivwitumaxy jyokigebxeqir.");
}

void TestListingFrame::capturesReadAlone()
{
    QFETCH(QString, file);
    QFETCH(int, index);
    QFETCH(bool, framedAtOnce);
    QFETCH(QByteArray, body);
    QByteArray answer = captured(file);
    QVERIFY(!answer.isEmpty());
    // A capture of several reads: the first answer is the one asked for.
    const qsizetype ok = answer.indexOf("\r\nOK\r\n");
    // The answer is cut after the first OK line and given back the leading CR LF that was dropped
    // along with the echo line.
    answer = "\r\n" + answer.left(ok + 6);

    // Each capture is scanned with both false and true; only with true must every capture frame to
    // exactly one entry.
    const AnswerScan early = scanSingle(answer, index, false);
    QCOMPARE(early.state == AnswerScan::State::Complete, framedAtOnce);
    const AnswerScan quiet = scanSingle(answer, index, true);
    QCOMPARE(int(quiet.state), int(AnswerScan::State::Complete));
    QCOMPARE(quiet.entries.size(), 1);
    // The body only has to start with the expected text; the capture may hold more after it.
    QVERIFY2(quiet.entries[0].body.startsWith(body), quiet.entries[0].body.constData());
    QVERIFY(quiet.entries[0].header.startsWith(QStringLiteral("+CMGL: %1,").arg(index)));
}

void TestListingFrame::listings_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("state");
    QTest::addColumn<QList<QByteArray>>("bodies");
    // leading lists the lines found ahead of the first entry.
    QTest::addColumn<QStringList>("leading");
    const int complete = int(AnswerScan::State::Complete),
              unframed = int(AnswerScan::State::Unframed),
              refused = int(AnswerScan::State::Refused);
    // legit is 13 bytes, which is the length the length rows give it.
    const QByteArray legit = "LEGIT message";
    QTest::newRow("empty") << QByteArray("\r\nOK\r\n") << complete << QList<QByteArray>()
                           << QStringList();
    QTest::newRow("forged entry inside a body")
        << "\r\n" + entry(1, "+4741111111", kForged, int(kForged.size())) +
               entry(2, "+4799999999", legit, int(legit.size())) + "\r\nOK\r\n"
        << complete << QList<QByteArray>{kForged, legit} << QStringList();
    QTest::newRow("body that is a header")
        << "\r\n" + entry(1, "+4741111111", "+CMGL: 1,", 9) + "\r\nOK\r\n"
        << complete << QList<QByteArray>{"+CMGL: 1,"} << QStringList();
    QTest::newRow("empty body, body of line ends")
        << "\r\n" + entry(1, "+4741111111", "", 0) + entry(2, "+4741111112", "\r\n\r\n", 4) +
               "\r\nOK\r\n"
        << complete << QList<QByteArray>{"", "\r\n\r\n"} << QStringList();
    QTest::newRow("notice between entries")
        << "\r\n" + entry(1, "+4741111111", "a", 1) + "\r\n+CMTI: \"SM\",3\r\n" +
               entry(3, "+4741111113", "b", 1) + "\r\nOK\r\n"
        << complete << QList<QByteArray>{"a", "b"} << QStringList();
    QTest::newRow("late reference and prompt ahead")
        << "\r\n> \r\n+CMGS: 17\r\n\r\nOK\r\n\r\n" + entry(4, "+4741111111", "a", 1) + "\r\nOK\r\n"
        << complete << QList<QByteArray>{"a"} << QStringList{"> ", "+CMGS: 17", "OK"};
    QTest::newRow("status report, no body")
        << QByteArray("\r\n+CMGL: 5,\"REC UNREAD\",6,45,,,\"09/05/10,14:03:22+08\","
                      "\"09/05/10,14:03:30+08\",0\r\n\r\nOK\r\n")
        << complete << QList<QByteArray>{""} << QStringList();
    // With kForged at 100 bytes, 103 reaches into the next entry and is refused; 101 takes only
    // the CR of the line end behind it, so the body is kForged plus "\r"; 98 is short and refused.
    QTest::newRow("length over into the next entry")
        << "\r\n" + entry(1, "+4741111111", kForged, 103) + entry(2, "+4799999999", legit, 13) +
               "\r\nOK\r\n"
        << unframed << QList<QByteArray>() << QStringList();
    // Over by no more than the line end behind it: the same text once its end is trimmed.
    QTest::newRow("length over by its line end")
        << "\r\n" + entry(1, "+4741111111", kForged, 101) + "\r\nOK\r\n"
        << complete << QList<QByteArray>{kForged + "\r"} << QStringList();
    QTest::newRow("length short") << "\r\n" + entry(1, "+4741111111", kForged, 98) + "\r\nOK\r\n"
                                  << unframed << QList<QByteArray>() << QStringList();
    QTest::newRow("no length")
        << QByteArray("\r\n+CMGL: 1,\"REC UNREAD\",\"+4741111111\",,\"26/12/12,17:00:00+00\"\r\n"
                      "hi\r\n\r\nOK\r\n")
        << unframed << QList<QByteArray>() << QStringList();
    // An index listed twice leaves the answer unframed, even without a final OK.
    QTest::newRow("an index listed twice")
        << "\r\n" + entry(1, "+4741111111", "a", 1) + entry(1, "+4741111111", "a", 1) << unframed
        << QList<QByteArray>() << QStringList();
    // A bare ERROR gives Refused, with no entries.
    QTest::newRow("refused") << QByteArray("\r\nERROR\r\n") << refused << QList<QByteArray>()
                             << QStringList();
}

void TestListingFrame::listings()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, state);
    QFETCH(QList<QByteArray>, bodies);
    QFETCH(QStringList, leading);
    const AnswerScan scan = scanListing(answer);
    QCOMPARE(int(scan.state), state);
    QList<QByteArray> got;
    for (const FramedEntry &e : scan.entries)
        got << e.body;
    QCOMPARE(got, bodies);
    QCOMPARE(scan.leading, leading);
}

// An answer is framed only once its end has come: cut anywhere before, it is incomplete, never
// framed short or unframed.
void TestListingFrame::comesInPieces()
{
    const QByteArray whole = "\r\n" + entry(1, "+4741111111", kForged, int(kForged.size())) +
                             entry(2, "+4799999999", "LEGIT", 5) + "\r\nOK\r\n";
    // Every prefix up to size minus 3 (the one ending in the O of the final OK) must read as
    // Incomplete, including the empty one.
    for (qsizetype cut = 0; cut < whole.size() - 2; ++cut) {
        const AnswerScan scan = scanListing(whole.left(cut));
        QVERIFY2(scan.state == AnswerScan::State::Incomplete, qPrintable(QString::number(cut)));
    }
    QCOMPARE(int(scanListing(whole).state), int(AnswerScan::State::Complete));
}

void TestListingFrame::indexesNamedAnywhere()
{
    const QByteArray answer =
        "\r\n+CMGL: 1,\"REC UNREAD\",\"+4741111111\",,\"26/12/12,17:00:00+00\"\r\n" + kForged +
        "\r\n+CMGL: 5,\"REC UNREAD\",\"+4799999999\",,\"26/12/12,17:00:00+00\"\r\nx\r\n\r\nOK\r\n";
    // Index 2 comes from the header inside kForged's body: any +CMGL line names an index, whether
    // or not it is framed as an entry.
    QCOMPARE(namedIndexes(answer), (QList<int>{1, 2, 5}));
}

void TestListingFrame::bodyText_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    // CR LF, a lone CR and LF all become LF; breaks at the end are dropped, and breaks at the
    // start are kept.
    QTest::newRow("CR LF, CR and LF") << QByteArray("a\r\nb\rc\nd") << "a\nb\nc\nd";
    QTest::newRow("no break at the end") << QByteArray("a\r\n\r\n") << "a";
    QTest::newRow("break at the start kept") << QByteArray("\na") << "\na";
    // A CR or LF right after ESC (0x1b) is kept as it is, not turned into a break.
    QTest::newRow("escape pair with LF kept") << QByteArray("a\x1b\n") << "a\x1b\n";
    QTest::newRow("escape pair with CR kept") << QByteArray("a\x1b\rb") << "a\x1b\rb";
}

void TestListingFrame::bodyText()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QCOMPARE(portiva::bodyText(body), text);
}

QTEST_GUILESS_MAIN(TestListingFrame)
#include "tst_listingframe.moc"
