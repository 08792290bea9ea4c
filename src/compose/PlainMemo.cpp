// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlainMemo.h"

#include <QKeyEvent>
#include <QMimeData>

using namespace Qt::StringLiterals;

TVqPlainMemo::TVqPlainMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
}

void TVqPlainMemo::insertFromMimeData(const QMimeData *source)
{
    if (!source || isReadOnly())
        return;
    // One read of the text, before the document changes.
    const QString text = source->text();
    if (text.isEmpty())
        return;
    insertPlainText(text);
    ensureCursorVisible();
}

void TVqPlainMemo::keyPressEvent(QKeyEvent *event)
{
    // Tab moves the focus on (tabChangesFocus); Ctrl+Tab is how a tab is typed.
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::ControlModifier && !isReadOnly()) {
        insertPlainText(u"\t"_s);
        ensureCursorVisible();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
