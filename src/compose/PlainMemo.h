// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The text box of the forms that take one text (the SMS page, the sheet
// sender's typed text, the one-to-one sheet, the MMS frame text, the
// contact editor's 备注信息, the phrase editor): a plain text edit whose paste and
// drop take the text out of the clipboard (or the drag) first and insert
// that copy. The clipboard's data belongs to whichever program holds it and
// may go at any moment; nothing of it is read once the edit has begun, so a
// handler of the edit's change that lets events run cannot leave the paste
// reading data that is gone.
//
// Tab and Shift+Tab move the focus on, as in a form's other boxes, and type
// nothing: a tab goes into the text only when typed as Ctrl+Tab.

#include <QPlainTextEdit>

class TVqPlainMemo : public QPlainTextEdit
{
public:
    explicit TVqPlainMemo(QWidget *parent = nullptr);

protected:
    void insertFromMimeData(const QMimeData *source) override;
    void keyPressEvent(QKeyEvent *event) override;
};
