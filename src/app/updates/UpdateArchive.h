// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <atomic>
#include <functional>
#include <string>

#include "core/Result.h"

namespace typlark::app::updates {

// Checks and unpacks a downloaded update. Nothing from the download is
// looked inside before its signature is checked.
namespace UpdateArchive {

// True when the Base64 Ed25519 signature over the bytes verifies with the
// 32-byte public key (also given in Base64).
bool signatureValid(const QByteArray& archive, const std::string& signatureBase64, const std::string& publicKeyBase64);

// Unpacks a tar (any compression libarchive reads) or zip archive into the
// folder, which must exist and be empty. Only regular files, folders and
// links that stay inside the folder are taken; an entry that would land
// outside it, a device, a FIFO or a hard link refuses the whole archive.
// Fails with what went wrong.
core::Result<void, std::string> extract(const QByteArray& archive, const std::string& folder,
                                        const std::function<void(double)>& progress = {},
                                        const std::atomic<bool>* cancelled = nullptr);

} // namespace UpdateArchive

} // namespace typlark::app::updates
