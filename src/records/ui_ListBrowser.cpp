// SPDX-License-Identifier: GPL-3.0-or-later
// The list browser: construction, loading, the columns and their layout
// file, check marks, sorting and single-row editing. The commands over the
// checked rows and the exports are in ui_ListBrowserCommands.cpp.

#include "ui_ListBrowser.h"

#include "IniFile.h"
#include "QueryStop.h"
#include "SentResult.h"
#include "SqliteErrors.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_ui_ListBrowser.h"
#include "ut_Base.h"
#include "ut_GlobalData.h"
#include "ut_Vorqline.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QVBoxLayout>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace vq::db;

namespace {

int g_browserCounter = 0;
constexpr int CheckBoxWidth = 20;
const QString LayoutSection = u"字段设置"_s;
const QString LayoutKey = u"显示字段"_s;
// Beside a column's "Width": "1" when the user dragged it to that width, "0"
// when the list sized it itself (a width of an empty list is only the
// caption's). A file without it comes from before the key was written.
const QString DraggedKey = u"Dragged"_s;

TImageList &checkBoxImages()
{
    static TImageList list(16, 16);
    if (list.Count() == 0) {
        try {
            TGlobalData::LoadImagesFromRes(list, {u"UNCHECKED"_s, u"CHECKED"_s});
        } catch (const std::exception &) {
            // without the pictures the view's own check boxes remain
        }
    }
    return list;
}

// Draws every cell's text as it fits its column (TUIListBrowser::FittedText),
// and the program's check-box pictures (state images 0 and 1) in place of
// the style's check indicator, before the row's own picture when it has one.
class CheckImageDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // What a cell shows of its text in its room: `option` as the view gives
    // it for `index`.
    QString ShownText(const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        return Shown(option, index).text;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QStyleOptionViewItem shown = Shown(option, index);
        StyleOf(shown)->drawControl(QStyle::CE_ItemViewItem, &shown, painter, shown.widget);
    }

private:
    static const QStyle *StyleOf(const QStyleOptionViewItem &option)
    {
        return option.widget ? option.widget->style() : QApplication::style();
    }

    // The cell as it is drawn: its text fitted to the room the style gives it.
    QStyleOptionViewItem Shown(QStyleOptionViewItem option, const QModelIndex &index) const
    {
        initStyleOption(&option, index);
        const QStyle *style = StyleOf(option);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
        const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &option, option.widget).width() - 2 * margin;
        option.text = TUIListBrowser::FittedText(option.fontMetrics, option.text, room);
        return option;
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const TImageList &images = checkBoxImages();
        if (index.column() != 0 || !(option->features & QStyleOptionViewItem::HasCheckIndicator) ||
            images.Count() < 2)
            return;
        const QPixmap state = images.Pixmap(option->checkState == Qt::Checked ? 1 : 0);
        QPixmap picture = state;
        if (option->features & QStyleOptionViewItem::HasDecoration) {
            picture = QPixmap(state.width() * 2 + 2, state.height());
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            painter.drawPixmap(0, 0, state);
            painter.drawPixmap(state.width() + 2, 0, option->icon.pixmap(state.size()));
        }
        option->features &= ~QStyleOptionViewItem::HasCheckIndicator;
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->icon = QIcon(picture);
        option->decorationSize = picture.size();
    }
};

} // namespace

// One load: its flags are the only thing the worker and the main thread
// share; its rows belong to the worker until they are handed over. A
// cancelled load (a newer one replaced it) hands over nothing; a stopped one
// (the user's "停止") what it read so far.
struct TUIListBrowser::LoadJob
{
    std::atomic<bool> cancel{false};
    std::atomic<bool> stopped{false};
};

struct TUIListBrowser::SortJob
{
    QString field;
    bool descending = false;
    std::atomic<bool> cancel{false}; // a later sort replaced it, or the list closed
    std::shared_ptr<TVqSortKeys> keys; // being taken, then the worker's
    TVqSortedRows sorted;              // being copied in their new order
};

namespace {

// The rows a step of a sort on the window's thread reads: a few tens of
// milliseconds, also with every core busy.
constexpr size_t SortStepRows = 100000;

} // namespace

