#pragma once

#include "modem/ReceivedSmsHandler.h"

#include <QDate>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

namespace portiva
{

struct ModemContext;
struct CallState;
struct FramedEntry;
class MessageStore;

// Takes in what the modem's message store holds: lists it, and handles each entry from its
// header to its deletion, in the order listed: takes the message in, applies what it reports,
// and deletes the entry once what it carried is stored. Then reloads the main window once.
class ReceivedSmsReader : public QObject, public ReceivedSmsHandler
{
    Q_OBJECT
public:
    // What the reader needs of the main window; each may be left empty.
    struct Hooks {
        std::function<void()> OpenMainRecordsets; // default: the modem host's
        std::function<void()> ShowKeyUsers;
        std::function<QDate()> today; // default: the system date
        // default: the system's short date of that day
        std::function<QString(const QDate &)> shortDateText;
    };

    explicit ReceivedSmsReader(ModemContext &ctx, Hooks hooks = {}, QObject *parent = nullptr);

    // The dispatcher's call: lists the messages and takes in every entry.
    ListingOutcome Read_SMS_MessageTEXT() override;
    // One entry as the modem framed it, inside an exchange: stored, applied, deleted. False
    // when what it carries could not be stored: it stays on the modem for a later listing.
    bool handleEntry(const FramedEntry &entry);
    // The end of a listing that took entries in: the ready panel, the main window reloaded.
    void endStep();

private:
    CallState freshCall(int index) const;
    void interpret(const FramedEntry &entry, QString &working, CallState &call);
    void takeIn(MessageStore &store, const QList<FramedEntry> &framed, const QList<int> &named,
                ListingOutcome &outcome);
    bool deleteEntry(int index, bool &deleted);

    ModemContext &m_ctx;
    Hooks m_hooks;
    // Entries stored whose deletion has not been confirmed (their listing never ended).
    QSet<QString> m_storedOnModem;
    QString m_lastWorking;
};

} // namespace portiva
