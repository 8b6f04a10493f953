// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/AppearancePane.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QSlider>
#include <QTextCursor>
#include <QTextEdit>

#include <cmath>

#include "app/common/SettingsRow.h"
#include "app/common/SettingsSection.h"
#include "app/settings/SavedToast.h"
#include "core/SnippetStore.h"
#include "ui/Appearance.h"
#include "ui/DeckSwitch.h"
#include "ui/Palette.h"
#include "ui/Panel.h"
#include "ui/RoleTint.h"
#include "ui/TokenLabel.h"
#include "ui/TokenText.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// Updates a switch from the stored settings with its signals blocked, so `refresh` does not fire
// `toggled`, which would call `edit` and write the store and show the toast again.
void setChecked(ui::DeckSwitch* control, bool on)
{
    const QSignalBlocker quiet(control);
    control->setChecked(on);
}

// Read-only text exactly as tall as its wrapped content.
class PreviewText : public QTextEdit {
public:
    // The document margin is zero, both scroll bars are off and the height policy is fixed, so
    // `fit` alone decides how tall the widget is and no text is ever scrolled out of sight.
    explicit PreviewText(QWidget* parent)
        : QTextEdit(parent)
    {
        setReadOnly(true);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        ui::clearGround(*this);
        document()->setDocumentMargin(0);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Any reflow of the document, such as new text or a new font, changes its size and so
        // calls `fit` again.
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { fit(); });
    }

    void fit()
    {
        // The text width is set to the viewport width before the height is read, so the wrapped
        // height matches the current width; for example a height of 37.2 becomes ceil 38 plus 2,
        // so 40.
        document()->setTextWidth(viewport()->width());
        const int tall = static_cast<int>(std::ceil(document()->size().height())) + 2;
        // An equal height is skipped, so `setFixedHeight` runs only when the content really grew
        // or shrank.
        if (height() != tall) {
            setFixedHeight(tall);
        }
    }

protected:
    // The base handler runs first so the viewport already has its new width when `fit` rewraps to
    // it.
    void resizeEvent(QResizeEvent* event) override
    {
        QTextEdit::resizeEvent(event);
        fit();
    }
};

} // namespace

// Builds the editor section (size slider with its label, two switches, preview) and the tray
// section; each control's change goes through `edit`, and `refresh` at the end fills every control
// from the stored settings.
AppearancePane::AppearancePane(SettingsServices& services, SavedToast& toast, QWidget* parent)
    : SettingsPage(services, toast, parent)
{
    auto* editor = new SettingsSection(
        QStringLiteral("The editor"),
        QStringLiteral("Snippet content only. Everything else in the window stays at the system size."), services.links,
        this);
    editor->setObjectName(QStringLiteral("editor"));

    auto* size = new SettingsRow(QStringLiteral("Text size"), std::nullopt, false, services.links);
    m_size = new QSlider(Qt::Horizontal);
    // Page step is 1 like single step, so every key press or click on the track moves one point
    // within 11 to 22.
    m_size->setRange(smallestSize, largestSize);
    m_size->setSingleStep(1);
    m_size->setPageStep(1);
    m_size->setFixedWidth(180);
    m_size->setAccessibleName(QStringLiteral("Text size"));
    m_sizeLabel = new ui::TokenLabel(QString(), ui::Typo::mono(), ui::Palette::ink);
    m_sizeLabel->setFixedWidth(44);
    m_sizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    size->addControl(m_size);
    size->addControl(m_sizeLabel);
    // Each value the slider passes through is stored; the label and preview are not touched here
    // but by `refresh` and `fillPreview`.
    connect(m_size, &QSlider::valueChanged, this,
            [this](int value) { edit([value](core::Settings& s) { s.appearance.editorFontSize = value; }); });
    editor->addLine(size);

    auto* mono = new SettingsRow(QStringLiteral("Monospaced content"),
                                 QStringLiteral("For a library that is mostly code."), false, services.links);
    m_monospaced = ui::brandSwitch(QStringLiteral("Monospaced content"));
    mono->addControl(m_monospaced);
    connect(m_monospaced, &QAbstractButton::toggled, this,
            [this](bool on) { edit([on](core::Settings& s) { s.appearance.editorMonospaced = on; }); });
    editor->addLine(mono);

    auto* tokens = new SettingsRow(QStringLiteral("Color the tokens"),
                                   QStringLiteral("{date}, {clipboard} and the rest, picked out as you type them."),
                                   false, services.links);
    m_tokens = ui::brandSwitch(QStringLiteral("Color the tokens"));
    tokens->addControl(m_tokens);
    connect(m_tokens, &QAbstractButton::toggled, this,
            [this](bool on) { edit([on](core::Settings& s) { s.appearance.highlightTokens = on; }); });
    editor->addLine(tokens);

    auto* panel = new ui::Panel(ui::Palette::field, 10);
    m_preview = new PreviewText(panel);
    m_preview->setAccessibleName(QStringLiteral("Preview"));
    panel->addWidget(m_preview, {});
    editor->addLine(panel);
    addPart(editor);

    auto* bar = new SettingsSection(QStringLiteral("The tray"), std::nullopt, services.links, this);
    bar->setObjectName(QStringLiteral("tray"));
    auto* count = new SettingsRow(QStringLiteral("Show the snippet count"),
                                  QStringLiteral("Beside the mark, so you can see the library is loaded at a glance."),
                                  false, services.links);
    m_count = ui::brandSwitch(QStringLiteral("Show the snippet count"));
    count->addControl(m_count);
    connect(m_count, &QAbstractButton::toggled, this,
            [this](bool on) { edit([on](core::Settings& s) { s.appearance.showCountInMenuBar = on; }); });
    bar->addLine(count);
    addPart(bar);

    // Runs last, once every control it fills exists.
    refresh();
}

