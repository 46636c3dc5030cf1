#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace portiva
{

struct AppState;
struct MainViews;
class Recordset;

// The received-SMS view's query: its columns, every message; the key panel steps through it a
// row at a time.
QString receivedSmsQuery();

// The modem text of the first status-bar panel.
QString modemPanelText(bool modemReady, int lastComPort, const QString &manufacturer,
                       const QString &name, const QString &owner, const QString &host);

// First half of the main window's reload: re-opens every main-window recordset on the shared
// connection, positions the key-unit and received-SMS views, and says what their current rows
// and the modem row show (the window's boxes follow the signals, MainViewBoxes).
class MainRecordsets : public QObject
{
    Q_OBJECT
public:
    MainRecordsets(AppState &state, MainViews &views);
    ~MainRecordsets() override;

    // With ModemReady a failing step is skipped and the next one runs; otherwise the failure is
    // shown (description, CR, "INIT DB") and the reload ends there.
    void OpenMainRecordsets();

    // The same steps, the first failure thrown (no message).
    void openAll();

    // The bound boxes follow the current row of their recordsets: each says what it shows now.
    void showKeyUnit();
    void showReceivedSms();
    void showModem();

signals:
    // The key unit in view (its number "" when no listed unit matched).
    void keyUnitShown(const QString &number, const QString &name);
    // The newest or current received message: ID, sender's short number, date, text, name.
    void receivedSmsShown(const QStringList &fields);
    // The Modem row: ModemStatus, ModemName, ModemManufacturer, ModemOwner, IMEICODE, and
    // whether a workstation holds the modem.
    void modemShown(const QStringList &fields, bool held);

private:
    template <class Fn> void step(Fn &&fn);
    void bind(std::shared_ptr<Recordset> MainViews::*member, void (MainRecordsets::*show)());

    AppState &m_state;
    MainViews &m_views;
};

} // namespace portiva
