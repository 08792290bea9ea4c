// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_CardListBrowser.h"

#include "CardData.h"
#include "CardImport.h"
#include "ReadWork.h"
#include "ReceiverList.h"
#include "ShellServices.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_CardEditor.h"
#include "ui_FieldsForm.h"
#include "ui_MmsSender.h"
#include "ui_SmsSender.h"
#include "StringTree.h"
#include "ui_ui_CardListBrowser.h"
#include "ui_ui_ListBrowser.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_FileDownLoadThread.h"
#include "ut_GlobalData.h"
#include "ut_Info.h"
#include "ut_MmsClient.h"
#include "ut_SmsSender.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

using namespace Qt::StringLiterals;
using vq::cards::Q;

namespace {

TVqCardListBrowser::ImportChooser g_importChooser;

QMutex g_carrierLock;
QHash<QString, QByteArray> g_carrierLists; // path -> body

// A prefix list below the web host, through the configured proxy; fetched
// once per process.
QByteArray FetchList(const QString &path)
{
    {
        QMutexLocker lock(&g_carrierLock);
        if (g_carrierLists.contains(path))
            return g_carrierLists.value(path);
    }
    const QUrl host(vq::WebHostUrl());
    vq::HttpExchangeRequest request;
    request.host = host.host();
    request.port = host.port(80);
    request.path = path;
    request.method = "GET";
    const vq::HttpExchangeReply reply = vq::HttpExchange(request);
    if (reply.status != 200)
        throw std::runtime_error(("HTTP " + QByteArray::number(reply.status)).toStdString());
    QMutexLocker lock(&g_carrierLock);
    g_carrierLists.insert(path, reply.body);
    return reply.body;
}

} // namespace

