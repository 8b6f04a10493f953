// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <optional>

#include "app/editor/SortControl.h"
#include "app/editor/SortPopover.h"

namespace typlark::ui {
class FirstThatFits;
class TokenLabel;
} // namespace typlark::ui

namespace typlark::app {

// The header of the sidebar and of the snippet list: the title in capitals,
// an optional count and the column's sort chip, full when the row has room
// for the title (at least `titleRoom` wide when given), the count and the
// full chip, else compact.
class ColumnHeader : public QWidget {
public:
    ColumnHeader(const QString& title, std::optional<long long> count, std::optional<int> titleRoom,
                 SortControl::Getter get, SortControl::Setter set, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setCount(std::optional<long long> count);
    // The chip of the variant on screen.
    SortControl* sortControl() const;
    bool isCompact() const;
    QString shownTitle() const;
    QString shownCount() const;

private:
    struct Variant {
        ui::TokenLabel* title = nullptr;
        ui::TokenLabel* count = nullptr;
        SortControl* sort = nullptr;
    };
    Variant m_variants[2];
    ui::FirstThatFits* m_fits = nullptr;
};

} // namespace typlark::app
