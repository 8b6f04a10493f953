// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/LinkedText.h"
#include "app/windows/ExternalLinks.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/KeySentence.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/RoleTint.h"

namespace typlark::app {

namespace {

// Finds the closing marker of an inline run that starts at `from`; the run
// must not be empty.
qsizetype closing(const QString& text, qsizetype from, const QString& marker)
{
    // Returns -1 both when the marker is missing and when it comes straight after the opener: for
    // "``" searched from 1, indexOf gives 1, which is not greater than 1.
    const qsizetype end = text.indexOf(marker, from);
    return end > from ? end : -1;
}

void append(std::vector<LinkedText::Span>& spans, const LinkedText::Span& span)
{
    // Adjacent spans with no link and the same three styles are merged, so plain runs split by a
    // marker that did not match come out as one span; links are never merged.
    if (!spans.empty() && spans.back().url.isEmpty() && span.url.isEmpty() && spans.back().strong == span.strong
        && spans.back().emphasis == span.emphasis && spans.back().code == span.code) {
        spans.back().text += span.text;
        return;
    }
    spans.push_back(span);
}

// Styles nest through recursion: the inner text of a strong or emphasis run is parsed again with
// that flag set, so "**a *b***" gives a strong "a" and a strong, emphasised "b".
void parseInto(const QString& text, bool strong, bool emphasis, std::vector<LinkedText::Span>& spans)
{
    qsizetype i = 0;
    QString plain;
    // Literal characters build up in plain and go out as one span with the current styles just
    // before each recognised run and at the end.
    auto flush = [&] {
        if (!plain.isEmpty()) {
            append(spans, {plain, strong, emphasis, false, {}});
            plain.clear();
        }
    };
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == u'`') {
            const qsizetype end = closing(text, i + 1, QStringLiteral("`"));
            // closing gives either -1 or a position past i + 1, so checking for a positive value
            // is enough.
            if (end > 0) {
                flush();
                // Code content is taken as typed: markers inside backticks are not parsed, and the
                // span keeps the outer strong and emphasis.
                append(spans, {text.mid(i + 1, end - i - 1), strong, emphasis, true, {}});
                i = end + 1;
                continue;
            }
        } else if (text.mid(i, 2) == QStringLiteral("**")) {
            const qsizetype end = closing(text, i + 2, QStringLiteral("**"));
            if (end > 0) {
                flush();
                parseInto(text.mid(i + 2, end - i - 2), true, emphasis, spans);
                i = end + 2;
                continue;
            }
        } else if (c == u'*' || c == u'_') {
            const qsizetype end = closing(text, i + 1, QString(c));
            // An underscore inside a word is just an underscore.
            const bool wordInside = c == u'_' && i > 0 && text.at(i - 1).isLetterOrNumber();
            // A run is not emphasis when the opening marker is followed by a space ("* x*" stays
            // as typed) or is an underscore after a letter or digit ("snake_case_name" stays as
            // typed). The character after the marker always exists here, because end lies past it.
            if (end > 0 && !wordInside && !text.at(i + 1).isSpace()) {
                flush();
                parseInto(text.mid(i + 1, end - i - 1), strong, true, spans);
                i = end + 1;
                continue;
            }
        } else if (c == u'[') {
            const qsizetype close = text.indexOf(u']', i + 1);
            // A link needs a non-empty label and a "(" right after "]"; "[]" or "[a] (b)" stay as
            // typed.
            if (close > i + 1 && close + 1 < text.size() && text.at(close + 1) == u'(') {
                const qsizetype paren = text.indexOf(u')', close + 2);
                if (paren > close + 2) {
                    const QString target = text.mid(close + 2, paren - close - 2);
                    const QUrl url(target, QUrl::StrictMode);
                    // The target must parse as a strict URL and contain no space; if not, the "["
                    // is kept as a literal and the scan goes on from the next character. The label
                    // is not parsed for markers.
                    if (url.isValid() && !target.contains(u' ')) {
                        flush();
                        append(spans, {text.mid(i + 1, close - i - 1), strong, emphasis, false, url});
                        i = paren + 1;
                        continue;
                    }
                }
            }
        }
        // Any marker that did not form a run falls through to here and is kept as a literal
        // character.
        plain += c;
        ++i;
    }
    flush();
}