TVqCardListBrowser::TVqCardListBrowser(QWidget *owner)
    : TUITreeListBrowser(owner), cardUi(std::make_unique<Ui::TVqCardListBrowser>())
{
    auto *buttons = new QWidget(this);
    cardUi->setupUi(buttons);
    ui->l_Main->insertWidget(ui->l_Main->indexOf(ui->lv_List) + 1, buttons);

    // the group tree in its contact configuration
    FGroupTree->SetRootName(u"所有联系人"_s);
    FGroupTree->SetCatagory(u"类别"_s);
    FGroupTree->SetLinkCatagory(u"类别"_s);
    // "所有联系人" lists every contact, the first click after the start too
    FRootListsAll = true;
    QMenu *groupMenu = FGroupTree->PopupMenu();
    const QList<QAction *> groupItems = groupMenu->actions();
    groupMenu->insertAction(groupItems.value(4), cardUi->mi_DeleteData);
    groupMenu->insertAction(groupItems.value(4), cardUi->mi_DeleteSame);
    auto *addMenu = new QMenu(this);
    addMenu->setObjectName(u"pm_GroupAdd"_s);
    addMenu->addAction(cardUi->mi_AddNewGroup);
    addMenu->addAction(cardUi->mi_AddNewCard);
    FGroupTree->SetAddMenu(addMenu);
    groupMenu->addSeparator()->setObjectName(u"mi_Add"_s);
    groupMenu->addAction(cardUi->mi_GroupImport);
    groupMenu->addAction(cardUi->mi_LoadAnyFile);

    // the list's menu
    QMenu *listMenu = PopupMenu();
    listMenu->addSeparator();
    listMenu->addAction(cardUi->mi_ListSendSms);
    listMenu->addAction(cardUi->mi_ListViewSent);
    auto *carriers = new QMenu(this);
    carriers->setObjectName(u"pm_Carriers"_s);
    carriers->addActions({cardUi->N2, cardUi->N3, cardUi->N4, cardUi->N5});
    cardUi->N1->setMenu(carriers);
    listMenu->addAction(cardUi->N1);
    listMenu->addAction(cardUi->N6);

    auto pickMobiles = ShowingErrors([this] { PickMobileFromList(); });
    connect(cardUi->mi_ListSendSms, &QAction::triggered, this, pickMobiles);
    connect(cardUi->btn_PickMobile, &QPushButton::clicked, this, pickMobiles);
    connect(cardUi->tb_PickMobile, &QToolButton::clicked, this, pickMobiles);
    connect(cardUi->tb_ShowFieldsEditor, &QToolButton::clicked, ui->mi_ListSelectFields, &QAction::trigger);
    connect(cardUi->tb_ManageFields, &QToolButton::clicked, this, [this] { Guard([this] { ManageFields(); }); });
    connect(cardUi->ToolButton2, &QToolButton::clicked, this, [this] { SelectAll(); });
    connect(cardUi->ToolButton3, &QToolButton::clicked, this, [this] { SelectInvert(); });
    connect(cardUi->mi_ListViewSent, &QAction::triggered, this, [this] { Guard([this] { ViewSent(); }); });
    connect(cardUi->b_StopLoad, &QPushButton::clicked, this, [this] {
        // the read ends at its next row and nothing of it is saved
        if (FLoad)
            FLoad->stop = true;
        LoadAnyFileEnded(true);
    });
    connect(cardUi->N2, &QAction::triggered, this, [this] { SelectCarrier(0); });
    connect(cardUi->N3, &QAction::triggered, this, [this] { SelectCarrier(1); });
    connect(cardUi->N4, &QAction::triggered, this, [this] { SelectCarrier(2); });
    connect(cardUi->N5, &QAction::triggered, this, ShowingErrors([this] { SelectFixedLine(); }));
    connect(cardUi->N6, &QAction::triggered, this, [this] {
        QDialog dialog(this);
        QLineEdit *edit = BuildOneLineInputDialog(dialog, u"CountDialog"_s, u"自定义选择数量"_s,
                                                  u"选择号码个数"_s, u"e_Count"_s);
        if (dialog.exec() != QDialog::Accepted)
            return;
        const QString text = edit->text().trimmed();
        bool number = false;
        const int n = text.toInt(&number);
        if (text.isEmpty() || (number && n == 0))
            ShowInfoBox(u"没有选择任何号码!"_s);
        else if (!number)
            ShowInfoBox(u"'"_s + text + u"'不是有效的整数"_s);
        else
            SelectCount(n);
    });
    connect(cardUi->btn_FieldsEditor, &QPushButton::clicked, ui->mi_ListSelectFields, &QAction::trigger);
    connect(cardUi->btn_ManageFields, &QPushButton::clicked, this, [this] { Guard([this] { ManageFields(); }); });
    auto import = ShowingErrors([this] {
        // the groups the import may have added, with their counts, read on
        // a worker (a large book takes the window's thread a while to count)
        if (g_importChooser && g_importChooser(this, SelectedPath()) > 0)
            FGroupTree->Reload();
    });
    connect(cardUi->btn_Import, &QPushButton::clicked, this, import);
    connect(cardUi->mi_GroupImport, &QAction::triggered, this, import);
    connect(cardUi->btn_Export, &QPushButton::clicked, this, ShowingErrors([this] { tb_SaveAs1Click(); }));
    connect(cardUi->btn_selectAl, &QPushButton::clicked, this, [this] { SelectAll(); });
    connect(cardUi->btn_InvertSelect, &QPushButton::clicked, this, [this] { SelectInvert(); });
    connect(cardUi->btn_UnSelect, &QPushButton::clicked, this, [this] { UnselectAll(); });
    connect(cardUi->mi_DeleteData, &QAction::triggered, this, [this] { Guard([this] { DeleteGroupData(); }); });
    connect(cardUi->mi_DeleteSame, &QAction::triggered, this, ShowingErrors([this] { DeleteSame(); }));
    connect(cardUi->mi_AddNewGroup, &QAction::triggered, FGroupTree, &TVqConstTree::AddChildGroupClick);
    connect(cardUi->mi_AddNewCard, &QAction::triggered, ui->mi_ListAdd, &QAction::trigger);
    connect(cardUi->mi_LoadAnyFile, &QAction::triggered, this, ShowingErrors([this] { LoadAnyFile(); }));

    SetTitle(u"浏览名片列表"_s);
    Editor = [](QWidget *o) -> TUIEditor * { return new TVqCardEditor(o); };
    SetTable(&vq::db::BaseTables(vq::db::BT_CARDS));
    SetDefaultDisplayFields({u"姓名"_s, u"昵称"_s, u"手机号码"_s});

    // every contact row shows the contact picture, where there is one
    connect(this, &TUIListBrowser::LoadFinished, this, [this] {
        if (!GlobalData || GlobalData->il_ListIcons.Count() <= 2)
            return;
        Model()->SetAllImages(2);
    });

    FPage = new TVqSmsSender(this);
    FPage->setObjectName(u"FMsgSender"_s);
    FPage->SetText({});
    FMsgSender = FPage;
    // The list and its buttons above, the page below, the share the user's.
    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(u"sp_SmsPage"_s);
    split->setChildrenCollapsible(false);
    auto *top = new QWidget(split);
    top->setObjectName(u"p_List"_s);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(ui->l_Main->spacing());
    const int first = ui->l_Main->indexOf(ui->lv_List);
    while (ui->l_Main->count() > first) {
        QLayoutItem *item = ui->l_Main->takeAt(first);
        if (QWidget *w = item->widget()) {
            topLayout->addWidget(w, w == ui->lv_List ? 1 : 0);
            delete item;
        } else {
            topLayout->addItem(item);
        }
    }
    top->setMinimumHeight(120);
    split->addWidget(top);
    split->addWidget(FPage);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    // the list about as tall as the page on a first show
    split->setSizes({340, 360});
    ui->l_Main->addWidget(split, 1);
    ui->tb_Close->hide();
}

