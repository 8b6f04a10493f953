// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QVBoxLayout;

namespace typlark::ui {

// The rounded surface that groups a form, as wide as offered.
class Card : public QWidget {
public:
    explicit Card(int padding, QWidget* parent = nullptr);

    void addWidget(QWidget* widget, Qt::Alignment alignment = {});
    QVBoxLayout* contentLayout() const { return m_layout; }

    // A band below the surface where its soft shadow falls.
    static constexpr int shadowBand = 4;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
};

} // namespace typlark::ui
