// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace typlark::app {

// Watches the window a sheet hangs from and reports its content height when
// the sheet is shown and every time the parent is resized, so the sheet can
// cap its own height. A sheet with no parent window reports no height.
class SheetHost : public QObject {
public:
    using Report = std::function<void(QWidget* sheet, std::optional<int> parentHeight)>;

    SheetHost(QWidget& sheet, Report report);
    ~SheetHost() override;

    void setReport(Report report) { m_report = std::move(report); }

    // The largest height a sheet may take: the parent's content height less
    // 24 (never under 240); without one, the editor window's; else 536.
    static int tallest(std::optional<int> parentHeight);
    static int tallest(std::optional<int> parentHeight, std::optional<int> editorHeight);
    // The content height of the first editor window among the application's
    // windows, if there is one.
    static std::optional<int> editorHeight();

    // The editor window marks itself, so the sheets of other areas find it
    // without knowing its type.
    static void markEditorWindow(QWidget& window);
    // The first marked window among the application's windows (a shown one
    // when asked), if there is one.
    static QWidget* editorWindow(bool shownOnly);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    void report();

    QWidget& m_sheet;
    Report m_report;
    QPointer<QWidget> m_parent;
};

} // namespace typlark::app
