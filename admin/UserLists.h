#pragma once

#include <QString>
#include <QStringList>

namespace portiva
{

class Recordset;

// Which list the selected user tab shows.
enum class UserListMode { NewUsers = 1, Account = 2, AllUsers = 3, Balance = 4 };

// The tests in their order, each later match overriding an earlier one.
UserListMode userListMode(const QString &selectedTab, const QString &newUsersTabText,
                          const QString &allUsersTabText);

// The account tabs of a key unit from its rights sorted by "konto": one per run of equal
// accounts (ignoring case), captioned with the run's first form; empty or Null accounts give
// none. The recordset is walked from its first row.
QStringList accountTabCaptions(Recordset &rightsByAccount);

// The queued periods of one unit, as the grid's new-users tab lists them; the unit's number is
// the one bound value.
QString newUsersOfKeyQuery();

// Tab captions compare without regard to case.
bool sameTabCaption(const QString &a, const QString &b);
// The tab of the balance list ("Saldo").
bool isBalanceTab(const QString &caption);

} // namespace portiva
