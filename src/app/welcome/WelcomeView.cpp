// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/welcome/WelcomeView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "app/permissions/PermissionState.h"
#include "app/shortcuts/ShortcutConflictMonitor.h"
#include "app/welcome/WelcomePanes.h"
#include "core/SnippetStore.h"
#include "ui/Button.h"
#include "ui/Deck.h"
#include "ui/FocusRing.h"
#include "ui/Hairline.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/ScrollFade.h"
#include "ui/Semicolon.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

using namespace typlark::ui;

namespace {

// The dark block across the top; a faint line under it in the dark look.
class Rail : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Builds the welcome window: a dark rail of step chips at the top, a scroll area holding the
    // current step's pane, and a footer of navigation buttons. The view listens to the state, its
    // try-it model, the store, the shortcut monitor when given and the permission state, and every
    // notice merely queues one refresh on the event loop. refresh() rebuilds rail and footer when
    // a key of step, permission answer, shown steps and appearance changes, replaces the pane when
    // the step changes, then has the pane refresh itself. chipStatus() and footer() turn the step
    // list into what chips and buttons show, and every button steers through WelcomeState's go()
    // and move(), whose changed signal brings the next refresh.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), tokenColor(*this, Deck::inkBlock));
        if (appearanceOf(*this) == Appearance::Dark) {
            // In the dark look, a 1-pixel line at 16% of the on-ink colour marks the rail's bottom
            // edge.
            p.fillRect(QRect(0, height() - 1, width(), 1), withOpacity(tokenColor(*this, Deck::onInk), 0.16));
        }
    }
};

// One step on the rail: its glyph and title; the whole chip takes clicks.
class ChipButton : public QAbstractButton {
public:
    ChipButton(const QString& title, WelcomeView::Chip chip, QWidget* parent)
        : QAbstractButton(parent)
        , m_chip(chip)
    {
        setText(title);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setCheckable(false);
    }
    QSize sizeHint() const override
    {
        QFont bold = Typo::font(12, QFont::DemiBold);
        const int title = static_cast<int>(std::ceil(textWidth(bold, text())));
        // 10 padding, 15 for the glyph, 7 gap, the title, 10 padding; height 5 + 17 + 5 = 27. The
        // title is measured in demibold even for chips drawn normal, so a chip keeps its size when
        // it becomes current.
        return {10 + 15 + 7 + title + 10, 5 + 17 + 5};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor onInk = tokenColor(*this, Deck::onInk);
        const bool current = m_chip == WelcomeView::Chip::current;
        if (current) {
            fillRounded(p, QRectF(rect()), 7, withOpacity(onInk, 0.12));
        }
        if (showsFocus(*this)) {
            QPen pen(withOpacity(tokenColor(*this, Deck::orange), 0.9), 1.5);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // Inset by half the 1.5 pen width, so the stroke lies wholly inside the chip.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 7, 7);
        }
        QColor glyphColor;
        switch (m_chip) {
        case WelcomeView::Chip::current:
            glyphColor = tokenColor(*this, Deck::orange);
            break;
        case WelcomeView::Chip::missing:
            glyphColor = tokenColor(*this, Palette::warn);
            break;
        case WelcomeView::Chip::done:
            // Passed steps at 62% of on-ink, steps ahead fainter at 38%.
            glyphColor = withOpacity(onInk, 0.62);
            break;
        case WelcomeView::Chip::ahead:
            glyphColor = withOpacity(onInk, 0.38);
            break;
        }
        p.setFont(Deck::numeral());
        p.setPen(glyphColor);
        p.drawText(QRectF(10, 0, 15, height()), Qt::AlignVCenter | Qt::AlignLeft, WelcomeView::chipGlyph(m_chip));
        p.setFont(Typo::font(12, current ? QFont::DemiBold : QFont::Normal));
        p.setPen(withOpacity(onInk, current ? 1.0 : 0.7));
        // The title starts after the glyph column at x = 32, and width() - 32 is what remains.
        p.drawText(QRectF(10 + 15 + 7, 0, width() - 32, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    WelcomeView::Chip m_chip;
};

// The footer's sidebar-coloured ground, drawn so it follows the appearance.
class FooterGround : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), tokenColor(*this, Palette::sidebar));
    }
};

