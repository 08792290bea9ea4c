// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_History.h"

#include "Gbk.h"
#include "ProgramFolder.h"
#include "SentResult.h"
#include "SmsSegments.h"
#include "WholeFile.h"
#include "WorkerBox.h"
#include "db_Access.h"
#include "db_Ado.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_SentListBrowser.h"
#include "ui_ui_History.h"
#include "ui_ui_ListBrowser.h"
#include "ut_Vorqline.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

using namespace Qt::StringLiterals;
using namespace vq::db;

namespace {

QPointer<TUIHistory> g_activeSmsHistory;
const QString SentSum = u"sent.sum"_s;
constexpr int NodeLengthRole = Qt::UserRole + 1;

QString dayText(const QDate &d)
{
    return d.toString(u"yyyy-MM-dd"_s);
}

// A submit time's day; today when the text is no time.
QDate dayOf(const QString &time, const QDate &fallback)
{
    const QDate d = QDate::fromString(time.left(10), u"yyyy-MM-dd"_s);
    return d.isValid() ? d : fallback;
}

void writeSentSum(const QStringList &texts)
{
    QString text;
    for (const QString &t : texts)
        text += t + u"\r\n"_s;
    // The file is a cache of the tree, and the tree itself stands: a failed
    // write keeps the old file whole and is not worth a box.
    vq::platform::ReplaceFileWhole(DataPath + SentSum, vq::gbk::encode(text));
}

// The manager of an archive file. Loads run on workers that may still hold
// it when their frame is gone, so, like the live managers, it stays for the
// process (one per file).
TDBDatabaseManager *ArchiveManager(const QString &file)
{
    struct Archive
    {
        TDBDatabase record;
        std::unique_ptr<TDBDatabaseManager> manager;
    };
    static std::map<QString, std::unique_ptr<Archive>> archives;
    const QString path = QFileInfo(file).absoluteFilePath();
    std::unique_ptr<Archive> &a = archives[path];
    if (!a) {
        a = std::make_unique<Archive>();
        a->record.Name = LogDatabase.Name;
        a->record.Filename = path;
        a->record.Tables = LogDatabase.Tables;
        a->manager = std::make_unique<TDBDatabaseManager>(&a->record);
    }
    return a->manager.get();
}

int intValue(const TVqListItem &item, const QString &field)
{
    return int(item.Value(field).toDouble());
}

} // namespace

const QString TUIHistory::MayHaveArrivedSum = u"可能已送达条数"_s;

std::function<QDate()> TUIHistory::Today = [] { return QDate::currentDate(); };

QString TUIHistory::CountFields(const QString &succeeded, const QString &parts)
{
    const QString times = parts.isEmpty() ? QString() : u"*"_s + parts;
    return u"(SUM(iif("_s + succeeded + u", 1, 0)))"_s + times + u" as 成功条数,(SUM(iif("_s
           + vq::MayHaveArrivedCondition() + u", 1, 0)))"_s + times + u" as "_s + MayHaveArrivedSum
           + u",(总数量-成功条数-"_s + MayHaveArrivedSum + u") as 失败条数"_s;
}

QString TUIHistory::LiveFields()
{
    return u"发送内容,提交时间,定时时间,count(1)*段数 as 总数量,"_s
           + CountFields(vq::SmsSucceededCondition(), u"段数"_s);
}

// An archive may come from a version without the 段数 column: the parts are
// counted from the text by the sending page's rule (SmsSegments) at the
// account's lengths.
QString TUIHistory::ArchiveFields()
{
    return u"发送内容,提交时间,定时时间,count(1)*分段数 as 总数量,"_s
           + vq::SmsSegmentsSql(u"len(first(发送内容))"_s, vq::CurrentSmsLimits()) + u" as 分段数,"_s
           + CountFields(vq::SmsSucceededCondition(), u"分段数"_s);
}

QString TUIHistory::TodayCondition()
{
    return u"提交时间 > "_s + QuotedStr(dayText(Today()));
}

