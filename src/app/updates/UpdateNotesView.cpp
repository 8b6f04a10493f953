// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateNotesView.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextDocument>

#include "core/AtomicFile.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/ScrollFade.h"

#include "app/windows/ExternalLinks.h"

namespace typlark::app::updates {

namespace {

// Fits the page to the panel: its own colours give way to the panel's, and
// the version heading the page repeats is hidden.
const char* const panelStyle = "body { margin: 12px 16px; } h2 { margin-top: 4px; }";

} // namespace

// Links are never followed inside the view. anchorClicked resolves each one against the notes'
// base and hands only http, https and mailto targets to openExternally, which tests may replace.
UpdateNotesView::UpdateNotesView(QWidget* parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    // The panel's rounded surface shows through.
    viewport()->setAutoFillBackground(false);
    applyColors();
    setAccessibleName(QStringLiteral("Release notes"));
    document()->setDefaultStyleSheet(QString::fromLatin1(panelStyle));
    openExternally = [](const QUrl& url) { ExternalLinks::open(url); };
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        const QUrl resolved = m_base.isValid() ? m_base.resolved(url) : url;
        if (opensOutside(resolved) && openExternally) {
            openExternally(resolved);
        }
    });
    // The fade takes the surface colour so it blends into the panel, and moreAbove and moreBelow
    // read their answers from it.
    m_fade = std::make_unique<ui::ScrollFade>(*this, ui::Palette::surface, 84);
}

UpdateNotesView::~UpdateNotesView() = default;

bool UpdateNotesView::opensOutside(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

void UpdateNotesView::setNotes(const QByteArray& data, const std::optional<std::string>& encoding,
                               const std::optional<QString>& baseURL)
{
    // Only the bytes are compared, so a new encoding or base that arrives with identical bytes is
    // ignored.
    if (m_loaded && *m_loaded == data) {
        return;
    }
    m_loaded = data;
    m_encoding = encoding;
    m_baseText = baseURL;
    // Without a base, about:blank keeps m_base valid but not a local file, so loadResource refuses
    // every image.
    m_base = baseURL ? QUrl(*baseURL) : QUrl(QStringLiteral("about:blank"));
    // The charset is trimmed and stripped of quotes, so ' "iso-8859-1" ' becomes iso-8859-1. An
    // unknown name falls back to decoding as UTF-8.
    const QByteArray name = encoding ? QByteArray::fromStdString(*encoding).trimmed().replace('"', "") : "utf-8";
    QStringDecoder decoder(name.constData());
    QString text = decoder.isValid() ? decoder.decode(data) : QString::fromUtf8(data);
    // Rich text has no display:none, so the version line the page repeats
    // is taken out here.
    static const QRegularExpression version(
        QStringLiteral(R"(<(\w+)[^>]*\bclass\s*=\s*["'][^"']*\bver\b[^"']*["'][^>]*>.*?</\1\s*>)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Removes every element whose class attribute includes the word ver, from its opening tag to
    // the first closing tag of the same name.
    text.remove(version);
    setHtml(text);
}

QVariant UpdateNotesView::loadResource(int type, const QUrl& name)
{
    // Images only, and only from the notes file's own folder: the notes
    // never make the application fetch anything.
    if (type != QTextDocument::ImageResource || !m_base.isLocalFile()) {
        return {};
    }
    const QUrl resolved = m_base.resolved(name);
    if (!resolved.isLocalFile()) {
        return {};
    }
    const QString folder = QFileInfo(m_base.toLocalFile()).absolutePath();
    const QFileInfo file(resolved.toLocalFile());
    // The image's canonical folder must equal the notes file's folder exactly, which refuses
    // subfolders and ".." escapes. Missing files and symbolic links are refused too.
    if (file.canonicalPath() != QFileInfo(folder).canonicalFilePath() || !file.isFile() || file.isSymLink()) {
        return {};
    }
    // The read is given a limit of 8 MiB.
    const auto bytes = core::AtomicFile::readRegular(file.absoluteFilePath().toStdString(), 8 * 1024 * 1024);
    // A failed read yields an empty byte array rather than an empty variant.
    return bytes ? QByteArray::fromStdString(*bytes) : QByteArray();
}

void UpdateNotesView::applyColors()
{
    // Colours are read from the palette tokens on each call, so a theme change picks up the new
    // ink and link colours.
    const QString ink = ui::tokenColor(*this, ui::Palette::ink).name();
    const QString link = ui::tokenColor(*this, ui::Palette::link).name();
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, QColor(ink));
    setPalette(pal);
    document()->setDefaultStyleSheet(QString::fromLatin1(panelStyle) + QStringLiteral(" a { color: %1; }").arg(link));
    if (m_loaded) {
        // The document takes its link colour when it is set.
        const QByteArray bytes = *m_loaded;
        // Resetting m_loaded first gets past setNotes' same-bytes check, so the page is rebuilt.
        m_loaded.reset();
        setNotes(bytes, m_encoding, m_baseText);
    }
}

void UpdateNotesView::changeEvent(QEvent* event)
{
    QTextBrowser::changeEvent(event);
    // applyColors calls setPalette, which sends another PaletteChange, and m_applying stops that
    // from recursing.
    if (event->type() == QEvent::PaletteChange && !m_applying) {
        m_applying = true;
        applyColors();
        m_applying = false;
    }
}

bool UpdateNotesView::moreBelow() const
{
    return m_fade->below();
}

bool UpdateNotesView::moreAbove() const
{
    return m_fade->above();
}

} // namespace typlark::app::updates
