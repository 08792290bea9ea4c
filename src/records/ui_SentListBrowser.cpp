// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_SentListBrowser.h"

#include "ReSendQuestion.h"
#include "ReceiverList.h"
#include "WorkerBox.h"
#include "SentResult.h"
#include "SmsPageServices.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_ui_ListBrowser.h"
#include "ui_ui_SentListBrowser.h"
#include "ut_Info.h"
#include "ut_Vorqline.h"

#include <QDialog>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>
#include <optional>

using namespace Qt::StringLiterals;
using namespace vq::db;

void DistinctReceivers(const QList<const TVqListItem *> &rows, const QString &nameField, bool mobileOnly,
                       QStringList &numbers, QStringList &names, vq::compose::LeftOut *leftOut)
{
    QSet<QString> seen, named;
    for (const TVqListItem *row : rows) {
        const QString written = row->Value(u"手机号码"_s).trimmed();
        const QString number = mobileOnly ? vq::NormalizeMobile(written) : written;
        if (mobileOnly && number.isEmpty() && !written.isEmpty() && leftOut && !named.contains(written)) {
            named.insert(written);
            ++leftOut->notMobile;
            leftOut->named.append(written);
        }
        if (number.isEmpty() || seen.contains(number))
            continue;
        seen.insert(number);
        numbers.append(number);
        names.append(row->Value(nameField));
    }
}

TVqSentListBrowser::TVqSentListBrowser(QWidget *owner, TDBDatabaseManager *database)
    : TVqSentListBrowser(owner, database, &LogTables(LT_SMSSENT))
{
}

TVqSentListBrowser::TVqSentListBrowser(QWidget *owner, TDBDatabaseManager *database, const TDBTable *table)
    : TUIListBrowser(owner), sui(std::make_unique<Ui::TVqSentListBrowser>())
{
    auto *parts = new QWidget;
    sui->setupUi(parts);
    sui->FGroup->setParent(this);
    sui->FGroup->hide();
    NavigateBar = sui->FGroup;
    auto *box = static_cast<QVBoxLayout *>(layout());
    box->insertWidget(box->indexOf(ui->lv_List), sui->FPanel);
    box->insertWidget(box->indexOf(ui->lv_List) + 1, sui->FDetailGroup);
    delete parts;

    ui->tb_Close->hide();
    ui->tb_Buttons2->hide();
    connect(sui->st_SelectAll, &QLabel::linkActivated, this, &TUIListBrowser::SelectAll);
    connect(sui->st_SelectInvert, &QLabel::linkActivated, this, &TUIListBrowser::SelectInvert);
    connect(sui->st_UnselectAll, &QLabel::linkActivated, this, &TUIListBrowser::UnselectAll);
    connect(sui->cb_sucuess, &QCheckBox::clicked, this, &TVqSentListBrowser::cb_sucuessClick);
    connect(sui->cb_failure, &QCheckBox::clicked, this, &TVqSentListBrowser::cb_failureClick);
    connect(this, &TUIListBrowser::LoadFinished, this, &TVqSentListBrowser::ApplyResultBoxes);
    connect(sui->r_Send, &QPushButton::clicked, this, ShowingErrors([this] { r_SendClick(); }));
    connect(ui->lv_List->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TVqSentListBrowser::ShowDetail);
    connect(Model(), &QAbstractItemModel::modelReset, this, &TVqSentListBrowser::ShowDetail);

    SetTitle(u"发送记录"_s);
    Database = database ? database : TVqDBHelper::Instance()->Logs();
    SetTable(table);
    SetDefaultDisplayFields({u"手机号码"_s, u"机主姓名"_s,
                             table == &LogTables(LT_MMSSENT) ? u"彩信主题"_s : u"发送内容"_s, u"提交时间"_s,
                             u"发送结果"_s});
}

TVqSentListBrowser::~TVqSentListBrowser() = default;

void TVqSentListBrowser::DeleteSentSum()
{
    QFile::remove(DataPath + u"sent.sum"_s);
}

void TVqSentListBrowser::Delete(int row)
{
    TUIListBrowser::Delete(row);
    DeleteSentSum();
}

void TVqSentListBrowser::mi_ListBatchDeleteClick()
{
    TUIListBrowser::mi_ListBatchDeleteClick();
    DeleteSentSum();
}

