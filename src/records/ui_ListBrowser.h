// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The frame every table view stands on: the rows of one table in a check-box
// list, loaded on a worker (a count, then the rows with a percentage in the
// caption bar), the visible columns chosen and kept per table in a layout
// file, sorting, check marks, single-row add, edit and delete through an
// editor class, and the commands over the checked rows (batch delete, the
// birthday flag, the two re-send roads, exports).
//
// A load fills a row vector of its own on the worker; the main thread swaps
// it in when the load ends, and only when it is still the newest load, so a
// second load simply cancels the first and two loads never share rows.

#include "ListRows.h"
#include "ui_Editor.h"

#include <QFrame>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

class QDate;
class QFontMetrics;
class QMenu;
class QModelIndex;
class QTableView;

namespace Ui {
class TUIListBrowser;
}

namespace vq {
class IniDocument;
}

namespace vq::db {
class TDBDatabaseManager;
struct TDBTable;
} // namespace vq::db

class TUIListBrowser;
using TVqListItemDeleteNotifyEvent = std::function<void(TUIListBrowser *sender, const TVqListItem &item)>;

class TUIListBrowser : public QFrame
{
    Q_OBJECT
    // While a load runs the list shows neither its rows nor its count yet,
    // and while a sort runs not yet their order (a picture of the window
    // waits for the end).
    Q_PROPERTY(bool loading READ IsBusy)

public:
    explicit TUIListBrowser(QWidget *owner = nullptr);
    ~TUIListBrowser() override;

    std::unique_ptr<Ui::TUIListBrowser> ui;

    // ---- properties
    QString Title() const { return FTitle; }
    void SetTitle(const QString &title) { FTitle = title; }
    const vq::db::TDBTable *Table() const { return FTable; }
    virtual void SetTable(const vq::db::TDBTable *table);
    TUIEditorClass Editor;
    QStringList &DisplayFields() { return FDisplayFields; }
    // The columns a view shows while its table has no layout file of the
    // user's: without them the list would show its rows with no column.
    void SetDefaultDisplayFields(const QStringList &fields)
    {
        if (FDisplayFields.isEmpty())
            FDisplayFields = fields;
    }
    const QStringList &Fields() const { return FFields; }
    QString GroupNameSelect;
    QStringList &LeftJoins() { return FLeftJoins; }
    QString SpecifyFields;
    QString Filter() const { return FFilter; }
    void SetFilter(const QString &filter) { FFilter = filter; }
    vq::db::TDBDatabaseManager *Database = nullptr;
    QWidget *NavigateBar = nullptr;
    // "" plain, "OneToOne" or "AutoSms": what the time-range panel filters.
    QString LoadMode;
    TVqListItemDeleteNotifyEvent OnListItemDelete;
    // The loaded rows.
    const TVqListRows &QueryResults() const;
    // While one lives, the loaded rows stay as they are, so that a worker
    // may read them (the user's input reaching only its box): a load that
    // ends meanwhile hands its rows over after the last one has gone.
    class RowsKept
    {
    public:
        explicit RowsKept(TUIListBrowser &browser);
        ~RowsKept();
        RowsKept(const RowsKept &) = delete;
        RowsKept &operator=(const RowsKept &) = delete;

    private:
        TUIListBrowser &m_browser;
    };
    TVqListModel *Model() const { return FModel; }
    // The list's pop-up menu (subclasses add their items).
    QMenu *PopupMenu() const { return pm_List; }

    // ---- loading
    // Starts a load with the condition; returns the row count of the last
    // finished load (the load itself ends later; see LoadFinished).
    virtual int Load(const QString &filter);
    bool IsLoading() const { return FIsLoading; }
    // A click on a column's caption sorts the rows by it, each click the
    // other way. A list of more than SortedAtOnce rows is sorted on a worker
    // (the caption saying so) and takes its new order in one step; a later
    // click replaces a sort under way, and one clicked while a load runs
    // sorts the rows that load brings.
    static constexpr size_t SortedAtOnce = TVqListModel::ShownStep;
    bool IsSorting() const { return bool(FSortJob); }
    bool IsBusy() const { return IsLoading() || IsSorting(); }
    int ExpectCount() const { return FExpectCount; }
    // The message of the last failed load; empty after a good one.
    QString LoadError() const { return FLoadError; }
    // "停止" of the caption bar, shown while a load runs: the load ends at
    // its next row and the list keeps the rows read, its caption saying so.
    void StopLoad();
    // Whether the last load was stopped: the list holds only part of its rows.
    bool LoadStopped() const { return FLoadStopped; }
    // The statements a load runs.
    virtual QString GetCountQuery() const;
    virtual QString GetSelectQuery() const;

