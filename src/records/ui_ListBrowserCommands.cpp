// SPDX-License-Identifier: GPL-3.0-or-later
// The list browser's commands over the checked rows and its exports. An
// export copies the rows it writes first, so a load started meanwhile
// changes nothing under it, and says how it ended.

#include "ui_ListBrowser.h"

#include "Gbk.h"
#include "ShellServices.h"
#include "ProgramFolder.h"
#include "ReSendQuestion.h"
#include "ReceiverList.h"
#include "SendLedger.h"
#include "SmsPageServices.h"
#include "WorkerBox.h"
#include "XlsWriter.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_DBThread.h"
#include "ut_Info.h"
#include "ut_Vorqline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>

#include <deque>

using namespace Qt::StringLiterals;
using namespace vq::db;

namespace {

constexpr qsizetype DeleteChunk = 10000;

// What an export writes: the columns and each row's values of them.
struct ExportSnapshot
{
    QString title;
    QStringList fields;
    QList<QStringList> rows;
};

// A cell of a tab-separated line: tabs and line breaks inside it would
// break the line, so they become blanks.
QString textCell(const QString &value)
{
    QString out = value;
    for (QChar &c : out) {
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    }
    return out;
}

void writeHtml(const ExportSnapshot &s, const QString &fileName)
{
    QStringList lines;
    QString header = u"<table><tr>"_s;
    for (const QString &f : s.fields)
        header += u"<td>"_s + HtmlEncode(f) + u"</td>"_s;
    lines.append(header + u"</tr>"_s);
    for (const QStringList &row : s.rows) {
        QString line = u"<tr>"_s;
        for (const QString &v : row)
            line += u"<td>"_s + HtmlEncode(v) + u"</td>"_s;
        lines.append(line + u"</tr>"_s);
    }
    lines.append(u"</table>"_s);
    const QString page = FillTemplate(vq::gbk::decode(LoadResourceText(u"SEARCHPT"_s)),
                                      {u"Title"_s, u"RecordCount"_s, u"Table"_s},
                                      {HtmlEncode(s.title), QString::number(s.rows.size()), lines.join(u"\r\n"_s)});
    SaveTextToFile(GbkSafeHtml(page), fileName);
}

void writeText(const ExportSnapshot &s, const QString &fileName)
{
    QString text;
    auto line = [&](const QStringList &values) {
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                text += u'\t';
            text += textCell(values.at(i));
        }
        text += u"\r\n"_s;
    };
    line(s.fields);
    for (const QStringList &row : s.rows)
        line(row);
    SaveTextToFile(text, fileName);
}

} // namespace

QString HtmlEncode(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'"': out += u"&quot;"_s; break;
        case u'&': out += u"&amp;"_s; break;
        case u'<': out += u"&lt;"_s; break;
        case u'>': out += u"&gt;"_s; break;
        default: out += c;
        }
    }
    return out;
}

QString GbkSafeHtml(const QString &page)
{
    QHash<char16_t, bool> fits;
    QString out;
    out.reserve(page.size());
    for (qsizetype i = 0; i < page.size(); ++i) {
        const QChar c = page.at(i);
        if (c.unicode() < 0x80) {
            out += c;
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < page.size() && page.at(i + 1).isLowSurrogate()) {
            out += u"&#"_s + QString::number(QChar::surrogateToUcs4(c, page.at(i + 1))) + u';';
            ++i;
            continue;
        }
        auto it = fits.constFind(c.unicode());
        if (it == fits.constEnd())
            it = fits.insert(c.unicode(), vq::gbk::encode(QString(c)) != "?");
        if (it.value())
            out += c;
        else
            out += u"&#"_s + QString::number(c.unicode()) + u';';
    }
    return out;
}

QStringList TUIListBrowser::CheckedIds() const
{
    QStringList ids;
    for (const TVqListItem &item : QueryResults()) {
        if (item.Checked())
            ids.append(RecordIdLiteral(item.Value(u"记录编号"_s)));
    }
    return ids;
}

