// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The SMS sending page "短信": receivers in a tree and, parallel to it, in the
// job sections "号码列表"/"姓名列表"; the text with its live segment counter;
// the send job on a worker; the resume of a job cut off by a crash.
//
// Ownership of a job: every send takes a snapshot of the page's receivers and
// text into a job sender of its own, which belongs to the worker that runs
// it. The page may be edited, cleared or closed while the job runs; the job
// still records its rows, runs its end steps and keeps or removes its resume
// data. What the page shows of the job reaches it on the main thread only.

#include "PageSeams.h"
#include "ReceiverTree.h"
#include "SmsPageServices.h"
#include "TreeControl.h"

#include <QHash>
#include <QPalette>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TVqSmsSender;
}

namespace vq {
class TStringTree;
class TVqMessageSender;
class TVqSmsLog;
namespace compose {
class ReceiverList;
}
namespace db {
}
} // namespace vq

class QTreeWidgetItem;
class TVqMmsSender;
class QMenu;

class TVqSmsSender : public QWidget
{
public:
    explicit TVqSmsSender(QWidget *owner = nullptr);
    ~TVqSmsSender() override;

    // ---- receivers ---------------------------------------------------------
    // A top-level (or child) number node "Id(Text)"; touches no section.
    // A receiver's node, the last of `parent`'s or, given `before`, in front
    // of that node.
    vq::PNode AddNodeMobile(const QString &text, const QString &id, vq::PNode parent = nullptr,
                            vq::PNode before = nullptr);
    // A typed or listed number, read as written (vq::NormalizeMobile): false
    // when it is no mobile number; `added` is set when it was no receiver
    // before.
    bool AddMobile(const QString &number, bool *added = nullptr);
    // Numbers with their names (parallel lists) appended to the sections and
    // the tree, skipping numbers already present and those `accept` refuses.
    void AddReceivers(const QStringList &numbers, const QStringList &names,
                      const std::function<bool(const QString &)> &accept);
    // A group of the address book with its sub-groups; the numbers added.
    int AddMobilesFromTree(QTreeWidgetItem *groupNode, vq::PNode parent);
    void LoadMoblileFields(const QString &filter, QStringList &list);
    void LoadFields(const QString &filter, QStringList &numbers, QStringList &names);
    bool FindNodeByMobile(const QString &number);
    void DeleteReceiveNode(vq::PNode node);
    // Numbers found in a free text (the clipboard road), on a worker; the
    // nodes appear in one tree update on the main thread.
    void ExtractReceivers(const QString &text);
    // The file road: FsFileName read on a worker, then as ExtractReceivers.
    void LoadReceiversFromFile();

    // ---- status ------------------------------------------------------------
    void UpdateStatus();
    void SyncUpdateStatus();
    void PanelStatsShow();
    void PanelStatsHide();
    // Empties the page; with `freeOnWorker` what it held is freed on a
    // worker, the page empty at once.
    void Clean(bool freeOnWorker = false);
    QString PanelText(int index) const;

    // ---- text --------------------------------------------------------------
    // The segments a text is sent in (short name included when the service
    // adds it).
    static int SegmentCount(const QString &text);
    // "【" + the company short name + "】".
    static QString Signature();
    // What the service appends to every message: the signature when it
    // shows the short name, else nothing.
    static QString ServiceSuffix();
    // The page's text replaced (emptied with an empty one), as typed over.
    void SetText(const QString &text);
    void ContentChanged();
    // Adds numbers found off the main thread, skipping those present.
    void AppendReceivers(const QStringList &found);

    // ---- send --------------------------------------------------------------
    void b_SendClick();
    bool JobRunning() const { return FJobRunning; }
    // Fills "内容列表" of a job: one text per number, placeholders "{列名}"
    // replaced from the contact table by whole column name.
    static void BuildOneToOneTexts(const QString &templ, const QStringList &numbers, QStringList &texts);
    // The placeholders of `templ` that name no column of "名片信息表", as
    // written ("{驿站}"): nobody's text fills them. Throws what the
    // database throws.
    static QStringList NoColumnPlaceholders(const QString &templ);

