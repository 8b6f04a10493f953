// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/CanberraSoundPlayer.h"

#include "platform/linux/CanberraLibrary.h"

namespace typlark::platform {

struct CanberraSoundPlayer::Context {
    const CanberraLibrary* library = nullptr;
    ca_context* context = nullptr;
    // Set on the first sound, so a missing library or a failed context is not tried again on later
    // sounds.
    bool tried = false;
};

CanberraSoundPlayer::CanberraSoundPlayer()
    : m_context(std::make_unique<Context>())
{
}

CanberraSoundPlayer::~CanberraSoundPlayer()
{
    // A context exists only after the library was found, so library is not null here.
    if (m_context->context) {
        m_context->library->contextDestroy(m_context->context);
    }
}

void CanberraSoundPlayer::play(const std::string& name)
{
    // The library and its context are made on the first sound.
    if (!m_context->tried) {
        m_context->tried = true;
        m_context->library = CanberraLibrary::get();
        // On failure the out-parameter is reset, so later sounds and the destructor see no
        // context.
        if (m_context->library && m_context->library->contextCreate(&m_context->context) != CA_SUCCESS) {
            m_context->context = nullptr;
        }
    }
    if (m_context->context) {
        // The sound name goes in as the event id property. The call's result is ignored, so a
        // sound that cannot play is skipped without notice.
        m_context->library->contextPlay(m_context->context, 0, CA_PROP_EVENT_ID, name.c_str(), nullptr);
    }
}

} // namespace typlark::platform
