// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <optional>

class QWidget;

namespace typlark::ui {

// Lets a drag on a widget's background move its window, so a window can be
// moved by its body and not only by a title bar. Controls that take the
// mouse (buttons, fields) keep their drags.
class WindowMover : public QObject {
public:
    explicit WindowMover(QWidget* root);

    // Whether a drag is under way (its start origin and mouse are taken).
    bool moving() const { return m_startOrigin.has_value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dragChanged(const QPoint& globalMouse);
    void dragEnded();

    QPointer<QWidget> m_root;
    std::optional<QPoint> m_pressAt;
    std::optional<QPoint> m_startOrigin;
    std::optional<QPoint> m_startMouse;
    bool m_systemMove = false;
};

// Installs a WindowMover owned by the widget.
void movesWindowFromBackground(QWidget& root);

} // namespace typlark::ui