    // ---- resume -------------------------------------------------------------
    // Appends the text and numbers that a log loaded (task file or resume
    // offer); numbers already on the page are not added twice. `rows`
    // (parallel to `numbers`, -1 or missing: none) are the rows the job wrote
    // for them, which the next one-to-many send of the text answers.
    // `asked`: the offer of an interrupted job named the receivers that may
    // get the message twice; the next send does not ask about them again.
    // `texts` (parallel to `numbers`): a one-to-one job's own text for each,
    // which they keep on the page, the page turning to one-to-one.
    void PutBackLoadedJob(const QString &text, const QStringList &numbers, const QList<qint64> &rows = {},
                          bool asked = false, const QStringList &texts = {});
    // A one-to-one job prepared from a sheet: the numbers of its phone
    // column and, when `templ` is given, each number's own text (parallel to
    // `numbers`), which one-to-one sends use instead of filling the template
    // from the contact table, as for a re-send.
    void TakeSheetJob(const QStringList &numbers, const QStringList &texts, const QString &templ);
    // "一对一短信文件发送": empties the page and opens the sheet dialog.
    void OneToOneFromSheet();
    // The page holds the unsent receivers of the stopped job of `task` (its
    // task file): they came from an offer, or a job of the page stopped. No
    // other page is offered the job, a job sent from the page takes it over,
    // and they are not emptied from the page without a question.
    void HoldJob(const QString &task);
    // Every page's unsent receivers, one line per job: the running job's and
    // those of stopped jobs a page holds ("…还有N个号码没有发送"); for the
    // quit question.
    static QStringList UnsentOnPages();
    // Those of the pages' MMS jobs, kept in memory only: lost at a quit.
    static QStringList MmsUnsentOnPages();

    // ---- fills of the history and the inbox ----------------------------------
    // The page owns its sections, its texts and its re-send flag; the
    // browsers fill it through these.
    //
    // Both re-sends replace what the page holds: a text (sent or not) or
    // receivers are replaced only when the user says so (compose::ReSendReplaceQuestion);
    // otherwise the page stays as it was and they return false.
    //
    // A one-to-one re-send of logged messages: the page is emptied, then each
    // row becomes a receiver with its own text (a number sent three texts is
    // three receivers), shown after its caption; the page's text becomes
    // "{多内容发送}" and its mode one-to-one.
    bool FillOneToOneReSend(const QStringList &numbers, const QStringList &names, const QStringList &texts);
    // A re-send of one text: the page is emptied, `text` becomes its text in
    // the one-to-many mode and each number (given without repeats) a receiver.
    // A logged text the send button would refuse as typed (it holds ' " [ ])
    // goes as it stands: as every receiver's own text, one-to-one.
    bool FillReSend(const QStringList &numbers, const QStringList &names, const QString &text);
    // Either re-send (vq::ReSendFill::oneText: FillReSend, else
    // FillOneToOneReSend). Made ready beforehand (vq::PrepareReSend, on a
    // worker), the page only swaps in its lists and adds the nodes, in one
    // short step; else it makes it ready here.
    bool TakeReSend(vq::ReSendFill &fill);
    // vq::PrepareReSend: any thread, no widget.
    static bool PrepareReSend(vq::ReSendFill &fill, const std::function<bool(qint64 done)> &stepOn);
    // A reply: the page's text is emptied and the numbers it does not hold
    // yet are added with their names. A text not yet sent is emptied only
    // when the user says so (ReplyQuestion); otherwise it stays and the
    // numbers are added all the same.
    void AddReplyReceivers(const QStringList &numbers, const QStringList &names);
    static QString ReplyQuestion();
    // Whether receivers hold texts of their own (a one-to-one re-send, a
    // sheet's rows). The texts live and die with their receivers, and the
    // flag with the texts.
    bool IsReSend() const { return FIsReSend; }
    // The own text of receiver i; empty when the page's text goes to it.
    QString ReceiverText(int i) const;

