// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/linux/RecordedModifiers.h"

using typlark::platform::RecordedModifiers;

namespace {

constexpr unsigned shift = 1u << 0;
constexpr unsigned lock = 1u << 1;
constexpr unsigned control = 1u << 2;
constexpr unsigned mod5 = 1u << 7;
constexpr unsigned group2 = 1u << 13;

// Keycodes: S and R Shift, C Ctrl, G AltGr (Mod5); any other letter a key
// that holds no modifier.
unsigned keycodeOf(char key)
{
    switch (key) {
    case 'S':
        return 50;
    case 'R':
        return 62;
    case 'C':
        return 37;
    case 'G':
        return 108;
    default:
        return 100 + static_cast<unsigned>(key - 'a');
    }
}

RecordedModifiers withUsKeys()
{
    RecordedModifiers::Masks masks{};
    masks[keycodeOf('S')] = shift;
    masks[keycodeOf('R')] = shift;
    masks[keycodeOf('C')] = control;
    masks[keycodeOf('G')] = mod5;
    RecordedModifiers modifiers;
    modifiers.setMasks(masks);
    return modifiers;
}

struct Row {
    const char* name;
    // "+C" a press, "-C" a release, in the order RECORD reports them.
    const char* before;
    unsigned reported;
    unsigned applied;
};

class RecordedModifiersRows : public testing::TestWithParam<Row> { };

TEST_P(RecordedModifiersRows, AKeyGetsTheModifiersTheServerAppliesToIt)
{
    const auto& row = GetParam();
    auto modifiers = withUsKeys();
    std::istringstream steps(row.before);
    std::string step;
    while (steps >> step) {
        const auto keycode = keycodeOf(step[1]);
        if (step[0] == '+') {
            modifiers.pressed(keycode);
        } else {
            modifiers.released(keycode);
        }
    }
    EXPECT_EQ(modifiers.stateFor(row.reported), row.applied);
}

const Row rows[] = {
    // The keyboard froze before Ctrl went down: the z of Ctrl+Z is reported
    // without it, and typed with it.
    {"CtrlPressedWhileFrozen", "+C", 0, control},
    {"CtrlReleasedWhileFrozen", "+C +z -z -C", control, 0},
    {"AltGrPressedWhileFrozen", "+G", group2, mod5 | group2},
    {"OneShiftOfTwoReleased", "+S +R +a -a -S", 0, shift},
    // What was reported right stays so.
    {"NothingDown", "+a -a", 0, 0},
    {"ShiftHeld", "+S", shift, shift},
    // Down since before we listened: nothing says otherwise.
    {"ModifierDownBeforeListening", "+a -a", control, control},
    // Locks are not followed here.
    {"CapsLockStands", "+S -S +a -a", lock, lock},
    // Sticky keys: a modifier tapped alone is latched for the next key.
    {"TappedShiftLatched", "+S -S", shift, shift},
    {"TappedShiftNotLatched", "+S -S", 0, 0},
    {"ALatchIsSpentOnTheNextKey", "+S -S +a -a", shift, 0},
};

INSTANTIATE_TEST_SUITE_P(Frozen, RecordedModifiersRows, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(RecordedModifiers, ANewKeymapForgetsTheKeysDown)
{
    auto modifiers = withUsKeys();
    modifiers.pressed(keycodeOf('C'));
    RecordedModifiers::Masks masks{};
    masks[keycodeOf('C')] = control;
    modifiers.setMasks(masks);
    EXPECT_EQ(modifiers.stateFor(0), 0u);
    EXPECT_EQ(modifiers.stateFor(control), control);
}

} // namespace
