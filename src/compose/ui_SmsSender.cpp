// SPDX-License-Identifier: GPL-3.0-or-later
// The page itself and its receivers: typed, dropped as groups, extracted
// from files and the clipboard, found, deleted and cleared; the status bar.
#include "ui_SmsSender.h"

#include "ReadWork.h"
#include "ReceiverList.h"
#include "ReceiverTree.h"
#include "SendAgainQuestion.h"
#include "SendLedger.h"
#include "ShellServices.h"
#include "StatusLine.h"
#include "StringTree.h"
#include "SmsSenderPrivate.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_MmsSender.h"
#include "ui_ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_GlobalData.h"
#include "ut_Info.h"
#include "ut_SendJob.h"
#include "ut_SmsSender.h"
#include "ut_Vorqline.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>

using namespace Qt::StringLiterals;
using namespace vq;

QPointer<TVqSmsSender> VqSmsSender;

namespace {

int g_pageCounter = 0;

// The shape of a receiver node, the same in every page's tree: taken when
// the first page is made, so that a re-send's nodes are made off the
// window's thread.
std::optional<TBaseTree::TNodeShape> g_receiverShape;
std::once_flag g_receiverShapeTaken;

void FreeReceiverRecord(void *data)
{
    static_cast<TMyRec *>(data)->~TMyRec();
}

// A re-send's nodes, freed with their records unless a page took them.
std::shared_ptr<std::vector<PNode>> LooseReceiverNodes()
{
    return std::shared_ptr<std::vector<PNode>>(new std::vector<PNode>, [](std::vector<PNode> *nodes) {
        for (PNode n : *nodes)
            TBaseTree::FreeLooseNode(n, *g_receiverShape, FreeReceiverRecord);
        delete nodes;
    });
}

// What the receivers of a page that let go of them held: a large list's
// nodes, numbers, names, texts and asked set take the window's thread a
// tenth of a second and more to free, so a page about to take a re-send
// hands them to a worker.
struct LetGoReceivers
{
    std::optional<compose::TakenReceiverNodes> nodes;
    QStringList mobiles, names, contents;
    QSet<std::pair<QString, QString>> asked;
};

const QString NewReceiverHint = u"在此输入新号码"_s;

// The strip under the tabs counts the SMS jobs: it shows with the SMS tab
// (the MMS page has a progress line of its own) while the tabs are open.
void StripFollowsTab(Ui::TVqSmsSender &ui)
{
    ui.StatusBar->setVisible(!ui.pg_Main->isHidden() && ui.pg_Main->currentWidget() != ui.tab_Mms);
}

} // namespace


