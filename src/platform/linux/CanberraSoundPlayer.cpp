// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/CanberraSoundPlayer.h"

#include <canberra.h>

namespace typlark::platform {

struct CanberraSoundPlayer::Context {
    ca_context* context = nullptr;
};

CanberraSoundPlayer::CanberraSoundPlayer()
    : m_context(std::make_unique<Context>())
{
    if (ca_context_create(&m_context->context) != CA_SUCCESS) {
        m_context->context = nullptr;
    }
}

CanberraSoundPlayer::~CanberraSoundPlayer()
{
    if (m_context->context) {
        ca_context_destroy(m_context->context);
    }
}

void CanberraSoundPlayer::play(const std::string& name)
{
    if (m_context->context) {
        ca_context_play(m_context->context, 0, CA_PROP_EVENT_ID, name.c_str(), nullptr);
    }
}

} // namespace typlark::platform
