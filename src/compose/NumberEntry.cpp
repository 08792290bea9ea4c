// SPDX-License-Identifier: GPL-3.0-or-later
#include "NumberEntry.h"

#include "ui_Base.h"
#include "ut_Info.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace vq::compose {

namespace {

const QString AddCaption = u"添加号码"_s;

// A digit typed, full-width ones too.
bool IsTypedDigit(const QString &text)
{
    if (text.size() != 1)
        return false;
    const char16_t c = text.at(0).unicode();
    return (c >= u'0' && c <= u'9') || (c >= 0xFF10 && c <= 0xFF19);
}

// A number the box adds while it is typed: eleven digits that cannot grow
// into another number the rule takes.
bool IsWholeMobile(const QString &number)
{
    return number.size() == 11 && number.at(0) == u'1';
}

// A text that goes the list road: it holds numbers beside other things, or
// several entries.
bool IsList(const QString &text)
{
    const MobileReading reading = ReadMobiles(text);
    return !reading.numbers.isEmpty() || reading.refused.size() > 1;
}

} // namespace

NumberEntry::NumberEntry(QComboBox *box, QString hint, Hooks hooks)
    : QObject(box), m_box(box), m_hint(std::move(hint)), m_hooks(std::move(hooks))
{
    // Enter takes the entry; it makes no item of the box's list.
    m_box->setInsertPolicy(QComboBox::NoInsert);
    SetText(m_hint);
    m_box->installEventFilter(this);
    connect(m_box, &QComboBox::editTextChanged, this, &NumberEntry::TextChanged);
    if (QLineEdit *edit = m_box->lineEdit())
        connect(edit, &QLineEdit::returnPressed, this, [this] { Commit(false); });
}

QString NumberEntry::RefusedText(const QString &entry)
{
    return u"“%1”不是手机号码(%2),没有添加到接收号码"_s.arg(entry.trimmed(), MobileRefusal(entry));
}

void NumberEntry::SetText(const QString &text)
{
    QSignalBlocker block(m_box);
    m_box->setEditText(text);
    m_previous = text;
}

void NumberEntry::Take(const QString &entry, const QString &number, bool inBox)
{
    m_busy = true;
    const bool isNew = m_hooks.add(number);
    if (inBox) {
        // Showing the receiver focuses the tree; the box keeps the focus.
        m_hooks.show(number);
        SetText(QString());
        m_box->setFocus();
    } else {
        SetText(m_box->hasFocus() ? QString() : m_hint);
    }
    m_busy = false;
    m_takenEntry = entry;
    m_takenNumber = number;
    m_takenWasNew = isNew;
}

void NumberEntry::TextChanged(const QString &text)
{
    const QString before = m_previous;
    m_previous = text;
    if (!m_takenEntry.isEmpty()) {
        const QString entry = m_takenEntry;
        const QString number = m_takenNumber;
        const bool wasNew = m_takenWasNew;
        m_takenEntry.clear();
        m_takenNumber.clear();
        if (before.isEmpty() && IsTypedDigit(text)) {
            // The number was not whole yet: back into the box with the digit.
            if (wasNew)
                m_hooks.takeBack(number);
            SetText(entry + text);
            return;
        }
    }
    const QString number = NormalizeMobile(text);
    if (text.size() >= before.size() + 2) {
        // Pasted (or put in by a program): a number is taken as it stands,
        // a list goes the list road; a piece of a number waits for the rest.
        if (!number.isEmpty()) {
            Take(text, number);
        } else if (IsList(text)) {
            SetText(QString());
            m_hooks.addList(text);
        }
        return;
    }
    if (IsWholeMobile(number))
        Take(text, number);
}

void NumberEntry::Commit(bool leaving)
{
    m_takenEntry.clear();
    const QString text = m_box->currentText();
    if (text.trimmed().isEmpty() || (!m_hint.isEmpty() && text == m_hint))
        return;
    const QString number = NormalizeMobile(text);
    if (!number.isEmpty()) {
        Take(text, number, !leaving);
        m_takenEntry.clear();
        return;
    }
    if (IsList(text)) {
        SetText(leaving ? m_hint : QString());
        m_hooks.addList(text);
        return;
    }
    // Refused: named, and left in the box to be mended. Leaving the box
    // again with the same entry does not tell it twice.
    if (leaving && text == m_namedEntry)
        return;
    m_namedEntry = text;
    ShowInfoBox(RefusedText(text), AddCaption);
    if (!leaving)
        m_box->lineEdit()->selectAll();
}

bool NumberEntry::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_box || m_busy)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        if (!m_hint.isEmpty() && m_box->currentText() == m_hint)
            SetText(QString());
    } else if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // The box's own list, a message box or another window coming to the
        // front is no leaving of the box.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            m_takenEntry.clear();
            // after the click or key that moved the focus has been handled
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!m_box->hasFocus())
                        Commit(true);
                },
                Qt::QueuedConnection);
        }
        if (!m_hint.isEmpty() && m_box->currentText().trimmed().isEmpty())
            SetText(m_hint);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vq::compose