TVqCardListBrowser::~TVqCardListBrowser()
{
    // a load of numbers still reading ends with the window
    if (FLoad)
        FLoad->stop = true;
}

TVqSmsSender *TVqCardListBrowser::MsgSender() const
{
    return FPage;
}

void TVqCardListBrowser::SetImportChooser(ImportChooser chooser)
{
    g_importChooser = std::move(chooser);
}

bool TVqCardListBrowser::HasImportChooser()
{
    return bool(g_importChooser);
}

void TVqCardListBrowser::Guard(const std::function<void()> &command)
{
    try {
        command();
    } catch (const std::exception &e) {
        ShowInfoBox(vq::db::ExceptionText(e));
    }
}

QString TVqCardListBrowser::SelectedPath() const
{
    const TVqConstGroup *g = FGroupTree->SelectedGroup();
    return g && g != FGroupTree->RootGroup() ? g->FullName : QString();
}

bool TVqCardListBrowser::DoAppend()
{
    NewCardGroup = SelectedPath();
    return TUIListBrowser::DoAppend();
}

void TVqCardListBrowser::PopupShowing()
{
    TUITreeListBrowser::PopupShowing();
    const bool selected = ui->lv_List->selectionModel()->hasSelection();
    for (QAction *a : {cardUi->N1, cardUi->mi_ListSendSms, cardUi->mi_ListViewSent, cardUi->N6})
        a->setEnabled(selected);
}

// ---------------------------------------------------------------------------
// Feeding the SMS page

void TVqCardListBrowser::PickMobileFromList()
{
    QPointer<TVqSmsSender> page = FPage;
    if (!page)
        return;
    // with the MMS tab in front the checked rows go to the MMS page
    const bool toMms = page->MmsTabShown();
    QPointer<TVqMmsSender> mmsPage = page->MmsPage();
    if (toMms && !mmsPage)
        return;
    QStringList numbers, names;
    for (const TVqListItem &item : QueryResults())
        if (item.Checked()) {
            numbers.append(item.Value(u"手机号码"_s));
            names.append(item.Value(u"姓名"_s));
        }
    if (numbers.isEmpty()) {
        if (!toMms)
            page->PanelStatsHide();
        return;
    }
    if (!toMms)
        page->PanelStatsShow();
    if (!TUTParasiticThread::Create(
        {[page, mmsPage, toMms, numbers, names] {
            // the blacklist as read: "138-0013-8000" blocks 13800138000
            QSet<QString> black;
            try {
                QStringList stored;
                vq::cards::DataAccess()->ReadColumns(u"select 手机号码 from 名片信息表 where 类别 = '黑名单'"_s, {&stored});
                for (const QString &b : stored) {
                    const QString m = vq::NormalizeMobile(b);
                    black.insert(m.isEmpty() ? b : m);
                }
            } catch (...) {
            }
            // each checked row's number as read; what is none or blacklisted
            // is left out and told
            QStringList takenNumbers, takenNames;
            vq::compose::LeftOut leftOut;
            for (qsizetype i = 0; i < numbers.size(); ++i) {
                const QString written = numbers[i].trimmed();
                const QString m = vq::NormalizeMobile(written);
                if (m.isEmpty()) {
                    if (!written.isEmpty()) {
                        ++leftOut.notMobile;
                        leftOut.named.append(written);
                    }
                } else if (black.contains(m)) {
                    ++leftOut.blacklisted;
                } else {
                    takenNumbers.append(m);
                    takenNames.append(names.value(i));
                }
            }
            vq::SyncToMainThread([page, mmsPage, toMms, takenNumbers, takenNames, leftOut] {
                auto receivers = [&]() -> QStringList * {
                    if (toMms)
                        return mmsPage ? mmsPage->MmsSender()->GetSection(SMmsMobiles) : nullptr;
                    return page ? page->MsgSender()->GetSection(SSmsMobiles) : nullptr;
                };
                QStringList *section = receivers();
                if (!section)
                    return;
                const qsizetype before = section->size();
                if (toMms) {
                    mmsPage->AddReceivers(takenNumbers, takenNames);
                } else {
                    page->AddReceivers(takenNumbers, takenNames, [](const QString &) { return true; });
                    page->PanelStatsHide();
                    page->UpdateStatus();
                }
                vq::compose::TellLeftOut(int(section->size() - before), leftOut);
            });
        }},
        {}, true)) {
        if (!toMms)
            page->PanelStatsHide();
        TellWorkerNotStarted();
    }
}

