// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "shortcuts/KeyCombo.h"

namespace typlark::app {

class ShortcutStore;

// Records a global shortcut: a capsule showing the shortcut's keys; a click
// starts recording, the next combination with Ctrl, Alt or Super is stored,
// Escape cancels, Backspace or Delete clears. Losing the keyboard, or a
// click anywhere else in Typlark's windows (ShortcutFieldClickAway), ends
// the recording.
class ShortcutField : public QWidget {
public:
    ShortcutField(ShortcutStore& store, std::string name, QWidget* parent = nullptr);
    ~ShortcutField() override;

    bool recording() const { return m_recording; }
    void startRecording();
    void endRecording();
    // Also told through ShortcutStore::recordingChanged, which the owner of
    // the desktop-wide grab follows.
    std::function<void(bool recording)> onRecordingChanged;

    // The combination a key press stands for, none for a lone modifier or
    // a key no key code stands for. Shifted symbols count as their key.
    static std::optional<shortcuts::KeyCombo> comboFor(int qtKey, Qt::KeyboardModifiers modifiers);

    // The live fields, for the click-away filter.
    static const std::vector<ShortcutField*>& all();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString shownText() const;

    ShortcutStore& m_store;
    std::string m_name;
    bool m_recording = false;
    int m_observer = 0;
};

// Ends a recording when the user clicks elsewhere in the application: an
// application-wide filter of mouse presses, installed once at start-up.
namespace ShortcutFieldClickAway {
void install();
} // namespace ShortcutFieldClickAway

} // namespace typlark::app
