// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QWidget>

namespace typlark::ui {

// A row of words in one bordered strip, the words equal to `active` lit.
class SegmentStrip : public QWidget {
public:
    SegmentStrip(const QStringList& words, const QString& active, QWidget* parent = nullptr);

    void setActive(const QString& active);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal wordWidth(int index) const;
    QStringList m_words;
    QString m_active;
};

} // namespace typlark::ui