TUIListBrowser::TUIListBrowser(QWidget *owner) : QFrame(owner), ui(std::make_unique<Ui::TUIListBrowser>())
{
    ui->setupUi(this);
    setObjectName(QString::fromLatin1(metaObject()->className()) + QString::number(++g_browserCounter));
    Database = TVqDBHelper::Instance()->Data();

    // the hidden tool bars take the shared list-tool pictures: export, close, re-send
    if (GlobalData) {
        const TImageList &tools = GlobalData->il_ListTool;
        ui->tb_SaveAs1->setIcon(tools.Icon(0));
        ui->tb_Close1->setIcon(tools.Icon(1));
        ui->tb_Repeat1->setIcon(tools.Icon(2));
        for (QToolButton *b : {ui->tb_SaveAs1, ui->tb_Close1, ui->tb_Repeat1}) {
            b->setIconSize(QSize(tools.Width, tools.Height));
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
    }
    ui->tb_Buttons->hide();
    ui->tb_Buttons3->hide();
    ui->tb_Buttons2->hide();
    ui->p_time->hide();
    ui->labremindType->hide();
    ui->cb_remindType->hide();
    ui->gb_SelectDispFields->hide();
    const QDate today = QDate::currentDate();
    ui->dBeginDate->setDate(today);
    ui->dEndDate->setDate(today);
    ui->dEndTime->setTime(QTime(23, 59, 59));

    FModel = new TVqListModel(this);
    FModel->EvenRowColor = palette().color(QPalette::Window);
    FModel->ImageOf = [](int index) {
        return GlobalData ? GlobalData->il_ListIcons.Icon(index) : QIcon();
    };
    // A send's result reads as the end boxes and strips name its fault (the
    // sent records, their drill-downs and the one-to-one list); the row keeps
    // its stored words, which re-sends and histories read.
    // An MMS package's path reads with the system's separators; the row
    // keeps the stored one, which the drill-down looks for.
    FModel->ShownAs = [](const QString &field, const QString &value) {
        if (field == u"彩信路径"_s)
            return QDir::toNativeSeparators(QString(value).replace(u'\\', u'/'));
        return field == u"发送结果"_s ? vq::ShownResult(value) : value;
    };
    QTableView *list = ui->lv_List;
    list->setModel(FModel);
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
    list->horizontalHeader()->setSectionsClickable(true);
    list->horizontalHeader()->setSortIndicatorShown(false);
    list->horizontalHeader()->setStretchLastSection(true);
    list->setIconSize(QSize(16, 16));
    list->viewport()->installEventFilter(this);
    list->horizontalHeader()->viewport()->installEventFilter(this);
    // Ctrl+End while the view is still being shown the rows of a big result
    // goes on to the last row as the rest are shown (TVqListModel)
    list->installEventFilter(this);
    // and Ctrl+A then selects them too
    connect(FModel, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        if (FSelectAllFollows && FModel->columnCount() > 0) {
            ui->lv_List->selectionModel()->select(
                QItemSelection(FModel->index(first, 0), FModel->index(last, FModel->columnCount() - 1)),
                QItemSelectionModel::Select);
        }
        if (FModel->AllShown())
            FSelectAllFollows = false;
        if (FFollowEnd)
            GoToLastRow();
    });
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
        FFollowEnd = false;
        FSelectAllFollows = false;
        FKeptScroll = -1;
    });
    // a scroll position kept over a change of the rows is taken once the
    // rows shown reach it
    connect(list->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (FKeptScroll < 0 || (max < FKeptScroll && !FModel->AllShown()))
            return;
        ui->lv_List->verticalScrollBar()->setValue(std::min(std::exchange(FKeptScroll, -1), max));
    });
    connect(list->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { FKeptScroll = -1; });
    connect(list->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int newSize) { HeaderSectionResized(section, newSize); });
    // A text wider than its column is cut at its end, a send's result
    // keeping its "(可能已送达)" (FittedText).
    list->setItemDelegate(new CheckImageDelegate(list));

    // the pop-up menu of the list
    pm_List = new QMenu(this);
    pm_List->setObjectName(u"pm_List"_s);
    pm_List->addAction(ui->mi_ListRefresh);
    pm_List->addAction(ui->mi_OneToOneStyle);
    pm_List->addSeparator()->setObjectName(u"mi_ListBrk"_s);
    pm_List->addAction(ui->mi_ListAdd);
    pm_List->addAction(ui->mi_ListDelete);
    pm_List->addAction(ui->mi_ListEdit);
    pm_List->addSeparator()->setObjectName(u"mi_ListBrkBatch"_s);
    pm_List->addAction(ui->mi_ListBatchModify);
    pm_List->addAction(ui->mi_ListBatchDelete);
    pm_List->addAction(ui->mi_MultiSelect);
    pm_List->addAction(ui->mi_ListSelectAll);
    pm_List->addAction(ui->mi_ListUnselectAll);
    pm_List->addAction(ui->mi_ListSelectInvert);
    pm_List->addAction(ui->mi_ModifyStat);
    pm_List->addSeparator();
    pm_List->addAction(ui->mi_ListSelectFields);
    pm_List->addAction(ui->N7);
    pm_List->addAction(ui->N8);
    ui->mi_OneToOneStyle->setVisible(false);
    ui->mi_ModifyStat->setVisible(false);
    ui->mi_ListBatchModify->setVisible(false);
    ui->N7->setVisible(false);
    ui->N8->setVisible(false);
    ui->clb_Fields->addAction(ui->mi_FieldMoveUp);
    ui->clb_Fields->addAction(ui->mi_FieldMoveDown);

    // the commands run their statements on the main thread: what fails is shown, not thrown into the event loop
    // the menu's group lists are read from the address book as it opens
    connect(list, &QWidget::customContextMenuRequested, this, ShowingErrors(this, &TUIListBrowser::ShowPopup));
    connect(list->horizontalHeader(), &QHeaderView::sectionClicked, this, ShowingErrors(this, &TUIListBrowser::ListColumnClick));
    connect(list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (Editor && index.isValid())
            RunShowingErrors([&] { Edit(index.row()); });
    });
    connect(ui->mi_ListRefresh, &QAction::triggered, this, ShowingErrors([this] { Load(FFilter); }));
    connect(ui->mi_ListAdd, &QAction::triggered, this, ShowingErrors(this, &TUIListBrowser::Append));
    connect(ui->mi_ListEdit, &QAction::triggered, this, [this] { RunShowingErrors([this] { Edit(SelectedRow()); }); });
    connect(ui->mi_ListDelete, &QAction::triggered, this,
            [this] { RunShowingErrors([this] { Delete(SelectedRow()); }); });
    connect(ui->mi_ListBatchModify, &QAction::triggered, this, ShowingErrors(this, &TUIListBrowser::mi_ListBatchModifyClick));
    connect(ui->mi_ListBatchDelete, &QAction::triggered, this, ShowingErrors(this, &TUIListBrowser::mi_ListBatchDeleteClick));
    connect(ui->mi_MultiSelect, &QAction::triggered, this, &TUIListBrowser::MultiSelect);
    connect(ui->mi_ListSelectAll, &QAction::triggered, this, &TUIListBrowser::SelectAll);
    connect(ui->mi_ListUnselectAll, &QAction::triggered, this, &TUIListBrowser::UnselectAll);
    connect(ui->mi_ListSelectInvert, &QAction::triggered, this, &TUIListBrowser::SelectInvert);
    connect(ui->mi_ModifyStat, &QAction::triggered, this, ShowingErrors(this, &TUIListBrowser::mi_ModifyStatClick));
    connect(ui->mi_OneToOneStyle, &QAction::triggered, this, ShowingErrors(this, &TUIListBrowser::mi_OneToOneStyleClick));
    connect(ui->mi_ListSelectFields, &QAction::triggered, this, ShowingErrors(this, &TUIListBrowser::mi_ListSelectFieldsClick));
    connect(ui->mi_FieldMoveUp, &QAction::triggered, this, [this] { MoveField(-1); });
    connect(ui->mi_FieldMoveDown, &QAction::triggered, this, [this] { MoveField(1); });
    connect(ui->tb_Buttons2, &QToolButton::clicked, this, ShowingErrors(this, &TUIListBrowser::mi_OneToOneStyleClick));
    connect(ui->tb_Repeat1, &QToolButton::clicked, this, ShowingErrors(this, &TUIListBrowser::mi_OneToOneStyleClick));
    connect(ui->tb_SaveAs, &QToolButton::clicked, this, ShowingErrors(this, &TUIListBrowser::tb_SaveAs1Click));
    connect(ui->tb_SaveAs1, &QToolButton::clicked, this, ShowingErrors(this, &TUIListBrowser::tb_SaveAs1Click));
    // the frame goes once the click has returned
    connect(ui->tb_Close, &QToolButton::clicked, this, &QObject::deleteLater, Qt::QueuedConnection);
    connect(ui->tb_Close1, &QToolButton::clicked, this, &QObject::deleteLater, Qt::QueuedConnection);
    connect(ui->b_Refresh, &QPushButton::clicked, this, ShowingErrors(this, &TUIListBrowser::b_RefreshClick));
    ui->tb_StopLoad->hide();
    connect(ui->tb_StopLoad, &QToolButton::clicked, this, &TUIListBrowser::StopLoad);
}

