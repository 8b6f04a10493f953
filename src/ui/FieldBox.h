// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace typlark::ui {

// A read-only value in the field frame under a small caption; the optional
// chevron only suggests the look of a pop-up.
class FieldBox : public QWidget {
public:
    FieldBox(const QString& label, const QString& value, bool mono = false, bool chevron = false,
             QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString value() const { return m_value; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal captionHeight() const;
    QString m_label;
    QString m_value;
    bool m_mono;
    bool m_chevron;
};

} // namespace typlark::ui
