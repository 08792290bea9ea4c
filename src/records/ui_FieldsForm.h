// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "设置自定义属性": adds and drops the custom columns of a table and keeps
// "字段控制表" and the table's record of its extra columns in step.

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class TVqFieldsForm;
}

namespace vq::db {
struct TDBTable;
}

class TVqFieldsForm : public QDialog
{
    Q_OBJECT

public:
    explicit TVqFieldsForm(QWidget *parent = nullptr);
    ~TVqFieldsForm() override;

    std::unique_ptr<Ui::TVqFieldsForm> ui;

    // Shows the dialog over the table's custom fields; true when closed with OK.
    bool Execute(const vq::db::TDBTable *table);
    const QStringList &OriginFields() const { return FOriginFields; }
    // The fields as listed now.
    QStringList Fields() const;

    // Why a name cannot be a field name; empty when it can.
    static QString FieldNameError(const QString &name, const QStringList &existing);

    void b_AddFieldClick();
    void b_DeleteFieldClick();

private:
    void Load(const vq::db::TDBTable *table);
    void Publish();
    const vq::db::TDBTable *FTable = nullptr;
    QStringList FOriginFields;
};