TUIListBrowser::~TUIListBrowser()
{
    if (FCurrentLoad)
        FCurrentLoad->cancel = true;
    if (FSortJob)
        FSortJob->cancel = true;
    SaveColumnsConfig();
}

const TVqListRows &TUIListBrowser::QueryResults() const
{
    return FModel->Rows();
}

void TUIListBrowser::SetTable(const TDBTable *table)
{
    if (table == FTable)
        return;
    FTable = table;
    FFields.clear();
    FDisplayFields.clear();
    if (!table)
        return;
    FDisplayFields = LayoutDisplayFields(LayoutFileName());
    // A list whose custom columns cannot be read (the address book's file
    // junk, cut or gone) still opens with its fixed ones, and its load says
    // why it shows nothing; its layout file is then left as it is, so that
    // what the failed read could not give is not written over the user's.
    FColumnsRead = false;
    try {
        FFields = TableFields(*table);
        FColumnsRead = true;
    } catch (const std::exception &) {
        FFields = TableFields(*table, false);
    }
}

QStringList TUIListBrowser::TableFields(const TDBTable &table, bool withCustom)
{
    QStringList fields;
    for (const TDBTableField &field : table.Fields)
        fields.append(field.Disp.isEmpty() ? field.Name : field.Disp);
    // custom columns are the address book's: a log table's list never
    // needs its file
    if (!withCustom || !vq::db::IsAddressBookTable(table.Name))
        return fields;
    auto access = TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
    QStringList custom;
    access->ReadColumns(u"select 字段名称 from 字段控制表 where 隶属表名 = "_s + QuotedStr(table.Name), {&custom});
    return fields + custom;
}

QString TUIListBrowser::TableLayoutFile(const TDBTable &table)
{
    return DataPath + table.Name + u".ini"_s;
}

QStringList TUIListBrowser::LayoutDisplayFields(const QString &layoutFile)
{
    if (layoutFile.isEmpty() || !QFileInfo::exists(layoutFile))
        return {};
    const QString text = vq::IniFile(layoutFile).readString(LayoutSection, LayoutKey);
    return text.isEmpty() ? QStringList() : CommaTextToList(text);
}

// ---------------------------------------------------------------------------
// Loading

QString TUIListBrowser::GetCountQuery() const
{
    QString sql = u"select Count(1) as 记录编号 from "_s + (FTable ? FTable->Name : QString());
    for (const QString &join : FLeftJoins) {
        if (!join.isEmpty())
            sql += u" left join "_s + join;
    }
    if (!FFilter.isEmpty())
        sql += u" where "_s + FFilter;
    return sql;
}

QString TUIListBrowser::GetSelectQuery() const
{
    QString sql = u"select "_s + (SpecifyFields.isEmpty() ? u"*"_s : SpecifyFields) + u"  from "_s +
                  (FTable ? FTable->Name : QString());
    for (const QString &join : FLeftJoins) {
        if (!join.isEmpty())
            sql += u" left join "_s + join;
    }
    if (!FFilter.isEmpty())
        sql += u" where "_s + FFilter + u" order by 记录编号 desc"_s;
    return sql;
}

int TUIListBrowser::Load(const QString &filter)
{
    if (!filter.isEmpty() && filter.toLower() != u"false"_s)
        SaveColumnsConfig();
    FFilter = filter;
    SetCaption(u"正在加载数据, 请稍候..."_s);
    StartLoad(GetCountQuery(), GetSelectQuery());
    return FExpectCount;
}

void TUIListBrowser::StartLoad(const QString &countSql, const QString &selectSql)
{
    if (FCurrentLoad)
        FCurrentLoad->cancel = true;
    auto job = std::make_shared<LoadJob>();
    FCurrentLoad = job;
    FIsLoading = true;
    FLoadStopped = false;
    ui->tb_StopLoad->setEnabled(true);
    ui->tb_StopLoad->show();
    QPointer<TUIListBrowser> self(this);
    TDBDatabaseManager *database = Database;
    auto work = [job, self, database, countSql, selectSql] {
        TVqListRows rows;
        int expected = 0;
        QString error;
        auto toMain = [&](const std::function<void(TUIListBrowser *)> &call) {
            vq::SyncToMainThread([&] {
                if (self)
                    call(self.data());
            });
        };
        try {
            if (!database)
                throw EDBError(u"没有可读的数据库。"_s);
            auto access = database->CreateDatabaseAccess();
            // "停止" cuts a count or a sort under way too (the engine's steps
            // ask it): what was read so far stays, as at a row
            vq::db::TDBQueryStop cut(
                [job] { return job->cancel.load() || job->stopped.load() || vq::WorkersStopping(); });
            auto stoppedHere = [&] { return cut.Cut(); };
            QStringList counts;
            try {
                access->ReadColumns(countSql, {&counts});
            } catch (const std::exception &) {
                if (!stoppedHere())
                    throw;
                counts = QStringList{u"0"_s};
            }
            bool ok = false;
            expected = counts.value(0).toInt(&ok);
            if (!ok)
                throw EDBError(u"记录数不是整数: "_s + counts.value(0));
            if (job->stopped)
                expected = 0; // nothing to read: the select is not started
            rows.reserve(size_t(std::max(expected, 0)));
            toMain([&](TUIListBrowser *b) { b->ShowLoadProgress(job, 0, expected); });
            const qsizetype step = (qsizetype(expected) + 9) / 10;
            TVqRowReader reader;
            reader.Reserve(expected);
            if (!job->stopped) {
                try {
                    access->ExecuteQuery(selectSql, [&](void *, const QStringList &row) {
                        rows.push_back(reader.Read(row));
                        if (step > 0 && qsizetype(rows.size()) % step == 0)
                            toMain([&](TUIListBrowser *b) { b->ShowLoadProgress(job, qsizetype(rows.size()), expected); });
                        return job->cancel.load() || job->stopped.load() || vq::WorkersStopping();
                    });
                } catch (const std::exception &) {
                    if (!stoppedHere())
                        throw;
                }
            }
            reader.Finish();
            toMain([&](TUIListBrowser *b) { b->ShowLoadProgress(job, qsizetype(rows.size()), expected); });
        } catch (const std::exception &e) {
            error = ExceptionText(e);
            if (error.isEmpty())
                error = u"加载数据失败"_s;
        }
        toMain([&](TUIListBrowser *b) { b->EndLoad(job, std::move(rows), expected, error); });
    };
    if (!TUTParasiticThread::Create({work}, {}, true)) {
        FIsLoading = false;
        FCurrentLoad.reset();
        ui->tb_StopLoad->hide();
        // the rows listed stay as they were; the caption says why nothing new came
        SetCaption(u"%1(加载失败: %2)"_s.arg(FTitle, vq::WorkerNotStartedText()));
        TellWorkerNotStarted();
    }
}

