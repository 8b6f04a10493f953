// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QVariant>
#include <QWidget>

#include <vector>

namespace typlark::ui {

class DeckSegment;

// A flat segmented control of a fixed width; the chosen segment is filled
// with the accent blue.
class DeckSegmented : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QString title;
        QVariant value;
    };

    DeckSegmented(const QString& name, std::vector<Option> options, const QVariant& selection, int width,
                  QWidget* parent = nullptr);

    QVariant selection() const { return m_selection; }
    // Changes the selection from outside; emits nothing.
    void setSelection(const QVariant& value);
    bool isSelected(int index) const;
    int count() const { return int(m_options.size()); }

signals:
    // The user chose a segment.
    void selectionChanged(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void choose(int index);
    void refresh();

    std::vector<Option> m_options;
    QVariant m_selection;
    std::vector<DeckSegment*> m_segments;
    std::vector<QWidget*> m_dividers;
};

} // namespace typlark::ui
