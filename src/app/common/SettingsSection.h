// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "app/windows/LinkedText.h"

class QVBoxLayout;

namespace typlark::ui {
class Card;
class Hairline;
} // namespace typlark::ui

namespace typlark::app {

// A titled card of settings: a kicker heading (none when the title is
// empty), the card whose lines are separated by hairlines, and a Markdown
// footnote under it. Lines that are hidden take no room and no hairline, so
// a line that shows only sometimes is added once and shown or hidden.
// The section's object name is the identity a scroll request names.
class SettingsSection : public QWidget {
public:
    SettingsSection(const QString& title, const std::optional<QString>& footnote, InAppLinkHandler links,
                    QWidget* parent = nullptr);

    // Adds a line (padded 16 left and right, 12 top and bottom) and returns it.
    QWidget* addLine(QWidget* content);
    // Inserts a line before the line at that position (counting every line).
    QWidget* insertLine(int position, QWidget* content);
    // Takes the line out and deletes it.
    void removeLine(QWidget* content);
    int lineCount() const { return int(m_lines.size()); }
    void setLineVisible(QWidget* content, bool visible);
    bool isLineVisible(const QWidget* content) const;
    // The lines shown and the hairlines between them.
    int visibleLineCount() const;
    int visibleHairlineCount() const;

    QString title() const { return m_title; }
    const std::optional<QString>& footnote() const { return m_footnote; }
    ui::Card* card() const { return m_card; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void holdHeight();
    struct Line {
        QWidget* content;
        QWidget* box;
        ui::Hairline* rule;
        bool visible = true;
    };
    void relayout();

    QString m_title;
    std::optional<QString> m_footnote;
    ui::Card* m_card;
    std::vector<Line> m_lines;
};

} // namespace typlark::app