void TUIListBrowser::StopLoad()
{
    if (!FCurrentLoad)
        return;
    FCurrentLoad->stopped = true;
    // the worker ends at its next row, or at the next step of a count or a
    // sort under way
    ui->tb_StopLoad->setEnabled(false);
    SetCaption(u"正在停止加载数据..."_s);
}

void TUIListBrowser::ShowLoadProgress(const std::shared_ptr<LoadJob> &job, qsizetype loaded, int expected)
{
    if (job != FCurrentLoad || job->cancel || job->stopped)
        return;
    if (expected > 0)
        SetCaption(u"正在加载数据("_s + QString::number(loaded * 100 / expected) + u"%)..."_s);
}

TUIListBrowser::RowsKept::RowsKept(TUIListBrowser &browser) : m_browser(browser)
{
    ++m_browser.FRowsKept;
}

TUIListBrowser::RowsKept::~RowsKept()
{
    if (--m_browser.FRowsKept > 0)
        return;
    // on the next turn of the loop: the caller goes on with the rows it
    // kept; a load's end first, which starts a sort under way again on its rows
    for (std::function<void()> *end : {&m_browser.FKeptLoadEnd, &m_browser.FKeptSortEnd}) {
        if (*end)
            QMetaObject::invokeMethod(&m_browser, std::exchange(*end, nullptr), Qt::QueuedConnection);
    }
}

void TUIListBrowser::EndLoad(const std::shared_ptr<LoadJob> &job, TVqListRows rows, int expected,
                             const QString &error)
{
    // a load that a newer one replaced leaves nothing behind
    if (job != FCurrentLoad)
        return;
    if (FRowsKept > 0) {
        // the newest load's end only: a replaced one's, coming later, must
        // not take its place
        auto kept = std::make_shared<TVqListRows>(std::move(rows));
        FKeptLoadEnd = [this, job, kept, expected, error] { EndLoad(job, std::move(*kept), expected, error); };
        return;
    }
    FCurrentLoad.reset();
    FIsLoading = false;
    ui->tb_StopLoad->hide();
    // what a stopped load read stays listed; its caption says it is a part
    FLoadStopped = job->stopped && error.isEmpty();
    FLoadError = error;
    FExpectCount = error.isEmpty() ? expected : 0;
    if (error.isEmpty())
        FModel->SetRows(std::move(rows));
    else
        FModel->SetRows({}); // part of a result would pass for the whole
    ApplyColumns();
    UpdateCaption();
    // a sort clicked while the load ran (or under way on the rows it
    // replaced) sorts the rows it brought
    if (const std::shared_ptr<SortJob> wanted = FSortJob)
        StartSort(wanted->field, wanted->descending);
    Q_EMIT LoadFinished();
}

void TUIListBrowser::ApplyColumns()
{
    FApplyingColumns = true;
    auto done = qScopeGuard([this] { FApplyingColumns = false; });
    for (qsizetype i = FDisplayFields.size() - 1; i >= 0; --i) {
        if (FDisplayFields.at(i).trimmed().isEmpty())
            FDisplayFields.removeAt(i);
    }
    FModel->SetDisplayFields(FDisplayFields);
    const QFontMetrics metrics(ui->lv_List->font());
    // twice the caption, or what the first rows show when that is wider
    // (within a limit), so that no column shows "…" beside a wide last one;
    // a width the user dragged still wins
    constexpr int SampledRows = 200, CaptionMargin = 12;
    const int rows = std::min(FModel->rowCount(), SampledRows);
    FColumnFit.clear();
    for (int c = 0; c < FDisplayFields.size(); ++c) {
        const int extra = c == 0 ? 24 + 16 + 8 : CaptionMargin; // check box and picture of the first column
        const int caption = metrics.horizontalAdvance(FDisplayFields.at(c));
        const int twice = 2 * caption + (c == 0 ? 24 : 0);
        int content = 0;
        for (int r = 0; r < rows; ++r) {
            const QString shown = FModel->data(FModel->index(r, c)).toString();
            content = std::max(content, metrics.horizontalAdvance(shown) + extra);
        }
        // the header shows only the caption, also over the check boxes
        const int least = caption + CaptionMargin;
        const int capped = std::min(WidestColumn, content);
        FColumnFit.append({std::max(twice, capped), std::max(capped, least), std::max(content, least), least});
        ui->lv_List->setColumnWidth(c, FColumnFit.last().natural);
    }
    LoadColumnsConfig();
    FitColumns();
}

QString TUIListBrowser::FittedText(const QFontMetrics &metrics, const QString &text, int room)
{
    if (metrics.horizontalAdvance(text) <= room)
        return text;
    // a result that may have arrived keeps its mark, stored or as shown
    static const QString shownMark = u",可能已送达"_s;
    if (vq::ResultMayHaveArrived(text) || text.endsWith(shownMark)) {
        const QString mark = text.endsWith(shownMark) ? shownMark : text.mid(text.lastIndexOf(u'('));
        const int before = room - metrics.horizontalAdvance(mark);
        if (before > 0)
            return metrics.elidedText(text.chopped(mark.size()), Qt::ElideRight, before) + mark;
    }
    return metrics.elidedText(text, Qt::ElideRight, room);
}

QString TUIListBrowser::ShownText(int row, int column) const
{
    QTableView *list = ui->lv_List;
    const QModelIndex cell = FModel->index(row, column);
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.widget = list;
    option.rect = list->visualRect(cell);
    return static_cast<CheckImageDelegate *>(list->itemDelegate())->ShownText(option, cell);
}

