// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/MainMenu.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>
#include <QUndoStack>

namespace typlark::app {

namespace {

// The focused widget answers edit commands, as a responder chain would.
void toFocus(const char* method)
{
    // The call is made by name on the focused widget; a widget with no such invokable method, or
    // no focus at all, makes the command do nothing.
    if (QWidget* focus = QApplication::focusWidget()) {
        QMetaObject::invokeMethod(focus, method);
    }
}

bool focusIsText()
{
    const QWidget* focus = QApplication::focusWidget();
    // Only Qt's three text editing widgets count as text fields here; any other focused widget
    // lets the window's stack answer.
    return qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus)
        || qobject_cast<const QPlainTextEdit*>(focus);
}

// The active window's own undo stack (its "undoStack" property) answers Undo
// and Redo unless a text field has focus: the field's own undo comes first.
QUndoStack* windowUndoStack()
{
    const QWidget* window = QApplication::activeWindow();
    if (!window || focusIsText()) {
        return nullptr;
    }
    // The property must hold a QObject* that is a QUndoStack; a missing property or any other
    // object gives null, and the focused widget is asked instead.
    return qobject_cast<QUndoStack*>(window->property("undoStack").value<QObject*>());
}

void undo()
{
    if (QUndoStack* stack = windowUndoStack()) {
        stack->undo();
    } else {
        toFocus("undo");
    }
}

void redo()
{
    if (QUndoStack* stack = windowUndoStack()) {
        stack->redo();
    } else {
        toFocus("redo");
    }
}

void pastePlain()
{
    QWidget* focus = QApplication::focusWidget();
    // The clipboard's plain text() is what gets inserted, so any rich content is dropped; with no
    // text field in focus nothing happens.
    const QString text = QApplication::clipboard()->text();
    if (auto* edit = qobject_cast<QTextEdit*>(focus)) {
        edit->insertPlainText(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        plain->insertPlainText(text);
    } else if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        line->insert(text);
    }
}

void deleteSelection()
{
    QWidget* focus = QApplication::focusWidget();
    if (auto* edit = qobject_cast<QTextEdit*>(focus)) {
        edit->textCursor().removeSelectedText();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        plain->textCursor().removeSelectedText();
    } else if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        // QLineEdit::del removes the selection, or with none the character after the cursor.
        line->del();
    } else if (focus && focus->metaObject()->indexOfMethod("deleteSelection()") >= 0) {
        // A list that deletes its rows (the editor's snippets).
        QMetaObject::invokeMethod(focus, "deleteSelection");
    }
}

// An empty function gives a disabled item; the run is copied into the handler, which checks it
// again before calling, and the connection ends with the menu.
QAction* add(QMenu* menu, const QString& title, const std::function<void()>& run, const QKeySequence& keys = {})
{
    QAction* action = menu->addAction(title);
    action->setShortcut(keys);
    action->setEnabled(static_cast<bool>(run));
    QObject::connect(action, &QAction::triggered, menu, [run] {
        if (run) {
            run();
        }
    });
    return action;
}

} // namespace

const char* MainMenu::expansionTitle(bool enabled)
{
    // The title names what choosing the item will do: while expansion is on, it offers to pause
    // it.
    return enabled ? "Pause Expansion" : "Resume Expansion";
}

