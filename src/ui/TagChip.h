// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace typlark::ui {

// An outlined tag name, always 16 pixels high.
class TagChip : public QWidget {
public:
    explicit TagChip(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

} // namespace typlark::ui
