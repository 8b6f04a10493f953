// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QUrl>

namespace typlark::platform {
class UrlOpener;
}

namespace typlark::app {

// Where links that leave Typlark go (web pages, files and folders shown in
// the file manager): the opener the controller installs for its lifetime.
// Before one is installed, and in tests that install none, such a link opens
// nothing.
namespace ExternalLinks {

// Installs the opener while it lives; the one before comes back after.
class Installed {
public:
    explicit Installed(platform::UrlOpener& opener);
    ~Installed();
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

private:
    platform::UrlOpener* m_previous;
};

// False when no opener is installed or its handler refused the link.
bool open(const QUrl& url);

} // namespace ExternalLinks

} // namespace typlark::app
