// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The system applications in which nothing ever expands: screen lockers and
// greeters, authentication agents, passphrase and keyring prompts.
namespace typlark::core::ExpansionGuard {

// Application-id prefixes, compared ignoring case.
inline constexpr std::array<std::string_view, 26> neverExpandIn{
    // screen lockers
    "xscreensaver",
    "gnome-screensaver",
    "org.gnome.ScreenSaver",
    "cinnamon-screensaver",
    "mate-screensaver",
    "xfce4-screensaver",
    "light-locker",
    "i3lock",
    "xsecurelock",
    "xlock",
    "kscreenlocker",
    // greeters
    "lightdm",
    "slick-greeter",
    "sddm",
    // authentication agents
    "polkit",
    "org.kde.polkit",
    "lxpolkit",
    "lxqt-policykit",
    "xfce-polkit",
    // passphrase and keyring prompts
    "pinentry",
    "gcr-prompter",
    "org.gnome.keyring",
    "kwalletd",
    "org.kde.kwalletd",
    "ksshaskpass",
    "ssh-askpass",
};

// True when the id, lower-cased, begins with any entry lower-cased.
bool isForbidden(std::string_view appId);
// False for no id or an empty one; otherwise not forbidden.
bool allows(std::optional<std::string_view> appId);
// The reason recorded for a skipped expansion.
std::string refusal(std::optional<std::string_view> appId);

} // namespace typlark::core::ExpansionGuard
