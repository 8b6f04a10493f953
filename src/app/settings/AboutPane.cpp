// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/AboutPane.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/common/LibraryRow.h"
#include "app/common/SettingsRow.h"
#include "app/common/SettingsSection.h"
#include "app/settings/RestoreSheet.h"
#include "app/settings/SavedToast.h"
#include "app/settings/UpdatesSection.h"
#include "core/SnippetStore.h"
#include "ui/Button.h"
#include "ui/Deck.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/Semicolon.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// The application's mark: the orange semicolon on the ink block.
class AppMark : public QWidget {
public:
    // Fixed at 96 by 96 because paintEvent draws at hard-coded coordinates that assume this size.
    explicit AppMark(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(96, 96);
    }

protected:
    // Draws an 88 by 88 rounded block (inset 4 px on each side, corner radius 20), then a
    // semicolon in a 24 by 60 box at (36, 18). Its centre, 36 + 12 = 48 and 18 + 30 = 48, is the
    // middle of the 96 px widget.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Both colours are always resolved for the dark appearance, so the mark looks the same
        // whatever appearance the rest of the page uses.
        p.setBrush(ui::resolve(ui::Deck::inkBlock, ui::Appearance::Dark));
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 20, 20);
        ui::Semicolon::paint(p, QRectF(36, 18, 24, 60), ui::resolve(ui::Deck::orange, ui::Appearance::Dark));
    }
};

QString hostOf(const char* address)
{
    return QUrl(QString::fromLatin1(address)).host();
}

} // namespace

