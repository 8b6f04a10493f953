// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/KeySentence.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "ui/Appearance.h"
#include "ui/FocusRing.h"
#include "ui/KeyCap.h"
#include "ui/Palette.h"
#include "ui/WordFlow.h"

namespace typlark::ui {

namespace {

// A link piece: rich text whose keyboard focus shows the kit's focus plate.
class LinkLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // The plate's painter lives in its own scope so it ends before QLabel::paintEvent opens one on
    // the same widget, and the plate lies beneath the text.
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter p(this);
            paintFocusPlate(p, *this, QRectF(rect()));
        }
        QLabel::paintEvent(event);
    }
    // Repaints so the plate follows the focus change.
    void focusInEvent(QFocusEvent* event) override
    {
        QLabel::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QLabel::focusOutEvent(event);
        update();
    }
};

// Splits text[from, to) at white space into Word pieces. Index `to` counts as a space, so a word
// reaching it is closed and `to` itself is never read. For example, "  go now" from 0 to 8 gives
// "go" and "now".
void appendWords(std::vector<KeySentence::Piece>& out, const QString& text, qsizetype from, qsizetype to)
{
    qsizetype start = -1;
    for (qsizetype i = from; i <= to; ++i) {
        const bool space = i == to || text.at(i).isSpace();
        if (space && start >= 0) {
            out.push_back(KeySentence::Piece::word(text.mid(start, i - start)));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
}

// The run of non-white-space characters from `from`; returns its end.
qsizetype trailingEnd(const QString& text, qsizetype from)
{
    qsizetype i = from;
    while (i < text.size() && !text.at(i).isSpace()) {
        ++i;
    }
    return i;
}

bool acceptableTarget(const QString& target)
{
    // An empty target, or one QUrl rejects in strict mode, leaves the bracket as plain text.
    return !target.isEmpty() && QUrl(target, QUrl::StrictMode).isValid();
}

// Returns -1 when no white space follows `from`.
qsizetype firstSpace(const QString& text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text.at(i).isSpace()) {
            return i;
        }
    }
    return -1;
}

// Each part is HTML-escaped, and the URL is fully encoded first, so quotes or angle brackets
// cannot break the anchor. The trailing text sits outside the anchor, so it is not underlined.
QString linkHtml(const KeySentence::Piece& piece, const QColor& ink)
{
    return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:underline\">%3</a>%4")
        .arg(piece.url.toString(QUrl::FullyEncoded).toHtmlEscaped(), ink.name(QColor::HexRgb),
             piece.text.toHtmlEscaped(), piece.trailing.toHtmlEscaped());
}

} // namespace

std::vector<KeySentence::Piece> KeySentence::parse(const QString& text)
{
    std::vector<Piece> pieces;
    const qsizetype n = text.size();
    qsizetype pos = 0;
    while (true) {
        // Text before the bracket is emitted as words only after the bracket's role is known,
        // because a plain bracket keeps its word whole.
        const qsizetype open = text.indexOf(u'[', pos);
        if (open < 0) {
            appendWords(pieces, text, pos, n);
            return pieces;
        }
        // A double bracket starts a key group. For example, "Press [[Ctrl+V]]. Done" gives Word
        // "Press", then Keys "Ctrl+V" with trailing ".", then Word "Done".
        if (open + 1 < n && text.at(open + 1) == u'[') {
            appendWords(pieces, text, pos, open);
            const qsizetype close = text.indexOf(QStringLiteral("]]"), open + 2);
            if (close < 0) {
                appendWords(pieces, text, open + 2, n);
                return pieces;
            }
            // Non-space text right after "]]" becomes the trailing text, so punctuation stays on
            // the caps' line.
            const qsizetype end = trailingEnd(text, close + 2);
            pieces.push_back(Piece::keys(text.mid(open + 2, close - open - 2), text.mid(close + 2, end - close - 2)));
            pos = end;
            continue;
        }
        // A single bracket needs a later "](" and then a ")", searched anywhere after it and not
        // limited to one word. For example, "[docs](target)," gives Link "docs" with trailing ",".
        const qsizetype middle = text.indexOf(QStringLiteral("]("), open + 1);
        const qsizetype close = middle >= 0 ? text.indexOf(u')', middle + 2) : -1;
        if (close >= 0) {
            const QString target = text.mid(middle + 2, close - middle - 2);
            // A rejected target falls through to the plain-text handling below.
            if (acceptableTarget(target)) {
                appendWords(pieces, text, pos, open);
                const qsizetype end = trailingEnd(text, close + 1);
                pieces.push_back(Piece::link(text.mid(open + 1, middle - open - 1), QUrl(target, QUrl::StrictMode),
                                             text.mid(close + 1, end - close - 1)));
                pos = end;
                continue;
            }
        }
        // A bracket that starts nothing is ordinary text, glued to its word.
        const qsizetype space = firstSpace(text, open + 1);
        if (space < 0) {
            appendWords(pieces, text, pos, n);
            return pieces;
        }
        appendWords(pieces, text, pos, space);
        pos = space;
    }
}