class BrandName : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {80, 21}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QFont f = Typo::font(16, QFont::Bold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
        p.setFont(f);
        p.setPen(tokenColor(*this, Deck::onInk));
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Typlark"));
    }
};

} // namespace

WelcomeView::Chip WelcomeView::chipStatus(const std::vector<WelcomePane>& panes, WelcomePane current, WelcomePane step,
                                          bool permissionsSatisfied)
{
    // Being the current step wins over every other status.
    if (step == current) {
        return Chip::current;
    }
    const auto at = std::find(panes.begin(), panes.end(), current);
    const auto mine = std::find(panes.begin(), panes.end(), step);
    // Steps before the current one count as passed, and with the current step not in the list,
    // every other step is ahead. With welcome, permissions, try it, done, the current at try it
    // and a permission missing: welcome is done, permissions missing, done ahead.
    if (at != panes.end() && mine < at) {
        if (step == WelcomePane::permissions && !permissionsSatisfied) {
            return Chip::missing;
        }
        return Chip::done;
    }
    return Chip::ahead;
}

QString WelcomeView::chipGlyph(Chip chip)
{
    switch (chip) {
    case Chip::done:
        return QStringLiteral("\u2713");
    case Chip::missing:
        return QStringLiteral("!");
    case Chip::current:
    case Chip::ahead:
        break;
    }
    // Current and ahead share the bullet; the chip's colour tells them apart.
    return QStringLiteral("\u2022");
}

WelcomeView::Footer WelcomeView::footer(const std::vector<WelcomePane>& panes, WelcomePane current,
                                        bool permissionsSatisfied, bool properPlace)
{
    Footer f;
    const auto at = std::find(panes.begin(), panes.end(), current);
    // A current step not in the list counts as the first, giving "Step 1 of N", and Back stays off
    // because it also needs the step found.
    const int index = at == panes.end() ? 0 : static_cast<int>(at - panes.begin());
    const int count = static_cast<int>(panes.size());
    const bool last = index == count - 1;
    // Skip Setup shows on every step but the last.
    f.skipSetup = !last;
    // With five steps and the current at index 2, this reads "Step 3 of 5".
    f.count = QStringLiteral("Step %1 of %2").arg(index + 1).arg(count);
    f.back = at != panes.end() && index > 0;
    if (last) {
        // On the last step the second button is the one with both flags set: Make My First Snippet
        // when every permission is granted, Finish Later when one is missing.
        if (permissionsSatisfied) {
            f.forward = {{QStringLiteral("Done"), false, false}, {QStringLiteral("Make My First Snippet"), true, true}};
        } else {
            f.forward = {{QStringLiteral("Make My First Snippet"), false, false},
                         {QStringLiteral("Finish Later"), true, true}};
        }
    } else if (current == WelcomePane::permissions && !permissionsSatisfied) {
        // On the permissions step with one missing, Skip for Now is the only forward button, both
        // flags off.
        f.forward = {{QStringLiteral("Skip for Now"), false, false}};
    } else if (current == WelcomePane::welcome && !properPlace) {
        // When properPlace is false, the first step's Continue carries only one of the two flags
        // that the ordinary Continue below sets.
        f.forward = {{QStringLiteral("Continue"), false, true}};
    } else {
        f.forward = {{QStringLiteral("Continue"), true, true}};
    }
    return f;
}