    vq::TVqMessageSender *MsgSender() const { return FMsgSender.get(); }
    // The MMS page in the "彩信" tab, made with this page.
    TVqMmsSender *MmsPage() const { return FMmsPage; }
    // Whether the "彩信" tab is in front, not the "短信" one.
    bool MmsTabShown() const;
    vq::TStringTree *rcvtree = nullptr;

    QString DisplayField, MobileField, NameField;
    QString FStartTime;
    bool IsFileSend = false;
    QString strdatabase, SrcConnStr, ASheet, phonecolumn;
    QString FsFileName;

    std::unique_ptr<Ui::TVqSmsSender> ui;

private:
    struct Job;
    void BuildMenus();
    void ConnectHandlers();
    void ClearReceivers(bool freeOnWorker = false);
    void ClearProgress(bool emptyPanel7);
    void ReceiversEmpty();
    void CopyReceivers();
    void PasteReceivers();
    void FindReceiver();
    void ChooseReceiverFile();
    void ConnectTextHandlers();
    bool TextEventFilter(QObject *watched, QEvent *event);
    bool ContentKeyDropped(const QString &typed);
    void KeepSignature(bool keyUp);
    void CheckContent();
    void SplitterClick();
    bool StartJob();
    void SktLoadClick();
    void PreviewTexts();
    // "保存号码到通讯录" (SmsSaveReceivers.cpp): the receivers into a chosen
    // group on a worker, one save at a time; the busy panel tells the rows
    // written meanwhile, also after a scan of receivers that ends first.
    void SaveReceiversToGroup();
    void ShowSavingReceivers(int written, int total);
    void ShowSavingStatus();
    void SavingReceiversEnded();
    // Offers the logged-in user's stopped jobs, newest first, one question
    // each, from the event loop; a page holding receivers is offered none.
    void CheckCatch();
    void ReleaseHeldJobs();
    // Before receivers of held jobs are emptied from the page: true when it
    // holds none, or the user says they go (the jobs stay offered).
    bool ConfirmDroppingHeld(const QString &caption);
    static void RegisterPage(TVqSmsSender *page, bool alive);
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Before a re-send (`caption`) replaces the page's text and receivers:
    // true when it holds neither, or the user says they go.
    bool ConfirmReplacing(const QString &caption) const;
    // Before a one-to-one send whose text names contact columns ("{姓名}"):
    // the receivers without a text of their own and without a contact get
    // the placeholders as written. Asks about them; nullopt when there are
    // none or the user goes on, else the refusal (empty: the user said No).
    std::optional<QString> ConfirmUnfilledPlaceholders(const QString &text) const;
    // The contact columns (of "名片信息表") that `templ` names as "{列名}".
    static QStringList ContactPlaceholders(const QString &templ);
    // A receiver node with the text of its own after its caption.
    vq::PNode AddReSendNode(const QString &name, const QString &number, const QString &text);
    // After receivers went: the re-send ends with the last text of its own.
    void ReSendTextsChanged();
    // Why the page's text cannot go as it stands ("{多内容发送}" to a
    // receiver without a text of its own); empty when it can.
    QString ReSendMarkerRefusal(const QString &text) const;
    // Asks whether to go on when the text (or a receiver's own text of a
    // one-to-one send) holds characters the service's code page lacks;
    // true when it holds none, or the user said Yes.
    bool ConfirmCodePage(const QString &text) const;
    // The captions show the receivers' own texts in the one-to-one mode
    // only: one-to-many sends the page's text to everyone.
    void ShowReceiverTexts();
    // The text of every receiver of a one-to-one job: its own (`own` is
    // parallel to `numbers`, possibly shorter), else the template filled from
    // its contact.
    static QStringList OneToOneTexts(const QString &templ, const QStringList &numbers, const QStringList &own);
    // Appends receivers, each with its name and its own text (parallel
    // lists; an empty text: none), shown after its caption. `skipPresent`
    // leaves out numbers the page holds (and repeats).
    void AddTextedReceivers(const QStringList &numbers, const QStringList &names, const QStringList &texts,
                            bool skipPresent);

