// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

#include "app/windows/LinkedText.h"

class QHBoxLayout;
class QVBoxLayout;

namespace typlark::ui {
class TokenLabel;
}

namespace typlark::app {

// One setting: its name, an optional Markdown explanation under it, and its
// control(s), beside the label at their natural size (the label wraps in
// what is left) or, stacked, under it at the row's full width.
class SettingsRow : public QWidget {
public:
    SettingsRow(const QString& label, const std::optional<QString>& detail, bool stacked, InAppLinkHandler links,
                QWidget* parent = nullptr);

    // Adds a control after the ones already there (8 apart beside the label).
    void addControl(QWidget* control);
    void addControlLayout(QLayout* layout);
    void setDetail(const std::optional<QString>& detail);

    QString label() const { return m_label; }
    const std::optional<QString>& detail() const { return m_detail; }
    bool stacked() const { return m_stacked; }

private:
    void alignFirstLines(const QWidget* control);

    QString m_label;
    std::optional<QString> m_detail;
    bool m_stacked;
    InAppLinkHandler m_links;
    QVBoxLayout* m_labelBlock;
    ui::TokenLabel* m_labelText;
    QWidget* m_detailText = nullptr;
    QHBoxLayout* m_controls = nullptr;
    QVBoxLayout* m_stackedControls = nullptr;
};

} // namespace typlark::app
