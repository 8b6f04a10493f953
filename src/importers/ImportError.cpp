// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImportError.h"

namespace typlark::importers {

// The only constructor that sets all three fields; it is private, so outside code builds errors
// through the named factories below, which fill in the matching code.
ImportError::ImportError(Code code, std::string name, std::string detail)
    : m_code(code)
    , m_name(std::move(name))
    , m_detail(std::move(detail))
{
}

ImportError ImportError::unreadable(std::string name, std::string detail)
{
    return ImportError(Code::unreadable, std::move(name), std::move(detail));
}

ImportError ImportError::notThisFormat(std::string name)
{
    return ImportError(Code::notThisFormat, std::move(name), {});
}

ImportError ImportError::empty(std::string name)
{
    return ImportError(Code::empty, std::move(name), {});
}

ImportError ImportError::newer(std::string name, std::string sentence)
{
    return ImportError(Code::newer, std::move(name), std::move(sentence));
}

ImportError ImportError::otherForm(std::string name, std::string sentence)
{
    return ImportError(Code::otherForm, std::move(name), std::move(sentence));
}

std::string ImportError::message() const
{
    // The newer and otherForm cases return the detail alone as the whole sentence, without the
    // name; the final empty return is reached only for a code outside the enumerators.
    switch (m_code) {
    case Code::unreadable:
        // With no detail the parentheses are left out: "Could not read base.yml."
        if (m_detail.empty()) {
            return "Could not read " + m_name + ".";
        }
        return "Could not read " + m_name + " (" + m_detail + ").";
    case Code::notThisFormat:
        return m_name + " is not a format Typlark can import.";
    case Code::empty:
        return m_name + " holds no snippets.";
    case Code::newer:
    case Code::otherForm:
        return m_detail;
    }
    return {};
}

} // namespace typlark::importers