QString AppearancePane::sizeLabel(double size)
{
    // A hand-edited file can hold anything: label the size the slider can show.
    const double shown = std::isfinite(size) ? std::clamp(size, double(smallestSize), double(largestSize))
                                             : core::AppearanceSettings::defaultFontSize;
    return QString::number(static_cast<int>(std::trunc(shown))) + QStringLiteral(" pt");
}

QString AppearancePane::shownSizeLabel() const
{
    return m_sizeLabel->text();
}

// The store is changed first, then the toast shows; `applyAppearance` is an optional hook and is
// skipped when unset.
void AppearancePane::edit(const std::function<void(core::Settings&)>& change)
{
    services().store->editSettings(change);
    toast().show();
    if (services().applyAppearance) {
        services().applyAppearance();
    }
}

void AppearancePane::refresh()
{
    const core::AppearanceSettings& look = services().store->settings().appearance;
    {
        // Blocks `valueChanged` so setting the slider does not call `edit` and write the store
        // back.
        const QSignalBlocker quiet(m_size);
        const double size = std::isfinite(look.editorFontSize) ? look.editorFontSize
                                                               : core::AppearanceSettings::defaultFontSize;
        // Same clamp as `sizeLabel`, and the cast truncates like its `trunc`, so a stored 14.9
        // puts the slider on 14 and the label on "14 pt".
        m_size->setValue(static_cast<int>(std::clamp(size, double(smallestSize), double(largestSize))));
    }
    // The label is built from the raw stored value, not the slider's, and `sizeLabel` applies the
    // same clamping.
    m_sizeLabel->setFullText(sizeLabel(look.editorFontSize));
    setChecked(m_monospaced, look.editorMonospaced);
    setChecked(m_tokens, look.highlightTokens);
    setChecked(m_count, look.showCountInMenuBar);
    fillPreview(look);
}

// The preview's colours were resolved when it was filled, so a palette change refills it, but only
// when the light or dark appearance actually differs from the one recorded. `m_preview` is null
// until the constructor creates it, hence the guard.
void AppearancePane::changeEvent(QEvent* event)
{
    SettingsPage::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_preview && services().store
        && ui::appearanceOf(*this) != m_previewAppearance) {
        fillPreview(services().store->settings().appearance);
    }
}

void AppearancePane::fillPreview(const core::AppearanceSettings& look)
{
    // The preview has its own, wider range: zero, negative and non-finite sizes fall back to the
    // default, and others are clamped to 1 to 200. A hand-edited 30 is therefore previewed at 30
    // points while the slider sits at 22.
    const double size = std::isfinite(look.editorFontSize) && look.editorFontSize > 0
        ? std::clamp(look.editorFontSize, 1.0, 200.0)
        : core::AppearanceSettings::defaultFontSize;
    const ui::Appearance appearance = ui::appearanceOf(*this);
    // Recorded for `changeEvent` to compare against.
    m_previewAppearance = appearance;
    m_preview->setFont(ui::Typo::font(
        size, QFont::Normal, look.editorMonospaced ? ui::Typo::Design::Monospaced : ui::Typo::Design::Default));
    QPalette pal = m_preview->palette();
    // The text colour is set explicitly from the ink resolved for this appearance rather than left
    // to the inherited palette.
    pal.setColor(QPalette::Text, ui::resolve(ui::Palette::ink, appearance));
    m_preview->setPalette(pal);
    // Cleared first so each fill replaces the sample rather than appending to it.
    m_preview->clear();
    QTextCursor cursor(m_preview->document());
    if (look.highlightTokens) {
        ui::TokenText::insert(cursor, sample, appearance);
    } else {
        cursor.insertText(sample);
    }
    // `m_preview` is only ever assigned a `PreviewText` in the constructor, which this cast
    // depends on; calling `fit` here sizes the widget to the new content straight away.
    static_cast<PreviewText*>(m_preview)->fit();
}

} // namespace typlark::app
