// SPDX-License-Identifier: GPL-3.0-or-later
// The MMS page: package choice and size, its preview, receivers typed or
// handed over, the guards of "发送彩信", the job on its worker, the rows of
// every answered batch and the end question.
#include "ui_MmsSender.h"

#include "CrashPoints.h"
#include "MmsFolders.h"
#include "ProgramFolder.h"
#include "ReadWork.h"
#include "ReceiverList.h"
#include "ShellServices.h"
#include "SmsSenderPrivate.h"
#include "StatusLine.h"
#include "StringTree.h"
#include "TmsPackage.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "Gbk.h"
#include "Mime.h"
#include "ui_Base.h"
#include "ui_MmsEditorDlg.h"
#include "ui_MmsSrcDlg.h"
#include "ui_SenderPageView.h"
#include "PageSeams.h"
#include "ReceiverTree.h"
#include "SendAgainQuestion.h"
#include "SendLedger.h"
#include "ui_ui_MmsSender.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_Info.h"
#include "ut_MmsClient.h"
#include "ut_SendJob.h"
#include "ut_SmsClient.h"
#include "ut_SmsSender.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <QAction>
#include <QCryptographicHash>
#include <QFile>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QSet>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <new>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace vq;

QPointer<TVqMmsSender> VqMmsSender;

namespace {

int g_mmsPageCounter = 0;
const QString MmsCaption = u"发送彩信"_s;
constexpr int MaxMmsKilobytes = 45;

} // namespace

// What a running job needs, taken from the page when it starts: the page may
// be cleared or closed while the job runs.
struct TVqMmsSender::Job
{
    QPointer<TVqMmsSender> page;
    QPointer<QLabel> progressLine; // the page's, for a wait to try again
    std::unique_ptr<TVqMmsFilesSender> sender;
    QString title;
    QString startTime;
    QString atTime;
    bool finished = false;
    bool rowsWritten = false; // worker only
    // What the job sends: its subject and the package's bytes (what the
    // page's next send compares).
    QString message;
    // Each receiver's row, written as failed ("发送中断") right before the
    // first call (the first batch's as may have arrived, in the same
    // transaction: a job refused before it leaves none), marked as may have
    // arrived while its batch is out, and answered.
    std::unique_ptr<db::TVqSendLedger> ledger;
    // Why the job stopped before a batch (its rows could not be marked).
    QString stopReason;
    bool unreached = false; // stopped: the service stayed away for the whole wait
    int receivers = 0; // the job's own, rows written or not
    int leftOut = 0; // the receivers 否 left out at the question about earlier jobs
    // Its resume data: the receivers from the resume point on stay offered
    // until sent or let go. The point moves past a batch once its answer
    // is known (before its rows when the service took it, after them when
    // not), so a job cut off anywhere repeats at most the batch in flight.
    std::unique_ptr<TVqSmsLog> log;
    QString taskFile;
    // Took over the stopped jobs whose receivers the page held: their
    // resume data goes once this job's own is on the disk, before its first
    // call.
    bool tookOver = false;
    QStringList heldTasks;
    bool heldDropped = false; // worker only
    QString resumeNotGone;
    bool diskStop = false; // a write the disk refused stopped the job
    // Rows an offered job wrote for these receivers (parallel, -1 none).
    QList<qint64> adopted;
};

namespace {

// The message of a package: its subject and the digest of its bytes.
QString PackageMessage(const QString &title, const QString &path)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
    return title + u'\n' + QString::fromLatin1(hash.result().toHex());
}

// Whether both files read and hold the same bytes.
bool SameFileBytes(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    return fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly) && fa.readAll() == fb.readAll()
           && fa.error() == QFileDevice::NoError && fb.error() == QFileDevice::NoError;
}

} // namespace

