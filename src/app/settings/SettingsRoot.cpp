// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/SettingsRoot.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/settings/SavedLabel.h"
#include "app/settings/SettingsRail.h"
#include "app/settings/SettingsState.h"
#include "app/settings/TyplarkPageGuide.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/Hairline.h"
#include "ui/Masthead.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/ScrollFade.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// A row holding the widget at most `column` wide at the leading edge, with
// the given padding.
QWidget* columned(QWidget* content, QMargins padding, QWidget* parent)
{
    // The content gets stretch 1 and is capped at column, and the trailing stretch of 0 takes only
    // the width beyond that cap, so wide windows leave the space at the trailing side.
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(padding);
    row->setSpacing(0);
    content->setParent(holder);
    content->setMaximumWidth(SettingsRoot::column);
    row->addWidget(content, 1);
    row->addStretch(0);
    return holder;
}

} // namespace

// The layout is rail, hairline, then the page column: masthead, scroll area, hairline and footer.
// The signals are connected before the first buildPage.
SettingsRoot::SettingsRoot(SettingsState& state, SettingsServices& services, PageRegistry pages, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_services(services)
    , m_pages(std::move(pages))
{
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // For example, version "1.2" and build "45" give "v1.2 · build 45".
    const QString version = QStringLiteral("v") + QString::fromStdString(services.version) + QStringLiteral(" · build ")
        + QString::fromStdString(services.build);
    m_rail = new SettingsRail(state, tabs(), version, services.shortcut, this);
    row->addWidget(m_rail);
    row->addWidget(new ui::Hairline(true, this));

    auto* page = new QWidget(this);
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The SavedLabel in the masthead follows the state's toast.
    m_masthead = new ui::Masthead(QStringLiteral("Settings"), QString(), new SavedLabel(state.toast()));
    stack->addWidget(columned(m_masthead, QMargins(28, 30, 28, 0), page));

    m_scroll = new QScrollArea(page);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_pageHolder = new QWidget;
    // This name lets a scroll target point at the holder itself; scrollTargetChanged treats it as
    // offset 0.
    m_pageHolder->setObjectName(QStringLiteral("settings-top"));
    auto* holderRow = new QHBoxLayout(m_pageHolder);
    holderRow->setContentsMargins(28, 20, 28, 26);
    holderRow->setSpacing(0);
    // The stretch starts at index 0; buildPage inserts each page at index 0, ahead of it.
    holderRow->addStretch(0);
    m_scroll->setWidget(m_pageHolder);
    ui::scrollFade(*m_scroll, ui::Palette::paper, 84);
    stack->addWidget(m_scroll, 1);
    // The animation drives the vertical scroll bar's value property directly; scrolling() reports
    // whether it is running.
    m_scrollAnimation = new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this);
    // The animation length is read from the scrollDuration constant.
    m_scrollAnimation->setDuration(static_cast<int>(scrollDuration.count()));
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);

    auto* footer = new QWidget;
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->setSpacing(16);
    m_summary = new ui::TokenLabel(QString(), ui::Typo::small(), ui::Palette::muted, footer);
    m_summary->setWordWrap(true);
    footerRow->addWidget(m_summary, 1);
    footerRow->addSpacing(8);
    auto* help = new ui::Button(QStringLiteral("How this page works"), ui::ButtonStyles::textLink, footer);
    help->setSymbol(QStringLiteral("questionmark.circle"));
    help->setFont(ui::Typo::small());
    connect(help, &QAbstractButton::clicked, this, [this] { m_state.setShowingHelp(true); });
    footerRow->addWidget(help);
    stack->addWidget(new ui::Hairline(false, page));
    stack->addWidget(columned(footer, QMargins(28, 12, 28, 12), page));
    row->addWidget(page, 1);

    connect(&state, &SettingsState::tabChanged, this, [this] { tabChanged(); });
    connect(&state, &SettingsState::scrollTargetChanged, this, [this] { scrollTargetChanged(); });
    connect(&state, &SettingsState::showingHelpChanged, this, [this](bool showing) { showingHelpChanged(showing); });
    buildPage();
}

std::vector<SettingsTab> SettingsRoot::tabs() const
{
    std::vector<SettingsTab> shown;
    // Order comes from SettingsTabs::all, not the registry, and only registered tabs are kept, so
    // the rail never lists a tab without a page.
    for (const SettingsTab tab : SettingsTabs::all) {
        if (m_pages.contains(tab)) {
            shown.push_back(tab);
        }
    }
    return shown;
}

SettingsTab SettingsRoot::shownTab(SettingsTab tab) const
{
    // A tab with no factory falls back to general. If general is unregistered too, buildPage still
    // sets general's title and summary but builds no page.
    return m_pages.contains(tab) ? tab : SettingsTab::general;
}

QString SettingsRoot::titleShown() const
{
    return m_masthead->titleLabel()->text();
}

QString SettingsRoot::summaryShown() const
{
    return m_summary->text();
}

