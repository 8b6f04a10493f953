// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QLineEdit>

namespace typlark::app {

// The title bar's filter text: Escape empties it, a second Escape leaves
// the field; Escape never reaches the window (which would close).
class FilterEdit : public QLineEdit {
public:
    explicit FilterEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The filter box: a magnifying glass, the text and, while there is text, a
// clear button; 220 by 28 in the field frame.
class FilterField : public QWidget {
public:
    explicit FilterField(QWidget* parent = nullptr);

    FilterEdit* edit() const { return m_edit; }
    QAbstractButton* clearButton() const { return m_clear; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FilterEdit* m_edit;
    QAbstractButton* m_clear;
};

} // namespace typlark::app