// A box checks its rows alone: the other box's rows lose their marks, and
// it unticks. Stopped, nothing changed but the box clicked, which goes back.
void TVqSentListBrowser::cb_sucuessClick()
{
    const bool state = sui->cb_sucuess->isChecked();
    if (CheckByResult(state, false))
        sui->cb_failure->setChecked(false);
    else
        sui->cb_sucuess->setChecked(!state);
}

void TVqSentListBrowser::cb_failureClick()
{
    const bool state = sui->cb_failure->isChecked();
    if (CheckByResult(false, state))
        sui->cb_sucuess->setChecked(false);
    else
        sui->cb_failure->setChecked(!state);
}

void TVqSentListBrowser::ApplyResultBoxes()
{
    const bool sent = sui->cb_sucuess->isChecked();
    const bool failed = sui->cb_failure->isChecked();
    if ((sent || failed) && !CheckByResult(sent, failed)) {
        // stopped: no row is checked by a box, and the boxes say so
        sui->cb_sucuess->setChecked(false);
        sui->cb_failure->setChecked(false);
    }
}

// Each row's result is read on a worker (a year's list is a million rows),
// in place while the rows are kept; the window's thread applies the marks
// in one change. A load that ends meanwhile hands its rows over after, and
// the boxes check those when it does.
bool TVqSentListBrowser::CheckByResult(bool whenSent, bool whenFailed)
{
    if (whenSent == whenFailed) {
        Model()->ChangeAllChecks([whenSent](bool) { return whenSent; });
        return true;
    }
    // read in place: a copy of a million rows would hold the window
    const RowsKept kept(*this);
    const TVqListRows &rows = QueryResults();
    std::vector<bool> checks(rows.size());
    const bool mms = Table() == &LogTables(LT_MMSSENT);
    constexpr size_t Step = 10000;
    const bool ended = RunOnWorkerWithBox(
        {u"CheckByResult"_s, whenSent ? u"成功"_s : u"失败"_s, qint64(rows.size()),
         [](qint64 done, qint64 total) {
             return u"正在查看记录的发送结果,已查看%1条,共%2条..."_s.arg(done).arg(total);
         }},
        [&](WorkerRun &run) {
            const TVqRowStore *store = nullptr;
            qsizetype column = -1;
            for (size_t i = 0; i < rows.size(); ++i) {
                if (i % Step == 0) {
                    run.done = qint64(i);
                    if (!run.StepOn())
                        return;
                }
                if (rows[i].Store() != store) {
                    store = rows[i].Store();
                    column = store ? store->ColumnOf(u"发送结果"_s) : -1;
                }
                const QString result = store ? store->Value(rows[i].Row(), column) : QString();
                checks[i] = (mms ? vq::MmsSucceeded(result) : vq::SmsSucceeded(result)) ? whenSent : whenFailed;
            }
            run.done = qint64(rows.size());
        });
    if (!ended)
        return false;
    Model()->SetAllChecks(checks);
    return true;
}

void TVqSentListBrowser::ShowDetail()
{
    const QModelIndex current = ui->lv_List->currentIndex();
    const TVqListItem *item = current.isValid() ? GetItem(current.row()) : nullptr;
    const QString text = item ? item->Value(u"发送内容"_s) : QString();
    sui->FDetailMemo->setPlainText(text);
    sui->FDetailGroup->setTitle(item ? u"详细内容(共%1字)"_s.arg(text.size()) : u"详细内容"_s);
}

QSize SentRecordsWindowSize(int height)
{
    // the widest result of a failed send (about 500 px: a time-out with its
    // reason), with the number, name and submit time whole, a text column at
    // its caption and a scroll bar down
    constexpr int SentRecordsWindowWidth = 960;
    return {SentRecordsWindowWidth, height};
}

void CloseBrowserHolder(QWidget *browser)
{
    QWidget *holder = browser->parentWidget();
    if (auto *dialog = qobject_cast<QDialog *>(holder))
        dialog->accept();
    else if (holder && holder->isWindow())
        holder->close();
}