TUIHistory *TUIHistory::ActiveSmsHistory()
{
    return g_activeSmsHistory.data();
}

void TUIHistory::BringForward()
{
    raise();
    if (NavigateBar)
        NavigateBar->raise();
}

TUIHistory *TUIHistory::OpenLive(QWidget *owner)
{
    if (TUIHistory *open = g_activeSmsHistory.data()) {
        open->BringForward();
        return open;
    }
    auto *h = new TUIHistory(owner);
    h->SpecifyFields = LiveFields();
    h->Load(TodayCondition());
    return h;
}

TUIHistory *TUIHistory::OpenArchive(QWidget *owner, const QString &archiveFile)
{
    auto *h = new TUIHistory(owner, archiveFile);
    h->SpecifyFields = ArchiveFields();
    h->Load2(TodayCondition());
    return h;
}

QStringList TUIHistory::ArchiveFiles()
{
    QDir dir(UserDataPath());
    QStringList files;
    const QStringList names =
        dir.entryList({u"logs*.mdb"_s}, QDir::Files, QDir::Time);
    for (const QString &name : names) {
        if (name.compare(LogDatabase.Filename, Qt::CaseInsensitive) != 0)
            files.append(dir.filePath(name));
    }
    return files;
}

TUIHistory::TUIHistory(QWidget *owner) : TUIHistory(owner, Kind{u"发送记录"_s, &LogTables(LT_SMSSENT), u"发送时间"_s})
{
    g_activeSmsHistory = this;
    InitGroupCount();
}

TUIHistory::TUIHistory(QWidget *owner, const QString &archiveFile)
    : TUIListBrowser(owner), hui(std::make_unique<Ui::TUIHistory>())
{
    FArchive = ArchiveManager(archiveFile);
    Setup(Kind{u"发送记录"_s, &LogTables(LT_SMSSENT), u"发送时间"_s});
    Database = FArchive;
    FTreeAttached = true;
    FUseLoad2 = true;
    InitGroupCount();
}

TUIHistory::TUIHistory(QWidget *owner, const Kind &kind) : TUIListBrowser(owner), hui(std::make_unique<Ui::TUIHistory>())
{
    Setup(kind);
}

TUIHistory::~TUIHistory()
{
    SaveColumnsConfig();
    // the base would save the layout again under the table's plain name
    TUIListBrowser::SetTable(nullptr);
    // the navigation bar belongs to the frame wherever it was docked
    delete FNavigateBar.data();
}

