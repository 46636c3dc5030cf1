/*
 * Defines the user-interface layer's log category, named "portiva.ui".
 */
#include "platform/dialogs/UiLog.h"

namespace portiva
{

Q_LOGGING_CATEGORY(lcUi, "portiva.ui")

} // namespace portiva
