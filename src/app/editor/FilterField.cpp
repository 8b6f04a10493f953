// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/FilterField.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include "app/editor/SymbolButton.h"
#include "ui/FieldFrame.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/SymbolIcons.h"
#include "ui/Typo.h"

namespace typlark::app {

FilterEdit::FilterEdit(QWidget* parent)
    : QLineEdit(parent)
{
    // The field is drawn without a frame and on a transparent base, so the frame that FilterField
    // paints shows through behind the text.
    setFrame(false);
    setFont(ui::Typo::small());
    setPlaceholderText(QStringLiteral("Filter"));
    setAccessibleName(QStringLiteral("Filter"));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
}

void FilterEdit::keyPressEvent(QKeyEvent* event)
{
    // Only a bare Escape is handled here; Escape with modifiers, and every other key, go to
    // QLineEdit as usual.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (!text().isEmpty()) {
            clear();
            // QLineEdit::clear() emits textChanged but not textEdited, so the signal is emitted by
            // hand; listeners that follow user edits then see the empty filter.
            emit textEdited(QString());
        } else if (QWidget* window = this->window()) {
            // Out of the field, to the window itself (not another field).
            clearFocus();
            window->setFocus(Qt::OtherFocusReason);
        }
        // The key is accepted on both branches, so it never travels up to the window.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

namespace {

class Glass : public QWidget {
public:
    Glass()
    {
        // The glass is a fixed 12 by 12 square, and mouse events pass through it to the field
        // behind.
        setFixedSize(12, 12);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The symbol is drawn half a pixel in from the edges, inside the 12-pixel square.
        ui::SymbolIcons::paint(p, QStringLiteral("magnifyingglass"), QRectF(0.5, 0.5, 11, 11),
                               ui::tokenColor(*this, ui::Palette::muted));
    }
};

} // namespace

FilterField::FilterField(QWidget* parent)
    : QWidget(parent)
    , m_edit(new FilterEdit)
    , m_clear(new SymbolButton(QStringLiteral("xmark.circle.fill"), 16, 11, ui::Palette::muted))
{
    setFixedSize(220, 28);
    auto* row = new QHBoxLayout(this);
    // Eight pixels of horizontal margin keep the glass and the clear button inside the painted
    // frame.
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(6);
    row->addWidget(new Glass);
    row->addWidget(m_edit, 1);
    row->addWidget(m_clear);
    m_clear->setToolTip(QStringLiteral("Clear"));
    m_clear->setAccessibleName(QStringLiteral("Clear the filter"));
    // The button starts hidden because the field starts empty; the textChanged connection below
    // shows and hides it from then on.
    m_clear->setVisible(false);
    // Escape clears the field from the keyboard; Tab goes past the button.
    m_clear->setFocusPolicy(Qt::NoFocus);
    // This clears the field the same way Escape does, emitting textEdited by hand so that
    // listeners see the empty filter.
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        m_edit->clear();
        emit m_edit->textEdited(QString());
    });
    // textChanged fires for programmatic and user changes alike, so the button's visibility
    // follows both.
    connect(m_edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_clear->setVisible(!text.isEmpty()); });
}

void FilterField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ui::paintFieldFrame(p, *this, rect(), 7);
}

} // namespace typlark::app