TVqSmsSender::TVqSmsSender(QWidget *owner)
    : QWidget(owner), ui(std::make_unique<Ui::TVqSmsSender>()), FMsgSender(std::make_unique<TVqMessageSender>())
{
    ui->setupUi(this);
    setObjectName(u"TVqSmsSender%1"_s.arg(++g_pageCounter));
    FMsgSender->SetSenderLog(new TVqSmsLog);

    // The address-book columns of a number, its display and its name; the
    // contact table's own names where the settings have none.
    MobileField = compose::ResolvedField(::MobileField, SFieldMobile);
    DisplayField = compose::ResolvedField(::DisplayField, SFieldName);
    NameField = compose::ResolvedField(::NameField, SFieldName);

    rcvtree = new TStringTree;
    rcvtree->setParent(ui->p_Receivers);
    rcvtree->setObjectName(u"rcvtree"_s);
    static_cast<QGridLayout *>(ui->p_Receivers->layout())->addWidget(rcvtree, 0, 0);
    ui->p_Stats->raise();
    compose::SetUpReceiverTree(rcvtree);
    rcvtree->SetNodeDataSize(int(sizeof(TMyRec)));
    std::call_once(g_receiverShapeTaken, [this] { g_receiverShape = rcvtree->NodeShape(); });
    FReceivers = std::make_unique<compose::ReceiverList>(
        this, rcvtree, FMsgSender.get(), MobileField, NameField,
        compose::ReceiverList::Hooks{
            [this](const QString &name, const QString &id, PNode parent) { return AddNodeMobile(name, id, parent); },
            [this] { UpdateStatus(); },
            [this](bool on) {
                // a load can be stopped while it runs
                ui->b_StopLoad->setVisible(on);
                ui->b_Load->setEnabled(!on);
                if (on)
                    PanelStatsShow();
                else if (FSavingStatus.isEmpty())
                    PanelStatsHide();
                else
                    ShowSavingStatus();
            },
            [] { return false; },
            [this](const QString &figure) {
                if (FSavingStatus.isEmpty())
                    ui->p_Stats->setText(u"正在加载,数据请稍后...\n"_s + figure);
            }});
    connect(ui->b_StopLoad, &QPushButton::clicked, this, [this] {
        FReceivers->StopScans();
        db::GiveBackFreedMemory();
    });
    FReceivers->AcceptGroupDrops();
    rcvtree->setContextMenuPolicy(Qt::CustomContextMenu);

    FReceivers->TakeTypedNumbers(ui->cb_NewReceiver, NewReceiverHint, [this](const QString &number) {
        bool added = false;
        AddMobile(number, &added);
        return added;
    });
    ui->m_Content->installEventFilter(this);
    ui->m_Content->viewport()->installEventFilter(this);
    ui->StatusBar->setMouseTracking(true);
    ui->StatusBar->installEventFilter(this);
    compose::ElideToFit(ui->StatusPanel8);
    ui->p_Stats->installEventFilter(this);
    ui->dtp_AtDate->setDate(QDate::currentDate().addDays(1));
    ui->dtp_AtTime->setTime(QTime::currentTime());
    m_savedPalette = ui->m_Content->palette();

    auto *mmsLayout = new QVBoxLayout(ui->p_TabMms);
    mmsLayout->setContentsMargins(0, 0, 0, 0);
    FMmsPage = new TVqMmsSender(ui->p_TabMms);
    mmsLayout->addWidget(FMmsPage);

    BuildMenus();
    ConnectHandlers();
    connect(ui->pg_Main, &QTabWidget::currentChanged, this, [this] { StripFollowsTab(*ui); });
    StripFollowsTab(*ui);
    ContentChanged();
    UpdateStatus();
    ui->StatusPanel1->clear();

    VqSmsSender = this;
    RegisterPage(this, true);
    CheckCatch();
}

TVqSmsSender::~TVqSmsSender()
{
    RegisterPage(this, false);
    if (VqSmsSender == this)
        VqSmsSender = nullptr;
    // The receivers' records are freed by the tree while it still has its
    // handlers.
    rcvtree->Clear();
}

void TVqSmsSender::BuildMenus()
{
    pm_Clear = new QMenu(this);
    pm_Clear->setObjectName(u"pm_Clear"_s);
    pm_Clear->addActions({ui->mi_ClearContent, ui->mi_ClearMobiles, ui->mi_ClearAll});

    pm_Load = new QMenu(this);
    pm_Load->setObjectName(u"pm_Load"_s);
    pm_Load->addActions({ui->N4, ui->N5, ui->mi_LoadClear});
    pm_Load->addSeparator();
    pm_Load->addActions({ui->N1, ui->mi_LoadContentFromPhrases});
    pm_Load->addSeparator();
    pm_Load->addActions({ui->mi_LoadDemoOfOneToOne, ui->mi_onetoone});

    pm_Receivers = new QMenu(this);
    pm_Receivers->setObjectName(u"pm_Receivers"_s);
    pm_Receivers->addActions({ui->N7, ui->N8, ui->N9});
    pm_Receivers->addSeparator();
    pm_Receivers->addActions({ui->mi_ReceiversDelete, ui->mi_ReceiversPreview, ui->mi_ReceiversEmpty});
    pm_Receivers->addSeparator();
    pm_Receivers->addActions({ui->mi_SktLoad, ui->N6, ui->N16});
    pm_Receivers->addAction(ui->mi_ReceiverChangeDispField);
    // Actions of a menu that is not open still answer their shortcuts here.
    addActions(pm_Clear->actions());
    addActions(pm_Load->actions());
    addActions(pm_Receivers->actions());
}