// The keys are the Linux desktop's own (what Qt's X11 scheme gives each
// standard command), written out so they hold under every platform theme.
QMenuBar* MainMenu::build(const MainMenuActions& a, QWidget* parent)
{
    auto* bar = new QMenuBar(parent);

    QMenu* app = bar->addMenu(QStringLiteral("&Typlark"));
    add(app, QStringLiteral("About Typlark"), a.about);
    add(app, QStringLiteral("Check for Updates\u2026"), a.checkForUpdates);
    app->addSeparator();
    add(app, QStringLiteral("Settings\u2026"), a.settings, QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // The text first assumes expansion is on and is set right just below and again each time the
    // menu opens; a missing expansionEnabled callback counts as off, giving "Resume Expansion".
    QAction* pause = add(app, QString::fromLatin1(expansionTitle(true)), a.toggleExpansion);
    QObject::connect(app, &QMenu::aboutToShow, app, [pause, enabled = a.expansionEnabled] {
        pause->setText(QString::fromLatin1(expansionTitle(enabled && enabled())));
    });
    pause->setText(QString::fromLatin1(expansionTitle(a.expansionEnabled && a.expansionEnabled())));
    app->addSeparator();
    add(app, QStringLiteral("Quit Typlark"), a.quit, QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    add(file, QStringLiteral("New Snippet"), a.newSnippet, QKeySequence(Qt::CTRL | Qt::Key_N));
    add(file, QStringLiteral("Open Editor"), a.openEditor, QKeySequence(Qt::CTRL | Qt::Key_E));
    file->addSeparator();
    add(file, QStringLiteral("New Group"), a.newGroup);
    file->addSeparator();
    add(file, QStringLiteral("Import\u2026"), a.importSnippets);
    add(file, QStringLiteral("Export\u2026"), a.exportSnippets);
    file->addSeparator();
    add(
        file, QStringLiteral("Close Window"),
        [] {
            // Closing the active window this way goes through its closeEvent, so an
            // EscapableWindow in full screen leaves full screen before it closes.
            if (QWidget* window = QApplication::activeWindow()) {
                window->close();
            }
        },
        QKeySequence(Qt::CTRL | Qt::Key_W));

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    QAction* undoItem = add(edit, QStringLiteral("Undo"), undo, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction* redoItem = add(edit, QStringLiteral("Redo"), redo, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // "Undo Delete “Sig”" while the window's stack would answer.
    QObject::connect(edit, &QMenu::aboutToShow, edit, [undoItem, redoItem] {
        // While a text field has focus the stack is null and the items read just "Undo" and
        // "Redo", matching what undo() and redo() will do then.
        const QUndoStack* stack = windowUndoStack();
        // The stack's own text is appended: an undo text of "Delete “Sig”" gives "Undo Delete
        // “Sig”".
        undoItem->setText(stack && stack->canUndo() ? QStringLiteral("Undo ") + stack->undoText()
                                                    : QStringLiteral("Undo"));
        redoItem->setText(stack && stack->canRedo() ? QStringLiteral("Redo ") + stack->redoText()
                                                    : QStringLiteral("Redo"));
    });
    edit->addSeparator();
    add(
        edit, QStringLiteral("Cut"), [] { toFocus("cut"); }, QKeySequence(Qt::CTRL | Qt::Key_X));
    add(
        edit, QStringLiteral("Copy"), [] { toFocus("copy"); }, QKeySequence(Qt::CTRL | Qt::Key_C));
    add(
        edit, QStringLiteral("Paste"), [] { toFocus("paste"); }, QKeySequence(Qt::CTRL | Qt::Key_V));
    add(edit, QStringLiteral("Paste as Plain Text"), pastePlain, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    add(edit, QStringLiteral("Delete"), deleteSelection);
    add(
        edit, QStringLiteral("Select All"), [] { toFocus("selectAll"); }, QKeySequence(Qt::CTRL | Qt::Key_A));
    edit->addSeparator();
    QMenu* find = edit->addMenu(QStringLiteral("Find"));
    QAction* findItem = add(
        find, QStringLiteral("Find\u2026"),
        [] {
            // The editor window answers by focusing its filter field.
            if (QWidget* window = QApplication::activeWindow()) {
                // A window with no focusFilter method ignores the call, so Find does nothing
                // there.
                QMetaObject::invokeMethod(window, "focusFilter");
            }
        },
        QKeySequence(Qt::CTRL | Qt::Key_F));
    // Shown disabled while the window says it cannot focus its filter (a
    // sheet is up); enabled again on closing, so the key is never left dead.
    QObject::connect(find, &QMenu::aboutToShow, find, [findItem] {
        bool can = true;
        QWidget* window = QApplication::activeWindow();
        // A window without canFocusFilter leaves can at true; otherwise Q_RETURN_ARG writes the
        // window's answer into can.
        if (window && window->metaObject()->indexOfMethod("canFocusFilter()") >= 0) {
            QMetaObject::invokeMethod(window, "canFocusFilter", Q_RETURN_ARG(bool, can));
        }
        findItem->setEnabled(can);
    });
    // Re-enabling on hide keeps Ctrl+F working once the menu is closed, since the shortcut of a
    // disabled action does not fire.
    QObject::connect(find, &QMenu::aboutToHide, find, [findItem] { findItem->setEnabled(true); });
    add(find, QStringLiteral("Find and Replace\u2026"), a.findReplace, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    find->addSeparator();
    add(find, QStringLiteral("Search Snippets\u2026"), a.searchSnippets);

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    add(view, QStringLiteral("Expansion Log"), a.expansionLog, QKeySequence(Qt::CTRL | Qt::Key_L));
    add(view, QStringLiteral("Statistics"), a.statistics);
    add(view, QStringLiteral("Suggestions"), a.suggestions);
    view->addSeparator();
    add(
        view, QStringLiteral("Full Screen"),
        [] {
            if (QWidget* window = QApplication::activeWindow()) {
                // XOR switches only the full-screen bit and keeps the rest: Maximized becomes
                // Maximized with full screen, and pressing again gives back Maximized.
                window->setWindowState(window->windowState() ^ Qt::WindowFullScreen);
            }
        },
        QKeySequence(Qt::Key_F11));

    QMenu* window = bar->addMenu(QStringLiteral("&Window"));
    add(
        window, QStringLiteral("Minimize"),
        [] {
            if (QWidget* w = QApplication::activeWindow()) {
                w->showMinimized();
            }
        },
        QKeySequence(Qt::CTRL | Qt::Key_M));
    add(window, QStringLiteral("Maximize"), [] {
        if (QWidget* w = QApplication::activeWindow()) {
            // The same XOR toggle, here of the maximised bit alone.
            w->setWindowState(w->windowState() ^ Qt::WindowMaximized);
        }
    });

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    add(help, QStringLiteral("Typlark Help"), a.help, QKeySequence(Qt::Key_F1));
    add(help, QStringLiteral("Typlark Website"), a.website);

    // F10 opens the first menu, as on the desktop's other windows; the
    // arrows and Escape take it from there.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), bar, nullptr, nullptr, Qt::WindowShortcut);
    QObject::connect(f10, &QShortcut::activated, bar, [bar] {
        if (!bar->actions().isEmpty()) {
            // Making the first top-level action active opens the first menu; an empty bar ignores
            // the key.
            bar->setActiveAction(bar->actions().constFirst());
        }
    });
    return bar;
}

} // namespace typlark::app