// The widths the list gives itself fit its width, so that no column lies
// beyond the right edge. What the rows show comes first, in this order:
// every column shows its caption; the short columns (a number, a time, a
// name) show their rows whole; the last column, which fills the list and
// which the user cannot widen, shows its rows whole however long (the
// result of a send with its reason); the long columns show theirs, up to
// WidestColumn; then the slack, up to twice a caption (so a column of one
// digit takes its slack last). Within each step the widest gives way
// first. A message's text ("发送内容", "彩信主题") is a long column however short its
// rows. A width the user dragged stays.
void TUIListBrowser::FitColumns()
{
    QTableView *list = ui->lv_List;
    const int n = std::min(int(FColumnFit.size()), FModel->columnCount());
    if (n == 0 || !list->isVisible())
        return;
    int room = list->viewport()->width();
    QList<int> free;
    for (int c = 0; c < n; ++c) {
        const auto dragged = FDraggedWidths.constFind(FModel->headerData(c, Qt::Horizontal).toString());
        if (dragged != FDraggedWidths.cend() && !IsFillingColumn(c))
            room -= *dragged;
        else
            free.append(c);
    }
    QList<int> width;
    for (int c : free) {
        width.append(FColumnFit.at(c).least);
        room -= FColumnFit.at(c).least;
    }
    // Raises the members towards their targets with what room is left, all
    // capped at one level: the highest at which they fit.
    auto raise = [&](const std::function<int(int column)> &target) {
        QList<int> members;
        for (int i = 0; i < free.size(); ++i) {
            if (target(free.at(i)) > width.at(i))
                members.append(i);
        }
        if (members.isEmpty() || room <= 0)
            return;
        auto added = [&](int level) {
            int total = 0;
            for (int i : members)
                total += std::max(0, std::min(target(free.at(i)), level) - width.at(i));
            return total;
        };
        int low = 0, high = 0;
        for (int i : members)
            high = std::max(high, target(free.at(i)));
        while (low < high) {
            const int mid = (low + high + 1) / 2;
            if (added(mid) <= room)
                low = mid;
            else
                high = mid - 1;
        }
        room -= added(low);
        for (int i : members)
            width[i] = std::max(width.at(i), std::min(target(free.at(i)), low));
    };
    // A message's text (an MMS's subject) is prose of any length, short or
    // not: it gives way to the number, the name, the time and the result
    // beside it.
    auto shortColumn = [&](int c) {
        const QString caption = FModel->headerData(c, Qt::Horizontal).toString();
        return !IsFillingColumn(c) && FColumnFit.at(c).need <= ShortColumn
               && std::find(std::begin(MessageTextFields), std::end(MessageTextFields), caption)
                      == std::end(MessageTextFields);
    };
    raise([&](int c) { return shortColumn(c) ? FColumnFit.at(c).need : 0; });
    raise([&](int c) { return IsFillingColumn(c) ? FColumnFit.at(c).whole : 0; });
    raise([&](int c) { return IsFillingColumn(c) ? 0 : FColumnFit.at(c).need; });
    raise([&](int c) { return IsFillingColumn(c) ? 0 : FColumnFit.at(c).natural; });
    FApplyingColumns = true;
    auto done = qScopeGuard([this] { FApplyingColumns = false; });
    for (int i = 0; i < free.size(); ++i) {
        if (list->columnWidth(free.at(i)) != width.at(i))
            list->setColumnWidth(free.at(i), width.at(i));
    }
}

// The last column fills the rest of the list: its width is the list's, not
// the user's.
bool TUIListBrowser::IsFillingColumn(int section) const
{
    QHeaderView *header = ui->lv_List->horizontalHeader();
    return header->stretchLastSection() && section == header->logicalIndex(header->count() - 1);
}

void TUIListBrowser::HeaderSectionResized(int section, int newSize)
{
    if (!FHeaderPressed || FApplyingColumns || IsFillingColumn(section) || section >= FModel->columnCount())
        return;
    FDraggedWidths.insert(FModel->headerData(section, Qt::Horizontal).toString(), newSize);
}

// ---------------------------------------------------------------------------
// Caption and layout

void TUIListBrowser::SetCaption(const QString &text)
{
    ui->l_Caption->setText(text);
    Q_EMIT CaptionChanged(text);
}

QString TUIListBrowser::CaptionText() const
{
    return ui->l_Caption->text();
}

void TUIListBrowser::UpdateCaption()
{
    if (!FLoadError.isEmpty())
        SetCaption(u"%1(加载失败: %2)"_s.arg(FTitle, FLoadError));
    else if (FLoadStopped && RowCount() == 0)
        SetCaption(u"%1(已停止加载,没有列出任何记录)"_s.arg(FTitle));
    else if (FLoadStopped)
        SetCaption(u"%1(已停止加载,只列出已读取的%2条记录)"_s.arg(FTitle, QString::number(RowCount())));
    else
        SetCaption(u"%1(共%2条符合条件的记录)"_s.arg(FTitle, QString::number(RowCount())));
}

void TUIListBrowser::UpdateItemCount()
{
    ui->lv_List->viewport()->update();
}

QString TUIListBrowser::LayoutFileName() const
{
    return FTable ? TableLayoutFile(*FTable) : QString();
}

void TUIListBrowser::SaveColumnsConfig()
{
    if (!FTable || !FColumnsRead)
        return;
    QStringList captions;
    QList<int> widths;
    for (int c = 0; c < FModel->columnCount(); ++c) {
        captions.append(FModel->headerData(c, Qt::Horizontal).toString());
        widths.append(ui->lv_List->columnWidth(c));
    }
    const QString fields = u'"' + ListToCommaText(FDisplayFields) + u'"';
    vq::IniFile(LayoutFileName()).update([&](vq::IniDocument &doc) {
        for (int c = 0; c < captions.size(); ++c) {
            if (FUndecidedWidths.contains(captions.at(c)) && !FDraggedWidths.contains(captions.at(c)))
                continue;
            doc.writeInteger(captions.at(c), u"Width"_s, widths.at(c));
            doc.writeString(captions.at(c), DraggedKey, FDraggedWidths.contains(captions.at(c)) ? u"1"_s : u"0"_s);
        }
        doc.writeString(LayoutSection, LayoutKey, fields);
    });
}

int TUIListBrowser::SavedColumnWidth(const vq::IniDocument &doc, const QString &caption, int own, bool ownFinal)
{
    const int saved = doc.readInteger(caption, u"Width"_s, 0);
    if (saved <= 0)
        return 0;
    const QString dragged = doc.readString(caption, DraggedKey);
    if (dragged == u"1"_s)
        return saved;
    if (!dragged.isEmpty())
        return 0;
    if (!ownFinal)
        return UndecidedWidth;
    return saved > own ? saved : 0;
}