void TVqSmsSender::ConnectHandlers()
{
    auto onClick = [this](QAbstractButton *b, auto f) { connect(b, &QAbstractButton::clicked, this, f); };
    auto onAction = [this](QAction *a, auto f) { connect(a, &QAction::triggered, this, f); };

    connect(rcvtree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { pm_Receivers->popup(rcvtree->mapToGlobal(p)); });
    connect(ui->m_Content, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { pm_Load->popup(ui->m_Content->mapToGlobal(p)); });
    for (QPushButton *b : {ui->b_clear, ui->b_ClearMobile}) {
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(b, &QWidget::customContextMenuRequested, this,
                [this, b](const QPoint &p) { pm_Clear->popup(b->mapToGlobal(p)); });
    }

    onAction(ui->N7, &TVqSmsSender::CopyReceivers);
    onAction(ui->N8, &TVqSmsSender::PasteReceivers);
    onAction(ui->N9, &TVqSmsSender::FindReceiver);
    onAction(ui->mi_ReceiversDelete, [this] {
        DeleteReceiveNode(rcvtree->GetFirstSelected());
        UpdateStatus();
    });
    onAction(ui->mi_ReceiversEmpty, &TVqSmsSender::ReceiversEmpty);
    onAction(ui->N6, &TVqSmsSender::ChooseReceiverFile);
    onClick(ui->b_Load, &TVqSmsSender::ChooseReceiverFile);
    onAction(ui->mi_SktLoad, &TVqSmsSender::SktLoadClick);
    // what the address book refuses is shown; the page goes on
    onAction(ui->mi_ReceiversPreview, [this] { RunShowingErrors([this] { PreviewTexts(); }); });
    onAction(ui->N16, [this] { RunShowingErrors([this] { SaveReceiversToGroup(); }); });
    onAction(ui->mi_onetoone, ShowingErrors(this, &TVqSmsSender::OneToOneFromSheet));

    onAction(ui->mi_ClearAll, [this] {
        if (ConfirmDroppingHeld(u"清空"_s))
            Clean();
    });
    auto clearMobiles = [this] {
        if (!ConfirmDroppingHeld(u"清空号码"_s))
            return;
        ClearReceivers();
        ClearProgress(true);
        PanelStatsHide();
    };
    onAction(ui->mi_ClearMobiles, clearMobiles);
    onClick(ui->b_ClearMobile, clearMobiles);
    auto clearContent = [this] {
        ui->m_Content->clear();
        ClearProgress(true);
    };
    onAction(ui->mi_ClearContent, clearContent);
    onAction(ui->mi_LoadClear, clearContent);
    onClick(ui->b_clear, clearContent);
    onClick(ui->p_splitter, &TVqSmsSender::SplitterClick);

    ConnectTextHandlers();
    connect(ui->rb_OneToOne, &QRadioButton::toggled, this, &TVqSmsSender::ShowReceiverTexts);
    onClick(ui->b_Send, &TVqSmsSender::b_SendClick);
}

QString TVqSmsSender::PanelText(int index) const
{
    const QLabel *panels[] = {ui->StatusPanel0, ui->StatusPanel1, ui->StatusPanel2, ui->StatusPanel3, ui->StatusPanel4,
                              ui->StatusPanel5, ui->StatusPanel6, ui->StatusPanel7, ui->StatusPanel8};
    return index >= 0 && index < 9 ? panels[index]->text() : QString();
}

