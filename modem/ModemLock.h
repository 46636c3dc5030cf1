#pragma once

#include <QString>

namespace portiva
{

// The Modem row names the workstation that holds the modem, but every program started on one
// computer under one name reads as that workstation. Among those programs this lock decides:
// one lock file per database and workstation name in the computer's temporary folder, held with
// flock(2), which the system lifts when its holder ends, however it ends. Programs of one
// computer under different names are told apart by the row itself, as workstations are: a
// stopped one among them holds no lock the others need.
class ModemLock
{
public:
    ModemLock() = default;
    ~ModemLock();
    ModemLock(const ModemLock &) = delete;
    ModemLock &operator=(const ModemLock &) = delete;

    // True when this program holds the lock of that database and name now (it may have held
    // it already).
    bool tryLock(const QString &databasePath, const QString &workstation);
    void unlock();
    // Whether another program of this computer holds the lock of that database and name.
    bool heldByAnother(const QString &databasePath, const QString &workstation) const;

private:
    static QString lockFileFor(const QString &databasePath, const QString &workstation);

    int m_fd = -1;
    QString m_file;
};

} // namespace portiva
