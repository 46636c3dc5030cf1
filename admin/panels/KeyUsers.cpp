#include "admin/panels/KeyUsers.h"

#include "admin/AdminLog.h"
#include "admin/MainViews.h"
#include "admin/UserLists.h"
#include "admin/panels/UserGridModel.h"
#include "platform/db/DbTexts.h"
#include "platform/db/Recordset.h"
#include "platform/db/TextOrder.h"
#include "platform/dialogs/Guard.h"
#include "platform/settings/Settings.h"
#include "platform/vb/Error.h"
#include "programstate/AppState.h"
#include "programstate/MainTexts.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTableView>

namespace portiva
{

namespace
{

// One row per account (its spellings taken as one, as the file's NOCASE takes them) with its
// first right (by rid, the order the Brukere view lists them in), so each account keeps its
// first spelling: each row is the index's next entry past the account before, so a unit of
// tens of thousands of rights and two accounts costs two look-ups, not a walk over every
// right, at each reload after a right changed anywhere. The caller sorts the few rows into the
// list's order.
const char *const kTabSource =
    "WITH RECURSIVE tab(FirstRight) AS (SELECT (SELECT rid FROM TBLbrukere WHERE KeyNummer = ?1 "
    "AND Konto > '' ORDER BY Konto, rid LIMIT 1) UNION ALL SELECT (SELECT t.rid FROM TBLbrukere "
    "AS t WHERE t.KeyNummer = ?1 AND t.Konto > (SELECT r.Konto FROM TBLbrukere AS r WHERE r.rid "
    "= tab.FirstRight) ORDER BY t.Konto, t.rid LIMIT 1) FROM tab WHERE tab.FirstRight IS NOT "
    "NULL) SELECT a.Konto AS Konto, a.rid AS FirstRight FROM tab JOIN TBLbrukere AS a ON a.rid = "
    "tab.FirstRight";
// The Brukere view's rows of one unit, with each right's key last: a right the modem road
// changes is then read again alone (Recordset::readChangedRows), not the unit's every right.
const char *const kAllUsers =
    "select t.KeyBruker AS Bruker, k.Etternavn AS Etternavn, k.Fornavn AS Fornavn, "
    "t.[Gyldig fra] AS [Gyldig fra], t.FraTid AS FraTid, t.[Gyldig til] AS [Gyldig til], "
    "t.TilTid AS TilTid, t.Konto AS Konto, t.Status AS Status, t.Saldo AS Saldo, t.rid AS rid "
    "from TBLbrukere AS t LEFT JOIN Katalog AS k ON k.Bruker = t.KeyBruker "
    "where t.KeyNummer = ?";
const char *const kAccountFilter = " and not t.Status = 'NY' and t.Konto = ? COLLATE LISTORDER";
const char *const kRightOrder = " order by t.rid";
// The same rows after a right's key, at most a number of them (Recordset::openSliced).
const char *const kRightSlice = " and t.rid > ? order by t.rid limit ?";
const char *const kRightKey = "rid";

} // namespace

KeyUsers::KeyUsers(AppState &state, MainViews &views, const MainTexts &texts,
                   const QString &userGridSortKey, KeyUsersControls controls)
    : m_state(state), m_views(views), m_texts(texts), m_sortKey(userGridSortKey),
      m_controls(controls), m_shownTab(state.SelectedUserTab)
{
}

KeyUsers::~KeyUsers() = default;

void KeyUsers::ShowKeyUsers()
{
    const UserListMode shownMode = m_mode;
    if (guardedWith([](const QString &d) { return d + QStringLiteral(" DB QUERY ERROR"); },
                    [this] { rebuild(); })) {
        m_shownTab = m_state.SelectedUserTab;
        return;
    }
    // The list asked for could not be read (a lock elsewhere, say): the tab chosen goes back to
    // the list the grid still shows, so what the operator registers goes where it appears to.
    m_mode = shownMode;
    m_state.SelectedUserTab = m_shownTab;
    skipOnError(lcAdmin(), "marking the tab of the list shown", [this] { highlightTab(); });
}

std::shared_ptr<Connection> KeyUsers::connection() const
{
    if (!m_state.SharedConnection)
        throw Error(closedConnectionText());
    return m_state.SharedConnection;
}

QString KeyUsers::keyNumber() const
{
    return m_controls.keyNumber ? m_controls.keyNumber->text() : m_views.shownKeyNummer;
}

void KeyUsers::refreshIfChanged()
{
    if (!m_state.SharedConnection)
        return;
    skipOnError(lcAdmin(), "reading the user list again after a change",
                [this] { followChanges(); });
}

std::shared_ptr<Recordset> KeyUsers::shownList() const
{
    return m_mode == UserListMode::NewUsers ? m_views.adoNyeBrukereRS : m_views.adoListBrukereRS;
}

// Only what is no longer the database's answer is read again: the tabs, and of the list the
// rights that changed where the layer knows which (this workstation's send or a unit's
// answer), otherwise the whole list (another workstation's change).
void KeyUsers::followChanges()
{
    const QString key = keyNumber();
    const std::shared_ptr<Recordset> list = shownList();
    const std::shared_ptr<Recordset> &tabs = m_views.adoPrintBrukereRS;
    if (!list || !tabs || list != m_shown.lock() || key != m_readKey ||
        m_readOn.lock() != m_state.SharedConnection) {
        rebuild();
        return;
    }
    if (!tabs->stillCurrent()) {
        buildTabs(key);
        highlightTab();
    }
    if (list->stillCurrent() ||
        (m_mode != UserListMode::NewUsers && list->readChangedRows(QLatin1String(kRightKey)))) {
        m_reread.reset();
        return;
    }
    if (m_mode == UserListMode::NewUsers) {
        openList(key);
        sortLists();
        bindGrid();
        return;
    }
    if (!(m_reread && m_reread->isFor(*this, key)))
        readListAgain(key);
}

// Another workstation's change (or one this workstation cannot name row by row) makes the
// list be read again whole. A unit's rights run to tens of thousands on a large site, too
// many to read between two events: they are read in short reads while the grid keeps the list
// it shows, which they replace once the last row is read. No read holds the file meanwhile, so
// this workstation's sends and answers neither wait for it nor end it early.
void KeyUsers::readListAgain(const QString &key)
{
    m_reread.reset();
    auto rs = Recordset::openSliced(connection(), listQuery(QLatin1String(kRightOrder)),
                                    listQuery(QLatin1String(kRightSlice)), listParams(key),
                                    QLatin1String(kRightKey));
    if (!rs->streaming()) {
        showList(rs);
        return;
    }
    // Sorted behind the grid too, once its last row is read: tens of thousands of rights
    // sorted at once would hold the window as long as the read would have.
    rs->setSortInSlices(m_sortKey);
    m_reread = std::make_unique<Reread>(
        Reread{rs, key, m_mode, m_state.SelectedUserTab, m_state.SharedConnection, listLanguage()});
    Recordset *reading = rs.get();
    // Queued: the sort's end signals reset before it puts the cursor on the first row.
    QObject::connect(
        reading, &Recordset::reset, reading, [this, reading] { showReadAgain(reading); },
        Qt::QueuedConnection);
    // A failed read leaves the list on show; the next reload reads it again.
    QObject::connect(reading, &Recordset::readFailed, reading, [this, reading] {
        if (m_reread && m_reread->list.get() == reading)
            m_reread.reset();
    });
}

// The list read again replaces the one on show once it is whole and in the grid's order; a
// heading clicked or a language chosen meanwhile sorts it again, behind the grid as well.
void KeyUsers::showReadAgain(Recordset *reading)
{
    if (!m_reread || m_reread->list.get() != reading || reading->streaming() || reading->sorting())
        return;
    if (reading->Sort() != m_sortKey || m_reread->language != listLanguage()) {
        m_reread->language = listLanguage();
        skipOnError(lcAdmin(), "sorting the user list read again",
                    [&] { reading->setSortInSlices(m_sortKey); });
        return;
    }
    const std::unique_ptr<Reread> done = std::move(m_reread);
    // The grid shows it only while it is still the list asked for.
    if (done->isFor(*this, keyNumber()))
        skipOnError(lcAdmin(), "showing the user list read again",
                    [&] { showList(done->list, true); });
}

bool KeyUsers::Reread::isFor(const KeyUsers &users, const QString &key) const
{
    return key == this->key && users.m_mode == mode && users.m_state.SelectedUserTab == tab &&
           on.lock() == users.m_state.SharedConnection;
}

QString KeyUsers::listQuery(const QString &ending) const
{
    QString sql = QString::fromLatin1(kAllUsers);
    if (m_mode != UserListMode::AllUsers)
        sql += QLatin1String(kAccountFilter);
    return sql + ending;
}

QVariantList KeyUsers::listParams(const QString &key) const
{
    if (m_mode == UserListMode::AllUsers)
        return {key};
    return {key, m_state.SelectedUserTab};
}

void KeyUsers::showList(const std::shared_ptr<Recordset> &list, bool sorted)
{
    m_views.adoListBrukereRS = list;
    m_shown = list;
    sortLists(sorted ? list.get() : nullptr);
    bindGrid();
}

void KeyUsers::rebuild()
{
    m_reread.reset();
    const QString key = keyNumber();
    buildTabs(key);
    m_mode =
        userListMode(m_state.SelectedUserTab, m_texts.NewUsersTabText, m_texts.AllUsersTabText);
    openList(key);
    sortLists();
    bindGrid();
    highlightTab();
    m_readKey = key;
    m_readOn = m_state.SharedConnection;
}

void KeyUsers::sortLists(const Recordset *inOrder)
{
    // Only the lists that have been opened can be sorted; the other keeps its last rows.
    for (const auto &list : {m_views.adoListBrukereRS, m_views.adoNyeBrukereRS}) {
        if (list && list->isOpen() && list.get() != inOrder)
            list->setSort(m_sortKey);
    }
}

void KeyUsers::buildTabs(const QString &key)
{
    // Every caption is read before the strip changes: a list that cannot be read leaves the
    // tabs as they were, not the first one alone.
    QStringList captions{m_texts.NewUsersTabText};
    // Kept open: followChanges asks it whether the tabs are still the unit's accounts.
    auto accounts = Recordset::open(connection(), QString::fromLatin1(kTabSource), {key});
    accounts->setSort(QStringLiteral("Konto, FirstRight"));
    captions << accountTabCaptions(*accounts);
    m_views.adoPrintBrukereRS = accounts;
    captions << m_texts.AllUsersTabText;
    m_captions = captions;
    if (QTabBar *tabs = m_controls.TabStrip1) {
        const QSignalBlocker blocker(tabs);
        while (tabs->count() > 0)
            tabs->removeTab(tabs->count() - 1);
        // An account such as "A&B" is text, not a mnemonic.
        for (const QString &c : captions)
            tabs->addTab(QString(c).replace(QLatin1Char('&'), QStringLiteral("&&")));
    }
}

void KeyUsers::openList(const QString &key)
{
    switch (m_mode) {
    case UserListMode::NewUsers:
        m_views.adoNyeBrukereRS = Recordset::open(connection(), newUsersOfKeyQuery(), {key});
        break;
    case UserListMode::AllUsers:
    case UserListMode::Account:
    case UserListMode::Balance:
        m_views.adoListBrukereRS =
            Recordset::open(connection(), listQuery(QLatin1String(kRightOrder)), listParams(key));
        break;
    }
    m_shown = shownList();
}

void KeyUsers::bindGrid()
{
    QTableView *grid = m_controls.DataGrid1;
    if (!grid)
        return;
    const auto list =
        m_mode == UserListMode::NewUsers ? m_views.adoNyeBrukereRS : m_views.adoListBrukereRS;
    m_rebinding = true;
    QAbstractItemModel *old = grid->model();
    auto *model = new UserGridModel(list, grid);
    // The right's key is the list's own, not the operator's.
    if (const int key = list->fieldIndex(QLatin1String(kRightKey)); key >= 0)
        model->showColumns(key);
    grid->setModel(model);
    if (old && old == m_model)
        old->deleteLater();
    m_model = model;
    // The grid's current row is the list's current row.
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, model,
                     [this, list](const QModelIndex &current) {
                         if (!current.isValid() || !list->isOpen())
                             return;
                         list->moveToRow(current.row());
                         if (!m_rebinding)
                             emit rowChanged();
                     });
    if (isBalanceTab(m_state.SelectedUserTab))
        defaultLayout();
    else
        layoutGrid();
    m_rebinding = false;
}

