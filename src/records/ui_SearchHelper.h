// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The search form of a table: one option per visible, queryable field (a
// check box and an input: two date pickers, the "发送结果" drop-down or an
// edit), turned into a condition for a result browser. Every value goes into
// the condition as a literal: quotes doubled, a numeric option only as an
// operator and a number, so no option can add a statement or change the
// condition's shape.

#include "ui_Editor.h"
#include "ui_ListBrowser.h"

#include <QFrame>
#include <QPointer>

#include <memory>

class QCheckBox;

namespace Ui {
class TUISearchHelper;
}

class TUISearchHelper : public QFrame
{
public:
    explicit TUISearchHelper(QWidget *owner = nullptr);
    ~TUISearchHelper() override;

    std::unique_ptr<Ui::TUISearchHelper> ui;

    TUIListBrowserClass BrowserPrototype;
    TUIEditorClass EditorPrototype;
    QString Filter() const { return FFilter; }
    QString ExtraFilter;
    const vq::db::TDBTable *Table() const { return FTable; }
    void SetTable(const vq::db::TDBTable *table);
    // Names of the fields searched by date range (filled before SetTable).
    QStringList &DateFields() { return FDateFields; }
    vq::db::TDBDatabaseManager *Database = nullptr;
    // The options' field names with their check boxes.
    QList<std::pair<QString, QCheckBox *>> Options() const;
    TUIListBrowser *Browser() const { return FBrowser; }
    void SetBrowser(TUIListBrowser *browser);
    QStringList DisplayFields;

    void StartSearch();
    void StartSearchHis() { StartSearch(); }
    // The form's own start and close buttons hidden, for a box whose OK and
    // Cancel stand for them.
    void HideStartAndClose();
    void GetDisplayFields();
    virtual void BuildFilter();

    // exact: f = 'v'; otherwise a case-blind "contains".
    static QString ToSql(bool exact, const QString &f, const QString &v);
    static void AndSql(QString &f, const QString &c);
    static void OrSql(QString &f, const QString &c);
    // A numeric option's condition: the field with an operator (<, <=, <>,
    // =, >, >=; "=" when none) and a number; what is not a number counts 0.
    static QString NumericCondition(const QString &field, const QString &value);

protected:
    virtual bool CustomCondition(QString &filter, const vq::db::TDBTableField &field, const QString &value);
    virtual bool AllowQuery(const vq::db::TDBTableField &f);

private:
    struct Option
    {
        QString name;
        QCheckBox *check = nullptr;
        QWidget *input = nullptr;       // the edit, the drop-down or the first date picker
        QWidget *secondDate = nullptr;  // the second date picker
        const vq::db::TDBTableField *field = nullptr;
    };
    void AddOption(const QString &name, const vq::db::TDBTableField *field);

    const vq::db::TDBTable *FTable = nullptr;
    QString FFilter;
    QStringList FDateFields;
    QList<Option> FOptions;
    QPointer<TUIListBrowser> FBrowser;
    bool FOwnsBrowser = false;
};