    // ---- rows
    QString GetRowId(int n) const;
    TVqListItem *GetItem(int index);
    int IndexOfRowId(const QString &id) const;
    void AddResultRow(const QStringList &row);
    int RowCount() const;
    // What a cell shows of its text at its width (FittedText).
    QString ShownText(int row, int column) const;
    // What a column `room` px wide shows of `text`: all of it when it fits;
    // otherwise the text cut at its end ("…"), a send's result that may
    // have arrived keeping its "(可能已送达)" whole after the cut, so that
    // its kind ("发送失败:未收到应答") and that mark read in a narrow list.
    static QString FittedText(const QFontMetrics &metrics, const QString &text, int room);

    void Append();
    void Edit(int row);
    // Asks, then deletes the row (with -1 nothing happens).
    virtual void Delete(int row);
    void UpdateRecordInEditor(TUIEditor *editor);
    void SelectAll();
    void UnselectAll();
    void SelectInvert();
    virtual void UpdateCaption();
    void UpdateItemCount();
    QString CaptionText() const;

    // ---- layout file
    virtual QString LayoutFileName() const;
    // What every list of a table shares (the record picker too): the columns
    // it may show (the schema's captions, display names before names, then
    // the table's custom fields), its layout file in the user's folder, and
    // the visible columns kept there (none without the file).
    // the table's custom fields are read from the address book's file, and
    // only for its tables (`withCustom` false: the schema's alone); throws
    // when that file cannot be read.
    static QStringList TableFields(const vq::db::TDBTable &table, bool withCustom = true);
    static QString TableLayoutFile(const vq::db::TDBTable &table);
    static QStringList LayoutDisplayFields(const QString &layoutFile);
    // The width a layout file gives a column over `own`, the width the list
    // gives it itself (what its rows need, or its least): the width the user
    // dragged it to, or that of a file from before the dragged marker where
    // it is wider than `own`; 0 where `own` holds. A width the list gave
    // itself never comes back. While `ownFinal` is false (an empty list: its
    // widths are only its captions') an older file's width is UndecidedWidth.
    static constexpr int UndecidedWidth = -1;
    static int SavedColumnWidth(const vq::IniDocument &doc, const QString &caption, int own, bool ownFinal);
    void SaveColumnsConfig();
    void LoadColumnsConfig();

    // ---- commands over the checked rows
    // Their ids from the last loaded row to the first, joined by ",".
    QString CheckedRecords() const;
    virtual void mi_ListBatchDeleteClick();
    void mi_ListBatchModifyClick();
    void mi_ModifyStatClick();
    void mi_OneToOneStyleClick();
    // 重发's first pass: the checked rows read on a worker (box "ReSendRows"
    // with its figure and 停止) while the list's rows are kept, each copied
    // into `copies` and handed to `take` there. False when the user stopped
    // it: nothing is filled.
    bool CopyCheckedRows(std::deque<TVqListItem> &copies, const std::function<void(const TVqListItem &)> &take);
    bool DoUpdate(int n);
    void Update(int row);
    void tb_SaveAs1Click();
    // The exports of the loaded rows to a file; they run on a worker and end
    // with ExportFinished. SaveAs picks the format by the name's extension.
    enum class ExportFormat { Html, Excel, Text };
    void SaveAs(const QString &fileName, ExportFormat format);

    // The statement the re-send through the queue table starts the
    // scheduled-message thread with.
    static QString AutoSmsQuery();

    // ---- what a window that shows the list leaves out or adds
    // "关闭列表" hidden: the window around the list closes it.
    void HideCloseButton();
    // "一对一重发" shown or hidden.
    void ShowOneToOneReSend(bool show);
    // "一对一格式发送" and "重发选中记录" in the pop-up menu.
    void ShowOneToOneStyle(bool show);
    void ShowReSendMarked(bool show);
    // "编辑" hidden: the rows are not edited here.
    void HideEditCommand();
    // "添加" hidden and off: no row is added here.
    void DisableAdding();
    // The time-range bar shown with both dates on `day` (its times stay
    // 00:00:00 and 23:59:59); the reminder type only when `reminderType`.
    void ShowTimeRange(const QDate &day, bool reminderType);
    // The bar's start and end as "yyyy-MM-dd HH:mm:ss".
    QString TimeRangeStart() const;
    QString TimeRangeEnd() const;

Q_SIGNALS:
    void CaptionChanged(const QString &caption);
    void LoadFinished();
    void ExportFinished(bool ok, const QString &message);

protected:
    // The sending page a subclass hosts (the address book's).
    QWidget *FMsgSender = nullptr;