// The header keeps the widths of the list shown before across a new model; the balance list
// is shown in the grid's own widths.
void KeyUsers::defaultLayout()
{
    QHeaderView *header = m_controls.DataGrid1->horizontalHeader();
    for (int i = 0; i < header->count(); ++i)
        header->resizeSection(i, header->defaultSectionSize());
}

void KeyUsers::layoutGrid()
{
    QTableView *grid = m_controls.DataGrid1;
    auto *model = static_cast<UserGridModel *>(grid->model());
    const qreal dpi = grid->logicalDpiX();
    struct Column {
        int twips;
        QLabel *caption;
        bool centred;
    };
    const Column columns[] = {{1200, m_controls.NummerLBL, false},
                              {1600, m_controls.EtternavnLBL, false},
                              {1600, m_controls.FornavnLBL, false},
                              {1000, m_controls.DatoLBL1, false},
                              {600, nullptr, true},
                              {1000, m_controls.DatoLBL2, false},
                              {600, nullptr, true},
                              {900, m_controls.KontoLBL, false},
                              {0, m_controls.StatusLBL, false}};
    for (int i = 0; i < 9 && i < model->columnCount(); ++i) {
        const Column &c = columns[i];
        if (c.twips > 0)
            grid->horizontalHeader()->resizeSection(i, twipsToPixels(c.twips, dpi));
        if (c.caption)
            model->setCaption(i, c.caption->text());
        if (c.centred)
            model->setAlignment(i, Qt::AlignHCenter);
    }
}

void KeyUsers::highlightTab()
{
    QTabBar *tabs = m_controls.TabStrip1;
    if (!tabs || m_captions.isEmpty())
        return;
    int index = m_captions.size() - 1;
    if (m_mode == UserListMode::NewUsers) {
        index = 0;
    } else if (m_mode == UserListMode::Account || m_mode == UserListMode::Balance) {
        for (int i = 1; i < m_captions.size() - 1; ++i) {
            if (sameTabCaption(m_captions[i], m_state.SelectedUserTab)) {
                index = i;
                break;
            }
        }
    }
    const QSignalBlocker blocker(tabs);
    tabs->setCurrentIndex(index);
}

} // namespace portiva