    static void RunJob(std::shared_ptr<Job> job);
    // The stopped jobs a job took over let go, once (worker): the cause
    // when the disk did not take their removal (a power cut may bring them
    // back beside the job), else empty.
    static QString DropHeldJobs(Job &job);
    // A send refused before its job started: said, with the cause, in a box
    // and on the status bar.
    void RefuseJob(const QString &cause);
    void ShowRefused(const QString &cause);
    // After the send button's checks: asks before the page sends a message
    // again to receivers an earlier job of the page got it out to (or may
    // have); the refusal when nothing is to go.
    std::optional<QString> AskAboutEarlierJobs(const QString &text);
    // Right before the first request: every receiver's row through the
    // job's ledger, the first `posting` marked as on their way. Raises, and
    // nothing is sent nor left to resume, when they cannot be written.
    static void WriteRows(Job &job, vq::TVqMessageSender *sender, int posting);
    // No request of the job went out (or may have): none was answered, none
    // is out.
    static bool NothingWent(const Job &job);
    static void RecordBatch(Job &job, vq::TVqMessageSender *sender);
    static void JobEnded(Job &job, const QString &failure);
    static void ShowJobOutcome(TVqSmsSender &page, Job &job, const QString &failure);
    static void ShowBatchStatus(Job &job);

    std::unique_ptr<vq::TVqMessageSender> FMsgSender;
    TVqMmsSender *FMmsPage = nullptr;
    QMenu *pm_Clear = nullptr;
    QMenu *pm_Load = nullptr;
    QMenu *pm_Receivers = nullptr;
    QPalette m_savedPalette;
    bool FJobRunning = false;
    std::weak_ptr<Job> FRunningJob;
    // The task files of the stopped jobs whose receivers the page holds.
    QStringList FHeldTasks;
    // 失败 of the running job as its send ledger counts it with each batch's
    // status: the receivers the service refused (a message that may have
    // arrived is none).
    int FJobFailed = 0;
    // Receivers hold texts of their own ("内容列表", parallel to the numbers;
    // the receivers past its end have none).
    bool FIsReSend = false;
    // The rows a loaded task (or a job the service refused) left for the
    // numbers it put back, by number, and its text: taken (or dropped) by
    // the next job; one-to-one, a row is taken for the receiver's own text.
    QString FAdoptedText;
    QHash<QString, QList<qint64>> FAdoptedRows;
    // The receivers a re-send of the history (or a resume's offer) put on
    // the page and asked about, each with its message then: the next send
    // does not ask about them again for that message; receivers added
    // since, or another message, are asked about.
    QSet<std::pair<QString, QString>> FAskedByReSend;
    // Keeps the page's receivers (those of `only` when given) with their
    // messages as asked about.
    void KeepAskedReceivers(const QStringList *only = nullptr);
    // Each receiver's message as a job of `text` would record it (one for
    // all in one-to-many).
    QStringList PageMessages(const QString &text) const;
    // The same for receivers `numbers` with their own texts `own` (parallel,
    // possibly shorter; none: empty), any thread.
    static QStringList MessagesOf(bool oneToMore, const QString &text, const QStringList &numbers,
                                  const QStringList &own);
    // The captions show what a prepared re-send made of them: the mode's
    // click leaves them as they are.
    bool FCaptionsReady = false;
    // The receivers (parallel to the page's) the user left out at that
    // question, for the job about to start.
    QList<bool> FLeftOut;
    // The busy panel's text while "保存号码到通讯录" runs; empty otherwise.
    QString FSavingStatus;
    std::unique_ptr<vq::compose::ReceiverList> FReceivers;
};

// The SMS page created last; null when none exists.
extern QPointer<TVqSmsSender> VqSmsSender;

