// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The contact editor: the fixed columns on one page, the custom ones in a
// name/value list on the other; a checked number, no second contact with
// the same number in a group, the time stamps, the optional copy of the
// values to the contacts with the same number or name, the lunar birthday
// from the solar one, and new group and job names kept as constants.

#include "ui_Editor.h"

#include <memory>

class QComboBox;
class QLineEdit;

namespace Ui {
class TVqCardEditor;
}

namespace vq::db {
class TDBDatabaseAccess;
}

class TVqCardEditor : public TUIEditor
{
    Q_OBJECT

public:
    explicit TVqCardEditor(QWidget *owner = nullptr);
    ~TVqCardEditor() override;

    std::unique_ptr<Ui::TVqCardEditor> ui;

    const QStringList &ContactFields() const { return FContactFields; }
    bool IsNew() const { return FEditor; }

    void Reset() override;
    bool Load(const QString &filter) override;
    void Save() override;
    void LoadConsts();

    void b_SaveClick();

    // Asks before closing with typed text not saved (关闭, Escape, the
    // title bar's close).
    void reject() override;

private:
    void SaveConsts(vq::db::TDBDatabaseAccess &db);
    void dt_ylChange(const QString &text);
    void WidenDropDown(QComboBox *combo);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void TabFromValues(bool forward);
    // Every value the form shows, fixed and custom, in one list.
    QStringList Typed() const;
    // What the form shows counts as saved: a close asks nothing.
    void KeepAsSaved() { FSaved = Typed(); }
    // A box whose column holds at most `limit` characters says so when
    // typing or a paste goes past it, and keeps the first `limit`.
    void SayLimit(QLineEdit *box, const QString &column, int limit);

    QString cbtext;
    QStringList FContactFields;
    bool FEditor = true;
    QStringList FSaved;
};