// Over the widths the rows need: the widths dragged in this frame, and
// those the file says were dragged. A width the list gave itself is not
// taken back: saved while the list was empty, it is only the caption's. A
// file from before the marker gives its width where it is wider than the
// rows need (whoever made it so, the rows still fit); an empty list cannot
// tell, and leaves it to the first rows.
void TUIListBrowser::LoadColumnsConfig()
{
    if (FTable && QFileInfo::exists(LayoutFileName())) {
        const vq::IniDocument doc = vq::IniFile(LayoutFileName()).load();
        for (int c = 0; c < FModel->columnCount(); ++c) {
            const QString caption = FModel->headerData(c, Qt::Horizontal).toString();
            if (IsFillingColumn(c) || FDraggedWidths.contains(caption))
                continue;
            const int saved = SavedColumnWidth(doc, caption, ui->lv_List->columnWidth(c), FModel->rowCount() > 0);
            if (saved == UndecidedWidth) {
                FUndecidedWidths.insert(caption);
                continue;
            }
            FUndecidedWidths.remove(caption);
            if (saved > 0)
                FDraggedWidths.insert(caption, saved);
        }
    }
    for (int c = 0; c < FModel->columnCount(); ++c) {
        const auto dragged = FDraggedWidths.constFind(FModel->headerData(c, Qt::Horizontal).toString());
        if (dragged != FDraggedWidths.cend() && !IsFillingColumn(c))
            ui->lv_List->setColumnWidth(c, *dragged);
    }
}

// ---------------------------------------------------------------------------
// Rows

int TUIListBrowser::RowCount() const
{
    return int(FModel->Rows().size());
}

QString TUIListBrowser::GetRowId(int n) const
{
    if (n < 0 || n >= RowCount())
        return {};
    return FModel->Rows()[size_t(n)].Value(u"记录编号"_s);
}

TVqListItem *TUIListBrowser::GetItem(int index)
{
    return FModel->Item(index);
}

int TUIListBrowser::IndexOfRowId(const QString &id) const
{
    const TVqListRows &rows = FModel->Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].Value(u"记录编号"_s) == id)
            return int(i);
    }
    return -1;
}

void TUIListBrowser::AddResultRow(const QStringList &row)
{
    FModel->AppendRow(TVqListItem::FromData(row));
}

int TUIListBrowser::SelectedRow() const
{
    const QModelIndexList rows = ui->lv_List->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        return rows.first().row();
    const QModelIndex current = ui->lv_List->currentIndex();
    return current.isValid() && ui->lv_List->selectionModel()->isSelected(current) ? current.row() : -1;
}

bool TUIListBrowser::DoAppend()
{
    if (!Editor)
        return false;
    std::unique_ptr<TUIEditor> editor(Editor(this));
    EditorAddMode = 1;
    // Each save that adds a record is told as it happens: the list may be
    // replaced by a load that ends while the editor is open, so its rows
    // do not tell what was added.
    editor->OnSave = [this, added = qsizetype(0)](TUIEditor *e) mutable {
        UpdateRecordInEditor(e);
        if (e->NewRecords().size() > added) {
            added = e->NewRecords().size();
            RecordAdded(e->Row());
        }
    };
    editor->ShowModal();
    return !editor->NewRecords().isEmpty();
}

void TUIListBrowser::Append()
{
    if (DoAppend())
        Load(FFilter);
}

bool TUIListBrowser::DoEdit(int row)
{
    if (!Editor || !GetItem(row))
        return false;
    const QString id = GetRowId(row);
    std::unique_ptr<TUIEditor> editor(Editor(this));
    EditorAddMode = 0;
    editor->Load(u"记录编号 = "_s + RecordIdLiteral(id));
    editor->ShowModal();
    // a load may have ended while the editor was open: the row by its id
    const int now = IndexOfRowId(id);
    if (now >= 0 && !editor->Row().isEmpty())
        FModel->ReplaceData(now, editor->Row());
    return true;
}

void TUIListBrowser::Edit(int row)
{
    if (row >= 0)
        DoEdit(row);
}

bool TUIListBrowser::DoDelete(int row)
{
    if (!FTable || !GetItem(row))
        return false;
    auto access = Database->CreateDatabaseAccess();
    const int deleted = access->ExecuteNonQuery(u"delete from "_s + FTable->Name + u" where 记录编号 = "_s +
                                                RecordIdLiteral(GetRowId(row)));
    if (deleted <= 0)
        return false;
    if (OnListItemDelete)
        OnListItemDelete(this, *GetItem(row));
    FModel->RemoveRow(row);
    UpdateItemCount();
    return true;
}

void TUIListBrowser::Delete(int row)
{
    TVqListItem *item = GetItem(row);
    if (!item)
        return;
    QStringList others;
    for (int c = 1; c < FModel->columnCount(); ++c)
        others.append(item->Value(FModel->DisplayFields().at(c)));
    const QString caption = FModel->columnCount() > 0 ? item->Value(FModel->DisplayFields().at(0)) : QString();
    const QString id = GetRowId(row);
    if (!ShowConfirmBox(u"真的要删除记录["_s + caption + u' ' + ListToCommaText(others) + u"]吗?"_s, u"删除记录"_s))
        return;
    // a load may have ended while the box was open: the row asked about, by its id
    const int now = id.isEmpty() ? row : IndexOfRowId(id);
    if (now >= 0 && DoDelete(now))
        UpdateCaption();
}

void TUIListBrowser::UpdateRecordInEditor(TUIEditor *editor)
{
    const QString id = infoValue(editor->Row(), u"记录编号"_s);
    if (id.isEmpty())
        return;
    const int row = IndexOfRowId(id);
    if (row >= 0) {
        FModel->ReplaceData(row, editor->Row());
    } else {
        AddResultRow(editor->Row());
        UpdateItemCount();
    }
}

// ---------------------------------------------------------------------------
// Check marks, sorting, columns

void TUIListBrowser::SelectAll()
{
    FModel->ChangeAllChecks([](bool) { return true; });
}

void TUIListBrowser::UnselectAll()
{
    FModel->ChangeAllChecks([](bool) { return false; });
}

void TUIListBrowser::SelectInvert()
{
    FModel->ChangeAllChecks([](bool checked) { return !checked; });
}

void TUIListBrowser::MultiSelect()
{
    for (const QModelIndex &index : ui->lv_List->selectionModel()->selectedRows())
        FModel->SetChecked(index.row(), true);
}

