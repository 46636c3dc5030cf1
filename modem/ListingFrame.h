#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace portiva
{

// One message entry as the modem framed it: its header and its body's raw GSM codes.
struct FramedEntry {
    int index = -1;
    // The header in the listing's form, "+CMGL: <index>,..." (an entry read alone gets its
    // index put in front of its "+CMGR: " fields), so one parser serves both.
    QString header;
    QByteArray body; // exactly the bytes the modem gave as the body; none for a status report
    bool hasBody = false;
};

// What has come so far of the answer to a listing or to the read of one entry.
//
// Anybody can send the modem an SMS, and its body may hold CR, LF and whole lines that look like
// the modem's own ("OK", "+CMGL: 2,...", "+CMGS: 5"). So a body is never read line by line: an
// entry is framed by what the modem says of it (the length field AT+CSDH=1 adds to each header),
// and the frame is checked, since some modems count otherwise: the body must be followed by a
// line end and then by the next header, a notice or the final result. A listing that does not
// frame whole is used only for the indexes it may hold; each entry is then read alone.
struct AnswerScan {
    enum class State {
        Incomplete, // more must come
        Complete,   // every entry framed, up to the final "OK"
        Unframed,   // an entry without a length, or whose length disagrees with what follows
        Refused,    // a final result other than OK (an error, or no such entry)
    };
    State state = State::Incomplete;
    QList<FramedEntry> entries;
    QStringList notices; // "+CMTI"/"+CDSI" lines that stood before or between entries
    // The modem's own lines ahead of the answer: a late reference with its final result, a
    // late prompt. They answer commands written before this one.
    QStringList leading;
    qsizetype end = 0; // where the final result's line ends
    QString result;    // the final result line
    QString why;       // for the log, when unframed
};

// The answer to AT+CMGL, from the first byte that came after the command.
AnswerScan scanListing(const QByteArray &answer);

// The answer to AT+CMGR=index. Framed by its length when that checks; otherwise, once the modem
// has fallen quiet after a final result, the body runs to the last final result that came.
AnswerScan scanSingle(const QByteArray &answer, int index, bool quiet);

// Every index named by a line of the answer that looks like a listing header, once each, in the
// order they came. Used where the listing could not be framed: entries named only inside a body
// are read alone like the others and turn out to be no entry, or another message of their own.
QList<int> namedIndexes(const QByteArray &answer);

// The working text of a body: CR LF and a lone CR become LF, as the line breaks of a message
// are kept, and none stands at the end; the second code of an escape pair is never touched.
// One character per code.
QString bodyText(const QByteArray &body);

// Whether a line is a notice the modem sends on its own ("+CMTI", "+CDSI").
bool isMessageNotice(const QByteArray &line);

} // namespace portiva