void TUIHistory::Setup(const Kind &kind)
{
    // the parts of the form go to their places in the list browser's frame
    auto *parts = new QWidget;
    hui->setupUi(parts);
    hui->FGroup->setParent(nullptr);
    hui->FGroup->setObjectName(u"FGroup"_s);
    NavigateBar = hui->FGroup;
    FNavigateBar = hui->FGroup;
    ui->l_Caption_Layout->insertWidget(ui->l_Caption_Layout->indexOf(ui->tb_SaveAs) + 1, hui->sb_DetailLog);
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, hui->p_Type);
    hui->N1->setParent(this);
    addAction(hui->N1);
    delete parts;

    // the days sit three levels deep in a pane 150 pixels wide: with the
    // usual step their dates would be cut
    hui->FTree->setIndentation(12);

    const QDate today = Today();
    hui->start_datePic->setDate(today);
    hui->end_datePic->setDate(today);
    FRootText = kind.rootText;

    SetTitle(kind.title);
    Database = TVqDBHelper::Instance()->Logs();
    SetTable(kind.table);
    if (kind.table == &LogTables(LT_MMSSENT))
        SetDefaultDisplayFields({u"彩信主题"_s, u"彩信路径"_s, u"总数量"_s, u"成功条数"_s, u"失败条数"_s,
                                 MayHaveArrivedSum, u"提交时间"_s});
    else
        SetDefaultDisplayFields(
            {u"发送内容"_s, u"总数量"_s, u"成功条数"_s, u"失败条数"_s, MayHaveArrivedSum, u"提交时间"_s});

    // the group delete heads the pop-up menu; editing and single deletes are
    // not for lines
    QMenu *menu = ListMenu();
    menu->insertAction(ui->mi_ListAdd, hui->N1);
    ui->mi_ListDelete->setVisible(false);
    ui->mi_ListDelete->setEnabled(false);
    ui->mi_ListEdit->setEnabled(false);
    ui->tb_Close->show();

    connect(hui->FTree, &QTreeWidget::currentItemChanged, this, ShowingErrors([this](QTreeWidgetItem *node) {
        if (FTreeAttached)
            GroupTreeChange(node);
    }));
    connect(hui->search_Btn, &QPushButton::clicked, this, ShowingErrors(this, &TUIHistory::search_BtnClick));
    connect(hui->N1, &QAction::triggered, this, ShowingErrors(this, &TUIHistory::N1Click));
    connect(hui->sb_DetailLog, &QToolButton::clicked, this, ShowingErrors(this, &TUIHistory::sb_DetailLogClick));
    // the lines export to a page or a workbook, which is opened when written
    for (QToolButton *b : {ui->tb_SaveAs, ui->tb_SaveAs1}) {
        disconnect(b, &QToolButton::clicked, this, nullptr);
        connect(b, &QToolButton::clicked, this, ShowingErrors(this, &TUIHistory::ExportLines));
    }
    connect(this, &TUIListBrowser::ExportFinished, this, [this](bool ok) {
        if (ok && !FExportName.isEmpty())
            OpenDocument(FExportName);
        FExportName.clear();
    });
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(hui->cb_AtTime), static_cast<QAbstractButton *>(hui->cb_OneToOne),
                               static_cast<QAbstractButton *>(hui->rb_OneToOne), static_cast<QAbstractButton *>(hui->rb_All),
                               static_cast<QAbstractButton *>(hui->rb_OneToMore)})
        connect(b, &QAbstractButton::clicked, this, ShowingErrors(this, &TUIHistory::ReloadPeriod));
    connect(ui->lv_List, &QAbstractItemView::doubleClicked, this, ShowingErrors([this](const QModelIndex &index) {
        if (index.isValid())
            Edit(index.row());
    }));
}

void TUIHistory::SetTable(const TDBTable *table)
{
    if (table == Table())
        return;
    TUIListBrowser::SetTable(table);
    SetFields(LineFields());
}

QStringList TUIHistory::LineFields() const
{
    return {u"发送内容"_s, u"总数量"_s, u"成功条数"_s, u"失败条数"_s,
            MayHaveArrivedSum, u"提交时间"_s, u"定时时间"_s, u"短信模式"_s};
}

QStringList TUIHistory::LineKeyFields() const
{
    return {u"发送内容"_s, u"提交时间"_s};
}

QString TUIHistory::LayoutFileName() const
{
    return Table() ? DataPath + Table()->Name + u"统计.ini"_s : QString();
}

// ---------------------------------------------------------------------------
// The tree