WelcomeView::WelcomeView(WelcomeState& state, WelcomeHooks hooks, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_hooks(std::move(hooks))
{
    setFixedSize(size);
    setAutoFillBackground(true);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("welcomeContent"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    scrollFade(*m_scroll, Palette::paper, 84);
    m_layout->addWidget(m_scroll, 1);

    // Every source shares one handler, so a burst of notices from a single action costs one
    // refresh.
    const auto later = [this] { scheduleRefresh(); };
    m_stateChanged = m_state.changed.subscribe(later);
    m_tryItChanged = m_state.tryIt().changed.subscribe(later);
    // The kind of store change is ignored; any change may alter the samples or examples shown.
    m_storeChanged = m_state.services().store.changed.subscribe([later](core::StoreChange) { later(); });
    if (m_hooks.shortcuts) {
        m_shortcutsChanged = m_hooks.shortcuts->changed.subscribe(later);
    }
    if (auto* permissions = m_state.permissions()) {
        m_permissionObserver = permissions->addObserver(later);
    }
    // Built once here, so rail, pane and footer exist before the window shows.
    refresh();
}

WelcomeView::~WelcomeView()
{
    // The observer added in the constructor is taken off the same permission state.
    if (auto* permissions = m_state.permissions()) {
        permissions->removeObserver(m_permissionObserver);
    }
}

void WelcomeView::scheduleRefresh()
{
    if (m_refreshQueued) {
        return;
    }
    // refresh() clears the flag first, so a notice arriving during a refresh queues a fresh one.
    m_refreshQueued = true;
    // After the click or edit that led here has finished with its widgets.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void WelcomeView::refresh()
{
    m_refreshQueued = false;

    const bool satisfied = m_state.permissionsSatisfied();
    // Current step, y or n for permissions, each shown step's number, then d or l: "2y01234l" is
    // the try-it step, all granted, five steps, light look.
    QString chrome = QString::number(static_cast<int>(m_state.pane())) + (satisfied ? u'y' : u'n');
    for (const auto pane : m_state.panes()) {
        chrome += QString::number(static_cast<int>(pane));
    }
    chrome += appearanceOf(*this) == Appearance::Dark ? u'd' : u'l';
    if (chrome != m_chrome || !m_rail) {
        m_chrome = chrome;
        for (QPointer<QWidget>* old : {&m_rail, &m_footer}) {
            if (*old) {
                (*old)->hide();
                (*old)->deleteLater();
            }
        }
        m_rail = buildRail();
        // Index 0 puts the rail above the scroll area; the footer is appended below it.
        m_layout->insertWidget(0, m_rail);
        m_footer = buildFooter();
        m_layout->addWidget(m_footer);
        m_rail->show();
        m_footer->show();
    }

    bool fresh = false;
    // The pane is replaced only when the step changes, so refreshes on the same step keep its
    // widgets and what was typed in them.
    if (!m_pane || m_paneKind != m_state.pane()) {
        if (m_pane) {
            m_pane->hide();
            m_pane->deleteLater();
        }
        m_paneKind = m_state.pane();
        m_pane = makePane(m_state.pane());
        auto* holder = new QWidget;
        holder->setAutoFillBackground(false);
        auto* padding = new QVBoxLayout(holder);
        // 22 pixels each side, 20 above and 16 below; the stretch under the pane keeps a short
        // pane at the top.
        padding->setContentsMargins(22, 20, 22, 16);
        padding->setSpacing(0);
        padding->addWidget(m_pane);
        padding->addStretch(1);
        // The scroll area deletes its previous holder when handed the new one.
        m_scroll->setWidget(holder);
        // A new step starts scrolled to its top.
        m_scroll->verticalScrollBar()->setValue(0);
        fresh = true;
    }
    m_pane->refresh();
    // Focus moves only into a newly made pane, so ordinary refreshes never take focus from where
    // the user is.
    if (QWidget* first = fresh ? m_pane->firstFocus() : nullptr) {
        first->setFocus(Qt::OtherFocusReason);
    }
}

QWidget* WelcomeView::buildRail()
{
    auto* rail = new Rail(this);
    rail->setObjectName(QStringLiteral("welcomeRail"));
    auto* column = new QVBoxLayout(rail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Linux keeps the desktop's own title bar: the brand row is simply the
    // rail's first row.
    auto* brand = new QWidget(rail);
    auto* brandRow = new QHBoxLayout(brand);
    brandRow->setContentsMargins(16, 10, 16, 2);
    brandRow->setSpacing(8);
    auto* mark = new Semicolon(1, Deck::orange, brand);
    mark->setFixedSize(8, 21);
    brandRow->addWidget(mark);
    brandRow->addWidget(new BrandName(brand));
    brandRow->addStretch(1);
    brand->setAccessibleName(QStringLiteral("Typlark"));
    column->addWidget(brand);

    auto* chips = new QHBoxLayout;
    chips->setContentsMargins(12, 4, 12, 10);
    chips->setSpacing(6);
    const auto panes = m_state.panes();
    for (const auto pane : panes) {
        const Chip chip = chipStatus(panes, m_state.pane(), pane, m_state.permissionsSatisfied());
        auto* button = new ChipButton(QString::fromStdString(welcomePaneTitle(pane)), chip, rail);
        button->setObjectName(QStringLiteral("chip%1").arg(static_cast<int>(pane)));
        // Each chip asks the state for its step; go() ignores the step already shown and any step
        // not in panes().
        connect(button, &QAbstractButton::clicked, this, [this, pane] { m_state.go(pane); });
        chips->addWidget(button);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    return rail;
}

QWidget* WelcomeView::buildFooter()
{
    auto* box = new FooterGround(this);
    box->setObjectName(QStringLiteral("welcomeFooter"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new Hairline(false, box));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(22, 13, 22, 13);
    row->setSpacing(10);
    column->addLayout(row);

    const auto spec = footer(m_state.panes(), m_state.pane(), m_state.permissionsSatisfied(), m_hooks.properPlace);
    if (spec.skipSetup) {
        auto* skip = new Button(QStringLiteral("Skip Setup"), LinkButtonStyle{false}, box);
        // The wording depends on whether the tray is there to bring the window back.
        skip->setToolTip(m_hooks.trayAvailable
                             ? QStringLiteral("Closes this window. The tray mark brings it back under Welcome Tour.")
                             : QStringLiteral("Closes this window. Starting Typlark again opens the editor."));
        connect(skip, &QAbstractButton::clicked, this, [this] {
            if (m_hooks.close) {
                m_hooks.close();
            }
        });
        row->addWidget(skip);
    }
    row->addStretch(1);
    row->addSpacing(12);
    auto* count = new TokenLabel(spec.count, Deck::numeral(), Palette::muted, box);
    count->setObjectName(QStringLiteral("stepCount"));
    row->addWidget(count);
    if (spec.back) {
        auto* back = new Button(QStringLiteral("Back"), SecondaryButtonStyle{}, box);
        connect(back, &QAbstractButton::clicked, this, [this] { m_state.move(-1); });
        row->addWidget(back);
    }
    for (const auto& each : spec.forward) {
        auto* button = new Button(
            each.text, each.primary ? ButtonStyle(PrimaryButtonStyle{}) : ButtonStyle(SecondaryButtonStyle{}), box);
        button->setObjectName(QStringLiteral("footer ") + each.text);
        if (each.isDefault) {
            button->setProperty("welcomeDefault", true);
        }
        // Only Finish Later gets a tooltip here, worded by whether the tray is there.
        if (each.text == QStringLiteral("Finish Later")) {
            button->setToolTip(m_hooks.trayAvailable
                                   ? QStringLiteral("Closes this window. Typlark reminds you of the switches still "
                                                    "off, and the tray mark brings this back under Welcome Tour.")
                                   : QStringLiteral("Closes this window. Typlark reminds you of the switches still "
                                                    "off."));
        }
        const QString text = each.text;
        // Buttons are told apart by their text, so these labels must match footer()'s: Make My
        // First Snippet, Done and Finish Later; any other label, Continue or Skip for Now, steps
        // forward by one.
        connect(button, &QAbstractButton::clicked, this, [this, text] {
            if (text == QStringLiteral("Make My First Snippet")) {
                makeFirstSnippet();
            } else if (text == QStringLiteral("Done") || text == QStringLiteral("Finish Later")) {
                if (m_hooks.close) {
                    m_hooks.close();
                }
            } else {
                m_state.move(1);
            }
        });
        row->addWidget(button);
    }
    return box;
}

void WelcomeView::makeFirstSnippet()
{
    // The welcome window closes before the new snippet is asked for; either hook may be unset.
    if (m_hooks.close) {
        m_hooks.close();
    }
    if (m_hooks.newSnippet) {
        m_hooks.newSnippet();
    }
}

WelcomePaneView* WelcomeView::makePane(WelcomePane pane)
{
    switch (pane) {
    case WelcomePane::welcome:
        return makeWelcomePaneOne(m_state, m_hooks);
    case WelcomePane::permissions:
        return makeWelcomePermissions(m_state, m_hooks);
    case WelcomePane::tryIt:
        return makeWelcomeTryIt(m_state, m_hooks);
    case WelcomePane::starters:
        return makeWelcomeStarters(m_state, m_hooks);
    case WelcomePane::done:
        return makeWelcomeDone(m_state, m_hooks);
    }
    // Reached only for a value outside the named cases, which gets the first step's pane.
    return makeWelcomePaneOne(m_state, m_hooks);
}

} // namespace typlark::app