    // The pop-up menu is about to show, its own items already set.
    virtual void PopupShowing() {}
    virtual bool DoAppend();
    // The editor of DoAppend has just saved a new record (its row as saved).
    virtual void RecordAdded(const QStringList &row) { Q_UNUSED(row); }
    virtual bool DoDelete(int row);
    virtual bool DoEdit(int row);
    void SetCaption(const QString &text);
    // Before an export of a list whose load was stopped: the user agrees
    // that the file holds only the rows listed (the question's default 否).
    // True at once for a list loaded whole.
    bool PartExportAgreed();
    void SetFields(const QStringList &fields) { FFields = fields; }
    // The row that has the selection, or -1.
    int SelectedRow() const;
    // The rows for which `drop` is true removed, the scroll position kept
    // (also beyond the rows the view is shown at first).
    void RemoveRowsKeepingPlace(const std::function<bool(const TVqListItem &)> &drop);
    QMenu *ListMenu() const { return pm_List; }

private:
    struct LoadJob;
    void StartLoad(const QString &countSql, const QString &selectSql);
    void ShowLoadProgress(const std::shared_ptr<LoadJob> &job, qsizetype loaded, int expected);
    void EndLoad(const std::shared_ptr<LoadJob> &job, TVqListRows rows, int expected, const QString &error);
    void ApplyColumns();
    void FitColumns();
    bool IsFillingColumn(int section) const;
    void HeaderSectionResized(int section, int newSize);
    void ListViewClick(const QPoint &pos);
    // The last row shown the current one, in view.
    void GoToLastRow();
    void ListColumnClick(int section);
    struct SortJob;
    void StartSort(const QString &field, bool descending);
    void SortAgain(const std::shared_ptr<SortJob> &job);
    void TakeSortKeys(const std::shared_ptr<SortJob> &job);
    void EndSort(const std::shared_ptr<SortJob> &job, quint64 version, std::vector<quint32> order);
    void TakeSortedRows(const std::shared_ptr<SortJob> &job);
    void SortAtOnce(const QString &field, bool descending);
    // The rows put in their sorted order, the selected ones still selected.
    void ApplySort(TVqSortedRows &sorted);
    void ShowPopup(const QPoint &pos);
    void mi_ListSelectFieldsClick();
    void MoveField(int delta);
    void MultiSelect();
    void b_RefreshClick();
    QStringList CheckedIds() const;
    bool eventFilter(QObject *watched, QEvent *event) override;

    const vq::db::TDBTable *FTable = nullptr;
    QStringList FDisplayFields;
    QString FTitle;
    QString FFilter;
    QString FFilaneme;
    int Fsort = 0;
    QStringList FFields;
    // Whether SetTable read the table's columns: a list over a file that
    // could not be read writes no layout.
    bool FColumnsRead = false;
    QStringList FLeftJoins;
    // The widths the user dragged (or that the layout file says were
    // dragged), by column caption: they win over the width the rows need.
    QHash<QString, int> FDraggedWidths;
    // The columns whose width in an older layout file waits for rows to be
    // judged by: the file keeps it until then.
    QSet<QString> FUndecidedWidths;
    // Per shown column, the widths it may take (FitColumns): what its rows
    // need or twice its caption, whichever is wider; what its rows and its
    // caption need; the same without the limit WidestColumn (what the last
    // column takes); what its caption needs.
    struct ColumnFit
    {
        int natural;
        int need;
        int whole;
        int least;
    };
    // A column other than the last is widened for its rows up to
    // WidestColumn (beyond it only to a width the user dragged); up to
    // ShortColumn its rows read whole first.
    static constexpr int WidestColumn = 300, ShortColumn = 200;
    // The columns of a message's text (an SMS's text, an MMS's subject):
    // long whatever their rows hold.
    static constexpr QStringView MessageTextFields[] = {u"发送内容", u"彩信主题"};
    QList<ColumnFit> FColumnFit;
    bool FHeaderPressed = false;
    bool FFollowEnd = false; // Ctrl+End pressed while the view is shown the rows
    // Ctrl+A pressed then: the rows shown later are selected as they come
    bool FSelectAllFollows = false;
    // The scroll position a change of the rows keeps (批量删除), taken as
    // soon as the rows shown reach it; -1 none. The user's next key, click,
    // wheel or scroll bar drops it.
    int FKeptScroll = -1;
    bool FApplyingColumns = false;
    bool FIsLoading = false;
    bool FLoadStopped = false;
    int FExpectCount = 0;
    QString FLoadError;
    TVqListModel *FModel = nullptr;
    QMenu *pm_List = nullptr;
    std::shared_ptr<LoadJob> FCurrentLoad;
    int FRowsKept = 0;
    // The end of a load that came while the rows were kept.
    std::function<void()> FKeptLoadEnd;
    // The sort under way, and its end when it came while the rows were kept.
    std::shared_ptr<SortJob> FSortJob;
    std::function<void()> FKeptSortEnd;
};

// Makes a result browser (the class reference of the search helpers).
using TUIListBrowserClass = std::function<TUIListBrowser *(QWidget *owner)>;

// The text of a value for an HTML page: the four characters & < > " as
// entities.
QString HtmlEncode(const QString &text);
// A page about to be saved as GBK: each character GBK cannot hold becomes a
// numeric character reference instead of a '?'.
QString GbkSafeHtml(const QString &page);
