// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/SettingsSection.h"

#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/Card.h"
#include "ui/Hairline.h"
#include "ui/Kicker.h"
#include "ui/Palette.h"
#include "ui/Typo.h"

namespace typlark::app {

// The link handler is used only by the footnote's text. A vertical policy of Maximum keeps the
// section from growing past its size hint.
SettingsSection::SettingsSection(const QString& title, const std::optional<QString>& footnote, InAppLinkHandler links,
                                 QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_footnote(footnote)
    , m_card(nullptr)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(9);
    if (!title.isEmpty()) {
        stack->addWidget(new ui::Kicker(title, ui::Palette::muted, false, this), 0, Qt::AlignLeft);
    }
    m_card = new ui::Card(0, this);
    stack->addWidget(m_card);
    if (footnote) {
        stack->addWidget(new LinkedText(*footnote, ui::Typo::caption(), ui::Palette::muted, std::move(links), this));
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

QWidget* SettingsSection::addLine(QWidget* content)
{
    return insertLine(lineCount(), content);
}

QWidget* SettingsSection::insertLine(int position, QWidget* content)
{
    // Out-of-range positions are clamped: -3 becomes 0, and anything past the end appends.
    position = std::clamp(position, 0, lineCount());
    auto* rule = new ui::Hairline(false, m_card);
    auto* box = new QWidget(m_card);
    auto* padding = new QVBoxLayout(box);
    padding->setContentsMargins(16, 12, 16, 12);
    padding->setSpacing(0);
    // The content becomes a child of the padded box, yet the content pointer stays the line's
    // handle for every other method.
    content->setParent(box);
    padding->addWidget(content);
    // Two layout items per line: its rule, then its box.
    m_card->contentLayout()->insertWidget(position * 2, rule);
    // Position 2 puts its rule at layout item 4 and its box at item 5. This mapping holds only
    // while the card's content layout holds nothing but these pairs.
    m_card->contentLayout()->insertWidget(position * 2 + 1, box);
    m_lines.insert(m_lines.begin() + position, Line{content, box, rule, true});
    // Relayout settles which rules show, because a line inserted at the top changes which line is
    // first.
    relayout();
    return content;
}

void SettingsSection::removeLine(QWidget* content)
{
    // A pointer that matches no line leaves everything as it is.
    for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
        if (it->content == content) {
            m_card->contentLayout()->removeWidget(it->rule);
            m_card->contentLayout()->removeWidget(it->box);
            it->rule->deleteLater();
            it->box->hide();
            // The box is hidden now and deleted later, taking the content with it.
            it->box->deleteLater();
            m_lines.erase(it);
            relayout();
            return;
        }
    }
}

void SettingsSection::setLineVisible(QWidget* content, bool visible)
{
    for (Line& line : m_lines) {
        // Relayout runs only on a real change of visibility.
        if (line.content == content && line.visible != visible) {
            line.visible = visible;
            relayout();
        }
    }
}

bool SettingsSection::isLineVisible(const QWidget* content) const
{
    for (const Line& line : m_lines) {
        if (line.content == content) {
            return line.visible;
        }
    }
    // A pointer that names no line reads as hidden.
    return false;
}

int SettingsSection::visibleLineCount() const
{
    int n = 0;
    for (const Line& line : m_lines) {
        n += line.visible ? 1 : 0;
    }
    return n;
}

int SettingsSection::visibleHairlineCount() const
{
    int n = 0;
    for (const Line& line : m_lines) {
        // Visibility is judged relative to the card, so the count holds even before the window is
        // shown.
        n += line.rule->isVisibleTo(m_card) ? 1 : 0;
    }
    return n;
}

void SettingsSection::relayout()
{
    bool first = true;
    for (Line& line : m_lines) {
        line.box->setVisible(line.visible);
        // The first visible line has no rule above it. With A hidden and B and C shown, B gets no
        // rule and C gets one; a hidden line hides both its box and its rule.
        line.rule->setVisible(line.visible && !first);
        if (line.visible) {
            first = false;
        }
    }
    holdHeight();
}

void SettingsSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A change of width can change how lines wrap, so the height is held again.
    holdHeight();
}

void SettingsSection::holdHeight()
{
    // The page's column hands a section the height its lines needed when it
    // last measured; a line that wraps once the column is narrower, or a
    // line shown since, would be cut off. Holding the height this width
    // needs as the minimum keeps every line whole.
    if (!layout() || width() <= 0) {
        return;
    }
    const int needed = layout()->totalHeightForWidth(width());
    // The minimum is set only when it changes, so the layout is not asked to recompute for
    // nothing.
    if (needed > 0 && needed != minimumHeight()) {
        setMinimumHeight(needed);
    }
}

} // namespace typlark::app
