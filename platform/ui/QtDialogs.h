#pragma once

#include "platform/dialogs/Dialogs.h"

namespace portiva
{

// The program's boxes: QMessageBox without icon and QInputDialog, parented to the active
// registered program window.
class QtDialogs : public Dialogs
{
public:
    Answer msgBox(const QString &text, Buttons buttons = Buttons::Ok,
                  const QString &title = {}) override;
    std::optional<QString> inputBox(const QString &prompt, const QString &title = {},
                                    const QString &defaultText = {}) override;
    void beep() override;
};

// Makes the boxes of this process QtDialogs (setProgramDialogs): the program's start does it
// before its first window.
void useQtDialogs();

} // namespace portiva