// ---------------------------------------------------------------------------
// Receivers

namespace {

// The record of a new number node, with its check box.
TMyRec *NumberRecord(void *data, const QString &caption, const QString &id)
{
    auto *rec = new (data) TMyRec{};
    rec->Text = caption;
    rec->Id = id;
    rec->ImageIndex = 0;
    rec->CheckType = ctTriStateCheckBox;
    rec->CheckState = csUncheckedNormal;
    return rec;
}

} // namespace

PNode TVqSmsSender::AddNodeMobile(const QString &text, const QString &id, PNode parent, PNode before)
{
    rcvtree->SetNodeDataSize(int(sizeof(TMyRec)));
    PNode node = before ? rcvtree->InsertNode(before, amInsertBefore) : rcvtree->AddChild(parent);
    NumberRecord(rcvtree->GetNodeData(node), compose::ReceiverCaption(id, text), id);
    return node;
}

void TVqSmsSender::AddReceivers(const QStringList &numbers, const QStringList &names,
                                const std::function<bool(const QString &)> &accept)
{
    FReceivers->AddReceivers(numbers, names, accept);
}

bool TVqSmsSender::AddMobile(const QString &number, bool *added)
{
    const QString m = NormalizeMobile(number);
    if (m.isEmpty())
        return false;
    if (FMsgSender->AddMobile(m) < 0)
        return true;
    if (added)
        *added = true;
    // The name from the address book; a receiver without one keeps an empty
    // name, so names and numbers stay parallel.
    const QString name = compose::CardName(DisplayField, NameField, MobileField, m);
    FMsgSender->GetSection(SSmsNames)->append(name);
    AddNodeMobile(name, m);
    UpdateStatus();
    return true;
}

bool TVqSmsSender::FindNodeByMobile(const QString &number)
{
    return FReceivers->FindNodeByMobile(number);
}

void TVqSmsSender::FindReceiver()
{
    FReceivers->FindWithDialog(u"接收号码清单没有此号码!"_s);
}

void TVqSmsSender::DeleteReceiveNode(PNode node)
{
    FReceivers->DeleteReceiveNode(node);
    ReSendTextsChanged();
}

void TVqSmsSender::ClearReceivers(bool freeOnWorker)
{
    auto held = std::make_unique<LetGoReceivers>();
    if (freeOnWorker)
        held->nodes.emplace(*rcvtree);
    else
        rcvtree->Clear();
    // Emptied lists keep the room of what they held (24 bytes a number, as
    // much again for the names): replaced by new ones, a million numbers
    // cleared give all of it back. What they held is shared with `held`,
    // which frees it.
    const auto letGo = [this](const QString &section, QStringList &into) {
        if (const QStringList *list = FMsgSender->GetSection(section))
            into = *list;
        FMsgSender->SetSection(section, {});
    };
    letGo(SSmsMobiles, held->mobiles);
    letGo(SSmsNames, held->names);
    // The texts of a re-send go with their receivers, the re-send with them.
    letGo(SSmsContents, held->contents);
    FIsReSend = false;
    // Receivers put on the page afresh are asked about again.
    std::swap(FAskedByReSend, held->asked);
    // The stopped jobs whose receivers went stay offered: a job sent from
    // the page now does not take them over.
    ReleaseHeldJobs();
    // a million numbers let go are given back, not kept for the next load
    compose::ReleaseReceivers([bag = held.release()] { delete bag; }, freeOnWorker);
}

void TVqSmsSender::KeepAskedReceivers(const QStringList *only)
{
    const QStringList &numbers = *FMsgSender->GetSection(SSmsMobiles);
    const QStringList messages = PageMessages(ui->m_Content->toPlainText());
    FAskedByReSend.clear();
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        if (!only || only->contains(numbers[i]))
            FAskedByReSend.insert({numbers[i], db::MessageOf(messages, i)});
    }
}

