// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <vector>

namespace typlark::ui {

// The index of the first arrangement whose width fits the room; the last
// when none does (and -1 with none at all).
int firstThatFits(const std::vector<int>& widths, int room);

// Shows the first of several arrangements of the same content that fits its
// width, the last one when none fits. Each arrangement is a widget of its
// own (built by the caller, in order of preference); only the chosen one is
// visible, and the container's height follows it.
class FirstThatFits : public QWidget {
public:
    explicit FirstThatFits(QWidget* parent = nullptr);

    void addArrangement(QWidget* arrangement);
    int chosen() const { return m_chosen; }
    QWidget* arrangement(int index) const;
    int count() const { return static_cast<int>(m_arrangements.size()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int choose(int width) const;
    void place();

    std::vector<QWidget*> m_arrangements;
    int m_chosen = -1;
};

} // namespace typlark::ui
