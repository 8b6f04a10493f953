// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace typlark::app::updates {

// The site that serves the update feed, the archives and the release notes.
inline constexpr const char* updateSiteHost = "updates.typlark.app";
inline constexpr const char* updateSiteBase = "https://updates.typlark.app";
inline constexpr const char* productionFeedURL = "https://updates.typlark.app/appcast.xml";

} // namespace typlark::app::updates