TVqMmsSender::TVqMmsSender(QWidget *owner)
    : QWidget(owner), ui(std::make_unique<Ui::TVqMmsSender>()), FMmsSender(std::make_unique<TVqMmsFilesSender>())
{
    ui->setupUi(this);
    setObjectName(u"TVqMmsSender%1"_s.arg(++g_mmsPageCounter));
    // The progress line takes the room beside the bar and no more: a long
    // line ends in "…" with the whole line as its tool tip, and the page
    // keeps its layout while a job runs.
    compose::ElideToFit(ui->p_Progress);

    MobileField = compose::ResolvedField(::MobileField, SFieldMobile);
    DisplayField = compose::ResolvedField(::DisplayField, SFieldName);
    NameField = compose::ResolvedField(::NameField, SFieldName);

    FPageView = new TVqSenderPageView(ui->p_Preview);
    FPageView->setObjectName(u"PageView"_s);
    ui->p_Preview->layout()->addWidget(FPageView);
    FPageView->SetPictureHeight(130);

    rcvtreeMms = new TStringTree;
    rcvtreeMms->setParent(ui->gb_Mobiles);
    rcvtreeMms->setObjectName(u"rcvtreeMms"_s);
    static_cast<QGridLayout *>(ui->gb_Mobiles->layout())->addWidget(rcvtreeMms, 0, 0, 1, 2);
    compose::SetUpReceiverTree(rcvtreeMms);
    // The roads of the SMS page's receivers: groups dropped from the address
    // book, the clipboard, any file, the search. The running job reads the
    // sections, so nothing changes them meanwhile.
    FReceivers = std::make_unique<compose::ReceiverList>(
        this, rcvtreeMms, FMmsSender.get(), MobileField, NameField,
        compose::ReceiverList::Hooks{
            [this](const QString &name, const QString &id, PNode parent) {
                return AddNodeMobileToMms(name, id, parent);
            },
            [this] { MmsUpdateStatus(); },
            [this](bool on) {
                // a load can be stopped while it runs
                ui->b_StopLoad->setVisible(on);
                if (!FJobRunning)
                    ui->p_Progress->setText(on ? u"正在提取号码,请稍候..."_s : QString());
            },
            [this] { return FJobRunning; },
            [this](const QString &figure) {
                if (!FJobRunning)
                    ui->p_Progress->setText(u"正在提取号码,请稍候...("_s + figure + u')');
            }});
    connect(ui->b_StopLoad, &QPushButton::clicked, this, [this] { FReceivers->StopScans(); });
    FReceivers->AcceptGroupDrops();
    FReceivers->TakeTypedNumbers(ui->cb_Input, QString(), [this](const QString &number) {
        bool added = false;
        AddMobile(number, &added);
        return added;
    });
    // The receivers' menu; Delete works on the list as on the SMS page's.
    pm_MmsRecivers = new QMenu(this);
    pm_MmsRecivers->setObjectName(u"pm_MmsRecivers"_s);
    pm_MmsRecivers->addActions(
        {ui->mi_MmsCopy, ui->mi_MmsPast, ui->mi_MmsCler, ui->mi_MmsDel, ui->mi_MmsQuery, ui->mi_MmsGet});
    ui->mi_MmsDel->setShortcut(QKeySequence::Delete);
    ui->mi_MmsDel->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    rcvtreeMms->addAction(ui->mi_MmsDel);
    rcvtreeMms->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(rcvtreeMms, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pm_MmsRecivers->popup(rcvtreeMms->viewport()->mapToGlobal(at)); });

    ui->dtp_MmsAtDate->setDate(QDate::currentDate().addDays(1));
    ui->dtp_MmsAtTime->setTime(QTime::currentTime());
    ConnectHandlers();
    MmsUpdateStatus();

    VqMmsSender = this;
    mms::SetMmsPackageTarget(this);
}

TVqMmsSender::~TVqMmsSender()
{
    mms::ClearMmsPackageTarget(this);
    ReleaseHeldJobs();
    if (VqMmsSender == this)
        VqMmsSender = nullptr;
    rcvtreeMms->Clear();
}

void TVqMmsSender::ConnectHandlers()
{
    connect(ui->rb_MmsType, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            TypeChosen(true);
    });
    connect(ui->rb_Novels, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            TypeChosen(false);
    });
    connect(ui->b_SrcSelect, &QPushButton::clicked, this, &TVqMmsSender::SrcSelectClick);
    connect(ui->b_NewOrEdit, &QPushButton::clicked, this, [this] {
        try {
            TVqMmsEditorDlg::Open(this, ui->edt_SrcPath->text().trimmed());
        } catch (const std::exception &) {
            // The editor reports its own troubles; the page goes on.
        }
    });
    connect(ui->edt_SrcPath, &QLineEdit::textChanged, this, &TVqMmsSender::SrcPathChanged);
    connect(ui->cb_MmsAtTime, &QCheckBox::toggled, this, [this](bool on) {
        ui->dtp_MmsAtDate->setEnabled(on);
        ui->dtp_MmsAtTime->setEnabled(on);
    });
    // The typed address lasts only while the box is checked.
    connect(ui->cbMMs, &QCheckBox::toggled, this, [](bool on) {
        if (!on)
            MmsServerAddr = QString();
    });
    connect(ui->b_ClearMobile, &QPushButton::clicked, this, [this] {
        if (!ConfirmDroppingHeld(u"清空号码"_s))
            return;
        ClearReceivers();
        MmsUpdateStatus();
    });
    connect(ui->b_MmsSender, &QPushButton::clicked, this, &TVqMmsSender::b_MmsSenderClick);
    connect(ui->mi_MmsCopy, &QAction::triggered, this, [this] {
        QGuiApplication::clipboard()->setText(FMmsSender->GetSection(SMmsMobiles)->join(u"\r\n"_s));
    });
    connect(ui->mi_MmsCler, &QAction::triggered, ui->b_ClearMobile, &QPushButton::click);
    connect(ui->mi_MmsDel, &QAction::triggered, this, [this] {
        if (!FJobRunning)
            DeleteSelectedReceivers();
    });
    connect(ui->mi_MmsPast, &QAction::triggered, this,
            [this] { FReceivers->ExtractFromText(QGuiApplication::clipboard()->text()); });
    connect(ui->mi_MmsQuery, &QAction::triggered, this,
            [this] { FReceivers->FindWithDialog(u"接收号码列表中没有此号码!"_s); });
    connect(ui->mi_MmsGet, &QAction::triggered, this, [this] {
        const QString file =
            GetOpenFileName(this, u"从任意文件中载入手机号码"_s, QString(), u"任意文件(*.*)"_s);
        if (!file.isEmpty())
            FReceivers->ExtractFromFile(file);
    });
}

// ---------------------------------------------------------------------------
// Package

int TVqMmsSender::RoundedKilobytes(qint64 bytes)
{
    // Round half to even, as the size has always been judged.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double kb = std::nearbyint(double(bytes) / 1024.0);
    std::fesetround(saved);
    return int(kb);
}

