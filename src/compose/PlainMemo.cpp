// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlainMemo.h"

#include <QMimeData>

TVqPlainMemo::TVqPlainMemo(QWidget *parent) : QPlainTextEdit(parent) {}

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