bool TUIListBrowser::eventFilter(QObject *watched, QEvent *event)
{
    // a section resized between a press and a release on the header is
    // one the user dragged (or sized by a double click on its edge)
    if (watched == ui->lv_List->horizontalHeader()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            FHeaderPressed = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            FHeaderPressed = false;
    }
    if (watched == ui->lv_List->viewport() && event->type() == QEvent::Resize && !FApplyingColumns)
        FitColumns();
    if (watched == ui->lv_List && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        FFollowEnd = key->key() == Qt::Key_End && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
                     !FModel->AllShown();
        FSelectAllFollows = key->matches(QKeySequence::SelectAll) && !FModel->AllShown();
        FKeptScroll = -1;
    }
    if (watched == ui->lv_List->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel)) {
        FFollowEnd = false;
        FSelectAllFollows = false;
        FKeptScroll = -1;
    }
    if (watched == ui->lv_List->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            ListViewClick(mouse->position().toPoint());
    }
    return QFrame::eventFilter(watched, event);
}

void TUIListBrowser::GoToLastRow()
{
    QTableView *list = ui->lv_List;
    const QModelIndex last = FModel->index(FModel->rowCount() - 1, std::max(0, list->currentIndex().column()));
    list->selectionModel()->setCurrentIndex(last, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->scrollToBottom();
    if (FModel->AllShown())
        FFollowEnd = false;
}

void TUIListBrowser::RemoveRowsKeepingPlace(const std::function<bool(const TVqListItem &)> &drop)
{
    const int scrolled = ui->lv_List->verticalScrollBar()->value();
    if (FModel->RemoveRowsIf(drop) == 0)
        return;
    // the view is shown the rows again from the first step: beyond it the
    // position is taken as the rest are shown
    if (!FModel->AllShown())
        FKeptScroll = scrolled;
}

void TUIListBrowser::ListViewClick(const QPoint &pos)
{
    const QModelIndex index = ui->lv_List->indexAt(pos);
    if (!index.isValid())
        return;
    // the check-box area: the first 20 pixels from the list's left edge
    const int x = ui->lv_List->viewport()->mapTo(ui->lv_List, pos).x();
    if (x < CheckBoxWidth) {
        const TVqListItem *item = GetItem(index.row());
        FModel->SetChecked(index.row(), !item->Checked());
    }
}

void TUIListBrowser::ListColumnClick(int section)
{
    if ((RowCount() == 0 && !FIsLoading) || section < 0 || section >= FModel->columnCount())
        return;
    const bool descending = Fsort != 0;
    Fsort = Fsort == 0 ? 1 : 0;
    StartSort(FModel->DisplayFields().at(section), descending);
}

void TUIListBrowser::StartSort(const QString &field, bool descending)
{
    if (FSortJob)
        FSortJob->cancel = true; // replaced: it ends at its next few thousand comparisons
    FSortJob.reset();
    FKeptSortEnd = nullptr;
    auto job = std::make_shared<SortJob>();
    job->field = field;
    job->descending = descending;
    if (FIsLoading) {
        FSortJob = job; // started when the load ends, on its rows
        return;
    }
    if (FModel->Rows().size() <= SortedAtOnce) {
        SortAtOnce(field, descending);
        return;
    }
    FSortJob = job;
    SetCaption(u"%1(正在排序, 请稍候...)"_s.arg(FTitle));
    job->keys = std::make_shared<TVqSortKeys>(FModel->SortKeysFor(field));
    TakeSortKeys(job);
}

void TUIListBrowser::SortAgain(const std::shared_ptr<SortJob> &job)
{
    // the rows changed under the sort (rows added, removed or edited, a
    // check mark): sorted again as they are now
    StartSort(job->field, job->descending);
    if (!FSortJob)
        UpdateCaption();
}

void TUIListBrowser::TakeSortKeys(const std::shared_ptr<SortJob> &job)
{
    if (job != FSortJob || FIsLoading)
        return; // replaced, or the load's end starts it again on its rows
    switch (FModel->TakeSortKeys(*job->keys, SortStepRows)) {
    case TVqListModel::SortStep::Changed:
        SortAgain(job);
        return;
    case TVqListModel::SortStep::More:
        QTimer::singleShot(0, this, [this, job] { TakeSortKeys(job); });
        return;
    case TVqListModel::SortStep::Done:
        break;
    }
    // their order is found on a worker
    QPointer<TUIListBrowser> self(this);
    auto work = [job, self, keys = std::exchange(job->keys, nullptr)]() mutable {
        std::vector<quint32> order =
            keys->Order(job->descending, [&job] { return job->cancel.load() || vq::WorkersStopping(); });
        const quint64 version = keys->version;
        keys.reset(); // the keys (and stores only they still hold) are freed here
        if (job->cancel || vq::WorkersStopping())
            return;
        vq::SyncToMainThread([&] {
            if (self)
                self->EndSort(job, version, std::move(order));
        });
    };
    if (!TUTParasiticThread::Create({work}, {}, false)) {
        FSortJob.reset();
        SortAtOnce(job->field, job->descending); // here, as a list of few rows is
        UpdateCaption();
    }
}

void TUIListBrowser::EndSort(const std::shared_ptr<SortJob> &job, quint64 version, std::vector<quint32> order)
{
    if (job != FSortJob || FIsLoading)
        return; // replaced, or the load's end starts it again on its rows
    job->sorted = FModel->SortedRowsFor(version, std::move(order));
    TakeSortedRows(job);
}

void TUIListBrowser::TakeSortedRows(const std::shared_ptr<SortJob> &job)
{
    if (job != FSortJob || FIsLoading)
        return;
    const size_t copied = job->sorted.rows.size();
    switch (FModel->TakeSortedRows(job->sorted, SortStepRows)) {
    case TVqListModel::SortStep::Changed:
        SortAgain(job);
        return;
    case TVqListModel::SortStep::More:
        QTimer::singleShot(0, this, [this, job] { TakeSortedRows(job); });
        return;
    case TVqListModel::SortStep::Done:
        if (job->sorted.rows.size() != copied) {
            // the rows take their places on the next turn, a step of its own
            QTimer::singleShot(0, this, [this, job] { TakeSortedRows(job); });
            return;
        }
        break;
    }
    if (FRowsKept > 0) {
        // the rows stay as they are while they are kept
        FKeptSortEnd = [this, job] { TakeSortedRows(job); };
        return;
    }
    FSortJob.reset();
    ApplySort(job->sorted);
    UpdateCaption();
}

void TUIListBrowser::SortAtOnce(const QString &field, bool descending)
{
    if (FModel->Rows().empty())
        return;
    TVqSortedRows sorted = FModel->SortedRows(field, descending);
    ApplySort(sorted);
}

void TUIListBrowser::ApplySort(TVqSortedRows &sorted)
{
    // The selected rows take their new places as runs of rows. Left to the
    // change of the layout, the selection model would keep an index a
    // selected row and move each (200,000 selected rows held the window's
    // thread 800 ms); the current row still moves that way.
    QItemSelectionModel *selection = ui->lv_List->selectionModel();
    std::vector<std::pair<int, int>> runs; // first and last row
    if (selection->hasSelection() && FModel->columnCount() > 0) {
        std::vector<bool> selected(FModel->Rows().size());
        for (const QItemSelectionRange &r : selection->selection())
            std::fill(selected.begin() + r.top(), selected.begin() + r.bottom() + 1, true);
        const int shown = FModel->rowCount();
        for (int p = 0; p < shown; ++p) {
            if (!selected[sorted.order[size_t(p)]])
                continue;
            if (!runs.empty() && runs.back().second == p - 1)
                runs.back().second = p;
            else
                runs.emplace_back(p, p);
        }
        selection->clearSelection();
    }
    FModel->ApplySortedRows(sorted);
    if (runs.empty())
        return;
    QItemSelection moved;
    moved.reserve(qsizetype(runs.size()));
    const int last = FModel->columnCount() - 1;
    for (const auto &[first, end] : runs)
        moved.append(QItemSelectionRange(FModel->index(first, 0), FModel->index(end, last)));
    selection->select(moved, QItemSelectionModel::Select);
}

void TUIListBrowser::ShowPopup(const QPoint &pos)
{
    const bool selected = SelectedRow() >= 0;
    ui->mi_ListAdd->setEnabled(bool(Editor));
    ui->mi_ListBatchModify->setVisible(false);
    for (QAction *a : {ui->mi_ListDelete, ui->mi_ListBatchModify, ui->mi_ListBatchDelete, ui->mi_MultiSelect,
                       ui->mi_ListSelectAll, ui->mi_ListUnselectAll, ui->mi_ListSelectInvert})
        a->setEnabled(selected);
    ui->mi_ListEdit->setEnabled(bool(Editor) && selected);
    PopupShowing();
    pm_List->popup(ui->lv_List->viewport()->mapToGlobal(pos));
}

void TUIListBrowser::mi_ListSelectFieldsClick()
{
    QListWidget *fields = ui->clb_Fields;
    fields->clear();
    auto add = [&](const QString &name, bool checked) {
        auto *item = new QListWidgetItem(name, fields);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    };
    for (const QString &f : std::as_const(FDisplayFields))
        add(f, true);
    for (const QString &f : std::as_const(FFields)) {
        if (!FDisplayFields.contains(f))
            add(f, false);
    }
    std::unique_ptr<QDialog> dialog(TVqUIHelper::CreateDialog(u"设置在列表中要显示的属性"_s, fields));
    dialog->setObjectName(u"SelectFieldsDialog"_s);
    if (dialog->exec() == QDialog::Accepted) {
        FDisplayFields.clear();
        for (int i = 0; i < fields->count(); ++i) {
            if (fields->item(i)->checkState() == Qt::Checked)
                FDisplayFields.append(fields->item(i)->text());
        }
        Load(FFilter);
    }
    static_cast<QVBoxLayout *>(ui->gb_SelectDispFields->layout())->insertWidget(0, fields);
    SaveColumnsConfig();
}

void TUIListBrowser::MoveField(int delta)
{
    QListWidget *fields = ui->clb_Fields;
    const int row = fields->currentRow();
    const int target = row + delta;
    if (row < 0 || target < 0 || target >= fields->count())
        return;
    QListWidgetItem *item = fields->takeItem(row);
    fields->insertItem(target, item);
    fields->setCurrentRow(target);
}

void TUIListBrowser::b_RefreshClick()
{
    const QString begin = TimeRangeStart();
    const QString end = TimeRangeEnd();
    const bool ok = ui->cb_Success->isChecked();
    const bool bad = ui->cb_Fail->isChecked();
    // the send statistics' own condition of a message the service took
    const QString c = ok && !bad   ? u" "_s + vq::SmsSucceededCondition() + u' '
                      : !ok && bad ? u" not ("_s + vq::SmsSucceededCondition() + u") "_s
                                   : u"发送结果<>\"\" "_s;
    if (LoadMode == u"OneToOne"_s) {
        Load(u" "_s + c + u" and 提交时间>='"_s + begin + u"' and 提交时间<='"_s + end +
             u"' and 短信模式=\"一对一\" "_s);
    } else if (LoadMode == u"AutoSms"_s) {
        QString f = c;
        if (!ui->cb_remindType->currentText().isEmpty())
            f += u" and 提醒类型= "_s + QuotedStr(ui->cb_remindType->currentText());
        Load(f + u" and 定时时间>="_s + QuotedStr(begin) + u" and 定时时间<="_s + QuotedStr(end));
    }
}

void TUIListBrowser::HideCloseButton()
{
    ui->tb_Close->hide();
}

void TUIListBrowser::ShowOneToOneReSend(bool show)
{
    ui->tb_Buttons2->setVisible(show);
}

void TUIListBrowser::ShowOneToOneStyle(bool show)
{
    ui->mi_OneToOneStyle->setVisible(show);
}

void TUIListBrowser::ShowReSendMarked(bool show)
{
    ui->mi_ModifyStat->setVisible(show);
}

void TUIListBrowser::HideEditCommand()
{
    ui->mi_ListEdit->setVisible(false);
}

void TUIListBrowser::DisableAdding()
{
    ui->mi_ListAdd->setVisible(false);
    ui->mi_ListAdd->setEnabled(false);
}

void TUIListBrowser::ShowTimeRange(const QDate &day, bool reminderType)
{
    ui->p_time->show();
    ui->labremindType->setVisible(reminderType);
    ui->cb_remindType->setVisible(reminderType);
    ui->dBeginDate->setDate(day);
    ui->dEndDate->setDate(day);
}

QString TUIListBrowser::TimeRangeStart() const
{
    return ui->dBeginDate->date().toString(u"yyyy-MM-dd"_s) + u' ' + ui->dBeginTime->time().toString(u"HH:mm:ss"_s);
}

QString TUIListBrowser::TimeRangeEnd() const
{
    return ui->dEndDate->date().toString(u"yyyy-MM-dd"_s) + u' ' + ui->dEndTime->time().toString(u"HH:mm:ss"_s);
}
