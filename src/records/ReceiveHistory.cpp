// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReceiveHistory.h"

#include "ReceiverList.h"
#include "SmsPageServices.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_SentListBrowser.h"
#include "ui_ui_ListBrowser.h"
#include "ui_ReceiveHistory.h"

#include <QDialog>
#include <QMenu>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace vq::db;

// Lists received messages with a date and read-state filter, shows the current one in full, and
// lets the checked ones be marked read or answered. The constructor grafts a second form onto the
// base list browser, wires its buttons and menu actions to the same handlers and points the list
// at the received table of the log database. Searches go through SearchCondition, which reads the
// filter widgets, and Load; marking and replying both work from the checked rows of QueryResults.
TVqReceiveListBrowser::TVqReceiveListBrowser(QWidget *owner)
    : TUIListBrowser(owner), rui(std::make_unique<Ui::TVqReceiveListBrowser>())
{
    // A temporary parent for the second form: deleting it below destroys what is still its child,
    // so each part that is kept must get a new parent first.
    auto *parts = new QWidget;
    rui->setupUi(parts);
    rui->FGroup->setParent(this);
    rui->FGroup->hide();
    NavigateBar = rui->FGroup;
    auto *box = static_cast<QVBoxLayout *>(layout());
    // The list's index is looked up again for each insert, which puts FPanel above FP_Con and both
    // directly above the list.
    box->insertWidget(box->indexOf(ui->lv_List), rui->FPanel);
    box->insertWidget(box->indexOf(ui->lv_List), rui->FP_Con);
    rui->mi_SetRead->setParent(this);
    rui->mi_Reply->setParent(this);
    delete parts;

    ui->tb_Close->hide();
    ui->p_time->hide();
    ui->tb_Buttons2->hide();
    ListMenu()->addAction(rui->mi_SetRead);
    ListMenu()->addAction(rui->mi_Reply);
    addAction(rui->mi_SetRead);
    addAction(rui->mi_Reply);

    const QDate today = QDate::currentDate();
    // SearchCondition counts both end days, so this default covers 91 days.
    rui->dt_Begin->setDate(today.addDays(-90));
    rui->dt_End->setDate(today);

    connect(rui->t_Search, &QPushButton::clicked, this, ShowingErrors(this, &TVqReceiveListBrowser::t_SearchClick));
    connect(rui->r_SetMark, &QPushButton::clicked, this, ShowingErrors(this, &TVqReceiveListBrowser::r_SetMarkClick));
    connect(rui->mi_SetRead, &QAction::triggered, this, ShowingErrors(this, &TVqReceiveListBrowser::r_SetMarkClick));
    connect(rui->r_Send, &QPushButton::clicked, this, ShowingErrors(this, &TVqReceiveListBrowser::r_SendClick));
    connect(rui->mi_Reply, &QAction::triggered, this, ShowingErrors(this, &TVqReceiveListBrowser::r_SendClick));
    connect(rui->cb_SelectAll, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked)
            SelectAll();
        else
            SelectInvert();
    });
    connect(rui->cb_selectInvert, &QCheckBox::clicked, this, &TUIListBrowser::SelectInvert);
    connect(ui->lv_List->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TVqReceiveListBrowser::ShowDetail);
    // A model reset clears the current row without sending currentRowChanged; without this
    // connection the text of a message from the previous search would stay on show.
    connect(Model(), &QAbstractItemModel::modelReset, this, &TVqReceiveListBrowser::ShowDetail);

    SetTitle(u"接收记录"_s);
    Database = TVqDBHelper::Instance()->Logs();
    SetTable(&LogTables(LT_SMSRECEIVED));
    SetDefaultDisplayFields({u"手机号码"_s, u"机主姓名"_s, u"接收内容"_s, u"接收时间"_s, u"是否已阅"_s});
}

TVqReceiveListBrowser::~TVqReceiveListBrowser() = default;

// As with the batch delete below, DeleteSentSum comes after the base class has deleted; an
// exception from the base skips it.
void TVqReceiveListBrowser::Delete(int row)
{
    TUIListBrowser::Delete(row);
    TVqSentListBrowser::DeleteSentSum();
}

void TVqReceiveListBrowser::mi_ListBatchDeleteClick()
{
    TUIListBrowser::mi_ListBatchDeleteClick();
    TVqSentListBrowser::DeleteSentSum();
}

// Whole days: from the first day's midnight on, up to the midnight after the
// last day, so a message at 00:00:00 belongs to its day.
QString TVqReceiveListBrowser::SearchCondition() const
{
    // With both dates at 2024-03-01 the range runs from 2024-03-01 00:00:00 up to, but not
    // including, 2024-03-02 00:00:00. A first day later than the last matches nothing.
    const QString b = rui->dt_Begin->date().toString(u"yyyy-MM-dd"_s) + u" 00:00:00"_s;
    const QString e = rui->dt_End->date().addDays(1).toString(u"yyyy-MM-dd"_s) + u" 00:00:00"_s;
    QString filter = u"接收时间 >='"_s + b + u"' and 接收时间<'"_s + e + u"' "_s;
    // With neither button checked no condition is added, so read and unread messages are both
    // listed.
    if (rui->rb_Unread->isChecked())
        filter += u"and 是否已阅=\"0\" "_s;
    else if (rui->rb_Read->isChecked())
        filter += u"and 是否已阅=\"1\" "_s;
    return filter;
}

