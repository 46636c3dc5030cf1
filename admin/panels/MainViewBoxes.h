#pragma once

#include <QObject>
#include <QStringList>
#include <QVector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace portiva
{

struct AppState;
class MainRecordsets;

// The main-window controls a reload writes; any of them may be absent.
struct MainViewBoxesControls {
    QVector<QLineEdit *> KeyTXT;    // 0 number, 1 name
    QVector<QLineEdit *> SMSRectxt; // 0 ID, 1 FraNummerKort, 2 Dato, 3 SMS_Text, 4 Etternavn
    QVector<QLineEdit *> Modemdata; // 0 ModemStatus, 1 ModemName, 2 ModemManufacturer,
                                    // 3 ModemOwner, 4 IMEICODE
    QLabel *LblModemStatus = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Image2 = nullptr;
    QLabel *PhoneOn = nullptr;
    QLabel *PhoneOff = nullptr;
    QPlainTextEdit *PhoneDisplay = nullptr;
    QLabel *statusPanel1 = nullptr;
    QLineEdit *txtHostName = nullptr;
};

// The main window's boxes bound to its views: the key unit in view, the received message and
// the modem row, as MainRecordsets says they stand.
class MainViewBoxes : public QObject
{
    Q_OBJECT
public:
    MainViewBoxes(const AppState &state, MainRecordsets &recordsets, MainViewBoxesControls controls,
                  QObject *parent = nullptr);

private:
    void showKeyUnit(const QString &number, const QString &name);
    void showReceivedSms(const QStringList &fields);
    void showModem(const QStringList &fields, bool held);

    const AppState &m_state;
    MainViewBoxesControls m_controls;
};

} // namespace portiva