void TUIHistory::InitGroupCount()
{
    const QDate today = Today();
    QStringList first;
    // a row without a submit time belongs to no day (and would be the least text)
    Database->CreateDatabaseAccess()->ReadColumns(
        u"select min(提交时间) from "_s + Table()->Name + u" where 提交时间 <> ''"_s, {&first});
    const QString value = first.value(0);
    if (value.isEmpty() && IsArchive())
        throw EDBError(u"历史备份中没有发送记录: "_s + Database->FileName());
    QDate day = value.isEmpty() ? today : dayOf(value, today);
    if (day > today)
        day = today;

    const bool attached = FTreeAttached;
    FTreeAttached = false; // clearing moves the current node
    hui->FTree->clear();
    FTreeAttached = attached;
    FRootNode = new QTreeWidgetItem(hui->FTree, {FRootText});
    FRootNode->setData(0, NodeLengthRole, 0);
    QTreeWidgetItem *year = nullptr, *month = nullptr, *last = nullptr;
    QDate previous;
    QStringList texts;
    for (; day <= today; day = day.addDays(1)) {
        const QString s = dayText(day);
        if (!previous.isValid() || day.year() != previous.year()) {
            year = new QTreeWidgetItem(FRootNode, {s.left(4)});
            year->setData(0, NodeLengthRole, 4);
            texts.append(s.left(4));
        }
        if (!previous.isValid() || day.month() != previous.month()) {
            month = new QTreeWidgetItem(year, {s.left(7)});
            month->setData(0, NodeLengthRole, 7);
            texts.append(s.left(7));
        }
        last = new QTreeWidgetItem(month, {s});
        last->setData(0, NodeLengthRole, 10);
        texts.append(s);
        previous = day;
    }
    writeSentSum(texts);
    FRootNode->setExpanded(true);
    if (last) {
        last->parent()->setExpanded(true);
        last->parent()->parent()->setExpanded(true);
        hui->FTree->setCurrentItem(last);
    }
}

QStringList TUIHistory::TreeTexts() const
{
    QStringList texts;
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *node) {
        for (int i = 0; i < node->childCount(); ++i) {
            texts.append(node->child(i)->text(0));
            walk(node->child(i));
        }
    };
    if (FRootNode)
        walk(FRootNode);
    return texts;
}

QString TUIHistory::TypeCondition() const
{
    QString t;
    if (hui->rb_OneToOne->isChecked())
        t = u" and 短信模式=\"一对一\" "_s;
    else if (hui->rb_OneToMore->isChecked())
        t = u" and 短信模式=\"一对多\""_s;
    if (hui->cb_AtTime->isChecked())
        t += u" and 定时时间<>\"\" and 定时时间<>提交时间 "_s;
    return t;
}

QString TUIHistory::PeriodCondition(const QString &key, int length) const
{
    QDate end;
    if (length == 4)
        end = QDate::fromString(key + u"-01-01"_s, u"yyyy-MM-dd"_s).addYears(1);
    else if (length == 7)
        end = QDate::fromString(key + u"-01"_s, u"yyyy-MM-dd"_s).addMonths(1);
    else
        end = QDate::fromString(key, u"yyyy-MM-dd"_s).addDays(1);
    return u"提交时间 >= "_s + QuotedStr(key) + u" and 提交时间 <= "_s + QuotedStr(dayText(end)) + TypeCondition();
}

QString TUIHistory::RootCondition() const
{
    return {};
}

void TUIHistory::GroupTreeChange(QTreeWidgetItem *node)
{
    if (!node)
        return;
    const int length = node->data(0, NodeLengthRole).toInt();
    QString filter;
    if (node == FRootNode || length == 0) {
        filter = RootCondition();
        if (filter.isEmpty())
            return;
    } else {
        filter = PeriodCondition(node->text(0).left(length), length);
    }
    LoadLines(filter, FUseLoad2);
}

void TUIHistory::ReloadPeriod()
{
    GroupTreeChange(hui->FTree->currentItem());
}

void TUIHistory::search_BtnClick()
{
    const QString filter = u"提交时间 >='"_s + dayText(hui->start_datePic->date()) + u"' and 提交时间<='"_s +
                           dayText(hui->end_datePic->date().addDays(1)) + u"'"_s + TypeCondition();
    LoadLines(filter, FUseLoad2);
}

// ---------------------------------------------------------------------------
// Loading

// An archive keeps its own statement whoever reloads it (refresh, column
// chooser): the live grouping names a column older archives lack.
int TUIHistory::Load(const QString &filter)
{
    return LoadLines(filter, IsArchive());
}

int TUIHistory::Load2(const QString &filter)
{
    return LoadLines(filter, true);
}

int TUIHistory::LoadLines(const QString &filter, bool load2)
{
    FCount = FSuccess = FFailure = 0;
    FLoad2 = load2;
    FUseLoad2 = load2;
    FTreeAttached = true;
    return TUIListBrowser::Load(filter);
}

