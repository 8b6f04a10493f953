// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "app/expansion/FillInFormModel.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace typlark::ui {
class Button;
}

namespace typlark::app {

// The floating panel of a fill-in form: a tool window kept above the other
// applications' windows, placed at the caret. Tab and Shift-Tab cycle
// through the fields only (wrapping round), Return expands, Escape cancels,
// and closing it counts as Cancel.
class FormPanel final : public QWidget {
    Q_OBJECT
public:
    FormPanel(FormModel& model, std::function<void()> submit, std::function<void()> cancel);
    ~FormPanel() override;

    // The fields in reading order: hidden ones skipped; top edges within
    // 2 pixels count as one row, ordered left to right.
    QList<QWidget*> formFields() const;
    // The first text field or editor, else the first field.
    void focusFirstField();
    void moveFocus(bool forward);
    // The listed field that has or contains the focus, else none.
    QWidget* currentField() const;

    // Closes the panel for good, without reporting Cancel.
    void dismiss();

    QLabel* previewLabel() const { return m_preview; }
    // Sizes the field list to its rows, at most 320 pixels high.
    void fitFields();

    // The preview as shown: at most five lines; an empty preview keeps one
    // line's height with a single space.
    static QString shownPreview(const std::string& preview);

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildFields();
    QWidget* buildPreview();
    QWidget* buildFooter();
    QWidget* buildRow(const core::FormField& field);

    FormModel& m_model;
    std::function<void()> m_submit;
    std::function<void()> m_cancel;
    QLabel* m_preview = nullptr;
    QScrollArea* m_fields = nullptr;
    bool m_dismissed = false;
};

// Owns one form's panel. The pipeline creates it with the model and the two
// callbacks, calls present() and closes it after the first outcome.
class FormWindowController {
public:
    FormWindowController(FormModel& model, std::function<void()> submit, std::function<void()> cancel);
    ~FormWindowController();
    FormWindowController(const FormWindowController&) = delete;
    FormWindowController& operator=(const FormWindowController&) = delete;

    // Shows the panel at the caret rectangle (screen pixels) when known,
    // else centred on the screen under the pointer, and gives the first field
    // the focus once shown.
    void present(std::optional<QRect> caret = std::nullopt);
    void close();

    FormPanel* panel() const { return m_panel.get(); }

    // Where a panel of `size` goes for a caret on `screen`: below the caret,
    // or above it when there is no room below, kept on the screen.
    static QPoint placement(const QRect& caret, const QSize& size, const QRect& screen);

private:
    std::unique_ptr<FormPanel> m_panel;
};

} // namespace typlark::app
