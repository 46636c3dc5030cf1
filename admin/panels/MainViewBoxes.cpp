/*
 * Fills the main window's key-unit, received-message and modem boxes whenever MainRecordsets
 * signals that one of those rows is shown. The constructor wires each of the three signals to its
 * own slot. Each slot copies the fields it is given into its box group by position and skips any
 * widget that is absent, so a partial control set still works. The modem slot also switches the
 * held and not-held widgets and rebuilds the status panel's text from the shared AppState.
 */
#include "admin/panels/MainViewBoxes.h"

#include "admin/MainRecordsets.h"
#include "programstate/AppState.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>

namespace portiva
{

namespace
{

void setBoxes(const QVector<QLineEdit *> &boxes, const QStringList &texts)
{
    // Stops at the shorter list: with three boxes and five texts only the first three boxes are
    // written, and any boxes beyond the texts keep their old text.
    for (int i = 0; i < boxes.size() && i < texts.size(); ++i) {
        if (boxes[i])
            boxes[i]->setText(texts[i]);
    }
}

void setShown(QWidget *w, bool shown)
{
    if (w)
        w->setVisible(shown);
}

} // namespace

MainViewBoxes::MainViewBoxes(const AppState &state, MainRecordsets &recordsets,
                             MainViewBoxesControls controls, QObject *parent)
    : QObject(parent), m_state(state), m_controls(std::move(controls))
{
    connect(&recordsets, &MainRecordsets::keyUnitShown, this, &MainViewBoxes::showKeyUnit);
    connect(&recordsets, &MainRecordsets::receivedSmsShown, this, &MainViewBoxes::showReceivedSms);
    connect(&recordsets, &MainRecordsets::modemShown, this, &MainViewBoxes::showModem);
}

void MainViewBoxes::showKeyUnit(const QString &number, const QString &name)
{
    setBoxes(m_controls.KeyTXT, {number, name});
}

void MainViewBoxes::showReceivedSms(const QStringList &fields)
{
    setBoxes(m_controls.SMSRectxt, fields);
}

void MainViewBoxes::showModem(const QStringList &fields, bool held)
{
    setBoxes(m_controls.Modemdata, fields);
    setShown(m_controls.LblModemStatus, true);
    // held picks one widget of each pair: held shows Image2, PhoneOn and the display, and not held
    // shows Image1 and PhoneOff instead.
    setShown(m_controls.Image1, !held);
    setShown(m_controls.Image2, held);
    setShown(m_controls.PhoneOn, held);
    setShown(m_controls.PhoneOff, !held);
    if (QPlainTextEdit *display = m_controls.PhoneDisplay) {
        QPalette palette = display->palette();
        palette.setColor(QPalette::Base,
                         held ? QColor(0xE0, 0xE0, 0xE0) : QColor(0x40, 0x40, 0x40));
        display->setPalette(palette);
        display->setVisible(held);
    }
    if (m_controls.statusPanel1) {
        // The host name typed in the box is used when that box exists; otherwise AppState's
        // HostName is used.
        const QString host =
            m_controls.txtHostName ? m_controls.txtHostName->text() : m_state.HostName;
        // QStringList::value gives an empty string past the end, so a short modem row still builds
        // the text; by the Modemdata order the indices are 2 manufacturer, 1 name and 3 owner.
        m_controls.statusPanel1->setText(modemPanelText(m_state.ModemReady, m_state.LastComPort,
                                                        fields.value(2), fields.value(1),
                                                        fields.value(3), host));
    }
}

} // namespace portiva
