// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The base of the record editor forms: one row of a table as name=value
// lines, the field-rule check, and the OnSave event through which the
// opener (a list browser) learns of a saved record.

#include "db_Schema.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <stdexcept>

// 1 while a list browser opens an editor to add a row, 0 to edit one.
extern int EditorAddMode;

// A value that breaks its field's rule; what() and message() name the field.
class EEditorError : public std::runtime_error
{
public:
    explicit EEditorError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

class TUIEditor : public QDialog
{
public:
    explicit TUIEditor(QWidget *owner = nullptr);
    ~TUIEditor() override;

    const vq::db::TDBTable *Table = nullptr;
    const QStringList &Row() const { return FRow; }
    QStringList &Row() { return FRow; }
    // One entry per record inserted by this editor.
    const QStringList &NewRecords() const { return FNewRecords; }
    std::function<void(TUIEditor *)> OnSave;
    QString GroupName;

    // Empties the form.
    virtual void Reset();
    // Writes the row; a subclass writes first, then calls this, which tells
    // the opener.
    virtual void Save();
    // Reads the row matching the condition into the form; whether one was found.
    virtual bool Load(const QString &filter);
    // Throws EEditorError field + "不符合填写规则。" for the first value of the
    // row that breaks its field's rule; autoincrement fields are not checked.
    virtual void Verify();
    // Shows the editor modally (tests replace it).
    virtual int ShowModal();

protected:
    QStringList FRow;
    QStringList FNewRecords;
};

// Makes an editor for a browser (the class reference of the browsers).
using TUIEditorClass = std::function<TUIEditor *(QWidget *owner)>;