void TVqSmsSender::ReSendTextsChanged()
{
    QStringList &texts = *FMsgSender->GetSection(SSmsContents);
    FIsReSend = std::any_of(texts.cbegin(), texts.cend(), [](const QString &t) { return !t.isEmpty(); });
    if (!FIsReSend)
        texts.clear();
}

QString TVqSmsSender::ReceiverText(int i) const
{
    return FMsgSender->GetSection(SSmsContents)->value(i);
}

// ---------------------------------------------------------------------------
// Fills of the history and the inbox

namespace {

// What a caption shows of a receiver's own text, on one line.
QString OwnTextSuffix(const QString &text)
{
    if (text.isEmpty())
        return {};
    return u"："_s + QString(text).replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ').replace(u'\r', u' ');
}

} // namespace

PNode TVqSmsSender::AddReSendNode(const QString &name, const QString &number, const QString &text)
{
    PNode node = AddNodeMobile(name, number);
    auto *rec = rcvtree->GetNodeData<TMyRec>(node);
    rec->Content = text;
    if (ui->rb_OneToOne->isChecked())
        rec->Text += OwnTextSuffix(text);
    return node;
}

void TVqSmsSender::ShowReceiverTexts()
{
    if (FCaptionsReady)
        return;
    const bool own = ui->rb_OneToOne->isChecked();
    // one update: the list's width (its horizontal bar) follows the captions
    rcvtree->BeginUpdate();
    auto updated = qScopeGuard([this] { rcvtree->EndUpdate(); });
    for (PNode n = rcvtree->GetFirst(); n; n = rcvtree->GetNext(n)) {
        auto *rec = rcvtree->GetNodeData<TMyRec>(n);
        if (rec->ImageIndex != 0 || rec->Content.isEmpty())
            continue;
        const QString suffix = OwnTextSuffix(rec->Content);
        if (rec->Text.endsWith(suffix))
            rec->Text.chop(suffix.size());
        if (own)
            rec->Text += suffix;
        rcvtree->InvalidateNode(n);
    }
}

bool TVqSmsSender::ConfirmReplacing(const QString &caption) const
{
    // "{多内容发送}" alone is no draft: it only stands for receivers' own texts
    const QString held = ui->m_Content->toPlainText().trimmed();
    const bool text = !held.isEmpty() && held != compose::ReSendMarker;
    const int receivers = int(FMsgSender->GetSection(SSmsMobiles)->size());
    if (!text && receivers == 0)
        return true;
    return ShowConfirmBox(compose::ReSendReplaceQuestion(text, receivers), caption);
}

bool TVqSmsSender::FillOneToOneReSend(const QStringList &numbers, const QStringList &names, const QStringList &texts)
{
    vq::ReSendFill fill;
    fill.numbers = numbers;
    fill.names = names;
    fill.texts = texts;
    return TakeReSend(fill);
}

bool TVqSmsSender::FillReSend(const QStringList &numbers, const QStringList &names, const QString &text)
{
    vq::ReSendFill fill;
    fill.numbers = numbers;
    fill.names = names;
    fill.texts = {text};
    fill.oneText = true;
    return TakeReSend(fill);
}