QString KeySentence::spoken(const std::vector<Piece>& pieces)
{
    QStringList parts;
    for (const Piece& piece : pieces) {
        parts << (piece.kind == Piece::Kind::Word ? piece.text : piece.text + piece.trailing);
    }
    return parts.join(QLatin1Char(' '));
}

KeySentence::KeySentence(const QString& text, qreal lineSpacing, QWidget* parent)
    : QWidget(parent)
    , m_pieces(parse(text))
    , m_lineSpacing(lineSpacing)
{
    build();
}

bool KeySentence::hasLinks() const
{
    return std::any_of(m_pieces.begin(), m_pieces.end(), [](const Piece& p) { return p.kind == Piece::Kind::Link; });
}

void KeySentence::setTextColor(const DynamicColor& color)
{
    m_textColor = color;
    applyColors();
}

void KeySentence::build()
{
    auto* flow = new WordFlow(this, 3.6, m_lineSpacing);
    for (const Piece& piece : m_pieces) {
        switch (piece.kind) {
        case Piece::Kind::Word: {
            // PlainText keeps a word holding markup-like characters from being read as rich text.
            auto* label = new QLabel(piece.text, this);
            label->setTextFormat(Qt::PlainText);
            flow->addWidget(label);
            break;
        }
        case Piece::Kind::Keys: {
            // The caps and their trailing text share one widget, so the flow cannot break a line
            // between them.
            auto* group = new QWidget(this);
            auto* row = new QHBoxLayout(group);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(1);
            row->addWidget(new KeyCaps(piece.text, false, group), 0, Qt::AlignVCenter);
            if (!piece.trailing.isEmpty()) {
                auto* trailing = new QLabel(piece.trailing, group);
                trailing->setTextFormat(Qt::PlainText);
                row->addWidget(trailing, 0, Qt::AlignVCenter);
            }
            flow->addWidget(group);
            break;
        }
        case Piece::Kind::Link: {
            auto* label = new LinkLabel(this);
            label->setTextFormat(Qt::RichText);
            label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
            label->setProperty("typlarkLink", true);
            // The piece's index lets applyColors rebuild this link's HTML. m_pieces is filled only
            // in the constructor, so the index stays valid.
            label->setProperty("typlarkPiece", int(&piece - m_pieces.data()));
            // The parsed QUrl captured from the piece is emitted, and the href string the label
            // reports is ignored.
            connect(label, &QLabel::linkActivated, this, [this, url = piece.url](const QString&) { activate(url); });
            flow->addWidget(label);
            break;
        }
        }
    }
    // A sentence with links carries no accessible name of its own. One without links gets its
    // whole text from spoken().
    if (hasLinks()) {
        setAccessibleName(QString());
    } else {
        setAccessibleName(spoken(m_pieces));
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Link labels have no text until applyColors writes their HTML, so this call must come after
    // the loop.
    applyColors();
}

void KeySentence::applyColors()
{
    const Appearance appearance = appearanceOf(*this);
    // The palette is set only when the colour differs. setPalette causes a PaletteChange, which
    // calls applyColors again through changeEvent, and this comparison ends that cycle.
    if (m_textColor) {
        const QColor wanted = resolve(*m_textColor, appearance);
        if (palette().color(QPalette::WindowText) != wanted) {
            QPalette p = palette();
            p.setColor(QPalette::WindowText, wanted);
            setPalette(p);
        }
    }
    // Links take the ink token of the current appearance, not m_textColor.
    const QColor ink = resolve(Palette::ink, appearance);
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->property("typlarkLink").toBool()) {
            const Piece& piece = m_pieces[std::size_t(label->property("typlarkPiece").toInt())];
            const QString html = linkHtml(piece, ink);
            // Same guard: the label's text is replaced only when the HTML actually differs.
            if (label->text() != html) {
                label->setText(html);
            }
        }
    }
}

void KeySentence::activate(const QUrl& url)
{
    emit linkActivated(url);
}

void KeySentence::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A PaletteChange resolves both the text colour and the link HTML again for the appearance now
    // in effect.
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
}

} // namespace typlark::ui
