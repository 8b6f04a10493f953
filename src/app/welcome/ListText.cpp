// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/welcome/ListText.h"

#include <memory>

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace typlark::app {

// Each item goes from UTF-8 into ICU and back, and is joined by the list pattern of the default
// locale; an empty vector comes out as an empty string.
std::string joinedList(const std::vector<std::string>& items)
{
    std::vector<icu::UnicodeString> parts;
    parts.reserve(items.size());
    for (const auto& item : items) {
        parts.push_back(icu::UnicodeString::fromUTF8(item));
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> format(icu::ListFormatter::createInstance(icu::Locale::getDefault(), status));
    icu::UnicodeString joined;
    if (U_SUCCESS(status) && format) {
        format->format(parts.data(), static_cast<int32_t>(parts.size()), joined, status);
    }
    // This also catches a format call that failed partway, which is why any partial output is
    // removed first. Two items get " and " with no comma ({A, B} gives "A and B"), while three
    // give "A, B, and C", with the comma before the last.
    if (U_FAILURE(status) || !format) {
        // Without locale data: the English form.
        joined.remove();
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) {
                joined += parts.size() == 2 ? u" and " : (i + 1 == parts.size() ? u", and " : u", ");
            }
            joined += parts[i];
        }
    }
    std::string out;
    joined.toUTF8String(out);
    return out;
}

} // namespace typlark::app