QString TUIHistory::GetCountQuery() const
{
    QString sql = u"select Count(1) as 数量 from "_s + (Table() ? Table()->Name : QString());
    for (const QString &join : const_cast<TUIHistory *>(this)->LeftJoins()) {
        if (!join.isEmpty())
            sql += u" left join "_s + join;
    }
    if (!Filter().isEmpty())
        sql += u" where "_s + Filter();
    return sql;
}

// The select lists name the submit and send times outside an aggregate, so
// an unfiltered load groups by them as well.
QString TUIHistory::GroupClause() const
{
    return FLoad2 ? u" group by 发送内容,提交时间,定时时间 order by 提交时间 desc"_s
                  : u" group by 发送内容,提交时间,定时时间,段数 order by 提交时间 desc"_s;
}

QString TUIHistory::GetSelectQuery() const
{
    QString sql = u"select "_s + (SpecifyFields.isEmpty() ? LiveFields() : SpecifyFields) + u"  from "_s +
                  (Table() ? Table()->Name : QString());
    for (const QString &join : const_cast<TUIHistory *>(this)->LeftJoins()) {
        if (!join.isEmpty())
            sql += u" left join "_s + join;
    }
    if (!Filter().isEmpty())
        sql += u" where "_s + Filter();
    return sql + GroupClause();
}

QString TUIHistory::CaptionFormat() const
{
    return u"%1(共%2条符合条件的记录,总条数：%3,成功条数：%4,失败条数：%5)"_s;
}

void TUIHistory::UpdateCaption()
{
    FCount = FSuccess = FFailure = 0;
    int mayHaveArrived = 0;
    // the sums of the lines' own counts (CountFields)
    for (const TVqListItem &item : QueryResults()) {
        FCount += intValue(item, u"总数量"_s);
        FSuccess += intValue(item, u"成功条数"_s);
        FFailure += intValue(item, u"失败条数"_s);
        mayHaveArrived += intValue(item, MayHaveArrivedSum);
    }
    if (!LoadError().isEmpty() || LoadStopped()) {
        TUIListBrowser::UpdateCaption();
        return;
    }
    // in one step: a "%1" of the title stays as it is. The messages that
    // may have arrived are not counted failed: they follow, when there are any.
    QString caption = CaptionFormat().arg(Title(), QString::number(RowCount()), QString::number(FCount),
                                          QString::number(FSuccess), QString::number(FFailure));
    if (mayHaveArrived > 0)
        caption.insert(caption.size() - 1, u",可能已送达条数："_s + QString::number(mayHaveArrived));
    SetCaption(caption);
}

// ---------------------------------------------------------------------------
// Drill-down, deletes, numbers export

TUIListBrowser *TUIHistory::MakeDetailBrowser(QWidget *owner, int row)
{
    auto *b = new TVqSentListBrowser(owner, Database);
    b->Load(u"提交时间="_s + QuotedStr(GetItem(row)->Value(u"提交时间"_s)) + u' ');
    return b;
}

