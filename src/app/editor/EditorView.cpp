// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/EditorView.h"

#include "core/SnippetStore.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStandardPaths>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/editor/EditorColumns.h"
#include "app/editor/EditorModel.h"
#include "app/editor/EditorPane.h"
#include "app/editor/EditorSidebar.h"
#include "app/editor/FilterField.h"
#include "app/editor/SnippetListColumn.h"
#include "app/editor/SnippetListView.h"
#include "app/editor/SpellChecker.h"
#include "ui/Button.h"
#include "ui/FocusRing.h"
#include "ui/Hairline.h"
#include "ui/Metrics.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/SymbolIcons.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"
#include "ui/WindowMover.h"

namespace typlark::app {

namespace {

class TitleBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Same colour as the sidebar, so the title bar and the left column read as one surface.
        p.fillRect(rect(), ui::tokenColor(*this, ui::Palette::sidebar));
    }
};

// The "…" button: an ellipsis in a 30 by 28 outlined box.
class MoreButton : public QToolButton {
public:
    MoreButton()
    {
        setFixedSize(30, 28);
        setPopupMode(QToolButton::InstantPopup);
        setAccessibleName(QStringLiteral("More"));
        setToolTip(QStringLiteral("Find and Replace, import, export, packs, and the other windows"));
        // A Tab stop; a click leaves the focus where the user was.
        setFocusPolicy(Qt::TabFocus);
    }

    // Return opens the menu too, as Space does; opened from the keyboard, its
    // first row is chosen so the arrows and Return work at once.
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        // Only unmodified keys open the menu; Down opens it as well. Any other key gets the
        // button's default handling.
        if (event->modifiers() == Qt::NoModifier
            && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down)) {
            if (QMenu* items = menu()) {
                // aboutToShow slots run in connection order. The rebuild connected in makeTitleBar
                // runs first, so the first row picked here is from the fresh list. Single-shot
                // means a later mouse opening preselects nothing, and repeated key presses do not
                // pile up connections.
                connect(
                    items, &QMenu::aboutToShow, this,
                    [items] {
                        if (!items->actions().isEmpty()) {
                            items->setActiveAction(items->actions().front());
                        }
                    },
                    Qt::SingleShotConnection);
            }
            showMenu();
            event->accept();
            return;
        }
        QToolButton::keyPressEvent(event);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // A pressed button draws on the field colour, otherwise on the surface colour.
        ui::fillRounded(p, r, 6, ui::tokenColor(*this, isDown() ? ui::Palette::field : ui::Palette::surface));
        ui::strokeInside(p, r, 6, ui::tokenColor(*this, ui::Palette::control));
        ui::SymbolIcons::paint(p, QStringLiteral("ellipsis"), QRectF(r.center().x() - 6, r.center().y() - 6, 12, 12),
                               ui::tokenColor(*this, ui::Palette::ink));
        ui::paintFocusRing(p, *this, r, 6);
    }
};

bool focusIsText()
{
    const QWidget* focus = QApplication::focusWidget();
    // True only for Qt's three text editors; the delete shortcuts use it to leave those keys to
    // text editing.
    return qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QPlainTextEdit*>(focus)
        || qobject_cast<const QTextEdit*>(focus);
}

std::string userLocale()
{
    // LC_ALL wins over LANG. With LC_ALL unset and LANG "de_DE.UTF-8", the answer is
    // "de_DE.UTF-8". With both empty, it is QLocale's name in language_territory form.
    const QByteArray messages = qgetenv("LC_ALL").isEmpty() ? qgetenv("LANG") : qgetenv("LC_ALL");
    return messages.isEmpty() ? QLocale().name().toStdString() : messages.toStdString();
}

} // namespace

