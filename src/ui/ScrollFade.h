// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include "ui/DynamicColor.h"

class QAbstractScrollArea;

namespace typlark::ui {

class FadeOverlay;

// Fades the edges of a vertical scroll area into the ground colour where
// content lies beyond them; a bottom fade of 60 pixels or more also carries
// a "More below" pill. The fades let clicks through. Item views should
// scroll per pixel so the 6-pixel thresholds mean pixels.
class ScrollFade : public QObject {
public:
    ScrollFade(QAbstractScrollArea& area, const DynamicColor& ground, int depth);

    bool below() const { return m_below; }
    bool above() const { return m_above; }
    int depth() const { return m_depth; }
    // Whether the bottom fade carries the pill.
    bool showsPill() const { return m_depth >= 60; }

    // The edge flags of a vertical scroll position: more than 6 pixels of
    // content below the visible area, and more than 6 scrolled off the top.
    static std::pair<bool, bool> edges(int value, int maximum);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void recompute(bool animate);
    void place();

    QAbstractScrollArea* m_area;
    // The viewport the filter watches, kept apart: its children are deleted
    // while the area is being destroyed (no longer a scroll area), and each
    // removal comes through the filter.
    QObject* m_viewport;
    int m_depth;
    bool m_below = false;
    bool m_above = false;
    FadeOverlay* m_bottom;
    FadeOverlay* m_top;
};

// Attaches a ScrollFade owned by the scroll area.
ScrollFade* scrollFade(QAbstractScrollArea& area, const DynamicColor& ground, int depth);

} // namespace typlark::ui