// ---------------------------------------------------------------------------
// Selections

QStringList TVqCardListBrowser::CarrierListPaths(int carrier)
{
    static const char *const names[] = {"yd", "lt", "dx"};
    const QString base = u"/download/update/haoduan/"_s + QLatin1StringView(names[qBound(0, carrier, 2)]);
    return {base + u".txt"_s, base + u"4.txt"_s};
}

void TVqCardListBrowser::ClearCarrierCache()
{
    QMutexLocker lock(&g_carrierLock);
    g_carrierLists.clear();
}

void TVqCardListBrowser::SelectCarrier(int carrier)
{
    QPointer<TVqCardListBrowser> self(this);
    const QStringList paths = CarrierListPaths(carrier);
    if (!TUTParasiticThread::Create(
        {[self, paths] {
            QString first, second, failure;
            try {
                first = QString::fromLatin1(FetchList(paths[0]));
                second = QString::fromLatin1(FetchList(paths[1]));
            } catch (const std::exception &e) {
                failure = QString::fromLocal8Bit(e.what());
            }
            vq::SyncToMainThread([self, first, second, failure] {
                if (!self)
                    return;
                if (!failure.isEmpty()) {
                    ShowInfoBox(u"下载号段列表失败: "_s + failure);
                    return;
                }
                for (int i = 0; i < self->RowCount(); ++i) {
                    TVqListItem *item = self->GetItem(i);
                    const QString m = item->Value(u"手机号码"_s);
                    if (m.size() <= 10)
                        continue;
                    if (first.contains(m.left(3)) || second.contains(m.left(4)))
                        self->Model()->SetChecked(i, !item->Checked());
                }
                self->ui->lv_List->viewport()->update();
            });
        }},
        {}, false))
        TellWorkerNotStarted();
}

void TVqCardListBrowser::SelectFixedLine()
{
    for (int i = 0; i < RowCount(); ++i) {
        TVqListItem *item = GetItem(i);
        const QString m = item->Value(u"手机号码"_s);
        if (m.size() > 10 && m.startsWith(u'0'))
            Model()->SetChecked(i, !item->Checked());
    }
    ui->lv_List->viewport()->update();
}

void TVqCardListBrowser::SelectCount(int n)
{
    const int count = std::min(n, RowCount());
    for (int i = 0; i < count; ++i)
        Model()->SetChecked(i, !GetItem(i)->Checked());
    ui->lv_List->viewport()->update();
}

// ---------------------------------------------------------------------------
// Group data

