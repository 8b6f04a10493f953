// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLayout>

#include <vector>

#include "app/editor/EditorColumnWidths.h"

namespace typlark::app {

// The editor's three columns and their hairlines side by side, edge to edge,
// each given the full height; the widths come from editorColumnWidths. A
// widget added without a sizing keeps its own width.
class EditorColumns : public QLayout {
public:
    explicit EditorColumns(QWidget* parent = nullptr);
    ~EditorColumns() override;

    void addWidget(QWidget* widget, std::optional<EditorColumnSizing> sizing);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    // The widths the children get for an available width (none: ideal).
    std::vector<int> widths(std::optional<int> width) const;

private:
    struct Child {
        QLayoutItem* item = nullptr;
        std::optional<EditorColumnSizing> sizing;
    };
    std::vector<Child> m_children;
};

} // namespace typlark::app