void TVqReceiveListBrowser::t_SearchClick()
{
    Load(SearchCondition());
}

// Marks exactly the checked messages, by their record numbers: another
// message of the same sender with the same text stays as it is.
void TVqReceiveListBrowser::r_SetMarkClick()
{
    QStringList ids;
    for (const TVqListItem &item : QueryResults()) {
        if (item.Checked())
            ids.append(RecordIdLiteral(item.Value(u"记录编号"_s)));
    }
    // Also keeps an empty "in ()" list out of the statement below.
    if (ids.isEmpty()) {
        ShowInfoBox(u"请选择记录，然后在设为已读!"_s, vq::ApplicationTitle());
        return;
    }
    auto access = Database->CreateDatabaseAccess();
    // Bounds the length of one statement: 25,000 checked messages go in three, of 10,000, 10,000
    // and 5,000 ids, as mid() cuts the last one short.
    constexpr qsizetype Chunk = 10000;
    for (qsizetype at = 0; at < ids.size(); at += Chunk)
        access->ExecuteNonQuery(u"update 短信接收表 set 是否已阅=\"1\" where 记录编号 in ("_s +
                                ids.mid(at, Chunk).join(u',') + u')');
}

// Each sender once, read as every road reads a number, and only mobile
// numbers: the page sends to what it holds. The senders that are none are
// named.
void TVqReceiveListBrowser::r_SendClick()
{
    vq::ISmsSenderPage *page = vq::VqSmsSenderPage();
    if (!page)
        return;
    // Holds pointers to the list's own items, so they must be used before the list is loaded
    // again.
    QList<const TVqListItem *> rows;
    for (const TVqListItem &item : QueryResults()) {
        if (item.Checked())
            rows.append(&item);
    }
    QStringList numbers, names;
    vq::compose::LeftOut leftOut;
    DistinctReceivers(rows, u"机主姓名"_s, true, numbers, names, &leftOut);
    // The names go along with the numbers because AddReplyReceivers takes the two lists together.
    const QString unchecked = vq::compose::DropBlacklistedRows(numbers, {&names}, leftOut);
    if (numbers.isEmpty() && leftOut.blacklisted > 0) {
        vq::compose::TellLeftOut(0, leftOut);
        return;
    }
    // Reached with no blacklisted number, so either nothing was checked or no checked sender has a
    // mobile number; the text tells the two apart.
    if (numbers.isEmpty()) {
        QString text = rows.isEmpty() ? u"没有选择任何要发送的记录!"_s : u"选中的记录中没有可以回复的手机号码!"_s;
        if (!leftOut.named.isEmpty())
            text += u'\n' + vq::compose::RefusedWritings(leftOut.named);
        ShowInfoBox(text, vq::ApplicationTitle());
        return;
    }
    // When the page does not take the receivers, the browser stays open with its checked rows.
    if (!page->AddReplyReceivers(numbers, names))
        return;
    CloseBrowserHolder(this);
    // Uses local values only, since the window holding this browser has just been told to close.
    vq::compose::TellLeftOut(int(numbers.size()), leftOut, unchecked);
}

void TVqReceiveListBrowser::ShowDetail()
{
    const QModelIndex current = ui->lv_List->currentIndex();
    const TVqListItem *item = current.isValid() ? GetItem(current.row()) : nullptr;
    const QString text = item ? item->Value(u"接收内容"_s) : QString();
    rui->FDetailMemo->setPlainText(text);
    // size() counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // counts as two. With no current row the title drops the count and the text is emptied.
    rui->FDetailGroup->setTitle(item ? u"内容(共%1字)"_s.arg(text.size()) : u"内容"_s);
}

void TVqReceiveListBrowser::HideListCommands()
{
    for (QAction *item : {ui->mi_MultiSelect, ui->mi_ListDelete, ui->mi_ListAdd, ui->mi_ListSelectAll,
                          ui->mi_ListSelectInvert, ui->mi_ListUnselectAll, ui->mi_ListEdit})
        item->setVisible(false);
}

// Sets the filter widgets first because SearchCondition reads them, so the page also shows what
// was searched. The search is called directly, not through ShowingErrors as for the button, so an
// exception reaches the caller.
void TVqReceiveListBrowser::SearchUnread(const QDate &from, const QDate &to)
{
    rui->rb_Unread->setChecked(true);
    rui->dt_Begin->setDate(from);
    rui->dt_End->setDate(to);
    t_SearchClick();
}
