// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace typlark::ui {
class TokenLabel;
} // namespace typlark::ui

namespace typlark::app {

class PaletteModel;
class PaletteRow;

// The floating search palette: a frameless 600 × 420 window with the query
// field, the ranked rows and a footer of key hints. It takes the keyboard
// when shown (X11 has no panel that gets keys without focus); the controller
// gives focus back to the window it was opened over.
class PaletteWindow : public QWidget {
public:
    PaletteWindow(PaletteModel& model, std::function<std::size_t()> librarySize, QWidget* parent = nullptr);

    // Escape, and the window losing the keyboard to another one.
    std::function<void()> onEscape;
    std::function<void()> onLostFocus;
    // The Search Snippets shortcut pressed while the palette holds the
    // keyboard (the desktop-wide grab never sees it then): it acts when its
    // key comes up, as the desktop-wide one does.
    std::function<bool(const QKeyEvent& event)> isToggleShortcut;
    std::function<void()> onToggleShortcut;

    // Redraws from the model (it calls this through its onChange).
    void refresh();
    // Puts the keyboard into the query field.
    void focusQuery();

    QLineEdit* queryField() const { return m_query; }
    std::vector<PaletteRow*> rows() const { return m_rows; }
    QString footerStatus() const;
    QString emptyText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    bool handleKey(QKeyEvent* event);
    bool handleKeyRelease(QKeyEvent* event);
    void applyColors();
    void scrollToSelection(std::size_t previous);

    PaletteModel& m_model;
    std::function<std::size_t()> m_librarySize;
    QLineEdit* m_query;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QWidget* m_emptyBox;
    ui::TokenLabel* m_empty;
    ui::TokenLabel* m_expandHint;
    ui::TokenLabel* m_status;
    std::vector<PaletteRow*> m_rows;
    std::size_t m_shownSelection = 0;
    // The key of the toggle shortcut while it is held down.
    std::optional<int> m_toggleKey;
    int m_shownGeneration = -1;
};

} // namespace typlark::app