EditorView::EditorView(EditorModel& model, EditorLinks links, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_links(std::move(links))
{
    setObjectName(QStringLiteral("editorView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeTitleBar());
    column->addWidget(new ui::Hairline);

    auto* body = new QWidget;
    // Sidebar, list and pane each get a sizing rule; the hairlines between them get none.
    m_columns = new EditorColumns(body);
    m_sidebar = new EditorSidebar(m_model, m_links);
    m_list = new SnippetListColumn(m_model);
    m_pane = new EditorPane(m_model, nullptr);
    m_columns->addWidget(
        m_sidebar,
        EditorColumnSizing::shrinks(ui::Metrics::Editor::sidebarMinimumWidth, ui::Metrics::Editor::sidebarWidth));
    m_columns->addWidget(new ui::Hairline(true), std::nullopt);
    m_columns->addWidget(
        m_list, EditorColumnSizing::shrinks(ui::Metrics::Editor::listMinimumWidth, ui::Metrics::Editor::listWidth));
    m_columns->addWidget(new ui::Hairline(true), std::nullopt);
    // The pane takes whatever width the two shrinking columns leave.
    m_columns->addWidget(m_pane, EditorColumnSizing::fills(ui::Metrics::Editor::paneMinimumWidth));
    column->addWidget(body, 1);

    // Ctrl+N is the main menu's; these two are the editor's own. While a text
    // field has the focus it keeps the keys (it overrides them).
    auto* duplicateKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this);
    // Window context: the key works wherever the focus is in this window. Duplicate still checks
    // the button's state.
    duplicateKey->setContext(Qt::WindowShortcut);
    connect(duplicateKey, &QShortcut::activated, this, &EditorView::duplicate);
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        // Delete and Ctrl+Backspace delete snippets only when the focus is not in a text field, so
        // there they still edit text.
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (!focusIsText()) {
                remove();
            }
        });
    }

    loadSpelling();

    connect(&m_model, &EditorModel::selectionChanged, this, &EditorView::refreshButtons);
    connect(&m_model, &EditorModel::libraryChanged, this, &EditorView::refreshButtons);
    connect(&m_model, &EditorModel::searchChanged, this, [this] {
        const QString text = QString::fromStdString(m_model.search());
        // setText emits textChanged, which calls setSearch and raises searchChanged again. Equal
        // text stops that loop and leaves the cursor untouched.
        if (m_filter->edit()->text() != text) {
            m_filter->edit()->setText(text);
        }
    });
    connect(&m_model, &EditorModel::filterFocusRequestChanged, this, [this] {
        m_filter->edit()->setFocus(Qt::ShortcutFocusReason);
        m_filter->edit()->selectAll();
    });
    // Sets the buttons for the selection as it is before any signal arrives.
    refreshButtons();
}

EditorView::~EditorView()
{
    // The loader thread writes m_loaded under m_loadedMutex through this; joining here, before
    // members are destroyed, keeps it from writing into freed memory.
    m_spellingLoader.joinAll();
}

void EditorView::loadSpelling()
{
    // The pane shows its first snippet without underlines; they appear as
    // soon as the dictionary is read. The checker is only used on this
    // thread once handed over.
    // A view that goes first drops the answer (its guard), and the
    // destructor waits for the loader.
    m_spellingLoader.start([this, &scheduler = m_model.scheduler(), alive = m_guard.token(), locale = userLocale(),
                            words = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()
                                + "/Typlark/dictionary.txt"] {
        auto checker = std::make_unique<SpellChecker>(locale, words);
        {
            // takeSpelling reads m_loaded on the scheduler's thread, so both sides hold the mutex.
            std::lock_guard lock(m_loadedMutex);
            m_loaded = std::move(checker);
        }
        // Only the loader thread reaches this point; the post moves the hand-over to the
        // scheduler's thread. A view destroyed in between fails the alive check and takes nothing.
        scheduler.post([this, alive] {
            if (alive) {
                takeSpelling();
            }
        });
    });
}

void EditorView::takeSpelling()
{
    std::unique_ptr<SpellChecker> loaded;
    {
        std::lock_guard lock(m_loadedMutex);
        loaded = std::move(m_loaded);
    }
    // Null when the checker was already taken.
    if (loaded) {
        m_spelling = std::move(loaded);
        // The view keeps ownership in m_spelling; the pane receives only the raw pointer.
        m_pane->setSpelling(m_spelling.get());
    }
}

