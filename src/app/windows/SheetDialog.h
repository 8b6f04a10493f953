// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace typlark::app {

// The frame of every sheet, the editor's and the import and export sheets:
// a window-modal dialog on the editor window, a fixed width, the paper
// ground, and the keys of every sheet (SheetKeys): Escape and Ctrl+W run the
// cancel action (else dismiss it), Return presses the focused push button,
// else runs the default action. Closing it any way calls `dismiss`, which
// clears the editor's sheet (or drops the import or export sheet); its
// owner then takes the dialog down.
class SheetDialog : public QDialog {
    Q_OBJECT
public:
    SheetDialog(int width, std::function<void()> dismiss, QWidget* editorWindow);

    // Return (and Enter) runs it; without one Return does nothing.
    void setDefaultAction(std::function<void()> action) { m_defaultAction = std::move(action); }
    // Escape and Ctrl+W run it; without one they dismiss the sheet.
    void setCancelAction(std::function<void()> action) { m_cancelAction = std::move(action); }
    // The control that has the focus when the sheet shows; without one, the
    // first control in the Tab order.
    void setFirstFocus(QWidget* widget) { m_firstFocus = widget; }

    // Clears the editor's sheet.
    void dismiss();
    // The editor window's height, none when the sheet has no editor window.
    std::optional<int> editorHeight() const;

    // A title in the headline style, as every sheet begins.
    static QLabel* title(const QString& text, QWidget* parent);

    // The height of every sheet whose content scrolls: as tall as its layout
    // wants with `scroll`'s content laid out at the sheet's width, up to
    // `tallest`; beyond that the content scrolls.
    void fitHeight(QScrollArea& scroll, int tallest);

protected:
    // Where the keyboard focus is, to find it again once a sheet has made
    // its content anew: the same control by its name, else the first one.
    struct FocusMark {
        bool inside = false;
        QString name;
    };
    FocusMark markFocus() const;
    void restoreFocus(const FocusMark& mark);

    // The closing row of a sheet that only shows and edits in place: a
    // "Done" button on the right that dismisses it, as Return does.
    void addDoneRow(QVBoxLayout& column);

    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    QWidget* firstControl() const;

    std::function<void()> m_dismiss;
    std::function<void()> m_defaultAction;
    std::function<void()> m_cancelAction;
    QPointer<QWidget> m_firstFocus;
    bool m_dismissed = false;
};

} // namespace typlark::app
