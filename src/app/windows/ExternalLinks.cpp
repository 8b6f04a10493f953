// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/ExternalLinks.h"

#include "platform/UrlOpener.h"

namespace typlark::app::ExternalLinks {

namespace {

// GUI thread only, as every link click is.
platform::UrlOpener* installed = nullptr;

} // namespace

Installed::Installed(platform::UrlOpener& opener)
    : m_previous(installed)
{
    installed = &opener;
}

Installed::~Installed()
{
    installed = m_previous;
}

bool open(const QUrl& url)
{
    return installed != nullptr && installed->open(url.toString(QUrl::FullyEncoded).toStdString());
}

} // namespace typlark::app::ExternalLinks