void TVqMmsSender::TypeChosen(bool slideShow)
{
    ui->edt_SrcPath->clear();
    ui->edt_MmsTitle->clear();
    ui->b_SrcSelect->setText(slideShow ? ui->rb_MmsType->text() : ui->rb_Novels->text());
    ui->labSize->setText(u"0 KB"_s);
    TmsSize = 0;
    FPageView->SetPlaying(false);
    const QString picture =
        platform::programFolder() + (slideShow ? u"images/view1.jpg"_s : u"images/view2.jpg"_s);
    if (QFileInfo::exists(picture))
        FPageView->ShowPicture(picture);
}

void TVqMmsSender::SrcSelectClick()
{
    QString path, title;
    if (ui->rb_MmsType->isChecked()) {
        if (!TVqMmsSrcDlg::Pick(this, &path, &title))
            return;
    } else {
        path = GetOpenFileName(this, u"选择要发送的彩信文件"_s, QString(), u"彩信文件(*.tms)"_s);
        if (path.isEmpty())
            return;
        title = QFileInfo(path).completeBaseName();
    }
    SetMmsPackage(path, title, false);
}

void TVqMmsSender::SetMmsPackage(const QString &path, const QString &title, bool refresh)
{
    ui->edt_MmsTitle->setText(title);
    if (refresh && ui->edt_SrcPath->text() == path)
        SrcPathChanged();
    else
        ui->edt_SrcPath->setText(path);
}

bool TVqMmsSender::FillMmsReSend(const QString &path, const QString &title, const QStringList &numbers,
                                 const QStringList &names)
{
    if (FJobRunning)
        return false;
    // a subject, a package or receivers not yet sent are not lost to a
    // re-send unasked (what the re-send brings again is not lost)
    const int held = int(FMmsSender->GetSection(SMmsMobiles)->size());
    const QString subject = ui->edt_MmsTitle->text().trimmed();
    const QString package = ui->edt_SrcPath->text().trimmed();
    const QString subjectGoes = subject != title ? subject : QString();
    const QString packageGoes = package != path ? package : QString();
    if ((held > 0 || !subjectGoes.isEmpty() || !packageGoes.isEmpty())
        && !ShowConfirmBox(compose::MmsReSendReplaceQuestion(subjectGoes, packageGoes, held), u"重发"_s))
        return false;
    // a large list held before is freed on a worker
    Clean(true);
    SetMmsPackage(path, title, true);
    AddReceivers(numbers, names);
    // The history's re-send asked about these receivers: the page's send
    // keeps that answer.
    const QStringList &added = *FMmsSender->GetSection(SMmsMobiles);
    FAskedByReSend = QSet<QString>(added.cbegin(), added.cend());
    FAskedPackage = PackageShown();
    return true;
}

void TVqMmsSender::AddReceivers(const QStringList &numbers, const QStringList &names)
{
    FReceivers->AddReceivers(numbers, names, [](const QString &) { return true; });
    MmsUpdateStatus();
}

bool TVqMmsSender::ShowPackageSize()
{
    const QString path = ui->edt_SrcPath->text().trimmed();
    if (path.isEmpty())
        return false;
    const QFileInfo file(platform::nativePath(path));
    if (!file.exists())
        return false;
    ui->labSize->setText(QString::asprintf("%0.2f KB", double(file.size()) / 1024.0));
    TmsSize = RoundedKilobytes(file.size());
    return true;
}

void TVqMmsSender::SrcPathChanged()
{
    if (!ShowPackageSize())
        return;
    FPageView->SetTmsFile(platform::nativePath(ui->edt_SrcPath->text().trimmed()));
    FPageView->ShowPreview();
}

// ---------------------------------------------------------------------------
// Receivers

PNode TVqMmsSender::AddNodeMobileToMms(const QString &text, const QString &id, PNode parent)
{
    rcvtreeMms->SetNodeDataSize(int(sizeof(TMyRec)));
    PNode node = rcvtreeMms->AddChild(parent);
    auto *rec = new (rcvtreeMms->GetNodeData(node)) TMyRec{};
    rec->Text = compose::ReceiverCaption(id, text);
    rec->Id = id;
    rec->ImageIndex = 0;
    rec->CheckType = 1;
    rec->CheckState = 0;
    return node;
}

bool TVqMmsSender::AddMobile(const QString &text, bool *added)
{
    const QString m = NormalizeMobile(text);
    if (m.isEmpty())
        return false;
    if (FMmsSender->AddMobile(m) < 0)
        return true;
    if (added)
        *added = true;
    // Every number gets its name (empty without a card), so the names stay
    // parallel to the numbers that the batches record.
    const QString name = compose::CardName(DisplayField, NameField, MobileField, m);
    FMmsSender->GetSection(SMmsNames)->append(name);
    AddNodeMobileToMms(name, m);
    MmsUpdateStatus();
    return true;
}

bool TVqMmsSender::MmsTabFindNodeByMobile(const QString &number)
{
    return FReceivers->FindNodeByMobile(number);
}

void TVqMmsSender::DeleteSelectedReceivers()
{
    // Each chosen node with what is below it, once: a node under a chosen
    // group goes with the group. The counts of the groups above go down.
    QList<PNode> chosen;
    for (PNode n = rcvtreeMms->GetFirstSelected(); n; n = rcvtreeMms->GetNextSelected(n)) {
        bool under = false;
        for (PNode c : std::as_const(chosen))
            under = under || rcvtreeMms->HasAsParent(n, c);
        if (!under)
            chosen.append(n);
    }
    if (chosen.isEmpty())
        return;
    rcvtreeMms->BeginUpdate();
    for (PNode n : std::as_const(chosen))
        FReceivers->DeleteReceiveNode(n);
    rcvtreeMms->EndUpdate();
    MmsUpdateStatus();
}