QString TUIListBrowser::CheckedRecords() const
{
    QStringList ids;
    const TVqListRows &rows = QueryResults();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (it->Checked())
            ids.append(it->Value(u"记录编号"_s));
    }
    return ListToCommaText(ids);
}

void TUIListBrowser::mi_ListBatchDeleteClick()
{
    const QStringList ids = CheckedIds();
    if (ids.isEmpty() || !FTable)
        return;
    if (!ShowConfirmBox(u"即将删除%1条记录,是否继续?"_s.arg(ids.size()), u"批量删除"_s))
        return;
    // all or nothing: a failure part-way, or 停止, leaves every row where it
    // was; the deletes run on a worker with their figure
    vq::db::TDBDatabaseManager *database = Database;
    const QString table = FTable->Name;
    const qint64 total = ids.size();
    bool committed = false;
    // by id, not by check mark: a load may have ended while the box was open
    QSet<QString> gone;
    RunOnWorkerWithBox({u"BatchDelete"_s, u"批量删除"_s, total,
                        [](qint64 done, qint64 total) {
                            return u"正在删除所选记录,已删除%1条,共%2条..."_s.arg(done).arg(total);
                        }},
                       [&](WorkerRun &run) {
                           auto access = database->CreateDatabaseAccess();
                           vq::db::TDBTransaction transaction(*access);
                           for (qsizetype first = 0; first < ids.size(); first += DeleteChunk) {
                               if (!run.StepOn())
                                   return; // rolled back: nothing deleted
                               access->ExecuteNonQuery(u"delete from "_s + table + u" where 记录编号 in ("_s
                                                       + ids.mid(first, DeleteChunk).join(u',') + u')');
                               run.done = std::min<qint64>(total, first + DeleteChunk);
                           }
                           if (!run.StepOn())
                               return;
                           transaction.Commit();
                           committed = true;
                           gone = QSet<QString>(ids.cbegin(), ids.cend());
                       });
    if (!committed)
        return;
    auto deleted = [&gone](const TVqListItem &item) {
        return gone.contains(RecordIdLiteral(item.Value(u"记录编号"_s)));
    };
    if (OnListItemDelete) {
        const TVqListRows &rows = QueryResults();
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            if (deleted(*it))
                OnListItemDelete(this, *it);
        }
    }
    RemoveRowsKeepingPlace(deleted);
    UpdateCaption();
    UpdateItemCount();
}

void TUIListBrowser::mi_ListBatchModifyClick()
{
    const QStringList ids = CheckedIds();
    if (ids.isEmpty() || !FTable)
        return;
    if (!ShowConfirmBox(u"批量修改生日提醒%1条记录,是否继续?"_s.arg(ids.size()), u"批量修改生日提醒"_s))
        return;
    Database->CreateDatabaseAccess()->ExecuteNonQuery(u"update "_s + FTable->Name +
                                                      u" set 生日提醒=0 where 记录编号 in ("_s + ids.join(u',') +
                                                      u')');
}

QString TUIListBrowser::AutoSmsQuery()
{
    return u"select top 20 记录编号,手机号码,发送内容,定时时间 from SMS记录表 where 处理状态=0"_s;
}

// The rows of the queue to send again as their ids, after the question a
// re-send asks about rows whose message may have arrived or was sent since;
// nullopt when the user sends none.
static std::optional<QStringList> ReQueuedIds(const QList<const TVqListItem *> &rows)
{
    const std::optional<QList<bool>> leftOut = AskReSend(TVqDBHelper::Instance()->Logs(), STableSmsRecords, rows);
    if (!leftOut)
        return std::nullopt;
    QStringList ids;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!leftOut->at(i))
            ids.append(rows[i]->Value(u"记录编号"_s));
    }
    return ids;
}

