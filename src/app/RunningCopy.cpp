// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/RunningCopy.h"

namespace typlark::app {

// With an empty id the sentence reads "Typlark: another copy is already running; quit it first."
QString alreadyRunningSentence(const QString& runningID)
{
    return QStringLiteral("Typlark: ") + (runningID.isEmpty() ? QStringLiteral("another copy") : runningID)
        + QStringLiteral(" is already running; quit it first.");
}

} // namespace typlark::app