void TVqCardListBrowser::DeleteGroupData()
{
    const TVqConstGroup *g = FGroupTree->SelectedGroup();
    if (!g)
        return;
    if (!ShowConfirmBox(u"["_s + g->FullName + u"]目录下数据将被删除, 是否继续?"_s, u"清除该目录数据"_s))
        return;
    // The delete scans the whole book (a quarter of a second for a million
    // contacts): it runs on a worker. Its end may come inside a box a group
    // command has open; the tree is read again on a worker and built once
    // no box or menu is open.
    const bool root = g == FGroupTree->RootGroup();
    const QString path = g->FullName;
    const QString statement =
        root ? u"delete from 名片信息表"_s : u"delete from 名片信息表  where 类别 = "_s + Q(path);
    QPointer<TVqCardListBrowser> self(this);
    if (!TUTParasiticThread::Create(
        {[self, statement, root, path] {
            int n = 0;
            QString failure;
            try {
                n = vq::cards::DataAccess()->ExecuteNonQuery(statement);
            } catch (const std::exception &e) {
                failure = vq::db::ExceptionText(e);
            }
            vq::SyncToMainThread([self, n, failure, root, path] {
                if (!failure.isEmpty()) {
                    ShowInfoBox(failure);
                    return;
                }
                ShowInfoBox(u"共%1条数据被删除"_s.arg(n), u"删除改组下的数据，不删除子目录"_s);
                if (!self)
                    return;
                // A group the user chose while the delete ran stays chosen;
                // its list, read meanwhile, is read again without the
                // contacts that went. The group they went from is left
                // unchosen, its list empty.
                TVqConstTree *tree = self->FGroupTree;
                const TVqConstGroup *shown = tree->SelectedGroup();
                const bool same = !shown || (root ? shown == tree->RootGroup()
                                                  : shown != tree->RootGroup() && shown->FullName == path);
                if (same)
                    tree->Tree()->setCurrentItem(nullptr);
                else
                    self->Load(self->Filter());
                tree->Reload();
            });
        }},
        {}, true))
        TellWorkerNotStarted();
}

void TVqCardListBrowser::DeleteSame()
{
    QPointer<TVqCardListBrowser> self(this);
    if (!TUTParasiticThread::Create(
        {[self] {
            bool ok = true;
            try {
                vq::cards::RemoveDuplicateCards(*vq::cards::DataAccess(), false);
            } catch (...) {
                ok = false;
            }
            vq::SyncToMainThread([self, ok] {
                // This hand-off may run inside a box a group command has
                // open (删除分组 asking whether to go on), which holds nodes
                // and groups of the tree: the tree is read again on a worker
                // and built once no box or menu is open, never here.
                ShowInfoBox(ok ? u"删除重复号码完成！"_s : u"删除重复号码失败！"_s);
                if (ok && self)
                    self->FGroupTree->Reload();
            });
        }},
        {}, true))
        TellWorkerNotStarted();
}

void TVqCardListBrowser::LoadAnyFile()
{
    // the numbers go into the chosen group: without one nothing is read
    const QString group = SelectedPath();
    if (group.isEmpty()) {
        ShowInfoBox(u"请先在左边选择要载入号码的组(\"所有联系人\"之下的一个组),再载入号码。"_s, u"载入号码"_s);
        return;
    }
    const QString file = vq::GetOpenFileName(this, u"从任意文件中载入手机号码"_s, {}, u"任意文件(*.*)"_s);
    if (file.isEmpty())
        return;
    // A workbook of many sheets or a long text reads for a while: the read,
    // the search for numbers and the inserts run on a worker, one load at a
    // time, and the window keeps answering.
    vq::db::TDBDatabaseManager *data = vq::db::TVqDBHelper::Instance()->Data();
    QPointer<TVqCardListBrowser> self(this);
    cardUi->mi_LoadAnyFile->setEnabled(false);
    // the rows read so far stand in the caption, and 停止 ends the read
    // with nothing of it saved
    auto control = std::make_shared<vq::db::ReadControl>();
    FLoad = control;
    SetCaption(u"正在从文件载入号码, 请稍候..."_s);
    cardUi->b_StopLoad->setVisible(true);
    if (!FLoadFigure) {
        FLoadFigure = new QTimer(this);
        FLoadFigure->setInterval(200);
        connect(FLoadFigure, &QTimer::timeout, this, [this] {
            if (FLoad)
                SetCaption(u"正在从文件载入号码,已读取%1行..."_s.arg(FLoad->rows.load()));
        });
    }
    FLoadFigure->start();
    const auto *worker = TUTParasiticThread::Create(
        {[self, file, group, data, control] {
            QString failure;
            try {
                // read and decoded as the SMS page's "载入号码" reads a file
                const vq::MobileReading reading = vq::cards::FileNumbers(file, control.get());
                // The read is over: 停止 is no longer offered, and one
                // pressed before it (seen on the main thread, where it is
                // pressed) keeps the numbers from being saved.
                bool stopped = control->Stopped();
                vq::SyncToMainThread([&] {
                    stopped = control->Stopped();
                    if (!stopped && self && self->FLoad == control)
                        self->LoadAnyFileRead();
                });
                if (!stopped) {
                    // the numbers and the sweep per number and group in one
                    // transaction, as the SMS page saves its receivers
                    const vq::cards::SavedNumbers saved =
                        vq::cards::SaveNumbersToGroup(*data->CreateDatabaseAccess(), reading.numbers, group);
                    // below the counts what the read took other than the file holds
                    QStringList said{
                        vq::cards::FileNumbersTaken(vq::cards::CountsOfSave(saved, reading.repeats), reading),
                        control->notes};
                    said.removeAll(QString());
                    vq::SyncToMainThread([&] { ShowInfoBox(said.join(u'\n'), u"信息提示"_s); });
                }
            } catch (const std::bad_alloc &) {
                // in words naming the file, as every read says it
                failure = vq::db::FailureNamingFile(file);
            } catch (const std::exception &e) {
                failure = vq::db::ExceptionText(e);
            }
            // the numbers read, whole or stopped, are freed: their pages go
            // back to the system here rather than stay with the program
            vq::db::GiveBackFreedMemory();
            vq::SyncToMainThread([&] {
                if (!failure.isEmpty() && !control->Stopped())
                    ShowInfoBox(failure);
                if (self && self->FLoad == control)
                    self->LoadAnyFileEnded(!failure.isEmpty());
            });
        }},
        {});
    if (!worker) {
        TellWorkerNotStarted();
        LoadAnyFileEnded(true);
    }
}

