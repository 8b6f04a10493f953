// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QMimeData;

#include <functional>
#include <optional>

namespace typlark::app {

// One row of the sidebar: a symbol, a title cut at its end, an optional
// amber badge counting snippets in conflict, and an optional count; the
// selected row sits on the selection wash. The whole row takes the click.
class SidebarRow : public QWidget {
    Q_OBJECT
public:
    enum class Tone { normal, warn };
    struct Look {
        QString icon;
        QString title;
        std::optional<long long> count;
        bool selected = false;
        bool utility = false;
        Tone tone = Tone::normal;
        int warnings = 0;
        bool operator==(const Look&) const = default;
    };

    explicit SidebarRow(Look look, QWidget* parent = nullptr);

    const Look& look() const { return m_look; }
    void setLook(Look look);
    // Drops carrying this MIME type are handed to onDrop; others are refused.
    void acceptDrops(const QString& mimeType, std::function<void(const QByteArray&)> onDrop);

    // Hands dropped data of the accepted type to onDrop; false for others.
    bool drop(const QMimeData& data);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The badge's tooltip: "2 snippets here share a trigger with another".
    static QString badgeTooltip(int count);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRectF badgeRect() const;

    Look m_look;
    QString m_dropType;
    std::function<void(const QByteArray&)> m_onDrop;
    bool m_pressed = false;
    bool m_dropping = false;
};

} // namespace typlark::app