// One text goes one-to-many, each number once. A logged text went out as
// it stands (one-to-one texts, a sheet's rows may hold what the send button
// refuses in typed text): it goes again so, as each receiver's own text,
// which is never edited on the page. Rows of their own texts go one-to-one,
// each row a receiver (a number sent three texts is three receivers),
// "{多内容发送}" the page's text.
bool TVqSmsSender::PrepareReSend(vq::ReSendFill &fill, const std::function<bool(qint64)> &stepOn)
{
    constexpr qsizetype Step = 10000;
    fill.prepared = false;
    for (QStringList *list : {&fill.mobiles, &fill.receiverNames, &fill.ownTexts})
        list->clear();
    fill.asked.clear();
    fill.nodes = g_receiverShape ? LooseReceiverNodes() : nullptr;
    const QString text = fill.texts.value(0);
    fill.oneToOne = !fill.oneText || compose::HoldsRefusedCharacters(text);
    fill.pageText = fill.oneToOne ? compose::ReSendMarker : text;
    const bool skipRepeats = fill.oneText;
    QSet<QString> present;
    if (skipRepeats)
        present.reserve(fill.numbers.size());
    for (QStringList *list : {&fill.mobiles, &fill.receiverNames})
        list->reserve(fill.numbers.size());
    if (fill.nodes)
        fill.nodes->reserve(fill.numbers.size());
    if (fill.oneToOne)
        fill.ownTexts.reserve(fill.numbers.size());
    for (qsizetype i = 0; i < fill.numbers.size(); ++i) {
        if (i % Step == 0 && stepOn && !stepOn(i))
            return false;
        const QString &m = fill.numbers[i];
        if (skipRepeats && (m.isEmpty() || present.contains(m)))
            continue;
        if (skipRepeats)
            present.insert(m);
        const QString name = fill.names.value(i);
        fill.mobiles.append(m);
        fill.receiverNames.append(name);
        QString caption = compose::ReceiverCaption(m, name);
        if (fill.oneToOne) {
            const QString own = fill.oneText ? text : fill.texts.value(i);
            fill.ownTexts.append(own);
            caption += OwnTextSuffix(own);
        }
        if (fill.nodes) {
            PNode node = fill.nodes->emplace_back(TBaseTree::MakeLooseNode(*g_receiverShape));
            NumberRecord(TBaseTree::LooseNodeData(node, *g_receiverShape), caption, m)->Content =
                fill.oneToOne ? fill.ownTexts.last() : QString();
        }
    }
    // the texts go with the last receiver of a text of its own
    if (std::none_of(fill.ownTexts.cbegin(), fill.ownTexts.cend(), [](const QString &t) { return !t.isEmpty(); }))
        fill.ownTexts.clear();
    if (stepOn && !stepOn(fill.numbers.size()))
        return false;
    // what the re-send asked about, each receiver with its message: the
    // page's send keeps that answer
    const QStringList messages = MessagesOf(!fill.oneToOne, fill.pageText, fill.mobiles, fill.ownTexts);
    fill.asked.reserve(fill.mobiles.size());
    for (qsizetype i = 0; i < fill.mobiles.size(); ++i)
        fill.asked.insert({fill.mobiles[i], db::MessageOf(messages, i)});
    fill.prepared = true;
    return true;
}

bool vq::PrepareReSend(ReSendFill &fill, const std::function<bool(qint64)> &stepOn)
{
    return TVqSmsSender::PrepareReSend(fill, stepOn);
}

bool TVqSmsSender::TakeReSend(vq::ReSendFill &fill)
{
    // a draft is not lost to a re-send unasked
    if (!ConfirmReplacing(fill.oneText ? u"重发"_s : u"一对一重发"_s))
        return false;
    rcvtree->SetNodeDataSize(int(sizeof(TMyRec)));
    const TBaseTree::TNodeShape shape = rcvtree->NodeShape();
    if (!fill.prepared || !fill.nodes || shape.size != g_receiverShape->size
        || shape.dataOffset != g_receiverShape->dataOffset || shape.height != g_receiverShape->height)
        PrepareReSend(fill, {});
    // what the page held goes on a worker: a large list took the window's
    // thread a tenth of a second and more to free
    Clean(true);
    ui->m_Content->setPlainText(fill.pageText);
    *FMsgSender->GetSection(SSmsMobiles) = std::move(fill.mobiles);
    *FMsgSender->GetSection(SSmsNames) = std::move(fill.receiverNames);
    *FMsgSender->GetSection(SSmsContents) = fill.ownTexts;
    // the nodes made with the fill, linked in one go
    rcvtree->BeginUpdate();
    rcvtree->AppendLooseNodes(nullptr, *fill.nodes);
    fill.nodes->clear();
    rcvtree->EndUpdate();
    ReSendTextsChanged();
    UpdateStatus();
    {
        // the captions are made for the mode: choosing it leaves them
        FCaptionsReady = true;
        const auto ready = qScopeGuard([this] { FCaptionsReady = false; });
        // with what choosing the mode by hand does
        (fill.oneToOne ? ui->rb_OneToOne : ui->rb_OneToMore)->click();
    }
    FAskedByReSend = std::move(fill.asked);
    return true;
}

