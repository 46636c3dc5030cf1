#pragma once

#include <QDate>

namespace portiva
{

// The main window as its key and user panels see it: the procedures they reload it with, its
// send timer and its day. The main window implements it.
class PanelHost
{
public:
    virtual ~PanelHost() = default;
    virtual void OpenMainRecordsets() = 0;
    // The same reload with no box on a failure (a removal shows nothing of it).
    virtual void reloadQuietly() = 0;
    virtual void ShowKeyUsers() = 0;
    virtual void CLEAR_INPUT() = 0;
    // Stop, 3000 ms, start: the operator's rule for the send timer.
    virtual void restartSendTimerForOperator() = 0;
    virtual QDate today() const = 0;
};

} // namespace portiva