bool TUIHistory::DoEdit(int row)
{
    if (!GetItem(row) || FDrillDown)
        return false;
    QDialog window(this);
    window.setObjectName(u"HistoryDetailWindow"_s);
    window.setWindowTitle(Title());
    window.resize(SentRecordsWindowSize(500));
    auto *box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    TUIListBrowser *browser = MakeDetailBrowser(&window, row);
    browser->HideEditCommand();
    box->addWidget(browser);
    if (QScreen *screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    // records deleted there leave this line's counts and the caption's
    // totals behind: the lines are read again when the window closes
    bool deleted = false;
    browser->OnListItemDelete = [&deleted](TUIListBrowser *, const TVqListItem &) { deleted = true; };
    FDrillDown = &window;
    const int result = window.exec();
    FDrillDown = nullptr;
    if (result == QDialog::Accepted) {
        // a re-send went to the sending page: the view goes once the click has returned
        deleteLater();
    } else if (deleted) {
        LoadLines(Filter(), FUseLoad2);
    }
    return true;
}

void TUIHistory::N1Click()
{
    Delete(SelectedRow());
}

// A line goes with all its records, named by its key pair.
void TUIHistory::Delete(int row)
{
    TVqListItem *item = GetItem(row);
    if (!item)
        return;
    const QStringList shown = Model()->DisplayFields();
    QStringList others;
    for (qsizetype c = 1; c < shown.size(); ++c)
        others.append(item->Value(shown.at(c)));
    const QString caption = shown.isEmpty() ? QString() : item->Value(shown.first());
    const QStringList keys = LineKeyFields();
    const QString first = item->Value(keys.at(0));
    const QString time = item->Value(keys.at(1));
    if (!ShowConfirmBox(u"真的要删除统计结果及其子记录["_s + caption + u' ' + ListToCommaText(others) + u"]吗?"_s,
                        u"删除记录"_s))
        return;
    const int deleted = Database->CreateDatabaseAccess()->ExecuteNonQuery(
        u"delete * from "_s + Table()->Name + u" where "_s + keys.at(0) + u"="_s + QuotedStr(first) + u" and "_s +
        keys.at(1) + u"="_s + QuotedStr(time));
    if (deleted <= 0)
        return;
    // the line asked about, found again by its key: a load may have ended meanwhile
    const int now = [&] {
        for (int i = 0; i < RowCount(); ++i) {
            if (GetItem(i)->Value(keys.at(0)) == first && GetItem(i)->Value(keys.at(1)) == time)
                return i;
        }
        return -1;
    }();
    if (now >= 0) {
        if (OnListItemDelete)
            OnListItemDelete(this, *GetItem(now));
        Model()->RemoveRow(now);
    }
    LoadLines(Filter(), FUseLoad2);
}

// Every checked line goes with its own records: the pair of its text and
// submit time names them, so another message submitted in the same second
// stays. The question counts the messages as well as the lines; the lines go
// in one transaction, a statement each (found by the submit-time index), so a
// month or a year goes in one go and a failure part-way deletes nothing.
// The count and the deletes run on a worker with their figure and 停止: a
// stopped count asks nothing, a stopped delete rolls its transaction back.
void TUIHistory::mi_ListBatchDeleteClick()
{
    const QStringList keys = LineKeyFields();
    QSet<std::pair<QString, QString>> lines;
    QString earliest, latest;
    for (const TVqListItem &item : QueryResults()) {
        if (!item.Checked())
            continue;
        const QString time = item.Value(keys.at(1));
        lines.insert({item.Value(keys.at(0)), time});
        earliest = earliest.isEmpty() || time < earliest ? time : earliest;
        latest = std::max(latest, time);
    }
    if (lines.isEmpty() || !Table() || !Database)
        return;
    TDBDatabaseManager *database = Database;
    const QString table = Table()->Name;
    // the messages of those lines, as the deletes will find them
    qint64 messages = 0;
    const bool counted = RunOnWorkerWithBox(
        {u"BatchDeleteCount"_s, u"批量删除"_s, 0, [](qint64, qint64) { return u"正在统计所选记录的短信条数..."_s; }},
        [&](WorkerRun &run) {
            if (!run.StepOn())
                return;
            QStringList texts, times, counts;
            database->CreateDatabaseAccess()->ReadColumns(
                u"select "_s + keys.at(0) + u", "_s + keys.at(1) + u", count(1) from "_s + table + u" where "_s
                    + keys.at(1) + u" >= "_s + QuotedStr(earliest) + u" and "_s + keys.at(1) + u" <= "_s
                    + QuotedStr(latest) + u" group by "_s + keys.at(0) + u", "_s + keys.at(1),
                {&texts, &times, &counts});
            for (qsizetype i = 0; i < texts.size(); ++i) {
                if (lines.contains({texts.at(i), times.value(i)}))
                    messages += counts.value(i).toLongLong();
            }
        });
    if (!counted)
        return;
    if (!ShowConfirmBox(u"即将删除%1条记录(共%2条短信),是否继续?"_s.arg(lines.size()).arg(messages), u"批量删除"_s))
        return;
    const qint64 total = lines.size();
    bool committed = false;
    RunOnWorkerWithBox({u"BatchDelete"_s, u"批量删除"_s, total,
                        [](qint64 done, qint64 total) {
                            return u"正在删除所选记录,已删除%1条,共%2条..."_s.arg(done).arg(total);
                        }},
                       [&](WorkerRun &run) {
                           auto access = database->CreateDatabaseAccess();
                           TDBTransaction transaction(*access);
                           for (const auto &[first, time] : std::as_const(lines)) {
                               if (!run.StepOn())
                                   return; // rolled back: nothing deleted
                               access->ExecuteNonQuery(u"delete from "_s + table + u" where "_s + keys.at(0)
                                                       + u"="_s + QuotedStr(first) + u" and "_s + keys.at(1)
                                                       + u"="_s + QuotedStr(time));
                               ++run.done;
                           }
                           if (!run.StepOn())
                               return;
                           transaction.Commit();
                           committed = true;
                       });
    if (!committed)
        return;
    RemoveRowsKeepingPlace([&](const TVqListItem &item) {
        return lines.contains({item.Value(keys.at(0)), item.Value(keys.at(1))});
    });
    UpdateCaption();
    UpdateItemCount();
}

void TUIHistory::ExportLines()
{
    if (!PartExportAgreed())
        return;
    const QString html = u"HTML文件(*.htm *.html)"_s;
    const QString excel = u"Excel文件(*.xls)"_s;
    QString chosen = excel;
    QString name = vq::GetSaveFileName(this, u"另存为..."_s, TempPath + u"查询结果"_s,
                                       QStringList{html, excel}.join(u";;"_s), &chosen);
    if (name.isEmpty())
        return;
    const QString ext = QFileInfo(name).suffix().toLower();
    const bool page = ext == u"htm"_s || ext == u"html"_s || (ext.isEmpty() && chosen == html);
    if (ext.isEmpty())
        name += page ? u".html"_s : u".xls"_s;
    FExportName = name;
    SaveAs(name, page ? ExportFormat::Html : ExportFormat::Excel);
}

void TUIHistory::sb_DetailLogClick()
{
    if (Filter().isEmpty()) {
        ShowInfoBox(u"请先选择要导出的时间段!"_s, u"导出号码发送记录"_s);
        return;
    }
    QString name = vq::GetSaveFileName(this, u"发送号码记录另存为..."_s, TempPath + u"查询结果"_s,
                                       u"Excel文件(*.xls)"_s);
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty())
        name += u".xls"_s;
    QFile::remove(name);
    const QFileInfo workbook(name);
    const QString text = workbook.absolutePath() + u'/' + workbook.completeBaseName() + u".txt"_s;
    const QFileInfo t(text);
    auto removeText = qScopeGuard([&] { QFile::remove(text); });
    auto access = Database->CreateDatabaseAccess();
    // The folder and the files are names of their own (a "]" or ";" of
    // theirs stays in the name); the text file as a table has its
    // extension's "." written "#", which the reading turns back.
    QString sourceName = t.fileName();
    sourceName[sourceName.lastIndexOf(u'.')] = u'#';
    access->ExecuteNonQuery(u"select 手机号码, 段数, 发送内容, 提交时间, 发送结果 into "_s
                            + vq::db::OutsideTable(u"Text"_s, t.absolutePath(), sourceName) + u" from "_s
                            + Table()->Name + u" where "_s + Filter());
    access->ExecuteNonQuery(u"select * into "_s
                            + vq::db::OutsideTable(u"Excel 8.0;HDR=YES"_s, workbook.absoluteFilePath(), u"sheet1"_s)
                            + u" from "_s + vq::db::OutsideTable(u"Text"_s, t.absolutePath(), sourceName));
    OpenDocument(workbook.absoluteFilePath());
}