namespace {

// What the page let go of, freed together.
struct LetGoMmsReceivers
{
    std::optional<compose::TakenReceiverNodes> nodes;
    QStringList mobiles, names;
    QSet<QString> asked;
    QHash<QString, QList<qint64>> adopted;
};

} // namespace

void TVqMmsSender::ClearReceivers(bool freeOnWorker)
{
    auto held = std::make_unique<LetGoMmsReceivers>();
    if (freeOnWorker)
        held->nodes.emplace(*rcvtreeMms);
    else
        rcvtreeMms->Clear();
    // new lists, not emptied ones: those keep the room of what they held;
    // the old ones are shared with `held`, which frees them
    held->mobiles = *FMmsSender->GetSection(SMmsMobiles);
    held->names = *FMmsSender->GetSection(SMmsNames);
    FMmsSender->SetSection(SMmsMobiles, {});
    FMmsSender->SetSection(SMmsNames, {});
    // Receivers put on the page afresh are asked about again.
    std::swap(FAskedByReSend, held->asked);
    // a job sent from what comes next does not take the held jobs over:
    // they stay offered, and the package shown stays the tab's
    KeepShownPackageOfHeldJobs();
    ReleaseHeldJobs();
    std::swap(FAdoptedRows, held->adopted);
    FAdoptedMessage.clear();
    // a million numbers let go are given back, not kept for the next load
    compose::ReleaseReceivers([bag = held.release()] { delete bag; }, freeOnWorker);
}

QStringList TVqMmsSender::UnsentLines() const
{
    if (const auto job = FRunningJob.lock(); job && FJobRunning) {
        const db::TVqSendLedger::Tally tally = job->ledger->Counts();
        if (const int left = job->receivers - tally.taken - tally.failed - tally.mayHaveArrived; left > 0)
            return {u"正在发送的彩信任务还有%1个号码没有发送"_s.arg(left)};
    } else if (!FHeldTasks.isEmpty()) {
        if (const qsizetype left = FMmsSender->GetSection(SMmsMobiles)->size(); left > 0)
            return {u"中止的彩信发送任务还有%1个号码没有发送"_s.arg(left)};
    }
    return {};
}

QString TVqMmsSender::TakeOfferedJob(const TVqSmsLog &log, const QString &task)
{
    const QString kept = u"(任务仍然保留,下次启动时会提示重新加载)。"_s;
    if (FJobRunning)
        return u"彩信页面正在发送彩信,没有加载上一次的彩信发送任务"_s + kept;
    if (const qsizetype held = FMmsSender->GetSection(SMmsMobiles)->size(); held > 0)
        return u"彩信页面上已有%1个号码,没有加载上一次的彩信发送任务"_s.arg(held) + kept;
    if (log.SmsSktNotSent.isEmpty())
        return u"上一次的彩信发送任务没有读到未发送的号码,没有加载"_s + kept;
    const QString package = TVqSmsLog::SktFolder() + log.SmsSktPackage;
    SetMmsPackage(package, log.SmsSktContent, true);
    const QStringList names =
        log.SmsSktNotSentNames.size() == log.SmsSktNotSent.size() ? log.SmsSktNotSentNames
                                                                  : QStringList(log.SmsSktNotSent.size(), QString());
    AddReceivers(log.SmsSktNotSent, names);
    // The rows the job wrote for them: the next send of its message
    // answers them.
    FAdoptedMessage = PackageMessage(log.SmsSktContent, package);
    for (qsizetype i = 0; i < log.SmsSktNotSent.size() && i < log.SmsSktNotSentRows.size(); ++i) {
        if (log.SmsSktNotSentRows[i] > 0)
            FAdoptedRows[log.SmsSktNotSent[i]].append(log.SmsSktNotSentRows[i]);
    }
    // The offer named them (those that may have it already too): the next
    // send does not ask about them again.
    const QStringList &added = *FMmsSender->GetSection(SMmsMobiles);
    FAskedByReSend = QSet<QString>(added.cbegin(), added.cend());
    FAskedPackage = PackageShown();
    HoldJob(task);
    return {};
}

void TVqMmsSender::HoldJob(const QString &task)
{
    if (task.isEmpty())
        return;
    if (!FHeldTasks.contains(task))
        FHeldTasks.append(task);
    compose::HoldTask(task);
}

void TVqMmsSender::ReleaseHeldJobs()
{
    for (const QString &task : std::as_const(FHeldTasks))
        compose::ReleaseTask(task);
    FHeldTasks.clear();
}

bool TVqMmsSender::ConfirmDroppingHeld(const QString &caption)
{
    const int count = int(FMmsSender->GetSection(SMmsMobiles)->size());
    if (FHeldTasks.isEmpty() || count == 0)
        return true;
    return compose::ConfirmDroppingHeld(count, caption);
}

QString TVqMmsSender::PackageShown() const
{
    return ui->edt_MmsTitle->text().trimmed() + u'\n' + ui->edt_SrcPath->text().trimmed();
}

void TVqMmsSender::Clean(bool freeOnWorker)
{
    ui->gProgress->setMaximum(100);
    ui->gProgress->setValue(0);
    ClearReceivers(freeOnWorker);
    FMmsSender->GetSection(SMmsState)->clear();
    FMmsSender->GetSection(SMmsResult)->clear();
    MmsUpdateStatus();
}

void TVqMmsSender::MmsUpdateStatus()
{
    ui->gb_Mobiles->setTitle(u"接收号码列表(%1)"_s.arg(FMmsSender->GetSection(SMmsMobiles)->size()));
}

