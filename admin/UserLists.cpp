/*
 * Maps the caption of the selected user tab to the list the grid shows, builds the account tab
 * captions from a unit's rights, and supplies the query for a unit's queued new users. Every
 * caption comparison ignores case.
 */
#include "admin/UserLists.h"

#include "platform/db/Recordset.h"

#include <QSet>

namespace portiva
{

bool sameTabCaption(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isBalanceTab(const QString &caption)
{
    return sameTabCaption(caption, QStringLiteral("Saldo"));
}

UserListMode userListMode(const QString &selectedTab, const QString &newUsersTabText,
                          const QString &allUsersTabText)
{
    UserListMode mode = UserListMode::AllUsers;
    if (sameTabCaption(selectedTab, newUsersTabText))
        mode = UserListMode::NewUsers;
    if (!sameTabCaption(selectedTab, newUsersTabText) &&
        !sameTabCaption(selectedTab, allUsersTabText))
        mode = UserListMode::Account;
    if (sameTabCaption(selectedTab, allUsersTabText))
        mode = UserListMode::AllUsers;
    // "Saldo" matches neither the new-users nor the all-users text, so it first becomes Account
    // and is then turned into Balance here. If the all-users text were itself "saldo", Balance
    // would still win.
    if (isBalanceTab(selectedTab))
        mode = UserListMode::Balance;
    return mode;
}

QStringList accountTabCaptions(Recordset &rightsByAccount)
{
    // Each account once, in the spelling of its first right; its tab lists every spelling.
    QStringList captions;
    QSet<QString> seen;
    // An empty recordset returns an empty list without moving the cursor.
    if (rightsByAccount.RecordCount() == 0)
        return captions;
    rightsByAccount.MoveFirst();
    for (; !rightsByAccount.EOF(); rightsByAccount.MoveNext()) {
        const QString konto = rightsByAccount.toTextOr(QStringLiteral("Konto"), QString());
        // Seen accounts are kept case-folded, so "Kasse" followed by "KASSE" gives one caption,
        // "Kasse", even when the two rows are not next to each other.
        if (konto.isEmpty() || seen.contains(konto.toCaseFolded()))
            continue;
        captions << konto;
        seen.insert(konto.toCaseFolded());
    }
    return captions;
}

QString newUsersOfKeyQuery()
{
    return QStringLiteral("select Bruker,Etternavn,Fornavn,[Gyldig fra],FraTid,[Gyldig til],"
                          "TilTid,Konto,Status,Saldo,KeyNummer, ID from NYEbrukere "
                          "where KeyNummer = ?");
}

} // namespace portiva
