#pragma once

#include <QLoggingCategory>

namespace portiva
{

// The user-interface layer's log (grids, dialogs, guarded steps): failures it caught and went
// on without.
Q_DECLARE_LOGGING_CATEGORY(lcUi)

} // namespace portiva