// Adds the header, the update section, "Your data", the privacy section and the footer in that
// order, and addPart's order is the page's top-to-bottom order. The closing refresh() fills the
// backup count and the Restore button's state before the page is first shown.
AboutPane::AboutPane(SettingsServices& services, SavedToast& toast, QWidget* parent)
    : SettingsPage(services, toast, parent)
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(18);
    headerRow->addWidget(new AppMark(header), 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(6);
    words->addWidget(new ui::TokenLabel(QStringLiteral("Typlark"), ui::Typo::headline(), ui::Palette::ink, header));
    // An empty version or build shows as "0", so the line reads "v0 · build 0" rather than leaving
    // gaps.
    const QString version = QString::fromStdString(services.version.empty() ? "0" : services.version);
    const QString build = QString::fromStdString(services.build.empty() ? "0" : services.build);
    auto* versionLine = new ui::TokenLabel(QStringLiteral("v%1 · build %2").arg(version, build), ui::Typo::body(),
                                           ui::Palette::muted, header);
    versionLine->setObjectName(QStringLiteral("version"));
    // Selectable so the version and build can be copied from the page.
    versionLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    words->addWidget(versionLine);
    auto* links = new QHBoxLayout;
    links->setSpacing(10);
    // Builds a link button that opens the given address when clicked. It does nothing when no
    // openWeb handler is set.
    auto web = [this, header](const QString& label, const char* address) {
        auto* link = new ui::Button(label, ui::LinkButtonStyle{true}, header);
        connect(link, &QAbstractButton::clicked, this, [this, address] {
            if (this->services().openWeb) {
                this->services().openWeb(QUrl(QString::fromLatin1(address)));
            }
        });
        return link;
    };
    links->addWidget(web(hostOf(productSite), productSite));
    links->addWidget(new ui::TokenLabel(QStringLiteral("·"), ui::Typo::body(), ui::Palette::muted, header));
    links->addWidget(web(QStringLiteral("by Fernquist"), makerSite));
    links->addStretch(1);
    words->addLayout(links);
    words->addSpacing(4);
    words->addWidget(new ui::TokenLabel(QStringLiteral("Text expansion that keeps your snippets on your computer."),
                                        ui::Typo::small(), ui::Palette::muted, header));
    headerRow->addLayout(words, 1);
    addPart(header);

    m_updates = new UpdatesSection(services, toast, this);
    addPart(m_updates);

    auto* data = new SettingsSection(QStringLiteral("Your data"), std::nullopt, services.links, this);
    data->setObjectName(QStringLiteral("data"));
    // Prefers the handler that reveals several paths. When only the single-path handler exists, it
    // is wrapped to reveal just the first path of the list.
    LibraryRow::Reveal reveal = services.revealItems;
    if (!reveal && services.reveal) {
        reveal = [single = services.reveal](const QStringList& paths) { single(paths.front()); };
    }
    m_library = new LibraryRow(*services.store, std::move(reveal), services.links);
    data->addLine(m_library);

    m_backups = new SettingsRow(QStringLiteral("Backups"), QString(), false, services.links);
    m_restore = new ui::Button(QStringLiteral("Restore…"), ui::SecondaryButtonStyle{170});
    // The returned sheet is not needed here. openRestore itself handles the case of no backups.
    connect(m_restore, &QAbstractButton::clicked, this, [this] { openRestore(); });
    m_backups->addControl(m_restore);
    data->addLine(m_backups);
    addPart(data);

    auto* leaves = new SettingsSection(QStringLiteral("What leaves this computer"), std::nullopt, services.links, this);
    leaves->setObjectName(QStringLiteral("privacy"));
    auto* words2 = new QWidget;
    auto* column = new QVBoxLayout(words2);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* first = new ui::TokenLabel(QStringLiteral("Out of the box, one thing leaves this computer: the daily update "
                                                    "check, which sends the version number and nothing else."),
                                     ui::Typo::small(), ui::Palette::ink);
    first->setWordWrap(true);
    column->addWidget(first);
    column->addWidget(new LinkedText(
        QStringLiteral("Everything else is off until you turn it on: [sync](typlark://settings/sync) through CouchDB "
                       "or a folder you choose, and [AI snippets](typlark://settings/advanced) with your own key. No "
                       "analytics, no crash reports, no account."),
        ui::Typo::small(), ui::Palette::muted, services.links));
    leaves->addLine(words2);
    addPart(leaves);

    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->setSpacing(4);
    footerRow->addWidget(new ui::TokenLabel(QStringLiteral("Made with care by a small team at"), ui::Typo::caption(),
                                            ui::Palette::muted, footer));
    auto* maker = new ui::Button(QStringLiteral("Fernquist"), ui::LinkButtonStyle{true}, footer);
    maker->setFont(ui::Typo::caption());
    connect(maker, &QAbstractButton::clicked, this, [this] {
        if (this->services().openWeb) {
            this->services().openWeb(QUrl(QString::fromLatin1(makerSite)));
        }
    });
    footerRow->addWidget(maker);
    footerRow->addStretch(1);
    addPart(footer);
    refresh();
}

// Returns null and opens nothing when there is no backups hook or it lists none. Otherwise the
// sheet is parented to the top-level window, deleted on close, and opened with QDialog::open,
// which makes it window-modal.
RestoreSheet* AboutPane::openRestore()
{
    if (!services().backups || services().backups().empty()) {
        return nullptr;
    }
    RestoreSheet::Hooks hooks;
    hooks.backups = services().backups;
    hooks.restore = services().restoreBackup;
    auto* sheet = new RestoreSheet(std::move(hooks), window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The backup count changes after a restore (its "before-restore" backup).
    connect(sheet, &QDialog::finished, this, [self = QPointer<AboutPane>(this)] {
        if (self) {
            self->refresh();
        }
    });
    sheet->open();
    return sheet;
}

// Refreshes the update and library rows first, then recounts backups. Without a backups hook the
// count is 0 and Restore is disabled. With 3 backups the detail ends "3 on disk." and Restore is
// enabled.
void AboutPane::refresh()
{
    m_updates->refresh();
    m_library->refresh();
    const std::size_t count = services().backups ? services().backups().size() : 0;
    m_backups->setDetail(
        QStringLiteral("Daily, kept 30 days, and one before every import and restore. %1 on disk.").arg(count));
    m_restore->setEnabled(count > 0);
}

} // namespace typlark::app
