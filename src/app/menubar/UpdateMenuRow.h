// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/menubar/TrailingMenuRow.h"

namespace typlark::app {

// The status menu's row for an available update: the download symbol in the
// accent colour, a bold title over a smaller subtitle, 40 px high. It is a
// command row like the others: the pointer and the arrow keys light it, and
// a click or Return closes the menu and acts.
class UpdateMenuRow : public TrailingMenuRow {
    Q_OBJECT
public:
    static constexpr int updateRowHeight = 40;

    UpdateMenuRow(const QString& title, const QString& subtitle, int width, QWidget* parent = nullptr);

    // The width the row needs for this title and subtitle.
    static int neededWidth(const QString& title, const QString& subtitle);
    static QFont titleFont();
    static QFont subtitleFont();

    QString subtitle() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_subtitle;
};

} // namespace typlark::app
