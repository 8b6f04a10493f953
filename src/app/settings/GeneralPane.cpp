// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/GeneralPane.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/common/SettingsRow.h"
#include "app/common/SettingsSection.h"
#include "app/settings/CompetitorBannerSlot.h"
#include "app/settings/SavedToast.h"
#include "app/settings/ShortcutSlot.h"
#include "core/FlightRecorder.h"
#include "core/SnippetStore.h"
#include "ui/Deck.h"
#include "ui/DeckSegmented.h"
#include "ui/DeckSelect.h"
#include "ui/DeckSwitch.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/SymbolIcons.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

using Theme = core::AppearanceSettings::Theme;

namespace {

// Paints one named symbol in a fixed 14 by 14 square. The colour is looked up from its palette
// token against this widget at every paint, so it is never held as a fixed colour.
class SymbolView : public QWidget {
public:
    SymbolView(QString symbol, ui::DynamicColor color, QWidget* parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
        , m_color(color)
    {
        // A fixed size lets the note line place the icon with Qt::AlignTop next to wrapping text,
        // and the icon keeps its shape.
        setFixedSize(14, 14);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        ui::SymbolIcons::paint(p, m_symbol, QRectF(rect()), ui::tokenColor(*this, m_color));
    }

private:
    QString m_symbol;
    ui::DynamicColor m_color;
};

// Blocks the switch's signals while refresh() sets it to the stored state. Without the blocker,
// each refresh would fire toggled, which stores the value again and shows the toast. For the login
// switch it would also call setLaunchAtLogin(), whose own refresh() would then toggle the switch
// again.
void setChecked(ui::DeckSwitch* control, bool on)
{
    const QSignalBlocker quiet(control);
    control->setChecked(on);
}

} // namespace

// The banner slot is added before any section, so it sits at the top of the page. It is hidden
// while shown() has no value, and it asks for a relayout whenever it changes. The four builders
// run in the order the sections appear. refresh() runs last and fills every control from the
// stored state.
GeneralPane::GeneralPane(SettingsServices& services, SavedToast& toast, QWidget* parent)
    : SettingsPage(services, toast, parent)
{
    m_competitor = new CompetitorBannerSlot(services, this);
    m_competitor->onChange = [this] { relayout(); };
    addPart(m_competitor);
    m_competitor->setVisible(m_competitor->shown().has_value());
    // The login state comes from the launchAtLogin service, not from the settings store. Without
    // that service it reads as off.
    m_launchAtLogin = services.launchAtLogin ? services.launchAtLogin() : false;
    buildStartup();
    buildAppearance();
    buildFeedback();
    buildShortcuts();
    refresh();
}

// Only drops the observer that buildShortcuts() connected when a shortcut service exists. After
// this, a later change on the shortcut can no longer call showNote() on a deleted pane.
GeneralPane::~GeneralPane()
{
    if (services().shortcut) {
        services().shortcut->changed.disconnect(m_shortcutObserver);
    }
}

void GeneralPane::buildStartup()
{
    // The startup section has the login row, then an error line that refresh() keeps hidden until
    // a change of the login item fails, then the taskbar row.
    m_startup = new SettingsSection(QStringLiteral("Startup"), std::nullopt, services().links, this);
    m_startup->setObjectName(QStringLiteral("startup"));
    auto* login = new SettingsRow(QStringLiteral("Launch at login"),
                                  QStringLiteral("Typlark starts with your computer so abbreviations work from the "
                                                 "first window."),
                                  false, services().links);
    m_login = ui::brandSwitch(QStringLiteral("Launch at login"));
    login->addControl(m_login);
    // The switch does not store anything itself. setLaunchAtLogin() decides, and its refresh() may
    // turn the switch back when the system refuses.
    connect(m_login, &QAbstractButton::toggled, this, [this](bool on) { setLaunchAtLogin(on); });
    m_startup->addLine(login);

    m_loginErrorText = new ui::TokenLabel(QString(), ui::Typo::caption(), ui::Palette::danger);
    m_loginErrorText->setWordWrap(true);
    m_startup->addLine(m_loginErrorText);

    auto* dock = new SettingsRow(QStringLiteral("Show in the taskbar and the app switcher"),
                                 QStringLiteral("The mark in the tray stays either way."), false, services().links);
    m_dock = ui::brandSwitch(QStringLiteral("Show in the taskbar and the app switcher"));
    dock->addControl(m_dock);
    // The pane does not edit the store here; it hands the value to setShowInDock when that service
    // exists. The toast is shown either way, and refresh() reads the switch back from
    // settings.showInDock.
    connect(m_dock, &QAbstractButton::toggled, this, [this](bool on) {
        if (services().setShowInDock) {
            services().setShowInDock(on);
        }
        toast().show();
    });
    m_startup->addLine(dock);
    addPart(m_startup);
}

void GeneralPane::buildAppearance()
{
    auto* section = new SettingsSection(
        QStringLiteral("Appearance"),
        QStringLiteral("Typlark's own windows and menu. The apps you expand into keep their own look."),
        services().links, this);
    section->setObjectName(QStringLiteral("appearance"));
    auto* row = new SettingsRow(QStringLiteral("Typlark's windows"), std::nullopt, false, services().links);
    std::vector<ui::DeckSegmented::Option> options;
    // There is one segment for each Theme case. The label comes from word() and the value is the
    // raw string, which the handler turns back into a Theme with fromRaw().
    for (const Theme theme : core::EnumTraits<Theme>::cases) {
        options.push_back({QString::fromUtf8(core::word(theme)), QString::fromUtf8(core::toRaw(theme))});
    }
    m_theme = new ui::DeckSegmented(QStringLiteral("Typlark's windows"), std::move(options), QVariant(), 260);
    row->addControl(m_theme);
    connect(m_theme, &ui::DeckSegmented::selectionChanged, this, [this](const QVariant& value) {
        const auto theme = core::fromRaw<Theme>(value.toString().toStdString());
        // A value that does not parse as a Theme is ignored: nothing is stored, nothing is
        // applied, and no toast is shown.
        if (!theme) {
            return;
        }
        // The theme is stored before applyAppearance runs. That call takes no argument, so it is
        // given nothing but what has already been written.
        services().store->editSettings([&](core::Settings& s) { s.appearance.theme = *theme; });
        if (services().applyAppearance) {
            services().applyAppearance();
        }
        toast().show();
    });
    section->addLine(row);
    addPart(section);
}

void GeneralPane::buildFeedback()
{
    auto* section = new SettingsSection(
        QStringLiteral("Expansion feedback"),
        QStringLiteral("A sound or a brief flash of the tray mark after each expansion."), services().links, this);
    section->setObjectName(QStringLiteral("feedback"));
    auto* sound = new SettingsRow(QStringLiteral("Sound"), std::nullopt, false, services().links);
    // "None", with the value "none", is always the first choice, even when there is no sound-list
    // service. Every other sound uses its name as both its value and its label.
    std::vector<ui::DeckSelect::Option> options{{QStringLiteral("none"), QStringLiteral("None")}};
    if (services().soundNames) {
        for (const std::string& name : services().soundNames()) {
            const QString q = QString::fromStdString(name);
            options.emplace_back(q, q);
        }
    }
    m_sound = new ui::DeckSelect(QVariant(), std::move(options), 260);
    sound->addControl(m_sound);
    connect(m_sound, &ui::DeckSelect::selectionChanged, this, [this](const QVariant& value) {
        const std::string name = value.toString().toStdString();
        // The pick is stored and confirmed before the preview plays, so a slow or failing preview
        // does not hold back the save.
        services().store->editSettings([&](core::Settings& s) { s.feedbackSound = name; });
        toast().show();
        // A preview of the pick; "none" plays nothing.
        if (name != "none" && services().playSound) {
            services().playSound(name);
        }
    });
    section->addLine(sound);

    auto* flash = new SettingsRow(QStringLiteral("Flash the tray mark"), std::nullopt, false, services().links);
    m_flash = ui::brandSwitch(QStringLiteral("Flash the tray mark"));
    flash->addControl(m_flash);
    connect(m_flash, &QAbstractButton::toggled, this, [this](bool on) {
        services().store->editSettings([&](core::Settings& s) { s.feedbackIconFlash = on; });
        toast().show();
    });
    section->addLine(flash);
    addPart(section);
}

void GeneralPane::buildShortcuts()
{
    m_shortcuts = new SettingsSection(QStringLiteral("Shortcuts"), std::nullopt, services().links, this);
    m_shortcuts->setObjectName(QStringLiteral("shortcuts"));
    auto* row = new SettingsRow(QStringLiteral("Search Snippets"),
                                QStringLiteral("Opens a search panel over whatever app you are typing in. Pick a "
                                               "snippet and it goes in at the caret, without switching apps."),
                                false, services().links);
    // The frame has the standard field width and starts with a stretch. The recorder, or the "Not
    // set" text, is therefore pushed to the right edge, in line with the other rows' controls.
    auto* frame = new QWidget;
    frame->setFixedWidth(ui::Deck::fieldWidth);
    auto* frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addStretch(1);
    if (services().shortcut) {
        frameLayout->addWidget(services().shortcut->makeRecorder(frame));
    } else {
        frameLayout->addWidget(new ui::TokenLabel(QStringLiteral("Not set"), ui::Typo::small(), ui::Palette::muted));
    }
    row->addControl(frame);
    m_shortcuts->addLine(row);

    // The note line starts with an empty layout. Only showNote() fills it, clears it and shows or
    // hides it.
    m_noteLine = new QWidget;
    auto* noteLayout = new QHBoxLayout(m_noteLine);
    noteLayout->setContentsMargins(0, 0, 0, 0);
    noteLayout->setSpacing(6);
    m_shortcuts->addLine(m_noteLine);
    if (services().shortcut) {
        // The conflict rows are added only when the service returns a widget for them.
        if (QWidget* rows = services().shortcut->makeConflictRows(nullptr)) {
            m_shortcuts->addLine(rows);
        }
        // The returned id is kept so that the destructor can disconnect this exact observer.
        m_shortcutObserver = services().shortcut->changed.connect([this] { showNote(); });
    }
    showNote();
    addPart(m_shortcuts);
}

// The note is rebuilt only when it changed, or when the line is still empty. On the first call
// both the shown note and the new one may be nullopt, and the zero count still lets it run so the
// line gets hidden.
void GeneralPane::showNote()
{
    const std::optional<QString> note = services().shortcut ? services().shortcut->autoPickNote() : std::nullopt;
    if (note == m_noteShown && m_noteLine->layout()->count() > 0) {
        return;
    }
    m_noteShown = note;
    QLayout* layout = m_noteLine->layout();
    // Old widgets are taken out of the layout and deleted later. The layout items themselves are
    // deleted right away.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (item->widget()) {
            item->widget()->deleteLater();
        }
        delete item;
    }
    if (note) {
        // This cast holds because buildShortcuts() created this layout as a QHBoxLayout.
        auto* box = static_cast<QHBoxLayout*>(layout);
        box->addWidget(new SymbolView(QStringLiteral("info.circle"), ui::Palette::accent, m_noteLine), 0, Qt::AlignTop);
        box->addWidget(new LinkedText(*note, ui::Typo::caption(), ui::Palette::ink, services().links, m_noteLine), 1);
    }
    m_shortcuts->setLineVisible(m_noteLine, note.has_value());
}

