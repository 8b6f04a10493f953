// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QHBoxLayout;

namespace typlark::ui {

class Kicker;
class TokenLabel;

// A page header: kicker and large title at the leading edge, an optional
// trailing control, and a hairline across the full width below.
class Masthead : public QWidget {
public:
    Masthead(const QString& kicker, const QString& title, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    void setTrailing(QWidget* trailing);
    TokenLabel* titleLabel() const { return m_title; }

private:
    QHBoxLayout* m_row;
    TokenLabel* m_title;
    QWidget* m_trailing = nullptr;
};

} // namespace typlark::ui
