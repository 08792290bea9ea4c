// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The statistics of sent SMS: the rows of "短信发送表" (one per number) grouped
// into one line per message sent, with the total, successful and failed
// counts, beside a tree of the years, months and days since the first send.
// A tree node, a message type or a date range reloads the lines of that
// period; a double click opens the numbers of one message; lines go with all
// their records. The live view shows the current user's "logs.mdb", an
// archive view one of the "logs<date>.mdb" files moved aside when the live
// file grew too large.
//
// The MMS statistics (ui_MmsHistory) are this frame with other statements;
// what differs is behind the protected virtual operations.

#include "ui_ListBrowser.h"

#include <QDate>
#include <QPointer>

#include <functional>
#include <memory>

class QTreeWidgetItem;

namespace Ui {
class TUIHistory;
}

class TUIHistory : public TUIListBrowser
{
    Q_OBJECT

public:
    // The live view over the current user's "logs.mdb".
    explicit TUIHistory(QWidget *owner = nullptr);
    // An archive view over a moved-aside log file. An archive without any send fails the construction (EDBError).
    TUIHistory(QWidget *owner, const QString &archiveFile);
    ~TUIHistory() override;

    std::unique_ptr<Ui::TUIHistory> hui;

    // The lines' count of messages that may have arrived (the fields name
    // it; the lines and the caption count it apart from the failures).
    static const QString MayHaveArrivedSum;
    // A line's counts of its rows: 成功条数 (the rows `succeeded` names),
    // 可能已送达条数 and 失败条数, the rest of 总数量, which the select list
    // names before them; each times `parts` (a column of the select list)
    // unless it is empty. The one rule the lines and the caption count by.
    static QString CountFields(const QString &succeeded, const QString &parts);
    // The select lists the main window gives the two kinds of view.
    static QString LiveFields();
    static QString ArchiveFields();
    // The condition of the first load: sends submitted today.
    static QString TodayCondition();
    // The live view, made and loaded with today's sends, or the open one
    // brought forward.
    static TUIHistory *OpenLive(QWidget *owner);
    // An archive view made and loaded with the archive's today condition.
    static TUIHistory *OpenArchive(QWidget *owner, const QString &archiveFile);
    // The archives of "logs.mdb" in the current user's folder, newest first.
    static QStringList ArchiveFiles();
    // The open live view, or null.
    static TUIHistory *ActiveSmsHistory();

    // The day the tree ends at and the date pickers start with; tests set it.
    static std::function<QDate()> Today;

    int Load(const QString &filter) override;
    int Load2(const QString &filter);
    // Raises the frame and its navigation bar.
    void BringForward();
    QString GetCountQuery() const override;
    QString GetSelectQuery() const override;
    void UpdateCaption() override;
    QString LayoutFileName() const override;
    void SetTable(const vq::db::TDBTable *table) override;
    void mi_ListBatchDeleteClick() override;

    bool IsArchive() const { return FArchive != nullptr; }
    // Sums over the loaded lines.
    int CountSum() const { return FCount; }
    int SuccessSum() const { return FSuccess; }

    // Builds the year/month/day tree and writes "sent.sum".
    void InitGroupCount();
    // The texts of the tree's nodes below the root, in tree order.
    QStringList TreeTexts() const;
    void GroupTreeChange(QTreeWidgetItem *node);
    void search_BtnClick();
    void N1Click();
    // Asks, then deletes the line with all its records.
    void Delete(int row) override;
    // The lines to an HTML page or a workbook, opened once written.
    void ExportLines();
    void sb_DetailLogClick();

    // The window of a drill-down while it is open (tests answer it).
    QWidget *DrillDownWindow() const { return FDrillDown; }

protected:
    // The MMS frame is built with these.
    struct Kind
    {
        QString title;
        const vq::db::TDBTable *table = nullptr;
        QString rootText;
    };
    TUIHistory(QWidget *owner, const Kind &kind);

    // The type condition of the radio buttons and the time box.
    virtual QString TypeCondition() const;
    // The condition of a tree node's period.
    virtual QString PeriodCondition(const QString &key, int length) const;
    // The condition of the root node (the period of no node).
    virtual QString RootCondition() const;
    virtual QString GroupClause() const;
    bool IsLoad2() const { return FLoad2; }
    virtual QString CaptionFormat() const;
    // The column names, the line's key (the two values of a group delete).
    virtual QStringList LineFields() const;
    virtual QStringList LineKeyFields() const;
    // The drill-down browser of a line.
    virtual TUIListBrowser *MakeDetailBrowser(QWidget *owner, int row);
    bool DoEdit(int row) override;

private:
    void Setup(const Kind &kind);
    void ReloadPeriod();
    int LoadLines(const QString &filter, bool load2);

    QTreeWidgetItem *FRootNode = nullptr;
    QString FRootText;
    vq::db::TDBDatabaseManager *FArchive = nullptr; // kept for the process
    bool FTreeAttached = false;
    bool FUseLoad2 = false;
    bool FLoad2 = false;
    int FCount = 0;
    int FSuccess = 0;
    int FFailure = 0;
    QWidget *FDrillDown = nullptr;
    QPointer<QWidget> FNavigateBar;
    QString FExportName;
};
