// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QUrl>
#include <QWidget>

#include <optional>
#include <vector>

#include "ui/DynamicColor.h"

namespace typlark::ui {

// An instruction sentence from one marked-up string: "[[Ctrl+V]]" draws key
// caps, "[title](target)" an underlined link; text glued after either
// stays with it. There is no escape character and malformed markup shows
// as plain text. The words flow over lines and never split a cap or link.
class KeySentence : public QWidget {
    Q_OBJECT
public:
    struct Piece {
        enum class Kind { Word, Keys, Link };
        Kind kind = Kind::Word;
        QString text; // the word, the key combination, or the link title
        QString trailing; // text glued after a key group or link
        QUrl url; // a link's target

        static Piece word(const QString& text) { return {Kind::Word, text, {}, {}}; }
        static Piece keys(const QString& combo, const QString& trailing = {})
        {
            return {Kind::Keys, combo, trailing, {}};
        }
        static Piece link(const QString& title, const QUrl& url, const QString& trailing = {})
        {
            return {Kind::Link, title, trailing, url};
        }
        bool operator==(const Piece& other) const
        {
            return kind == other.kind && text == other.text && trailing == other.trailing && url == other.url;
        }
    };

    static std::vector<Piece> parse(const QString& text);
    // The sentence as plain text, for accessibility.
    static QString spoken(const std::vector<Piece>& pieces);

    explicit KeySentence(const QString& text, qreal lineSpacing = 3, QWidget* parent = nullptr);

    const std::vector<Piece>& pieces() const { return m_pieces; }
    bool hasLinks() const;
    // Colour of words and trailing text; without one they take the palette's.
    void setTextColor(const DynamicColor& color);

signals:
    // A link was clicked; the receiver opens it (the kit opens nothing itself).
    void linkActivated(const QUrl& url);

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    void applyColors();
    void activate(const QUrl& url);

    std::vector<Piece> m_pieces;
    qreal m_lineSpacing;
    std::optional<DynamicColor> m_textColor;
};

} // namespace typlark::ui
