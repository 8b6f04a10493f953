// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace typlark::ui {

class TokenLabel;

// A caption over a field box: the caption in the label type and the muted
// colour, 3 pixels above a 28-pixel box (field ground, control border,
// corners of 6) that holds one control across the full width. With
// `insetsContent` the control sits 8 pixels in from the box's sides; a
// control that draws its own frame (a select) sets it false.
class LabeledField : public QWidget {
public:
    LabeledField(const QString& label, bool insetsContent, QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    QString label() const;
    QWidget* box() const { return m_box; }

private:
    TokenLabel* m_caption;
    QWidget* m_box;
    QWidget* m_content;
};

} // namespace typlark::ui