// "重发": checked rows that share one text go to the page one-to-many, each
// number once (a number is billed once per send); rows of different texts go
// one-to-one, each message with its own text, a number checked twice with
// the same text once. No number ever gets a text logged for another.
// Each pass over the rows (their receivers, the question's lookup, what the
// answer and the blacklist leave out) runs on a worker with its figure and
// "停止", which fills nothing; the window's thread asks and fills the page.
void TVqSentListBrowser::r_SendClick()
{
    vq::ISmsSenderPage *page = vq::VqSmsSenderPage();
    if (!page)
        return;
    // copies of the checked rows: the question and the fill come after a
    // load may have replaced the list's
    std::deque<TVqListItem> copies;
    QStringList numbers, names, texts;
    QList<const TVqListItem *> rows;
    const auto freed = qScopeGuard([&] {
        FreeOnWorker(std::move(rows), std::move(copies), std::move(numbers), std::move(names), std::move(texts));
    });
    const auto figure = [](const QString &what) {
        return [what](qint64 done, qint64 total) { return what.arg(done).arg(total); };
    };
    QSet<std::pair<QString, QString>> taken;
    const bool found = CopyCheckedRows(copies, [&](const TVqListItem &item) {
        const QString number = item.Value(u"手机号码"_s).trimmed();
        const QString text = item.Value(u"发送内容"_s);
        if (number.isEmpty())
            return;
        rows.append(&item);
        if (taken.contains({number, text}))
            return;
        taken.insert({number, text});
        numbers.append(number);
        names.append(item.Value(u"机主姓名"_s));
        texts.append(text);
    });
    FreeOnWorker(std::move(taken));
    if (!found)
        return;
    if (numbers.isEmpty()) {
        // the page keeps what it holds: nothing would take its place
        ShowInfoBox(u"没有选择任何要发送的记录!"_s, vq::ApplicationTitle());
        return;
    }
    const std::optional<QList<bool>> leftOut = AskReSend(Database, Table()->Name, rows);
    if (!leftOut)
        return;
    // what the answer leaves out, then the blacklist
    vq::compose::LeftOut black;
    QString unchecked;
    vq::ReSendFill fill;
    const auto freedFill = qScopeGuard([&] { FreeOnWorker(std::move(fill)); });
    if (!RunOnWorkerWithBox({u"ReSendFill"_s, u"重发"_s, qint64(numbers.size()),
                             figure(u"正在准备重发的号码,已查看%1个,共%2个..."_s)},
                            [&](WorkerRun &run) {
                                if (!run.StepOn())
                                    return;
                                if (leftOut->contains(true)) {
                                    QSet<std::pair<QString, QString>> left;
                                    for (qsizetype i = 0; i < rows.size(); ++i) {
                                        if (leftOut->at(i))
                                            left.insert({rows[i]->Value(u"手机号码"_s).trimmed(),
                                                         rows[i]->Value(u"发送内容"_s)});
                                    }
                                    QList<bool> marked;
                                    for (qsizetype i = 0; i < numbers.size(); ++i)
                                        marked.append(left.contains({numbers[i], texts[i]}));
                                    vq::compose::RemoveMarkedRows(marked, {&numbers, &names, &texts});
                                }
                                run.done = run.total.load() / 2;
                                if (numbers.isEmpty() || !run.StepOn())
                                    return;
                                // a number of the blacklist is left out and counted, as on every road
                                unchecked = vq::compose::DropBlacklistedRows(numbers, {&names, &texts}, black);
                                if (numbers.isEmpty())
                                    return;
                                // the page's rows made ready here: the window only takes them
                                fill.oneText = std::all_of(texts.cbegin(), texts.cend(),
                                                           [&](const QString &t) { return t == texts.first(); });
                                fill.numbers = numbers;
                                fill.names = names;
                                fill.texts = texts;
                                const qint64 half = run.total.load() / 2;
                                vq::PrepareReSend(fill, [&](qint64 done) {
                                    run.done = half + done / 2;
                                    return run.StepOn();
                                });
                                run.done = run.total.load();
                            }))
        return; // stopped: nothing is filled or sent
    if (TellNothingLeftToReSend(numbers, *leftOut, rows.size(), black))
        return;
    if (!page->TakeReSend(fill))
        return;
    CloseBrowserHolder(this);
    vq::compose::TellLeftOut(int(numbers.size()), black, unchecked);
}

void TVqSentListBrowser::HideFilterBar()
{
    sui->FPanel->hide();
}
