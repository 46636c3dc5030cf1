#pragma once

#include <QObject>
#include <QVector>

class QLineEdit;
class QPlainTextEdit;

namespace portiva
{

struct AppState;
struct MainViews;
class Recordset;
class MainRecordsets;
class PanelHost;
class UserPanel;

// The text the received-SMS display shows for the five boxes (ID, sender, date, text, name).
QString phoneDisplayText(const QString &id, const QString &sender, const QString &date,
                         const QString &text, const QString &name);

// Steps through the key units the operator may see and through the received SMS; neither
// writes anything.
class KeyPanel : public QObject
{
    Q_OBJECT
public:
    // A step reloads the window (host), the user panel's tab, and shows the received message
    // stepped to (recordsets).
    KeyPanel(AppState &state, MainViews &views, PanelHost &host, UserPanel &userPanel,
             MainRecordsets &recordsets, QVector<QLineEdit *> SMSRectxt = {},
             QPlainTextEdit *PhoneDisplay = nullptr, QObject *parent = nullptr);

    void UpDown1_DownClick();
    void UpDown1_UpClick();
    void ArrowLeft_Click();
    void ArrowRight_Click();
    void UpDown2_DownClick();
    void UpDown2_UpClick();
    void SMSRectxt_Change();

private:
    void stepKey(bool down);
    void stepSms(bool back, bool wrap, const QString &stepWord);

    AppState &m_state;
    MainViews &m_views;
    PanelHost &m_host;
    UserPanel &m_userPanel;
    MainRecordsets &m_recordsets;
    QVector<QLineEdit *> m_boxes;
    QPlainTextEdit *m_display;
};

} // namespace portiva
