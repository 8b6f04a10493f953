// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace typlark::app {

// One command row of the status menu: an optional symbol, the title, and at
// the trailing edge a small monospaced text (the version beside About) or a
// key combination drawn as caps; warning rows carry a warning mark.
class TrailingMenuRow : public QWidget {
    Q_OBJECT
public:
    struct Trailing {
        enum class Kind { none, text, keys };
        Kind kind = Kind::none;
        QString value;
        static Trailing none() { return {}; }
        static Trailing text(const QString& v) { return {Kind::text, v}; }
        static Trailing keys(const QString& v) { return {Kind::keys, v}; }
    };

    static constexpr int rowHeight = 24;
    // Menus on this desktop show icons, so titles start after the symbol column.
    static constexpr qreal leadingWidth = 37.5;

    TrailingMenuRow(const QString& title, const Trailing& trailing, const QString& symbol, bool warning,
                    qreal stateInset, int width, QWidget* parent = nullptr);

    // The width a row needs to show this title, trailing content and mark.
    static int neededWidth(const QString& title, const Trailing& trailing, bool warning);
    static QFont menuFont();
    static QFont trailingFont();
    static QFont capFont(const QString& cap);
    static int capWidth(const QString& cap);
    static int capsWidth(const QString& combo);

    QString title() const { return m_title; }
    const Trailing& trailing() const { return m_trailing; }
    bool isWarning() const { return m_warning; }
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }

signals:
    void activated();
    void hovered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void drawCaps(QPainter& painter, const QString& combo, qreal rightEdge) const;

    QString m_title;
    Trailing m_trailing;
    QString m_symbol;
    bool m_warning;
    qreal m_stateInset;
    bool m_highlighted = false;
};

} // namespace typlark::app
