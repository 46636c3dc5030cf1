#pragma once

// The catalogue's counts (Katalog.Tillatelser) written behind the catalogue report. A first
// recount of a large catalogue writes every row, and a write of a hundred thousand rows held the
// window for as long: the counts are written a range of catalogue rows at a time instead, each
// range in a transaction of its own, between the event loop's events. Each count written is
// right as the rights stood when its range was written; the stamp that spares the next opening
// its recount (updateUserPermissionCounts) is written with the last range, and only when no
// one else changed the catalogue or the rights meanwhile, so a recount cut short, or overtaken
// by a change, is made again at the next opening.

#include <QObject>
#include <memory>
#include <optional>
#include <vector>

namespace portiva
{

class Connection;

class PermissionRecount : public QObject
{
    Q_OBJECT
public:
    explicit PermissionRecount(std::shared_ptr<Connection> connection, QObject *parent = nullptr);
    ~PermissionRecount() override;

    // Writes the counts of a catalogue one range holds now; those of a larger one a range at a
    // time between the event loop's events. A range another workstation's lock holds up is
    // tried again a little later; any other failure ends the recount, leaving the counts as
    // far as they were written. Throws a failure of what is written now.
    void start();
    // Writes what is left now, waiting for a lock as an operator's action waits: a list about
    // to read the stored counts needs them whole. Throws a failure.
    void finish();
    bool done() const { return m_done; }

private:
    // One range, for about budgetNs (0: every row left); true once the last is written.
    bool writeRange(qint64 budgetNs);
    void scheduleRange(int afterMs);
    void writeBehind();

    std::shared_ptr<Connection> m_connection;
    // The change counts of the catalogue and the rights when counting began, and the catalogue
    // rows this recount changed since: together they tell whether anyone else changed them.
    std::optional<std::vector<qint64>> m_before;
    qint64 m_written = 0;
    qint64 m_after = 0; // the rows up to this rid are counted
    qint64 m_last = 0;  // the largest rid when counting began
    qint64 m_span = 4096;
    bool m_started = false;
    bool m_done = false;
};

} // namespace portiva
