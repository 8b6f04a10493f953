// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "platform/FileChooser.h"

namespace typlark::platform {

// Records each request; answers when the test calls answer(), or at once
// with `unavailable` when `available` is false (a desktop without a portal).
class FakeFileChooser final : public FileChooser {
public:
    void choose(const FileRequest& request, Done done) override
    {
        requests.push_back(request);
        if (!available) {
            done(FileChoice{FileChoice::Outcome::unavailable, {}});
            return;
        }
        m_pending.push_back(std::move(done));
    }

    // Answers the oldest open request; false when none is open.
    bool answer(FileChoice choice)
    {
        if (m_pending.empty()) {
            return false;
        }
        Done done = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        done(std::move(choice));
        return true;
    }
    std::size_t open() const { return m_pending.size(); }

    bool available = true;
    std::vector<FileRequest> requests;

private:
    std::vector<Done> m_pending;
};

} // namespace typlark::platform
