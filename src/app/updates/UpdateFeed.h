// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <optional>
#include <string>
#include <vector>

#include "Updater.h"

namespace typlark::app::updates {

// Reads the update feed: an RSS document whose items carry the version, the
// archive with its length and Ed25519 signature, and the release notes.
namespace UpdateFeed {

// No value when the document is not a feed; items without a version or an
// archive are left out.
std::optional<std::vector<UpdateItem>> parse(const QByteArray& document);

// Compares dotted build numbers part by part as numbers ("1.10" > "1.9");
// a part that is not a number compares as text after every number.
int compareVersions(const std::string& a, const std::string& b);

// The newest item newer than the running build that this system can run,
// leaving out a skipped version.
std::optional<UpdateItem> newestOffer(const std::vector<UpdateItem>& items, const std::string& runningBuild,
                                      const std::string& skipped = {});

} // namespace UpdateFeed

} // namespace typlark::app::updates
