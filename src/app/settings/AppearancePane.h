// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "app/settings/SettingsPage.h"
#include "core/Settings.h"
#include "ui/Appearance.h"

class QSlider;
class QTextEdit;

namespace typlark::ui {
class DeckSwitch;
class TokenLabel;
} // namespace typlark::ui

namespace typlark::app {

// The "Editor & Tray" page: how snippet content looks in the editor,
// with a live preview, and the snippet count beside the tray mark.
class AppearancePane : public SettingsPage {
public:
    static constexpr int smallestSize = 11;
    static constexpr int largestSize = 22;
    static inline const QString sample = QStringLiteral("Hi {Name}, sending the {date +3d MMM d} draft. {cursor}");

    AppearancePane(SettingsServices& services, SavedToast& toast, QWidget* parent = nullptr);

    void refresh() override;

    // The size label for a stored size: whole points, a size that is not
    // finite or out of range labelled with the clamped value.
    static QString sizeLabel(double size);
    QString shownSizeLabel() const;
    QTextEdit* preview() const { return m_preview; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // Stores the change, shows the toast, and applies it to the tray mark.
    void edit(const std::function<void(core::Settings&)>& change);
    void fillPreview(const core::AppearanceSettings& look);

    QSlider* m_size = nullptr;
    ui::TokenLabel* m_sizeLabel = nullptr;
    ui::DeckSwitch* m_monospaced = nullptr;
    ui::DeckSwitch* m_tokens = nullptr;
    ui::DeckSwitch* m_count = nullptr;
    QTextEdit* m_preview = nullptr;
    // The sample's colours are resolved when it is filled: filled again
    // when the appearance changes.
    ui::Appearance m_previewAppearance = ui::Appearance::Light;
};

} // namespace typlark::app
