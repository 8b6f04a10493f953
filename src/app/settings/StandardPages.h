// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/settings/SettingsPage.h"

namespace typlark::app {

// The pages this build has, by tab. Tabs without a page stay out of the
// rail, and a request for one opens General.
PageRegistry standardPages();

} // namespace typlark::app
