/*
 * Defines the main window's logging category under the name portiva.mainwindow.
 */
#include "core/mainwindow/MainWindowLog.h"

namespace portiva
{

Q_LOGGING_CATEGORY(lcMainWindow, "portiva.mainwindow")

} // namespace portiva
