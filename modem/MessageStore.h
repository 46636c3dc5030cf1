#pragma once

#include "modem/ListingFrame.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <optional>

namespace portiva
{

struct ModemContext;

// The modem's message store as the received-SMS reader uses it: its listing, one entry read
// alone, a deletion. Each answer is read whole and raw and framed by ListingFrame's rules, so a
// message's text never reaches the line reads, the dispatcher or the sender.
class MessageStore
{
public:
    explicit MessageStore(ModemContext &ctx);

    struct Listing {
        enum class End {
            Ended,   // up to its final OK, and the modem fell quiet behind it
            Refused, // a final result other than OK
            Unended, // no end came, or more than any listing holds: nothing in it may be used
        };
        End end = End::Unended;
        // Every entry framed and checked up to the final OK: entries holds them all, in order.
        // Otherwise named holds the indexes the answer may hold, each to be read alone.
        bool framed = false;
        QList<FramedEntry> entries;
        QList<int> named;
        QString why; // for the log, when not framed
    };

    // Writes the listing command and reads its whole answer.
    Listing list(const QByteArray &command);
    // AT+CMGR=index. None when the modem holds no such entry (gone) or the answer could not be
    // framed (left for the next listing).
    std::optional<FramedEntry> readAlone(int index, bool &gone);

    // Longer than any listing a modem's store can give.
    static constexpr qsizetype LongestAnswer = 1024 * 1024;

private:
    enum class Gathered { Done, Silent, Overflow, LinkLost };
    // Reads until done says the answer is whole (it is told whether the modem has been quiet
    // for the answer's quiet span), the modem falls silent for a line's time limit, the answer
    // grows past any listing, or the link is lost.
    Gathered gather(QByteArray &bytes, const std::function<bool(bool quiet)> &done);
    // How many entries the memory that is listed holds now, as AT+CPMS? says; none when the
    // modem does not say it in a form read here.
    std::optional<int> entriesHeld();
    // Hands the lines before the answer to those they belong to: notices to the exchange, late
    // answers of earlier commands to the line watchers.
    void passLeading(const AnswerScan &scan);
    // What did not end leaves the link unsettled until it falls quiet.
    void unsettled(const char *what, Gathered how);

    ModemContext &m_ctx;
};

} // namespace portiva
