// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace typlark::app {

// The sentence a second copy prints when the running copy is another build:
// "Typlark: <id> is already running; quit it first."
QString alreadyRunningSentence(const QString& runningID);

} // namespace typlark::app
