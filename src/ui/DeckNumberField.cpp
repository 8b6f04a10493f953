// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DeckNumberField.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QTextBoundaryFinder>

#include <limits>

#include <unicode/uchar.h>

#include "ui/DeckLineEdit.h"
#include "ui/Palette.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::ui {

namespace {

bool isNumeric(const QString& character)
{
    if (character.isEmpty()) {
        return false;
    }
    // Only the grapheme's first code point decides; a surrogate pair is joined so digits beyond
    // the BMP are judged whole.
    const char32_t first = character.at(0).isHighSurrogate() && character.size() > 1
        ? QChar::surrogateToUcs4(character.at(0), character.at(1))
        : character.at(0).unicode();
    // Any Unicode numeric type passes here, including non-ASCII digits and fractions, although
    // readDecimal later refuses anything other than ASCII 0 to 9.
    return u_getIntPropertyValue(UChar32(first), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Base-10 signed 64-bit reading of ASCII digits only.
std::optional<qint64> readDecimal(const QString& digits)
{
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    qint64 n = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int d = c.unicode() - u'0';
        // Checked before multiplying: if n × 10 + d would pass the qint64 maximum the read fails
        // instead of wrapping.
        if (n > (std::numeric_limits<qint64>::max() - d) / 10) {
            return std::nullopt;
        }
        n = n * 10 + d;
    }
    return n;
}

} // namespace

DeckNumberField::Commit DeckNumberField::commit(const QString& text, int value, int lower, int upper)
{
    // Every non-numeric grapheme is dropped, so "1,200 px" keeps "1200" and a leading minus is
    // dropped with the rest.
    QString kept;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (graphemes.toNextBoundary() != -1) {
        const qsizetype end = graphemes.position();
        const QString character = text.mid(start, end - start);
        if (isNumeric(character)) {
            kept += character;
        }
        start = end;
    }
    const QString current = QString::number(value);
    if (kept.isEmpty()) {
        // With nothing numeric, or digits that are not ASCII or too long, the current value's text
        // comes back and nothing is written.
        return {std::nullopt, current};
    }
    const auto number = readDecimal(kept);
    if (!number) {
        return {std::nullopt, current};
    }
    // Clamped in 64 bits before the cast to int: 999 with upper 500 becomes 500.
    const qint64 clamped = qMin<qint64>(qMax<qint64>(lower, *number), upper);
    Commit result{std::nullopt, QString::number(clamped)};
    // write is set only for a real change, so retyping the value, or "007" for 7, only normalises
    // the text.
    if (clamped != value) {
        result.write = int(clamped);
    }
    return result;
}

DeckNumberField::DeckNumberField(int value, int lower, int upper, const QString& unit, QWidget* parent)
    : QWidget(parent)
    , m_value(value)
    , m_lower(lower)
    , m_upper(upper)
    , m_unit(unit)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_edit = new DeckLineEdit(this);
    m_edit->setFont(Typo::mono());
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_edit->setFixedWidth(64);
    // Catches focus loss so leaving the field commits just as Return does.
    m_edit->installEventFilter(this);
    m_unitLabel = new TokenLabel(unit, Typo::small(), Palette::muted, this);
    m_unitLabel->setMinimumWidth(72);
    m_unitLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_edit);
    row->addWidget(m_unitLabel);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_edit, &QLineEdit::returnPressed, this, &DeckNumberField::runCommit);
    m_edit->setText(QString::number(m_value));
    updateAccessibleValue();
}

QString DeckNumberField::text() const
{
    return m_edit->text();
}

void DeckNumberField::setValue(int value)
{
    if (value == m_value) {
        return;
    }
    m_value = value;
    // While the field has focus its text is left alone so typing is not overwritten; the new value
    // shows after a commit or the next show.
    if (!m_edit->hasFocus()) {
        m_edit->setText(QString::number(m_value));
    }
    updateAccessibleValue();
}

void DeckNumberField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Showing resets the text to the stored value, discarding an uncommitted edit.
    m_edit->setText(QString::number(m_value));
}

bool DeckNumberField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::FocusOut) {
        runCommit();
    }
    // The filter only watches; it never consumes the event.
    return QWidget::eventFilter(watched, event);
}

void DeckNumberField::runCommit()
{
    const Commit result = commit(m_edit->text(), m_value, m_lower, m_upper);
    // The text is always replaced by its normalised form, even when nothing is written.
    m_edit->setText(result.text);
    if (result.write) {
        m_value = *result.write;
        updateAccessibleValue();
        emit valueChanged(m_value);
    }
}

void DeckNumberField::updateAccessibleValue()
{
    // The description is the value and unit, e.g. "12" and "px" give "12 px".
    m_edit->setAccessibleDescription(QString::number(m_value) + QLatin1Char(' ') + m_unit);
}

} // namespace typlark::ui
