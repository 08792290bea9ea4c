// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "从列表中选择": the rows of one table, the chosen row's text in a memo where
// it can be saved back or deleted, and that text for the opener.
// TVqPhraseListSelector lists the phrases beside their category tree and
// fetches new phrases from the service.

#include <QDialog>
#include <QStringList>

#include <memory>

class TVqConstTree;

namespace Ui {
class TUIListSelector;
}

namespace vq::db {
struct TDBTable;
class TDBDatabaseManager;
}

class TUIListSelector : public QDialog
{
    Q_OBJECT

public:
    explicit TUIListSelector(QWidget *owner = nullptr);
    ~TUIListSelector() override;

    // The table listed: its columns, and the visible ones from its layout
    // file (the one its list views keep); nothing when it is unchanged.
    void SetTable(const vq::db::TDBTable *table);
    const vq::db::TDBTable *Table() const { return FTable; }
    const QStringList &Fields() const { return FFields; }
    QStringList &DisplayFields() { return FDisplayFields; }
    const QStringList &Records() const { return FRecords; }
    QString Filter() const { return FFilter; }
    QString ContentField;
    QString SpecifyFields;
    QStringList LeftJoins;
    vq::db::TDBDatabaseManager *Database = nullptr;
    QString Content() const { return FContent; }
    TVqConstTree *GroupTree() const { return FGroupTree; }

    // Fills the list (the columns as wide as their captions, then the widths
    // the layout file keeps) and returns the row count.
    int Load(const QString &filter);
    bool Execute();

    virtual bool DoDelete(int index);
    virtual bool DoModify(int index);

    std::unique_ptr<Ui::TUIListSelector> ui;

protected:
    // An item's category, kept beside its record number when the picker has
    // a category tree.
    static constexpr int GroupRole = Qt::UserRole + 1;
    // The width of the ContentField's column without a saved one.
    static constexpr int ContentColumnWidth = 300;

    void ReloadAfterChange();
    void SetColumns();

    const vq::db::TDBTable *FTable = nullptr;
    QStringList FDisplayFields;
    QStringList FRecords;
    QString FFilter;
    QStringList FFields;
    QString FContent;
    TVqConstTree *FGroupTree = nullptr;
};

class TVqPhraseListSelector : public TUIListSelector
{
    Q_OBJECT

public:
    explicit TVqPhraseListSelector(QWidget *owner = nullptr);
};
