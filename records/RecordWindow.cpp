/*
 * A general list window: a row of buttons above a DataGrid bound to a Recordset, with a row of
 * navigation buttons and a status label below it. Feature flags choose the optional buttons,
 * translation, header sorting, the reload timer and key navigation. Form_Load opens a new
 * connection and recordset aside, and bindRecordset swaps them in, then applies permissions and
 * column layout. Operator actions run through guardedAction, which shows any exception as a
 * message, and most of them first write the grid's pending edit with commitPending, stopping if it
 * is refused. A single event filter on the window, the grid and the buttons turns keys into the
 * navigation actions.
 */
#include "records/RecordWindow.h"

#include "modem/DatabaseWatch.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/DbTexts.h"
#include "platform/db/Recordset.h"
#include "platform/dialogs/Guard.h"
#include "platform/ui/CountingScope.h"
#include "platform/ui/DataGrid.h"
#include "platform/vb/Error.h"
#include "programstate/AppState.h"
#include "programstate/LanguageTable.h"
#include "programstate/Phrase.h"
#include "records/RecordsLog.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace portiva
{

namespace
{

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

// The controls are built first, because cmdDelete and cmdRefresh stay null unless their features
// are set, and the language targets below depend on that. The timer is created here but not
// started; TimerFromLoad starts it in Form_Load.
RecordWindow::RecordWindow(AppState &state, const QString &name, Features features,
                           QList<RecordColumn> columns)
    : m_state(state), m_features(features), m_columns(std::move(columns))
{
    setObjectName(name);
    resize(760, 480);
    buildControls();
    // These rows take effect only when ApplyLanguage runs during Form_Load. A later
    // addLanguageTarget for the same row replaces them.
    if (m_features & Translated) {
        addLanguageTarget(108, cmdClose);
        if (cmdRefresh)
            addLanguageTarget(109, cmdRefresh);
        if (cmdDelete)
            addLanguageTarget(110, cmdDelete);
    }
    // Without ReloadTimer, Timer1 stays null, and Form_Load and closeEvent check for that before
    // using it.
    if (m_features & ReloadTimer) {
        Timer1 = new QTimer(this);
        Timer1->setObjectName(QStringLiteral("Timer1"));
        Timer1->setInterval(reloadIntervalMs);
        connect(Timer1, &QTimer::timeout, this, &RecordWindow::Timer1_Timer);
    }
}

RecordWindow::~RecordWindow() = default;

// The vertical order is fixed: buttons, then grid, then status row. addAboveGrid and addBelowGrid
// insert relative to the indexes kept here.
void RecordWindow::buildControls()
{
    m_layout = new QVBoxLayout(this);

    picButtons = new QWidget(this);
    picButtons->setObjectName(QStringLiteral("picButtons"));
    m_buttonLayout = new QHBoxLayout(picButtons);
    m_buttonLayout->setContentsMargins(0, 0, 0, 0);
    // The buttons go in the order Delete, Refresh, Close, followed by a trailing stretch.
    // addButton inserts before that stretch so added buttons stay packed to the left.
    if (m_features & DeleteButton) {
        cmdDelete = makeButton(picButtons, "cmdDelete", QStringLiteral("&Slett"));
        m_buttonLayout->addWidget(cmdDelete);
        connect(cmdDelete, &QPushButton::clicked, this, &RecordWindow::cmdDelete_Click);
    }
    if (m_features & RefreshButton) {
        cmdRefresh = makeButton(picButtons, "cmdRefresh", QStringLiteral("&Oppdater"));
        m_buttonLayout->addWidget(cmdRefresh);
        connect(cmdRefresh, &QPushButton::clicked, this, &RecordWindow::cmdRefresh_Click);
    }
    cmdClose = makeButton(picButtons, "cmdClose", QStringLiteral("&Avslutt"));
    m_buttonLayout->addWidget(cmdClose);
    m_buttonLayout->addStretch(1);
    connect(cmdClose, &QPushButton::clicked, this, &RecordWindow::cmdClose_Click);
    m_layout->addWidget(picButtons);

    grdDataGrid = new DataGrid(this);
    grdDataGrid->setObjectName(QStringLiteral("grdDataGrid"));
    // Rows are deleted only through cmdDelete and frameDelete. applyGridPermissions also turns off
    // deleting on the model.
    grdDataGrid->setAllowDelete(false);
    m_layout->addWidget(grdDataGrid, 1);
    // Kept so that addAboveGrid can insert in front of the grid. Each insertion moves the grid
    // down by one.
    m_gridIndex = m_layout->indexOf(grdDataGrid);
    connect(grdDataGrid, &DataGrid::headClick, this, &RecordWindow::grdDataGrid_HeadClick);
    connect(grdDataGrid, &DataGrid::writeFailed, this, &RecordWindow::onFailureTold);
    // Run through guardedAction, so a failure in onCurrentRowChanged appears as a message instead
    // of leaving the grid's signal as an exception.
    connect(grdDataGrid, &DataGrid::rowColChange, this,
            [this] { guardedAction([this] { onCurrentRowChanged(); }); });

    picStatBox = new QWidget(this);
    picStatBox->setObjectName(QStringLiteral("picStatBox"));
    auto *status = new QHBoxLayout(picStatBox);
    status->setContentsMargins(0, 0, 0, 0);
    cmdFirst = makeButton(picStatBox, "cmdFirst", QStringLiteral("|<"));
    cmdPrevious = makeButton(picStatBox, "cmdPrevious", QStringLiteral("<"));
    lblStatus = new QLabel(picStatBox);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    cmdNext = makeButton(picStatBox, "cmdNext", QStringLiteral(">"));
    cmdLast = makeButton(picStatBox, "cmdLast", QStringLiteral(">|"));
    status->addWidget(cmdFirst);
    status->addWidget(cmdPrevious);
    status->addWidget(lblStatus, 1);
    status->addWidget(cmdNext);
    status->addWidget(cmdLast);
    connect(cmdFirst, &QPushButton::clicked, this, &RecordWindow::cmdFirst_Click);
    connect(cmdPrevious, &QPushButton::clicked, this, &RecordWindow::cmdPrevious_Click);
    connect(cmdNext, &QPushButton::clicked, this, &RecordWindow::cmdNext_Click);
    connect(cmdLast, &QPushButton::clicked, this, &RecordWindow::cmdLast_Click);
    m_layout->addWidget(picStatBox);

    // One filter sees every key first, wherever focus is, so each key acts once.
    installEventFilter(this);
    grdDataGrid->installEventFilter(this);
    for (QPushButton *b :
         {cmdDelete, cmdRefresh, cmdClose, cmdFirst, cmdPrevious, cmdNext, cmdLast}) {
        // Delete and Refresh may be null, depending on the features.
        if (b)
            b->installEventFilter(this);
    }
}

// ---------------------------------------------------------------- helpers for windows

void RecordWindow::addLanguageTarget(int row, QString *text)
{
    addLanguageTarget(row, [text](const QString &t) { *text = t; });
}

void RecordWindow::addLanguageTarget(int row, QAbstractButton *button)
{
    addLanguageTarget(row, [button](const QString &t) { button->setText(t); });
}

void RecordWindow::addLanguageTarget(int row, QLabel *label)
{
    addLanguageTarget(row, [label](const QString &t) { label->setText(t); });
}

// A linear scan, which is enough for the handful of rows a window registers.
void RecordWindow::addLanguageTarget(int row, std::function<void(const QString &)> apply)
{
    // Each row occurs once per window: a later target for the same row replaces the earlier.
    for (LanguageTarget &t : m_targets) {
        if (t.row == row) {
            t.apply = std::move(apply);
            return;
        }
    }
    m_targets.append({row, std::move(apply)});
}

// The new button goes at count() - 1, just before the stretch from buildControls, so it appears
// after Close. The filter is installed so keys pressed while it has focus still reach handleKey.
void RecordWindow::addButton(QPushButton *button)
{
    button->setParent(picButtons);
    m_buttonLayout->insertWidget(m_buttonLayout->count() - 1, button);
    button->installEventFilter(this);
}

// Widgets added one after another appear top to bottom in call order, because each one takes the
// grid's old slot and the grid moves down.
void RecordWindow::addAboveGrid(QWidget *widget)
{
    m_layout->insertWidget(m_gridIndex, widget);
    ++m_gridIndex;
}

// The status row's index is looked up each time, so each new widget goes directly above it and
// below the widgets added earlier.
void RecordWindow::addBelowGrid(QWidget *widget)
{
    m_layout->insertWidget(m_layout->indexOf(picStatBox), widget);
}

// Returns an empty string for a column outside m_captions, for example before the first Form_Load.
QString RecordWindow::captionText(int column) const
{
    return m_captions.value(column);
}

Dialogs::Answer RecordWindow::showMessage(const QString &text, Dialogs::Buttons buttons,
                                          const QString &title)
{
    // This box is counted in m_boxesOpen while it is open. Timer1_Timer reads that count, so no
    // reload runs beneath an open message.
    CountingScope open(m_boxesOpen);
    return dialogs().msgBox(text, buttons, title);
}

// Returns false once the failure has been logged and shown. Only std::exception is caught;
// anything else propagates.
bool RecordWindow::guardedAction(const std::function<void()> &fn)
{
    try {
        fn();
        return true;
    } catch (const std::exception &e) {
        const QString text = errorDescription(e);
        qCInfo(lcRecords).noquote() << objectName() << "refused, and told the operator:" << text;
        showMessage(text);
    }
    return false;
}

// A row the grid could not write, or a list whose read ended early: told in the database's
// own words.
void RecordWindow::onFailureTold(const QString &description)
{
    qCInfo(lcRecords).noquote() << objectName() << "refused, and told the operator:" << description;
    showMessage(description);
}

// ---------------------------------------------------------------- load

void RecordWindow::ApplyLanguage()
{
    if (!(m_features & Translated))
        return;
    const QString column = LanguageTable::columnFor(m_state.CountryCode);
    // A country code with no language column leaves every default text as Form_Load set it.
    if (column.isEmpty())
        return;
    const LanguageTable::Texts texts =
        LanguageTable::load(m_state.SharedConnection, m_state.CountryCode);
    for (int i = 0; i < m_columns.size(); ++i) {
        const int row = m_columns[i].languageRow;
        // A row that is zero, out of range or has no text leaves the default caption. m_captions
        // holds one entry per column because Form_Load fills it just before this runs.
        if (row > 0 && row < int(texts.size()) && texts[size_t(row)])
            m_captions[i] = *texts[size_t(row)];
    }
    for (const LanguageTarget &t : std::as_const(m_targets)) {
        if (t.row > 0 && t.row < int(texts.size()) && texts[size_t(t.row)])
            t.apply(*texts[size_t(t.row)]);
    }
}

void RecordWindow::Form_Load()
{
    // An edit still pending on the rows shown is written first; one the database refuses has
    // been reported and dropped, and the window stays as it is, showing the stored row.
    if (!grdDataGrid->recordsetModel()->commitPending())
        return;
    // Captions are reset to the defaults before translating, so a country with fewer texts does
    // not keep captions from the previous language.
    m_captions.clear();
    for (const RecordColumn &c : std::as_const(m_columns))
        m_captions << c.caption;
    setDefaultTexts();
    ApplyLanguage();
    // The sort is defaulted only when none has been chosen, so a header click's choice survives a
    // reload.
    if ((m_features & HeaderSort) && m_sortField.isEmpty())
        m_sortField = defaultSortField();

    // Built aside and swapped in only once both opened.
    std::shared_ptr<Connection> connection = Connection::open(m_state.ConnectionString);
    std::shared_ptr<Recordset> rs = openRecordsets(connection);
    // A list read in its sort order already (a streamed one) is not sorted again: a sort would
    // wait for every row.
    const QString sort = fixedSort();
    if (!sort.isEmpty() && rs->Sort() != sort)
        rs->setSort(sort);
    // A list with both EOF and BOF set is empty, and MoveFirst is skipped for it.
    if ((m_features & FirstRowOnLoad) && !(rs->EOF() && rs->BOF()))
        rs->MoveFirst();
    bindRecordset(std::move(connection), std::move(rs));

    // The flag is cleared only after a load that succeeded. Timer1_Timer also clears it itself,
    // apart from lock failures.
    if (m_features & ClearsReloadFlag)
        m_state.ReloadRequested = false;
    if (Timer1 && (m_features & TimerFromLoad))
        Timer1->start();
    afterLoad();
}

void RecordWindow::bindRecordset(std::shared_ptr<Connection> connection,
                                 std::shared_ptr<Recordset> rs)
{
    // When this fails, the new connection and recordset are dropped as they go out of scope, and
    // the rows already shown stay bound.
    if (!grdDataGrid->setRecordset(rs)) {
        // The edit pending on the rows shown so far could not be written (already shown):
        // they stay, with the edit.
        throw Error(phrase(u"Endringen i raden ble ikke lagret, så listen er ikke lest på nytt.",
                           u"Ændringen i rækken blev ikke gemt, så listen er ikke læst igen.",
                           u"Ändringen i raden sparades inte, så listan har inte lästs om."));
    }
    // The old recordset's signals are cut before it is released, so they no longer reach this
    // window.
    if (m_rs)
        disconnect(m_rs.get(), nullptr, this, nullptr);
    m_connection = std::move(connection);
    m_rs = std::move(rs);
    connect(m_rs.get(), &Recordset::currentChanged, this, &RecordWindow::onMoveComplete);
    connect(m_rs.get(), &Recordset::reset, this, &RecordWindow::onMoveComplete);
    // A list that failed to read its rest shows the rows it read and says why it ends there.
    connect(m_rs.get(), &Recordset::readFailed, this, &RecordWindow::onFailureTold);
    applyGridPermissions();
    layoutColumns();
    // Called once directly so the status label matches the new recordset before any move.
    onMoveComplete();
}

void RecordWindow::applyGridPermissions()
{
    // When a column is in both lists, readOnlyColumns wins. Columns in neither list can always be
    // edited.
    const GridPermissions p = gridPermissions();
    RecordsetModel *model = grdDataGrid->recordsetModel();
    model->setAllowAddNew(p.add);
    model->setAllowUpdate(p.edit);
    model->setAllowDelete(false);
    for (int i = 0; i < model->columnCount(); ++i) {
        RecordsetModel::ColumnEdit edit = RecordsetModel::ColumnEdit::Always;
        if (p.readOnlyColumns.contains(i))
            edit = RecordsetModel::ColumnEdit::Never;
        else if (p.newRowOnlyColumns.contains(i))
            edit = RecordsetModel::ColumnEdit::NewRowOnly;
        model->setColumnEdit(i, edit);
    }
}

void RecordWindow::fitColumnToLargest(int column, const QString &largestSql)
{
    skipOnError(lcRecords(), "widening a column to its largest value", [&] {
        // With no connection (before the first load or after closing), or a NULL largest value,
        // the column's width is left unchanged.
        if (!m_connection)
            return;
        const QVariant largest = m_connection->scalar(largestSql);
        if (!largest.isNull())
            grdDataGrid->fitColumnToText(column, largest.toString());
    });
}

void RecordWindow::layoutColumns()
{
    const int count = grdDataGrid->columnCount();
    bool wrap = false;
    // Both loops stop at whichever is shorter, the declared columns or the grid's columns. A
    // recordset with fewer fields leaves the extra declarations unused.
    for (int i = 0; i < m_columns.size() && i < count; ++i) {
        const RecordColumn &c = m_columns[i];
        if (c.widthTwips > 0)
            grdDataGrid->setColumnWidthTwips(i, c.widthTwips);
        grdDataGrid->setColumnHidden(i, c.hidden);
        wrap = wrap || c.wordWrap;
    }
    // Word wrap applies to the whole grid. If any one column asks for it, for example just the
    // second of three, every column wraps.
    grdDataGrid->setWordWrap(wrap);
    for (int i = 0; i < m_columns.size() && i < count; ++i) {
        if (m_columns[i].fieldNameHeading)
            grdDataGrid->setColumnCaption(i, QString());
        else if (m_captions[i].isEmpty())
            // The model shows the field name for an empty heading; this column's heading is
            // meant to read as nothing.
            grdDataGrid->setColumnCaption(i, QStringLiteral(" "));
        else
            grdDataGrid->setColumnCaption(i, m_captions[i]);
    }
}

// ---------------------------------------------------------------- entries

void RecordWindow::onMoveComplete()
{
    // Connected to both currentChanged and reset, so the label follows every move and every
    // re-read. This is shown as "Record: " followed by AbsolutePosition.
    guardedAction([this] {
        if (!m_rs)
            return;
        lblStatus->setText(QStringLiteral("Record: ") + QString::number(m_rs->AbsolutePosition()));
        onPositionChanged();
    });
}

void RecordWindow::frameDelete()
{
    if (!m_rs)
        throw Error(noCurrentRowText());
    // If the model declines to delete, the position stays where it is.
    if (!grdDataGrid->recordsetModel()->deleteCurrent())
        return;
    // The recordset steps off the deleted row only while it is still inside the rows.
    if (!m_rs->EOF() && !m_rs->BOF())
        m_rs->MoveNext();
}

void RecordWindow::deleteCurrentRow()
{
    // Every deletion goes through frameDelete.
    frameDelete();
}

void RecordWindow::cmdDelete_Click()
{
    // Order: write the pending edit, then ask canDelete, delete, and finally afterDelete. Stopping
    // at any step skips the steps after it.
    guardedAction([this] {
        if (!grdDataGrid->recordsetModel()->commitPending())
            return;
        if (!canDelete())
            return;
        deleteCurrentRow();
        afterDelete();
    });
}

void RecordWindow::cmdRefresh_Click()
{
    guardedAction([this] {
        RecordsetModel *model = grdDataGrid->recordsetModel();
        if (!model->commitPending())
            return;
        beforeRefresh();
        // A refresh that fails skips the re-layout and afterRefresh. beforeRefresh has already run
        // by then.
        if (!model->refresh())
            return;
        layoutColumns();
        afterRefresh();
    });
}

void RecordWindow::cmdClose_Click()
{
    close();
}

void RecordWindow::cmdFirst_Click()
{
    guardedAction([this] {
        if (m_rs && grdDataGrid->recordsetModel()->commitPending())
            m_rs->MoveFirst();
    });
}

void RecordWindow::cmdLast_Click()
{
    guardedAction([this] {
        if (m_rs && grdDataGrid->recordsetModel()->commitPending())
            m_rs->MoveLast();
    });
}

void RecordWindow::cmdNext_Click()
{
    guardedAction([this] {
        if (!m_rs || !grdDataGrid->recordsetModel()->commitPending())
            return;
        if (!m_rs->EOF())
            m_rs->MoveNext();
        // Stepping past the last row gives EOF, and then the code beeps and goes back. For
        // example, at row 10 of 10, MoveNext reaches EOF, RecordCount is 10, so there is a beep
        // and MoveLast returns to row 10. An empty list does not beep.
        if (m_rs->EOF() && m_rs->RecordCount() > 0) {
            dialogs().beep();
            m_rs->MoveLast();
        }
    });
}

void RecordWindow::cmdPrevious_Click()
{
    guardedAction([this] {
        if (!m_rs || !grdDataGrid->recordsetModel()->commitPending())
            return;
        if (!m_rs->BOF())
            m_rs->MovePrevious();
        // This mirrors cmdNext_Click: stepping before the first row beeps and returns to row 1.
        if (m_rs->BOF() && m_rs->RecordCount() > 0) {
            dialogs().beep();
            m_rs->MoveFirst();
        }
    });
}

void RecordWindow::grdDataGrid_HeadClick(int column)
{
    if (!(m_features & HeaderSort))
        return;
    guardedAction([this, column] {
        // The sort field is stored before the pending edit is checked, so it is kept even when the
        // sort does not run. A column without a sortField re-sorts by the field chosen before.
        if (column >= 0 && column < m_columns.size() && !m_columns[column].sortField.isEmpty())
            m_sortField = m_columns[column].sortField;
        if (!m_rs || !grdDataGrid->recordsetModel()->commitPending())
            return;
        grdDataGrid->clearSelection();
        // A list of a million rows takes a while to sort: the window answers meanwhile.
        m_rs->setSortInSlices(m_sortField);
    });
}

void RecordWindow::Timer1_Timer()
{
    // Skipped while a message box is open, so a reload never replaces rows beneath the box.
    if (m_boxesOpen > 0 || !m_state.ReloadRequested)
        return;
    try {
        // BusyBudget limits how long this tick waits for another workstation's lock.
        Connection::BusyBudget budget(DatabaseWatch::tickBudgetMs);
        if (grdDataGrid->recordsetModel()->commitPending())
            Form_Load();
    } catch (const std::exception &e) {
        // Another workstation's lock passes: the window stays as it is, the next tick reloads.
        if (isLockFailure(e)) {
            qCInfo(lcRecords).noquote()
                << "Not done:" << objectName() << "reloading (the next tick tries again) -"
                << errorDescription(e);
            return;
        }
        // Any other failure is shown once and the flag is cleared below, so later ticks do not
        // repeat it. A pending edit that was refused also clears the flag, and in that case no
        // reload happens until one is requested again.
        showMessage(errorDescription(e));
    }
    m_state.ReloadRequested = false;
}

// The public way to reload. Failures are shown through guardedAction.
void RecordWindow::reload()
{
    guardedAction([this] {
        if (grdDataGrid->recordsetModel()->commitPending())
            Form_Load();
    });
}

void RecordWindow::closeEvent(QCloseEvent *event)
{
    // m_closing makes a second close event only accept. The timer stops first, so no reload starts
    // while the window is releasing its rows.
    if (!m_closing) {
        m_closing = true;
        if (Timer1)
            Timer1->stop();
        // A pending edit is written (a failure is shown); closing never cancels.
        if (m_rs)
            disconnect(m_rs.get(), nullptr, this, nullptr);
        grdDataGrid->recordsetModel()->close();
        m_rs.reset();
        m_connection.reset();
    }
    // The close is always accepted.
    event->accept();
}

// ---------------------------------------------------------------- keys

bool RecordWindow::keysInactive() const
{
    // Keys pressed in a text editor, a spin box or the grid's cell editor belong to that widget.
    // Key navigation leaves them alone, while the grid itself still navigates.
    const QWidget *focus = QApplication::focusWidget();
    // A cell editor lives inside the grid.
    if (focus && focus != grdDataGrid && grdDataGrid->isAncestorOf(focus))
        return true;
    return qobject_cast<const QLineEdit *>(focus) || qobject_cast<const QTextEdit *>(focus) ||
           qobject_cast<const QPlainTextEdit *>(focus) ||
           qobject_cast<const QAbstractSpinBox *>(focus);
}

bool RecordWindow::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Only Shift, Ctrl and Alt count, so other modifier flags (keypad, Meta) do not change the
    // match. Ctrl+Up goes to the first row, while Ctrl+Shift+Up goes to the previous one.
    const Qt::KeyboardModifiers mods =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool ctrlAlone = mods == Qt::ControlModifier;
    switch (key) {
    // Escape, End and Home act whatever modifiers are held.
    case Qt::Key_Escape:
        cmdClose_Click();
        return true;
    case Qt::Key_End:
        cmdLast_Click();
        return true;
    case Qt::Key_Home:
        cmdFirst_Click();
        return true;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        ctrlAlone ? cmdFirst_Click() : cmdPrevious_Click();
        return true;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        ctrlAlone ? cmdLast_Click() : cmdNext_Click();
        return true;
    default:
        // Any other key returns false, and eventFilter passes it on unchanged.
        return false;
    }
}

bool RecordWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (m_features & KeyNavigation) && !keysInactive()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Returning true consumes the key, so the grid or button does not also act on it.
        if (handleKey(key->key(), key->modifiers()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace portiva