QWidget* EditorView::makeTitleBar()
{
    auto* bar = new TitleBar;
    bar->setObjectName(QStringLiteral("editorTitleBar"));
    bar->setFixedHeight(ui::Metrics::Editor::titleBarHeight);
    // A drag on the row, between its controls, moves the window.
    ui::movesWindowFromBackground(*bar);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(8);
    row->addWidget(new ui::TokenLabel(QStringLiteral("Typlark"), ui::Typo::bodySemibold(), ui::Palette::ink));
    row->addSpacing(8);
    const auto action = [&](const char* title, const char* symbol, const char* help, bool destructive) {
        auto* button = new ui::Button(QString::fromUtf8(title), ui::ButtonStyles::toolbar);
        button->setSymbol(QString::fromUtf8(symbol));
        button->setToolTip(QString::fromUtf8(help));
        button->setDestructive(destructive);
        // A Tab stop; a click leaves the focus where the user was.
        button->setFocusPolicy(Qt::TabFocus);
        row->addWidget(button);
        return button;
    };
    m_new = action("New Snippet", "square.and.pencil", "New Snippet (Ctrl+N)", false);
    // New Snippet is always enabled; Duplicate and Delete follow refreshButtons.
    connect(m_new, &QAbstractButton::clicked, this, [this] { m_model.newSnippet(); });
    m_duplicate = action("Duplicate", "plus.square.on.square", "Duplicate the selected snippet (Ctrl+D)", false);
    connect(m_duplicate, &QAbstractButton::clicked, this, &EditorView::duplicate);
    m_delete = action("Delete", "trash", "Delete the selected snippet (Ctrl+Backspace)", true);
    connect(m_delete, &QAbstractButton::clicked, this, &EditorView::remove);
    row->addStretch(1);
    m_filter = new FilterField;
    // Every edit of the filter becomes the model's search at once.
    connect(m_filter->edit(), &QLineEdit::textChanged, this,
            [this](const QString& text) { m_model.setSearch(text.toStdString()); });
    row->addWidget(m_filter);
    auto* more = new MoreButton;
    m_more = more;
    auto* menu = new QMenu(more);
    // The menu is rebuilt each time it opens, so Group Settings and Trigger Conflicts match the
    // current group and conflicts. The actions are reparented to this menu before the fresh one is
    // deleted; otherwise they would be deleted with it.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        QMenu* fresh = makeMoreMenu(menu);
        for (QAction* a : fresh->actions()) {
            a->setParent(menu);
            menu->addAction(a);
        }
        fresh->deleteLater();
    });
    more->setMenu(menu);
    row->addWidget(more);
    return bar;
}

QMenu* EditorView::makeMoreMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // Wraps a link that may be empty. The function is copied when the menu is built.
    const auto call = [](const std::function<void()>& f) {
        return [f] {
            if (f) {
                f();
            }
        };
    };
    menu->addAction(QStringLiteral("Find and Replace\u2026"), this,
                    [this] { m_model.setSheet(EditorSheet{EditorSheet::FindReplace{}}); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Import\u2026"), this, call(m_links.showImport));
    menu->addAction(QStringLiteral("Export\u2026"), this, call(m_links.showExport));
    menu->addSeparator();
    menu->addAction(QStringLiteral("Packs\u2026"), this,
                    [this] { m_model.setSheet(EditorSheet{EditorSheet::Packs{}}); });
    // Group Settings is offered only while a group is shown; its id is captured by value.
    if (const auto& id = m_model.groupID()) {
        menu->addAction(QStringLiteral("Group Settings\u2026"), this,
                        [this, id = *id] { m_model.setSheet(EditorSheet{EditorSheet::GroupSettings{id}}); });
    }
    menu->addAction(QStringLiteral("New Group"), this, [this] { m_model.newGroup(); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Expansion Log"), this, call(m_links.showLog));
    menu->addAction(QStringLiteral("Statistics"), this, call(m_links.showStatistics));
    // Listed only while any conflict exists; the number is of clusters, as in the sidebar.
    if (!m_model.conflicts().empty()) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Trigger Conflicts (%1)").arg(m_model.conflictClusters().size()), this,
                        [this] { m_model.setSheet(EditorSheet{EditorSheet::Issues{}}); });
    }
    return menu;
}

void EditorView::setVisible(bool visible)
{
    // The first selection comes before the children show: the list lays its
    // rows out as it appears, and would otherwise read the whole library
    // only to be narrowed to one group right after.
    if (visible && !isVisible()) {
        // Runs only on the hidden-to-visible step, not on repeated setVisible(true).
        m_model.selectFirstIfNeeded();
    }
    QWidget::setVisible(visible);
}

void EditorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model.selectFirstIfNeeded();
    // The list starts with the focus, so Ctrl+Z reaches the editor's undo
    // and not the filter's.
    if (!isAncestorOf(QApplication::focusWidget())) {
        m_list->view()->setFocus(Qt::OtherFocusReason);
    }
}

void EditorView::refreshButtons()
{
    // Both buttons are disabled for an empty selection, and also for one the model reports as
    // read-only.
    const bool usable = !m_model.selection().empty() && !m_model.selectionIsReadOnly();
    m_duplicate->setEnabled(usable);
    m_delete->setEnabled(usable);
}

void EditorView::duplicate()
{
    // The shortcuts come through here too, so the keys obey the same rule as the buttons.
    if (m_duplicate->isEnabled()) {
        m_model.duplicateSelection();
    }
}

void EditorView::remove()
{
    // Same check for delete: the key does nothing while the Delete button is disabled.
    if (m_delete->isEnabled()) {
        m_model.deleteSelection();
    }
}

} // namespace typlark::app