// The question before rows of the queue go back into it: rows whose number
// is in the blacklist (a row the sender left "未发送:在黑名单中") are named,
// and then the answer's default is 否.
static bool ConfirmReQueue(const QList<const TVqListItem *> &rows, const QStringList &ids, bool always)
{
    const QSet<QString> chosen(ids.cbegin(), ids.cend());
    QStringList numbers;
    for (const TVqListItem *row : rows) {
        if (chosen.contains(row->Value(u"记录编号"_s)))
            numbers.append(row->Value(u"手机号码"_s));
    }
    // an address book that cannot be read is said, and asked about as a
    // blacklisted number is: the rows may hold one
    QStringList black;
    QString said;
    try {
        const QSet<QString> blacklist = vq::compose::ReadBlacklist(SFieldMobile);
        for (const QString &n : std::as_const(numbers)) {
            QString read = vq::NormalizeMobile(n);
            if (read.isEmpty())
                read = n.trimmed();
            if (blacklist.contains(read) && !black.contains(read))
                black.append(read);
        }
        if (!black.isEmpty())
            said = u"以下%1个号码在黑名单中,重新发送将发给他们:\n"_s.arg(black.size()) + vq::compose::QuotedLines(black);
    } catch (const std::exception &e) {
        said = u"黑名单无法读取(%1),这些号码没有与黑名单比对。"_s.arg(QString::fromUtf8(e.what()));
    }
    const QString question = u"重新发送%1条记录,是否继续?"_s.arg(ids.size());
    if (said.isEmpty())
        return !always || ShowConfirmBox(question, u"发送"_s);
    return vq::MessageBox(said + u"\r\r"_s + question, u"发送"_s, QMessageBox::Question,
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

void TUIListBrowser::mi_ModifyStatClick()
{
    QList<const TVqListItem *> rows;
    // copies: the question's lookup waits while the window answers, and a
    // load that ends meanwhile replaces the list's rows
    std::deque<TVqListItem> copies;
    for (const TVqListItem &item : QueryResults()) {
        if (item.Checked())
            rows.append(&copies.emplace_back(item));
    }
    const std::optional<QStringList> ids = rows.isEmpty() ? std::nullopt : ReQueuedIds(rows);
    // Each re-sent message gets a row of its own: the row keeps what became
    // of the first post.
    if (ids && ids->isEmpty())
        TellNothingReSent(rows.size());
    else if (ids && ConfirmReQueue(rows, *ids, true))
        vq::db::TVqQueueLedger(TVqDBHelper::Instance()->Logs()).ReQueue(*ids);
    // the queue is served only while the scheduled-message thread runs
    if (vq::IMainFormServices *main = vq::VqMainForm()) {
        if (main->CheckDBThreadStat() == 3)
            main->SetDBStart(std::make_shared<TDBThread>(AutoSmsQuery()));
    }
}

bool TUIListBrowser::DoUpdate(int n)
{
    const TVqListItem *item = GetItem(n);
    if (!item)
        return false;
    const TVqListItem copy = *item; // the list's rows may change while the question waits
    const std::optional<QStringList> ids = ReQueuedIds({&copy});
    if (ids && ids->isEmpty())
        TellNothingReSent(1);
    if (!ids || ids->isEmpty() || !ConfirmReQueue({&copy}, *ids, false))
        return false;
    vq::db::TVqQueueLedger(TVqDBHelper::Instance()->Logs()).ReQueue({ids->first()});
    UpdateItemCount();
    return true;
}

void TUIListBrowser::Update(int row)
{
    if (row >= 0)
        DoUpdate(row);
}

bool TUIListBrowser::CopyCheckedRows(std::deque<TVqListItem> &copies,
                                         const std::function<void(const TVqListItem &)> &take)
{
    // read in place while the rows are kept: a copy of a million rows would
    // hold the window
    const RowsKept kept(*this);
    const TVqListRows &listed = QueryResults();
    constexpr size_t Step = 10000;
    return RunOnWorkerWithBox({u"ReSendRows"_s, u"重发"_s, qint64(listed.size()),
                               [](qint64 done, qint64 total) {
                                   return u"正在查找勾选的记录,已查看%1条,共%2条..."_s.arg(done).arg(total);
                               }},
                              [&](WorkerRun &run) {
                                  for (size_t i = 0; i < listed.size(); ++i) {
                                      if (i % Step == 0) {
                                          run.done = qint64(i);
                                          if (!run.StepOn())
                                              return;
                                      }
                                      if (listed[i].Checked())
                                          take(copies.emplace_back(listed[i]));
                                  }
                              });
}

// "一对一重发": each checked row goes with its own text. Finding the rows,
// the question's lookup, what the answer and the blacklist leave out and
// the page's rows run on workers with their figure and "停止", which fills
// nothing; the window's thread asks and hands the rows to the page.
void TUIListBrowser::mi_OneToOneStyleClick()
{
    vq::ISmsSenderPage *page = vq::VqSmsSenderPage();
    if (!page)
        return;
    // copies: the question's lookup waits while the window answers, and a
    // load that ends meanwhile replaces the list's rows
    std::deque<TVqListItem> copies;
    QStringList numbers, names, texts;
    QList<const TVqListItem *> rows;
    vq::ReSendFill fill;
    const auto freed = qScopeGuard([&] {
        FreeOnWorker(std::move(rows), std::move(copies), std::move(numbers), std::move(names), std::move(texts),
                     std::move(fill));
    });
    if (!CopyCheckedRows(copies, [&](const TVqListItem &item) {
            numbers.append(item.Value(u"手机号码"_s));
            names.append(item.Value(u"机主姓名"_s));
            texts.append(item.Value(u"发送内容"_s));
            rows.append(&item);
        }))
        return;
    if (numbers.isEmpty()) {
        ShowInfoBox(u"没有选择任何要发送的记录!"_s, QString());
        return;
    }
    const std::optional<QList<bool>> leftOut = AskReSend(Database, FTable ? FTable->Name : QString(), rows);
    if (!leftOut)
        return;
    vq::compose::LeftOut black;
    QString unchecked;
    bool answered = false;
    if (!RunOnWorkerWithBox({u"ReSendFill"_s, u"一对一重发"_s, qint64(numbers.size()),
                             [](qint64 done, qint64 total) {
                                 return u"正在准备重发的号码,已查看%1个,共%2个..."_s.arg(done).arg(total);
                             }},
                            [&](WorkerRun &run) {
                                if (!run.StepOn())
                                    return;
                                vq::compose::RemoveMarkedRows(*leftOut, {&numbers, &names, &texts});
                                answered = !numbers.isEmpty();
                                if (!answered)
                                    return;
                                unchecked = vq::compose::DropBlacklistedRows(numbers, {&names, &texts}, black);
                                if (numbers.isEmpty())
                                    return;
                                fill.numbers = numbers;
                                fill.names = names;
                                fill.texts = texts;
                                const qint64 half = run.total.load() / 2;
                                run.done = half;
                                vq::PrepareReSend(fill, [&](qint64 done) {
                                    run.done = half + done / 2;
                                    return run.StepOn();
                                });
                                run.done = run.total.load();
                            }))
        return; // stopped: nothing is filled or sent
    if (!answered) {
        TellNothingReSent(rows.size());
        return;
    }
    if (numbers.isEmpty()) {
        vq::compose::TellLeftOut(0, black);
        return;
    }
    if (!page->TakeReSend(fill))
        return;
    deleteLater();
    vq::compose::TellLeftOut(int(numbers.size()), black, unchecked);
}

// ---------------------------------------------------------------------------
// Exports

bool TUIListBrowser::PartExportAgreed()
{
    if (!FLoadStopped)
        return true;
    const QString rows = QString::number(RowCount());
    return vq::MessageBox(u"列表已停止加载,只列出了%1条记录,导出的文件将只包含这%1条记录,是否继续?"_s.arg(rows),
                          u"导出列表数据"_s, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                          QMessageBox::No)
           == QMessageBox::Yes;
}

void TUIListBrowser::tb_SaveAs1Click()
{
    if (!PartExportAgreed())
        return;
    const QString html = u"HTML文件(*.htm *.html)"_s;
    const QString excel = u"Excel文件(*.xls *.xlsx)"_s;
    const QString text = u"文本文件(*.txt)"_s;
    QString chosen = excel;
    QString name = vq::GetSaveFileName(this, u"另存为..."_s, TempPath + u"查询结果"_s,
                                       QStringList{html, excel, text}.join(u";;"_s), &chosen);
    if (name.isEmpty())
        return;
    const QString ext = QFileInfo(name).suffix().toLower();
    ExportFormat format;
    if (ext == u"htm"_s || ext == u"html"_s)
        format = ExportFormat::Html;
    else if (ext == u"xls"_s || ext == u"xlsx"_s)
        format = ExportFormat::Excel;
    else if (ext == u"txt"_s)
        format = ExportFormat::Text;
    else {
        // no known extension: the chosen filter decides and names it
        format = chosen == html ? ExportFormat::Html : chosen == text ? ExportFormat::Text : ExportFormat::Excel;
        if (ext.isEmpty())
            name += format == ExportFormat::Html ? u".html"_s : format == ExportFormat::Text ? u".txt"_s : u".xls"_s;
    }
    SaveAs(name, format);
}

void TUIListBrowser::SaveAs(const QString &fileName, ExportFormat format)
{
    // A list that could not be read has nothing to export: an empty file
    // would pass for an empty list. Nothing is written; the reason is said.
    if (!FLoadError.isEmpty()) {
        const QString message = u"无法导出列表数据，列表没有读取成功：%1"_s.arg(FLoadError);
        Q_EMIT ExportFinished(false, message);
        ShowInfoBox(message, u"导出失败"_s);
        return;
    }
    FFilaneme = fileName;
    ExportSnapshot snapshot;
    snapshot.title = FTitle;
    snapshot.fields = FDisplayFields;
    snapshot.rows.reserve(qsizetype(QueryResults().size()));
    for (const TVqListItem &item : QueryResults()) {
        QStringList values;
        values.reserve(snapshot.fields.size());
        // in the words the list shows (a result as the user reads it)
        for (const QString &f : std::as_const(snapshot.fields))
            values.append(FModel->ShownAs ? FModel->ShownAs(f, item.Value(f)) : item.Value(f));
        snapshot.rows.append(values);
    }
    QPointer<TUIListBrowser> self(this);
    auto work = [self, format, fileName, snapshot = std::move(snapshot)] {
        QString message;
        bool ok = true;
        try {
            if (format == ExportFormat::Html) {
                writeHtml(snapshot, fileName);
            } else if (snapshot.fields.isEmpty()) {
                ok = false;
                message = u"没有要导出的列。"_s;
            } else if (format == ExportFormat::Text) {
                writeText(snapshot, fileName);
            } else {
                QString error;
                ok = writeWorkbook(vq::platform::nativePath(fileName), u"sheet1"_s, snapshot.fields, snapshot.rows,
                                   &error);
                message = error;
            }
        } catch (const std::exception &e) {
            ok = false;
            message = QString::fromUtf8(e.what());
        }
        if (ok)
            message = u"已导出%1条记录到文件 '%2'。"_s.arg(snapshot.rows.size()).arg(fileName);
        else if (message.isEmpty())
            message = u"无法写入文件 '%1'。"_s.arg(fileName);
        vq::SyncToMainThread([&] {
            if (self)
                Q_EMIT self->ExportFinished(ok, message);
            ShowInfoBox(message, ok ? u"导出列表数据"_s : u"导出失败"_s);
        });
    };
    if (!TUTParasiticThread::Create({work}, {}, true))
        TellWorkerNotStarted();
}
