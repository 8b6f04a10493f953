// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>

#include <functional>
#include <optional>

#include "app/windows/SheetDialog.h"

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

namespace typlark::app {

class SheetHost;

// A sheet whose content scrolls between a header and a footer (the import
// and export sheets): its height follows the window it hangs from
// (SheetHost), and Return presses the button last named the default.
class ScrollingSheet : public SheetDialog {
public:
    // windowFound: told the window the sheet hangs from, each time it is
    // found again.
    ScrollingSheet(int width, std::function<void()> dismiss, QWidget* parent,
                   std::function<void(QWidget* window)> windowFound);
    ~ScrollingSheet() override;

    std::optional<int> parentHeight() const { return m_parentHeight; }

protected:
    void showEvent(QShowEvent* event) override;
    // Fits the sheet's height to its content and its parent.
    void refit();
    // What Return presses while no push button has the focus; none for
    // nothing.
    void setDefaultButton(QAbstractButton* button);
    QAbstractButton* defaultButton() const;

    // The sheet's column, without margins or spacing; the scrolling area is
    // the subclass's to place in it.
    QVBoxLayout& root() const { return *m_root; }
    QScrollArea& scroll() const { return *m_scroll; }

private:
    QVBoxLayout* m_root = nullptr;
    QScrollArea* m_scroll = nullptr;
    std::optional<int> m_parentHeight;
    SheetHost* m_host = nullptr;
    QPointer<QAbstractButton> m_default;
};

} // namespace typlark::app
