// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;

#include "ui/DynamicColor.h"

namespace typlark::app {

// Links with the application's own scheme open inside the application.
using InAppLinkHandler = std::function<void(const QUrl&)>;

// An explanatory sentence in inline Markdown: links are underlined in the
// ink colour and "typlark:" links go to the in-app handler, everything else
// to the desktop. A text with key-cap markup ("[[") is drawn as a key
// sentence instead.
class LinkedText : public QWidget {
public:
    struct Span {
        QString text;
        bool strong = false;
        bool emphasis = false;
        bool code = false;
        QUrl url; // empty unless a link
        bool operator==(const Span&) const = default;
    };

    LinkedText(const QString& markdown, const QFont& font, const ui::DynamicColor& color, InAppLinkHandler inApp,
               QWidget* parent = nullptr);

    // Inline syntax only: **strong**, *emphasis* or _emphasis_, `code` and
    // [label](target). Block syntax, unmatched markers and empty targets stay
    // as typed; line breaks and runs of spaces are kept.
    static std::vector<Span> parse(const QString& markdown);
    // The spans as rich text for a label, links underlined in `linkColor`.
    static QString attributed(const QString& markdown, const QColor& linkColor);
    // Sends a typlark: link to the handler (true); anything else is the
    // desktop's (false).
    static bool openInApp(const QUrl& url, const InAppLinkHandler& inApp);

    bool isKeySentence() const { return m_keySentence; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void activate(const QUrl& url) const;

    InAppLinkHandler m_inApp;
    QLabel* m_label = nullptr;
    QString m_markdown;
    bool m_keySentence = false;
};

} // namespace typlark::app