void TVqSmsSender::AddTextedReceivers(const QStringList &numbers, const QStringList &names,
                                      const QStringList &texts, bool skipPresent)
{
    QStringList &mobiles = *FMsgSender->GetSection(SSmsMobiles);
    QStringList &receiverNames = *FMsgSender->GetSection(SSmsNames);
    QStringList &ownTexts = *FMsgSender->GetSection(SSmsContents);
    // The receivers held already have no text of their own.
    while (ownTexts.size() < mobiles.size())
        ownTexts.append(QString());
    QSet<QString> present;
    if (skipPresent)
        present = QSet<QString>(mobiles.cbegin(), mobiles.cend());
    rcvtree->BeginUpdate();
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        const QString &m = numbers[i];
        if (skipPresent && (m.isEmpty() || present.contains(m)))
            continue;
        present.insert(m);
        mobiles.append(m);
        receiverNames.append(names.value(i));
        ownTexts.append(texts.value(i));
        AddReSendNode(names.value(i), m, texts.value(i));
    }
    rcvtree->EndUpdate();
    ReSendTextsChanged();
    UpdateStatus();
}

QString TVqSmsSender::ReplyQuestion()
{
    return u"短信内容中已有文字，回复将清空它。\n是否清空这段文字？选“否”保留它，只添加回复的号码。"_s;
}

void TVqSmsSender::AddReplyReceivers(const QStringList &numbers, const QStringList &names)
{
    // a draft is not lost to a reply unasked
    if (ui->m_Content->toPlainText().trimmed().isEmpty() || ShowConfirmBox(ReplyQuestion(), u"回复选中用户"_s))
        ui->m_Content->clear();
    AddReceivers(numbers, names, [](const QString &m) { return !m.isEmpty(); });
    UpdateStatus();
}

void TVqSmsSender::ReceiversEmpty()
{
    if (!ConfirmDroppingHeld(u"清空号码"_s))
        return;
    ClearReceivers();
    UpdateStatus();
}

void TVqSmsSender::ClearProgress(bool emptyPanel7)
{
    FMsgSender->GetSection(SSmsResult)->clear();
    FMsgSender->GetSection(SSmsState)->clear();
    ui->ProgressBar1->setMaximum(100);
    ui->ProgressBar1->setValue(0);
    UpdateStatus();
    if (emptyPanel7)
        ui->StatusPanel7->clear();
}

void TVqSmsSender::Clean(bool freeOnWorker)
{
    ui->m_Content->clear();
    ClearReceivers(freeOnWorker);
    ClearProgress(true);
    PanelStatsHide();
}

void TVqSmsSender::CopyReceivers()
{
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(FMsgSender->GetSection(SSmsMobiles)->join(u"\r\n"_s));
}

void TVqSmsSender::PasteReceivers()
{
    ExtractReceivers(QApplication::clipboard()->text());
}

void TVqSmsSender::ChooseReceiverFile()
{
    const QString file =
        GetOpenFileName(this, u"从任意文件中载入手机号码"_s, QString(), u"任意文件(*.*)"_s);
    if (file.isEmpty())
        return;
    FsFileName = file;
    LoadReceiversFromFile();
}

void TVqSmsSender::LoadReceiversFromFile()
{
    FReceivers->ExtractFromFile(FsFileName);
}

