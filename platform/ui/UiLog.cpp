/*
 * Declares the logging category that the user-interface code logs under.
 */
#include "platform/ui/UiLog.h"

namespace portiva
{

Q_LOGGING_CATEGORY(lcUi, "portiva.ui")

} // namespace portiva