bool SettingsRoot::scrolling() const
{
    return m_scrollAnimation->state() == QAbstractAnimation::Running;
}

void SettingsRoot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (onTabShown) {
        // The raw tab is reported on each show of the root as well as on each tab change.
        onTabShown(SettingsTabs::toRaw(m_state.tab()));
    }
}

void SettingsRoot::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Some texts take their colours when built: a new theme builds the page
    // again, where it was scrolled to.
    if (event->type() == QEvent::PaletteChange && m_page) {
        const SettingsTab shown = shownTab(m_state.tab());
        // A palette change rebuilds only when the appearance or the tab differs from what the page
        // was built with; other palette changes keep the page.
        if (m_pageAppearance != ui::appearanceOf(*this) || m_pageTab != shown) {
            const int at = m_scroll->verticalScrollBar()->value();
            buildPage();
            // Posted layout requests are flushed so the new page has its height before the old
            // offset is put back; otherwise the scroll bar's range would clamp it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            m_scroll->verticalScrollBar()->setValue(at);
        }
    }
}

void SettingsRoot::buildPage()
{
    const SettingsTab tab = shownTab(m_state.tab());
    m_masthead->titleLabel()->setFullText(SettingsTabs::title(tab));
    m_summary->setFullText(SettingsTabs::summary(tab));
    // The old page is hidden and its pointer cleared first, so an unregistered tab leaves m_page
    // null and the holder empty.
    if (m_page) {
        m_page->hide();
        m_page->deleteLater();
        m_page = nullptr;
    }
    const auto it = m_pages.find(tab);
    if (it == m_pages.end()) {
        return;
    }
    // The factory parents the page to the holder. Appearance and tab are recorded so changeEvent
    // can tell whether a rebuild is needed.
    m_page = it->second(m_services, m_state.toast(), m_pageHolder);
    m_pageAppearance = ui::appearanceOf(*this);
    m_pageTab = tab;
    m_page->setMaximumWidth(column);
    auto* holderRow = static_cast<QHBoxLayout*>(m_pageHolder->layout());
    holderRow->insertWidget(0, m_page, 1);
    m_page->show();
}

void SettingsRoot::tabChanged()
{
    // A tab change closes any open guide, reports the tab, builds the new page and jumps to the
    // top, stopping any running scroll.
    m_state.setShowingHelp(false);
    if (onTabShown) {
        onTabShown(SettingsTabs::toRaw(m_state.tab()));
    }
    buildPage();
    m_scrollAnimation->stop();
    m_scroll->verticalScrollBar()->setValue(0);
}

void SettingsRoot::scrollTargetChanged()
{
    const std::optional<QString> target = m_state.scrollTarget();
    if (!target) {
        return;
    }
    // The target is the holder when it names the holder, otherwise a part of the current page, and
    // null when there is no page or no such part.
    QWidget* part = *target == m_pageHolder->objectName() ? m_pageHolder : m_page ? m_page->part(*target) : nullptr;
    if (part) {
        // Lay out first, so a page built a moment ago has its real geometry.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The offset is in holder coordinates, including the holder's 20 top margin. It is then
        // clamped: a part at 360 with a maximum of 200 scrolls to 200.
        const int top = part == m_pageHolder ? 0 : part->mapTo(m_pageHolder, QPoint(0, 0)).y();
        QScrollBar* bar = m_scroll->verticalScrollBar();
        m_scrollAnimation->stop();
        m_scrollAnimation->setStartValue(bar->value());
        m_scrollAnimation->setEndValue(std::clamp(top, bar->minimum(), bar->maximum()));
        m_scrollAnimation->start();
    }
    // The target is one-shot and cleared whether or not it was found; a notification caused by
    // clearing stops at the empty-target return.
    m_state.setScrollTarget(std::nullopt);
}

void SettingsRoot::showingHelpChanged(bool showing)
{
    if (!showing) {
        if (m_guide) {
            // m_guide is cleared and the guide disconnected before closing, so its finished
            // handler does not run for a close started here.
            TyplarkPageGuide* guide = m_guide;
            m_guide = nullptr;
            guide->disconnect(this);
            guide->close();
        }
        return;
    }
    // With a guide already open, a second request does nothing.
    if (m_guide) {
        return;
    }
    const SettingsTab tab = shownTab(m_state.tab());
    // Tabs picked inside the guide pass through shownTab, so the guide cannot select a tab without
    // a page.
    auto* guide = new TyplarkPageGuide(
        tab, [this](SettingsTab other) { m_state.setTab(shownTab(other)); }, m_services.links, window());
    // The guide deletes itself on close, and the finished handler drops the pointer and turns the
    // help state off.
    guide->setAttribute(Qt::WA_DeleteOnClose);
    guide->setWindowModality(Qt::WindowModal);
    connect(guide, &QDialog::finished, this, [this] {
        m_guide = nullptr;
        m_state.setShowingHelp(false);
    });
    m_guide = guide;
    // open() shows the guide window-modal and returns at once; the result arrives through
    // finished.
    guide->open();
}

} // namespace typlark::app