QString escapedKeepingSpaces(const QString& text)
{
    // Escaping comes first so the <br> and &nbsp; added next are not escaped themselves. Each pair
    // of spaces becomes "&nbsp; ", so four spaces become "&nbsp; &nbsp; " and keep their width in
    // rich text.
    QString html = text.toHtmlEscaped();
    html.replace(QStringLiteral("\n"), QStringLiteral("<br>"));
    html.replace(QStringLiteral("  "), QStringLiteral("&nbsp; "));
    return html;
}

} // namespace

std::vector<LinkedText::Span> LinkedText::parse(const QString& markdown)
{
    std::vector<Span> spans;
    parseInto(markdown, false, false, spans);
    return spans;
}

QString LinkedText::attributed(const QString& markdown, const QColor& linkColor)
{
    QString html;
    for (const Span& span : parse(markdown)) {
        QString piece = escapedKeepingSpaces(span.text);
        // Wrapping goes from the inside out: code, then italic, then bold, with the link
        // outermost, so a strong link comes out as <a ...><b>text</b></a>.
        if (span.code) {
            piece = QStringLiteral("<code>") + piece + QStringLiteral("</code>");
        }
        if (span.emphasis) {
            piece = QStringLiteral("<i>") + piece + QStringLiteral("</i>");
        }
        if (span.strong) {
            piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        }
        if (!span.url.isEmpty()) {
            // The encoded URL is HTML-escaped for the attribute, and the colour goes in as its
            // #rrggbb name.
            piece = QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration: underline;\">%3</a>")
                        .arg(span.url.toString(QUrl::FullyEncoded).toHtmlEscaped(), linkColor.name(), piece);
        }
        html += piece;
    }
    return html;
}

bool LinkedText::openInApp(const QUrl& url, const InAppLinkHandler& inApp)
{
    // Without a handler a typlark: link returns false, and activate passes it on to ExternalLinks
    // like any other link.
    if (url.scheme() == QStringLiteral("typlark") && inApp) {
        inApp(url);
        return true;
    }
    return false;
}

void LinkedText::activate(const QUrl& url) const
{
    if (!openInApp(url, m_inApp)) {
        // The result is ignored: with no opener installed, or when the opener refuses the link,
        // the click does nothing.
        ExternalLinks::open(url);
    }
}

LinkedText::LinkedText(const QString& markdown, const QFont& font, const ui::DynamicColor& color,
                       InAppLinkHandler inApp, QWidget* parent)
    : QWidget(parent)
    , m_inApp(std::move(inApp))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Any "[[" in the text switches the whole sentence to ui::KeySentence; m_label stays null, so
    // changeEvent never rewrites its text.
    if (markdown.contains(QStringLiteral("[["))) {
        m_keySentence = true;
        auto* sentence = new ui::KeySentence(markdown, 3, this);
        sentence->setFont(font);
        sentence->setTextColor(color);
        connect(sentence, &ui::KeySentence::linkActivated, this, [this](const QUrl& url) { activate(url); });
        layout->addWidget(sentence);
        return;
    }
    auto* label = new QLabel(this);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    // The label's links respond to mouse and keyboard but do not open by themselves; every click
    // goes through activate.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setOpenExternalLinks(false);
    ui::tintRole(*label, QPalette::WindowText, color);
    m_label = label;
    // The Markdown is kept so a palette change can build the rich text again with the new ink
    // colour.
    m_markdown = markdown;
    label->setText(attributed(markdown, ui::tokenColor(*this, ui::Palette::ink)));
    connect(label, &QLabel::linkActivated, this, [this](const QString& link) { activate(QUrl(link)); });
    layout->addWidget(label);
}

void LinkedText::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The links' colour is in the text itself: a new appearance writes it again.
    if (event->type() == QEvent::PaletteChange && m_label) {
        m_label->setText(attributed(m_markdown, ui::tokenColor(*this, ui::Palette::ink)));
    }
}

} // namespace typlark::app