void TVqSmsSender::ExtractReceivers(const QString &text)
{
    FReceivers->ExtractFromText(text);
}

void TVqSmsSender::AppendReceivers(const QStringList &found)
{
    FReceivers->AppendFound(found);
}

// ---------------------------------------------------------------------------
// Groups of the address book

void TVqSmsSender::LoadMoblileFields(const QString &filter, QStringList &list)
{
    FReceivers->LoadMoblileFields(filter, list);
}

void TVqSmsSender::LoadFields(const QString &filter, QStringList &numbers, QStringList &names)
{
    FReceivers->LoadFields(filter, numbers, names);
}

int TVqSmsSender::AddMobilesFromTree(QTreeWidgetItem *groupNode, PNode parent)
{
    return FReceivers->AddMobilesFromTree(groupNode, parent);
}

// ---------------------------------------------------------------------------
// Status

void TVqSmsSender::UpdateStatus()
{
    const QStringList state = *FMsgSender->GetSection(SSmsState);
    const QStringList result = *FMsgSender->GetSection(SSmsResult);
    auto allDigits = [](const QString &v) {
        static const QRegularExpression digits(u"^[0-9]+$"_s);
        return digits.match(v).hasMatch();
    };
    ui->ProgressBar1->setRange(0, 100);
    QString progress = SectionValue(state, SSmsProgress);
    ui->StatusPanel1->setText(progress);
    if (progress.contains(u'%')) {
        progress.remove(u'%');
        if (allDigits(progress))
            ui->ProgressBar1->setValue(progress.toInt());
    } else {
        ui->ProgressBar1->setValue(0);
    }
    const int count = int(FMsgSender->GetSection(SSmsMobiles)->size());
    ui->StatusPanel3->setText(QString::number(count));
    const QString success = SectionValue(state, SSmsSuccessCount);
    // Failures are the receivers the job's ledger counts refused: receivers
    // added meanwhile are none, nor a message that may have arrived.
    if (allDigits(success))
        ui->StatusPanel7->setText(QString::number(FJobFailed));
    ui->StatusPanel5->setText(success);
    ui->StatusPanel8->setText(compose::StripReply(NameValueList::fromLines(result)));
}

void TVqSmsSender::SyncUpdateStatus()
{
    QPointer<TVqSmsSender> page(this);
    SyncToMainThread([page] {
        if (page)
            page->UpdateStatus();
    });
}

void TVqSmsSender::PanelStatsShow()
{
    QPalette pal = ui->p_Stats->palette();
    pal.setColor(QPalette::Window, palette().color(QPalette::Window));
    ui->p_Stats->setPalette(pal);
    ui->p_Stats->setText(u"正在加载,数据请稍后..."_s);
    ui->p_Stats->show();
    ui->p_Stats->raise();
}

void TVqSmsSender::PanelStatsHide()
{
    ui->p_Stats->hide();
}

void TVqSmsSender::SplitterClick()
{
    TVqSmsSender *page = VqSmsSender ? VqSmsSender.data() : this;
    const bool collapse = page->ui->pg_Main->isVisible();
    page->ui->pg_Main->setVisible(!collapse);
    StripFollowsTab(*page->ui);
    page->setFixedHeight(collapse ? 6 : 225);
    page->setMinimumHeight(collapse ? 6 : 0);
    page->setMaximumHeight(collapse ? 6 : QWIDGETSIZE_MAX);
}

bool TVqSmsSender::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->StatusBar && event->type() == QEvent::MouseMove) {
        setToolTip(ui->StatusPanel8->text());
    } else if (watched == ui->p_Stats && event->type() == QEvent::MouseButtonDblClick) {
        PanelStatsHide();
    } else if (watched == ui->m_Content || watched == ui->m_Content->viewport()) {
        return TextEventFilter(watched, event);
    }
    return QWidget::eventFilter(watched, event);
}