void TVqMmsSender::MmsSenderStatus()
{
    ui->gProgress->setRange(0, 100);
    QString progress = SectionValue(*FMmsSender->GetSection(SMmsResult), SMmsProgress);
    if (progress.contains(u'%')) {
        progress.remove(u'%');
        bool digits = !progress.isEmpty();
        for (QChar c : std::as_const(progress))
            digits = digits && c.isDigit();
        if (digits)
            ui->gProgress->setValue(progress.toInt());
    } else {
        ui->gProgress->setValue(0);
    }
    ui->p_Progress->setText(SectionValue(*FMmsSender->GetSection(SMmsState), u"description"_s));
    ui->p_Progress->setToolTip(ui->p_Progress->text());
}

// ---------------------------------------------------------------------------
// Send

void TVqMmsSender::b_MmsSenderClick()
{
    // The address chosen here reaches the MMS request only; the form API's
    // host, port and proxy target are the user's and stay as they are.
    MmsServerAddr = ui->cbMMs->isChecked() ? ui->edtMMsAddress->text().trimmed() : QString();
    compose::SendGuards guards;
    guards.button = ui->b_MmsSender;
    guards.caption = MmsCaption;
    guards.confirm = u"是否确认要发送彩信?"_s;
    guards.begin = [this] { ui->gProgress->setValue(0); };
    guards.receivers = [this] { return *FMmsSender->GetSection(SMmsMobiles); };
    guards.pageChecks = [this]() -> std::optional<QString> {
        if (ui->edt_MmsTitle->text().trimmed().isEmpty())
            return u"彩信主题不能为空。"_s;
        const QString path = ui->edt_SrcPath->text().trimmed();
        if (path.isEmpty() || !QFileInfo(platform::nativePath(path)).isFile())
            return u"彩信文件不存在。"_s;
        // Judged on the file as it is now: it may have changed since it was chosen.
        ShowPackageSize();
        if (TmsSize > MaxMmsKilobytes)
            return u"彩信文件不能大于45KB！"_s;
        // A package that does not read is refused in the reader's words: the
        // receivers could not read it either, and each would be billed.
        try {
            tms::CheckPackageFile(platform::nativePath(path));
        } catch (const tms::ETmsError &e) {
            return e.message();
        }
        SrcPathChanged();
        if (!ui->cb_MmsAtTime->isChecked())
            return AskAboutEarlierJobs();
        const QString question = u"发送定时彩信,\r当前时间:【"_s
                                 + QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s) + u"】\r"_s
                                 + u"定时时间:【"_s + ui->dtp_MmsAtDate->date().toString(u"yyyy-MM-dd "_s)
                                 + ui->dtp_MmsAtTime->time().toString(u"HH:mm:ss"_s) + u"】"_s;
        if (MessageBox(question, QString(), QMessageBox::Information, QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return QString();
        return AskAboutEarlierJobs();
    };
    guards.start = [this] { return StartJob(); };
    guards.startErrorCaption = MmsCaption;
    compose::RunSendGuards(guards);
}

std::optional<QString> TVqMmsSender::AskAboutEarlierJobs()
{
    FLeftOut.clear();
    // A re-send asked about its receivers already, for the package it filled in.
    const QSet<QString> asked = PackageShown() == FAskedPackage ? FAskedByReSend : QSet<QString>();
    const QString title = ui->edt_MmsTitle->text().trimmed();
    const QString message = PackageMessage(title, platform::nativePath(ui->edt_SrcPath->text().trimmed()));
    // A row's message: its subject and the bytes of the package its job
    // archived.
    QString nothingSent;
    const std::optional<QList<bool>> leftOut = compose::AskPageSendAgain(
        [&title, &asked] {
            db::TVqSentHistory history = db::TVqSentHistory::ReadMms(
                db::TVqDBHelper::Instance()->Logs(), title, compose::SentHistorySince(),
                [](const QString &subject, const QString &path) {
                    return PackageMessage(subject, mms::ArchivedPackagePath(path));
                });
            history.Forget(asked);
            return history;
        },
        *FMmsSender->GetSection(SMmsMobiles), {message}, u"彩信"_s, &nothingSent);
    // Nothing goes when the user cancels or leaves every receiver out; the
    // progress line then says no message went.
    if (!leftOut) {
        if (!nothingSent.isEmpty())
            ui->p_Progress->setText(nothingSent);
        return QString();
    }
    FLeftOut = *leftOut;
    return std::nullopt;
}

bool TVqMmsSender::StartJob()
{
    auto job = std::make_shared<Job>();
    job->page = this;
    job->progressLine = ui->p_Progress;
    job->sender = std::make_unique<TVqMmsFilesSender>();
    FAskedByReSend.clear();
    FTmsTitle = ui->edt_MmsTitle->text().trimmed();
    job->title = FTmsTitle;
    if (ui->cb_MmsAtTime->isChecked())
        job->atTime = ui->dtp_MmsAtDate->date().toString(u"yyyy-MM-dd "_s)
                      + ui->dtp_MmsAtTime->time().toString(u"HH:mm:ss"_s);
    const QString path = platform::nativePath(ui->edt_SrcPath->text().trimmed());
    const QStringList settings{SMmsContent + u'=' + path, SMmsAtTime + u'=' + job->atTime,
                               u"Subject="_s + Base64Encode(gbk::encode(FTmsTitle)),
                               SMmsBatchSize + u'=' + SMmsDefaultBatch};
    FMmsSender->SetSection(SMmsSettings, settings);
    FMmsSender->GetSection(SMmsResult)->clear();
    FMmsSender->GetSection(SMmsState)->clear();

    // The job sends a copy of the receivers: the page stays free to change.
    TVqMmsFilesSender &s = *job->sender;
    s.SetSection(SMmsMobiles, *FMmsSender->GetSection(SMmsMobiles));
    s.SetSection(SMmsNames, *FMmsSender->GetSection(SMmsNames));
    s.SetSection(SMmsSettings, settings);
    QStringList &names = *s.GetSection(SMmsNames);
    while (names.size() < s.GetSection(SMmsMobiles)->size())
        names.append(QString());
    // The receivers left out at the question about the page's earlier jobs.
    job->leftOut = int(FLeftOut.count(true));
    compose::RemoveMarkedRows(std::exchange(FLeftOut, {}), {s.GetSection(SMmsMobiles), &names});
    job->receivers = int(s.GetSection(SMmsMobiles)->size());
    job->message = PackageMessage(FTmsTitle, path);
    // The receivers an offered job put back keep the rows it wrote for them,
    // when this job sends them its message.
    if (!FAdoptedRows.isEmpty() && job->message == FAdoptedMessage) {
        for (const QString &m : *s.GetSection(SMmsMobiles)) {
            QList<qint64> *ids = FAdoptedRows.contains(m) ? &FAdoptedRows[m] : nullptr;
            job->adopted.append(ids && !ids->isEmpty() ? ids->takeFirst() : -1);
        }
    }
    FAdoptedRows.clear();
    FAdoptedMessage.clear();
    job->ledger = std::make_unique<db::TVqSendLedger>(
        db::TVqDBHelper::Instance()->Logs(), STableMmsSent,
        QStringList{u"手机号码"_s, u"机主姓名"_s, u"彩信主题"_s, u"彩信路径"_s, u"提交时间"_s, u"定时时间"_s}, u"彩信"_s);
    s.GetSenderMmsContent(path);

    Job *j = job.get();
    s.OnBatchPosting = [j](TVqMmsFilesSender *sender, int first, int count) {
        TVqSmsLog &log = *j->log;
        // The job's own resume data is on the disk: it holds the receivers
        // of the jobs it took over. Their removal must be too, before any
        // of them goes; else the job stops and keeps them all.
        if (const QString notGone = compose::DropTakenOver(j->heldTasks, j->heldDropped); !notGone.isEmpty()) {
            j->diskStop = true;
            throw FileError(TVqSmsLog::SktFolder(), notGone);
        }
        try {
            // on the disk before the call goes: a job killed while it is out
            // names its receivers as possibly sent
            log.MarkBatchPosting();
        } catch (const FileError &) {
            log.SmsSktPosting = false;
            j->diskStop = true;
            throw;
        }
        try {
            if (!j->rowsWritten) {
                WriteRows(*j, sender, first + count);
                j->rowsWritten = true;
            } else {
                MarkBatchPosted(*j, first, count);
            }
        } catch (...) {
            // the call does not go: the resume data must not name its
            // receivers as possibly sent
            log.SmsSktPosting = false;
            j->diskStop = true;
            throw;
        }
    };
    s.OnBatchFInished = [j](TVqMmsFilesSender *sender) { RecordBatch(*j, sender); };
    s.OnSent = [j](TVqMmsFilesSender *) {
        j->finished = true;
        j->log->smsSktStat = 2;
        try {
            j->log->SmsSenderLogCatchSave();
        } catch (const ResumeDataNotGone &e) {
            j->resumeNotGone = e.cause;
        }
        // its task went with its resume data: so does its line in the list
        compose::UnlistGoneTasks();
    };
    const QDateTime start = vq::CurrentDateTime();
    FStartTime = start.toString(u"yyyy-MM-dd HH:mm:ss"_s);
    job->startTime = FStartTime;

    // Every job keeps resume data before anything goes; one sent from
    // stopped jobs' receivers takes them over. A job whose data the disk
    // refuses sends nothing, and the page keeps its receivers.
    job->tookOver = !FHeldTasks.isEmpty();
    job->heldTasks = FHeldTasks;
    job->log = std::make_unique<TVqSmsLog>();
    try {
        job->log->BeginMmsJob(*s.GetSection(SMmsMobiles), names, FTmsTitle, s.Buf(), start, JobBatchSize(settings));
        // a job the user's list does not name is never offered
        if (const QString notListed = compose::RememberUserTask(job->log->SmsSktMobilePath); !notListed.isEmpty())
            throw std::runtime_error(notListed.toStdString());
        job->taskFile = job->log->SmsSktMobilePath;
        job->log->SmsSenderLogCatchSave();
    } catch (const FolderError &e) {
        compose::ForgetTask(job->log->SmsSktMobilePath);
        throw std::runtime_error((u"无法发送："_s + e.message()).toStdString());
    } catch (const std::exception &e) {
        compose::ForgetTask(job->log->SmsSktMobilePath);
        throw std::runtime_error((u"无法发送："_s + QString::fromUtf8(e.what())).toStdString());
    }
    // The task file names the rows before they are committed: a resumed
    // job answers them, and the user's no to the offer of a killed job
    // takes back those of its receivers never posted.
    job->ledger->OnRowsNumbered = [j](const QList<qint64> &ids) { j->log->SaveRows(ids); };

    FJobRunning = true;
    FRunningJob = job;
    compose::ResumeJobRunning(true);
    if (!TUTParasiticThread::Create({[job] { RunJob(job); }}, {}, true)) {
        FJobRunning = false;
        compose::ResumeJobRunning(false);
        compose::ForgetTask(job->taskFile);
        TellWorkerNotStarted(); // nothing sent: the page keeps its receivers
        return false;
    }
    // The stopped jobs the page held are taken over now.
    ReleaseHeldJobs();
    return true;
}

void TVqMmsSender::RunJob(std::shared_ptr<Job> job)
{
    // Send raises when the connection or the archive copy fails: the worker
    // reports it instead of taking the program down, and the page keeps its
    // receivers for another try.
    const auto retryWaits = compose::ShowRetryWaits(job->progressLine);
    QString failure;
    try {
        job->sender->Send();
    } catch (const EJobUnreached &e) {
        // The service stayed away for the whole wait: the job stops, and
        // the batch that waited never went out.
        failure = QString::fromUtf8(e.what());
        job->ledger->Unpost();
        job->unreached = true;
    } catch (const std::exception &e) {
        failure = job->stopReason;
        if (failure.isEmpty())
            failure = SectionValue(job->sender->SectionCopy(SMmsState), u"description"_s);
        if (failure.isEmpty())
            failure = QString::fromUtf8(e.what());
    } catch (...) {
        // whatever ended the job, the page must hear of its end
    }
    if (!job->finished && failure.isEmpty())
        failure = u"发送被中止"_s;
    TVqSmsLog &log = *job->log;
    // Nothing went (no row written: the archive copy, the rows, or the
    // service away from the first call): a new job leaves nothing to resume
    // or load, and the page keeps every receiver. One that took over the
    // held jobs is their offer now, every receiver still to send.
    const db::TVqSendLedger::Tally tally = job->ledger->Counts();
    const bool nothingWent = tally.taken == 0 && tally.mayHaveArrived == 0 && tally.failed == 0;
    const bool running = !job->finished && log.smsSktStat == 1;
    if (running && (!job->rowsWritten || (job->unreached && nothingWent)) && !job->tookOver)
        log.smsSktStat = 0;
    const bool kept = !job->finished && log.smsSktStat == 1;
    // The rows of the receivers never posted go: the page, or the resume
    // data at the next start, keeps them for another try.
    job->ledger->EndJob(job->finished, WorkersStopping() && kept);
    // A job kept for resume says why it stopped: the next start's offer
    // tells a quit, or what ended it, from a crash.
    QString refusedTask;
    if (kept) {
        log.SmsSktPosting = false;
        log.SmsSktStopped = WorkersStopping() ? u"quit"_s : job->diskStop ? u"disk"_s : u"failed"_s;
        log.SmsSktStopReason = WorkersStopping() ? QString() : failure;
        try {
            log.SmsSenderLogCatchSave();
        } catch (...) {
            // the resume point on the disk stands, with no stop: offered as
            // a job that ended without a word
        }
    } else if (!job->finished) {
        refusedTask = job->taskFile;
    }
    const bool resumable = kept && !TVqSmsLog::CatchOf(job->taskFile).isEmpty();
    // A job that ended, or keeps its own receivers for resume, holds those
    // it took over; one that left nothing keeps theirs offered.
    if (job->finished || resumable) {
        if (const QString notGone = compose::DropTakenOver(job->heldTasks, job->heldDropped); !notGone.isEmpty())
            job->resumeNotGone = notGone;
    }
    job->ledger->Close();
    compose::ResumeJobRunning(false);
    // The jobs taken over went with their kept packages: a page that still
    // shows one shows this job's archived copy of the same bytes instead.
    const QString archived = job->heldDropped && !job->sender->TmsPath().isEmpty()
                                 ? mms::ArchivedPackagePath(job->sender->TmsPath())
                                 : QString();
    SyncToMainThread([&] {
        compose::ForgetTask(refusedTask);
        if (TVqMmsSender *page = job->page) {
            page->ShowArchivedPackage(job->heldTasks, archived);
            if (resumable)
                page->HoldJob(job->taskFile);
            else if (!job->heldDropped)
                for (const QString &task : std::as_const(job->heldTasks))
                    page->HoldJob(task);
        }
        JobEnded(*job, job->finished ? QString() : failure);
    });
}

void TVqMmsSender::KeepShownPackageOfHeldJobs()
{
    const QString shown = platform::nativePath(ui->edt_SrcPath->text().trimmed());
    for (const QString &task : std::as_const(FHeldTasks)) {
        if (shown != TVqSmsLog::KeptPackageOf(task))
            continue;
        // A copy that cannot be made leaves the kept package shown: it
        // stays while its job is offered. A file of that name already
        // there with other bytes (the editor's 保存 of the package opened
        // from this tab takes its name) is the user's: the copy takes a
        // name of its own beside it.
        const QString folder = mms::DatedSaveFolder();
        const QString base = folder + QFileInfo(shown).completeBaseName();
        QString own = base + u".tms"_s;
        for (int n = 2; QFileInfo::exists(own) && !SameFileBytes(own, shown); ++n)
            own = base + u'_' + QString::number(n) + u".tms"_s;
        if (QFileInfo::exists(own) || (QDir().mkpath(folder) && mms::CopyReplacing(shown, own)))
            ui->edt_SrcPath->setText(own);
        return;
    }
}

void TVqMmsSender::ShowArchivedPackage(const QStringList &tasks, const QString &archived)
{
    if (archived.isEmpty() || !QFileInfo::exists(archived))
        return;
    const QString shown = platform::nativePath(ui->edt_SrcPath->text().trimmed());
    for (const QString &task : tasks) {
        if (shown == TVqSmsLog::KeptPackageOf(task) && !QFileInfo::exists(shown)) {
            ui->edt_SrcPath->setText(archived);
            return;
        }
    }
}

void TVqMmsSender::WriteRows(Job &job, TVqMmsFilesSender *sender, int posting)
{
    const QStringList &numbers = *sender->GetSection(SMmsMobiles);
    const QStringList &names = *sender->GetSection(SMmsNames);
    const QString atTime = job.atTime.isEmpty() ? job.startTime : job.atTime;
    // All of them or none: a receiver whose row is missing must not be sent,
    // or a job cut off before its batch would leave it neither sent nor
    // recorded. The page keeps its receivers for another try.
    QList<QVariantList> rows;
    rows.reserve(numbers.size());
    for (int i = 0; i < numbers.size(); ++i)
        rows.append({numbers[i], names.value(i), job.title, sender->TmsPath(), job.startTime, atTime});
    job.ledger->WriteRows(rows, {job.message}, job.adopted, posting);
}

void TVqMmsSender::MarkBatchPosted(Job &job, int first, int count)
{
    // Until its answer the batch's rows say it may have arrived: a job killed
    // meanwhile leaves them apart from the rows never tried. Rows that cannot
    // be marked stop the job before the batch; the end says why.
    try {
        job.ledger->MarkPosting(first, count);
    } catch (const db::InFlightNotMarked &e) {
        job.stopReason = e.Summary(first);
        throw;
    }
}

void TVqMmsSender::RecordBatch(Job &job, TVqMmsFilesSender *sender)
{
    const QStringList progress = sender->SectionCopy(SMmsResult);
    const QStringList reply = sender->SectionCopy(SMmsState);
    const int s = SectionValue(progress, SMmsSentCount).toInt();
    const int b = SectionValue(progress, SMmsBatchCount).toInt();
    // The resume point moves past the batch: before its rows when the
    // service took it (a kill in between leaves it delivered without its
    // rows, never sent twice), after them when not (it stays offered until
    // its failure is written). A point the disk refuses ends the job after
    // the batch is recorded.
    const bool answered = SectionValue(reply, u"result"_s) == u"0"_s;
    const auto moveResumePoint = [&job, s] {
        job.log->SmsSktSent = s;
        job.log->SmsSktPosting = false;
        try {
            job.log->SmsSenderLogCatchSave();
            CrashPoint("resume-written");
        } catch (const FileError &) {
            job.diskStop = true;
            throw;
        }
    };
    std::exception_ptr saveFailure;
    if (answered) {
        try {
            moveResumePoint();
        } catch (const FileError &) {
            saveFailure = std::current_exception();
        }
    }
    // Each batch writes its reply into the rows written before the first
    // call. A reply that cannot be written is said once, in the end question
    // (the messages the service took without their row); the rows keep what
    // they said while their request was out, and the job goes on.
    job.ledger->RecordBatch(s, b, NameValueList::fromLines(reply));
    SyncToMainThread([&] {
        TVqMmsSender *page = job.page;
        if (!page)
            return;
        page->FMmsSender->SetSection(SMmsResult, progress);
        page->FMmsSender->SetSection(SMmsState, reply);
        page->MmsSenderStatus();
    });
    if (saveFailure)
        std::rethrow_exception(saveFailure);
    if (!answered)
        moveResumePoint();
}

void TVqMmsSender::JobEnded(Job &job, const QString &failure)
{
    TVqMmsSender *page = job.page;
    if (page) {
        // The last reply (also of a job that stopped early) is the page's.
        page->FMmsSender->SetSection(SMmsState, job.sender->SectionCopy(SMmsState));
        page->FMmsSender->SetSection(SMmsResult, job.sender->SectionCopy(SMmsResult));
        page->MmsSenderStatus();
    }
    if (IMainFormServices *main = VqMainForm())
        main->GetUserInfoBegin();
    compose::JobEndFacts end;
    end.mms = true;
    end.receivers = job.receivers;
    end.tally = job.ledger->Counts();
    end.failure = failure;
    end.unreached = job.unreached;
    end.lastReply = SectionValue(job.sender->SectionCopy(SMmsState), u"description"_s);
    end.extra = compose::ResumeNotGoneLine(job.resumeNotGone);
    if (compose::ShowJobEnd(end, u"彩信提交"_s) && page)
        compose::ShowMmsSentDetails(page, job.startTime);
    job.sender.reset();
    if (!page)
        return;
    // Sending the page again must not send a message a second time to those
    // the ledger says leave it.
    page->FReceivers->RemoveNumbers(job.ledger->LeavingNumbers(failure.isEmpty(), false));
    page->FJobRunning = false;
    page->FMmsSender->GetSection(SMmsResult)->clear();
    // The bar and the line beside it end where the job did: its receivers
    // whose package went, and its last reply or what stopped it.
    const db::TVqSendLedger::Tally &t = end.tally;
    page->ui->gProgress->setRange(0, 100);
    page->ui->gProgress->setValue(
        job.receivers > 0 ? std::min(100, (t.taken + t.mayHaveArrived + t.failed) * 100 / job.receivers) : 0);
    const QString said = failure.isEmpty() ? page->ui->p_Progress->text() : failure;
    // the receivers 否 left out are on the page still: the line says why
    page->ui->p_Progress->setText(said + compose::LeftOutNote(job.leftOut, said.isEmpty() ? QString() : u"；"_s));
    page->ui->p_Progress->setToolTip(page->ui->p_Progress->text());
    page->ui->b_MmsSender->setEnabled(true);
}
