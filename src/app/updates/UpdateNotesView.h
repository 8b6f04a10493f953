// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QTextBrowser>
#include <QUrl>
#include <functional>
#include <optional>
#include <string>

namespace typlark::ui {
class ScrollFade;
}

namespace typlark::app::updates {

// Shows an update's release notes: an HTML document drawn as rich text with
// no scripts and no fetches from the network; images come only from the
// notes file's own folder. A followed link opens in the browser or mail
// program for http, https and mailto, and nowhere for anything else.
class UpdateNotesView : public QTextBrowser {
    Q_OBJECT
public:
    explicit UpdateNotesView(QWidget* parent = nullptr);
    ~UpdateNotesView() override;

    // Loads the document unless these are the bytes already shown, so a
    // redraw neither reloads nor loses the scroll position.
    void setNotes(const QByteArray& data, const std::optional<std::string>& encoding,
                  const std::optional<QString>& baseURL);

    // Whether a link may leave the view, and for where.
    static bool opensOutside(const QUrl& url);

    bool moreBelow() const;
    bool moreAbove() const;

    // Opens a permitted link; replaced in tests.
    std::function<void(const QUrl&)> openExternally;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    std::optional<QByteArray> m_loaded;
    std::optional<std::string> m_encoding;
    std::optional<QString> m_baseText;
    bool m_applying = false;
    QUrl m_base;
    std::unique_ptr<ui::ScrollFade> m_fade;
};

} // namespace typlark::app::updates