void TVqCardListBrowser::LoadAnyFileRead()
{
    if (FLoadFigure)
        FLoadFigure->stop();
    cardUi->b_StopLoad->setVisible(false);
    SetCaption(u"正在从文件载入号码,已读取%1行..."_s.arg(FLoad->rows.load()));
}

void TVqCardListBrowser::LoadAnyFileEnded(bool failureShown)
{
    FLoad.reset();
    if (FLoadFigure)
        FLoadFigure->stop();
    cardUi->b_StopLoad->setVisible(false);
    cardUi->mi_LoadAnyFile->setEnabled(true);
    UpdateCaption();
    // the counts of the groups, whatever the load did, read on a worker (a
    // million rows take the window's thread half a second to count); a tree
    // that cannot be read stays as it was, and its error is said unless the
    // load's own failure was said already
    FGroupTree->LoadOnWorker([failureShown](const QString &error) {
        if (!failureShown)
            ShowInfoBox(error);
    });
    // the list shows what the load added to the group it shows
    if (!failureShown)
        Load(Filter());
}

void TVqCardListBrowser::ViewSent()
{
    const QModelIndex current = ui->lv_List->currentIndex();
    TVqListItem *item = current.isValid() ? GetItem(current.row()) : nullptr;
    if (!item)
        return;
    QStringList values;
    for (const QString &f : Model()->DisplayFields())
        values.append(item->Value(f));
    const QString caption = values.value(0);
    auto *browser = new TUIListBrowser(parentWidget());
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->SetTitle(u"查看["_s + caption + u';' + values.mid(1).join(u',') + u"]的发送记录"_s);
    browser->Database = vq::db::TVqDBHelper::Instance()->Logs();
    browser->SetTable(&vq::db::LogTables(vq::db::LT_SMSSENT));
    browser->Load(u"手机号码 = "_s + Q(item->Value(u"手机号码"_s)));
    browser->show();
    if (auto *main = vq::VqMainForm())
        main->AddNestForm(parentWidget(), browser);
}

void TVqCardListBrowser::ManageFields()
{
    TVqFieldsForm form(this);
    const vq::db::TDBTable *table = Table();
    if (!table)
        return;
    form.Execute(table);
    const QStringList now = form.Fields();
    QStringList &shown = DisplayFields();
    for (const QString &f : form.OriginFields())
        if (!now.contains(f))
            shown.removeAll(f);
    for (const QString &f : now)
        if (!shown.contains(f))
            shown.append(f);
    SetTable(table);
    Load(Filter());
}

void TVqCardListBrowser::AddNewCard()
{
    cardUi->mi_AddNewCard->trigger();
}
