// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/ColumnHeader.h"

#include <QHBoxLayout>
#include <QLocale>

#include "ui/FirstThatFits.h"
#include "ui/Metrics.h"
#include "ui/Palette.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

ColumnHeader::ColumnHeader(const QString& title, std::optional<long long> count, std::optional<int> titleRoom,
                           SortControl::Getter get, SortControl::Setter set, QWidget* parent)
    : QWidget(parent)
    , m_fits(new ui::FirstThatFits(this))
{
    setFixedHeight(ui::Metrics::Editor::columnHeaderHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 6, 0);
    row->setSpacing(0);
    row->addWidget(m_fits);
    // Builds two arrangements of the same row, full at index 0 and compact at index 1. They go to
    // FirstThatFits in that order, and sortControl and isCompact rely on those indices.
    for (int i = 0; i < 2; ++i) {
        const bool compact = i == 1;
        auto* variant = new QWidget;
        auto* line = new QHBoxLayout(variant);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* titles = new QHBoxLayout;
        titles->setSpacing(5);
        Variant& v = m_variants[i];
        v.title = new ui::TokenLabel(QString(), ui::Typo::labelTyped(), ui::Palette::muted);
        // Only the full variant reserves titleRoom, so the compact one can still be chosen when
        // the title is squeezed.
        if (!compact && titleRoom) {
            v.title->setMinimumWidth(*titleRoom);
        }
        v.count = new ui::TokenLabel(QString(), ui::Typo::caption(), ui::Palette::muted);
        titles->addWidget(v.title, 0, Qt::AlignBaseline);
        titles->addWidget(v.count, 0, Qt::AlignBaseline);
        line->addLayout(titles);
        line->addStretch(1);
        line->addSpacing(4);
        // Both chips share one getter and setter, so either one reads and changes the same sort
        // state.
        v.sort = new SortControl(get, set, compact);
        line->addWidget(v.sort);
        m_fits->addArrangement(variant);
    }
    setTitle(title);
    setCount(count);
}

void ColumnHeader::setTitle(const QString& title)
{
    for (auto& v : m_variants) {
        // Both variants get the same text, so switching arrangement never shows a stale title.
        v.title->setFullText(title.toUpper());
    }
}

void ColumnHeader::setCount(std::optional<long long> count)
{
    for (auto& v : m_variants) {
        // The count is formatted with the current locale, so 1234 may read "1,234". With no count
        // the label is emptied and hidden in both variants.
        v.count->setFullText(count ? QLocale().toString(*count) : QString());
        v.count->setVisible(count.has_value());
    }
}

SortControl* ColumnHeader::sortControl() const
{
    return m_variants[isCompact() ? 1 : 0].sort;
}

bool ColumnHeader::isCompact() const
{
    return m_fits->chosen() == 1;
}

QString ColumnHeader::shownTitle() const
{
    // The full variant is read for both shown values; the compact one always holds the same text.
    return m_variants[0].title->fullText();
}

QString ColumnHeader::shownCount() const
{
    // isVisibleTo the label's own parent tests only its hidden flag, not whether the header is on
    // screen. A hidden count therefore reads as empty even while the header itself is not shown.
    return m_variants[0].count->isVisibleTo(m_variants[0].count->parentWidget()) ? m_variants[0].count->fullText()
                                                                                 : QString();
}

} // namespace typlark::app
