// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "core/SortSpec.h"

class QAbstractButton;

namespace typlark::app {

class SortPopover;

// The sort chip of an editor column header: a button naming the sort key,
// which opens a popover of keys under the chip, and a button that flips the
// direction. It edits one column's sort through a getter and a setter (the
// view wires them to the settings and the store) and keeps no copy of it.
class SortControl : public QWidget {
    Q_OBJECT
public:
    using Getter = std::function<core::SortSpec()>;
    using Setter = std::function<void(const core::SortSpec&)>;

    // compact: the chip shows no key word and names the key in its help.
    SortControl(Getter get, Setter set, bool compact = false, QWidget* parent = nullptr);
    ~SortControl() override;

    core::SortSpec spec() const { return m_get(); }
    void setSpec(const core::SortSpec& spec);
    bool compact() const { return m_compact; }

    // The same key in the other direction (the chip's second button and the
    // popover's direction row).
    void flip();
    // Another key starts in its natural direction; the current one changes
    // nothing.
    void choose(core::SortKey key);

    bool isOpen() const;
    void setOpen(bool open);
    // Drawn highlighted while the pointer is over it or the popover is open.
    bool isHighlighted() const { return m_hovering || isOpen(); }

    QAbstractButton* sortButton() const { return m_sortButton; }
    QAbstractButton* flipButton() const { return m_flipButton; }
    // Null while closed.
    SortPopover* popover() const { return m_popover; }

    // Re-reads the sort after it changed elsewhere (texts and glyphs).
    void refresh();

    // "Sorted by Name. Sort by something else" when compact, else "Sort by
    // something else".
    static QString sortHelp(const core::SortSpec& spec, bool compact);
    // Where a click on the flip button takes the sort ("Z to A").
    static QString flipHelp(const core::SortSpec& spec);

signals:
    // After every change the control made through its setter.
    void specEdited();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Getter m_get;
    Setter m_set;
    bool m_compact;
    bool m_hovering = false;
    QAbstractButton* m_sortButton = nullptr;
    QAbstractButton* m_flipButton = nullptr;
    QPointer<SortPopover> m_popover;
};

} // namespace typlark::app