// Without a setter service nothing happens and refresh() is not called. Otherwise the state is
// read back from the system after the change, falling back to the requested value. A success
// clears the error, records the change and shows the toast. A failure keeps the error text, and
// the closing refresh() shows it and sets the switch to the state read back.
void GeneralPane::setLaunchAtLogin(bool on)
{
    if (!services().setLaunchAtLogin) {
        return;
    }
    const auto result = services().setLaunchAtLogin(on);
    m_launchAtLogin = services().launchAtLogin ? services().launchAtLogin() : on;
    if (result) {
        m_loginError.reset();
        if (services().recorder) {
            services().recorder->record(core::FlightKind::menu, on ? "launch at login on" : "launch at login off");
        }
        toast().show();
    } else {
        m_loginError = QStringLiteral("Could not change the autostart entry: ") + result.error();
    }
    refresh();
}

// refresh() only shows state: the switches go through the signal-blocking setChecked(). The login
// switch and its error line come from members that setLaunchAtLogin() keeps, not from the store.
void GeneralPane::refresh()
{
    const core::Settings& settings = services().store->settings();
    setChecked(m_login, m_launchAtLogin);
    m_loginErrorText->setFullText(m_loginError.value_or(QString()));
    m_startup->setLineVisible(m_loginErrorText, m_loginError.has_value());
    setChecked(m_dock, settings.showInDock);
    m_theme->setSelection(QString::fromUtf8(core::toRaw(settings.appearance.theme)));
    m_sound->setSelection(QString::fromStdString(settings.feedbackSound));
    setChecked(m_flash, settings.feedbackIconFlash);
}

} // namespace typlark::app
