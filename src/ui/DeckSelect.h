// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

namespace typlark::ui {

// A pull-down select in the field frame: the current title and an up-down
// chevron; a click opens the menu of options, the current one checked.
class DeckSelect : public QAbstractButton {
    Q_OBJECT
public:
    using Option = std::pair<QVariant, QString>;

    DeckSelect(const QVariant& selection, std::vector<Option> options, std::optional<int> width = std::nullopt,
               QWidget* parent = nullptr);

    QVariant selection() const { return m_selection; }
    // Changes the selection from outside; emits nothing.
    void setSelection(const QVariant& value);
    void setOptions(std::vector<Option> options);
    // The title of the first option equal to the selection, or empty.
    QString current() const;
    // Whether the menu item of an option carries the checkmark.
    bool isChecked(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user chose an option from the menu.
    void selectionChanged(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openMenu();

    QVariant m_selection;
    std::vector<Option> m_options;
    std::optional<int> m_width;
};

} // namespace typlark::ui
