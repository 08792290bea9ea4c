// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The MMS sending page, the SMS page's "彩信" tab: subject, package, size,
// live preview and the receiver tree; the job runs on a worker through its
// own TVqMmsFilesSender and every answered batch is recorded in
// "彩信发送表".
//
// The page's MMS address ("彩信地址") only ever selects the MMS web service
// for the MMS request; the form API's host, port and proxy target stay as
// the user configured them.

#include "MmsPackageTarget.h"
#include "SendLedger.h"
#include "TreeControl.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

namespace Ui {
class TVqMmsSender;
}

namespace vq {
class TStringTree;
class TVqMmsFilesSender;
class TVqSmsLog;
namespace compose {
class ReceiverList;
}
} // namespace vq

class QMenu;
class TVqSenderPageView;

class TVqMmsSender : public QWidget, public vq::mms::IMmsPackageTarget
{
public:
    explicit TVqMmsSender(QWidget *owner = nullptr);
    ~TVqMmsSender() override;

    // ---- receivers ---------------------------------------------------------
    // `freeOnWorker`: what the page held is freed on a worker (a re-send
    // replacing a large list).
    void Clean(bool freeOnWorker = false);
    // A typed or listed number, read as every receiver list reads it
    // (vq::NormalizeMobile), so a number typed here is the same receiver as
    // the one a group brings; false when it is no mobile number, `added` set
    // when it was no receiver before.
    bool AddMobile(const QString &text, bool *added = nullptr);
    vq::PNode AddNodeMobileToMms(const QString &text, const QString &id, vq::PNode parent = nullptr);
    // Appends each number not yet among the receivers with its name (as
    // given, already checked) and refreshes the counts.
    void AddReceivers(const QStringList &numbers, const QStringList &names);
    bool MmsTabFindNodeByMobile(const QString &number);
    // Removes the selected nodes (a group with its numbers) from the tree and
    // the job's receivers.
    void DeleteSelectedReceivers();
    void MmsUpdateStatus();
    void MmsSenderStatus();

    // ---- package -----------------------------------------------------------
    // Kilobytes of the chosen package, bytes / 1024 rounded half to even.
    static int RoundedKilobytes(qint64 bytes);
    double TmsSize = 0;
    QString TmsTitle() const { return FTmsTitle; }

    // IMmsPackageTarget
    void SetMmsPackage(const QString &path, const QString &title, bool refresh) override;
    bool FillMmsReSend(const QString &path, const QString &title, const QStringList &numbers,
                       const QStringList &names) override;

    // ---- send --------------------------------------------------------------
    void b_MmsSenderClick();
    bool JobRunning() const { return FJobRunning; }
    // What the quit question says of the page's receivers not yet sent: those
    // a running job has still to send, or those of stopped jobs the page
    // holds. Their jobs' resume data offers them at the next start.
    QStringList UnsentLines() const;

    // ---- resume ------------------------------------------------------------
    // Every job keeps resume data (its task "彩信任务_….mkt", its package kept
    // beside it, the user's list of tasks): a job that stops leaves its
    // receivers not yet sent offered, at the next start or on this page,
    // until a send of them or the user's own "no" removes them.
    //
    // Puts the offered job of `task` (loaded into `log`) on the page, its
    // subject, its kept package and its receivers with their names, which
    // the page then holds. While a job of the page runs, or the page holds
    // receivers, it takes nothing and gives the words that tell the user
    // so (the job stays offered); empty once taken.
    QString TakeOfferedJob(const vq::TVqSmsLog &log, const QString &task);
    // The page holds the receivers of the stopped job of `task`: its resume
    // data stays until a job of the page takes them over.
    void HoldJob(const QString &task);
    // Before the held receivers leave the page (清空号码): asks, 否 the
    // default keeping them; 是 lets the page go of the jobs, still offered
    // at the next start.
    bool ConfirmDroppingHeld(const QString &caption);

    vq::TVqMmsFilesSender *MmsSender() const { return FMmsSender.get(); }
    TVqSenderPageView *PageView() const { return FPageView; }
    vq::TStringTree *rcvtreeMms = nullptr;
    QMenu *pm_MmsRecivers = nullptr;
    QString DisplayField, MobileField, NameField;
    QString FStartTime;

    std::unique_ptr<Ui::TVqMmsSender> ui;

private:
    struct Job;
    void ConnectHandlers();
    void TypeChosen(bool slideShow);
    void SrcSelectClick();
    void SrcPathChanged();
    // The chosen package's size into the size label and TmsSize; false when
    // no file is chosen or it is gone.
    bool ShowPackageSize();
    void ClearReceivers(bool freeOnWorker = false);
    // After the send button's checks: asks before the page sends its package
    // again to receivers an earlier job of the page got it out to (or may
    // have); the refusal when nothing is to go.
    std::optional<QString> AskAboutEarlierJobs();
    // False when no worker could start the job.
    bool StartJob();
    static void RunJob(std::shared_ptr<Job> job);
    // Right before the first call: every receiver's row, failed until its
    // batch is answered, the first `posting` as may have arrived. Raises, and
    // nothing is sent, when they cannot be written.
    static void WriteRows(Job &job, vq::TVqMmsFilesSender *sender, int posting);
    // Right before a call: its receivers' rows read as may have arrived.
    static void MarkBatchPosted(Job &job, int first, int count);
    static void RecordBatch(Job &job, vq::TVqMmsFilesSender *sender);
    static void JobEnded(Job &job, const QString &failure);
    // The kept package of one of `tasks` (taken over, gone with them) on the
    // page is replaced by `archived`, the job's archived copy, when it exists.
    void ShowArchivedPackage(const QStringList &tasks, const QString &archived);

    std::unique_ptr<vq::TVqMmsFilesSender> FMmsSender;
    std::unique_ptr<vq::compose::ReceiverList> FReceivers;
    TVqSenderPageView *FPageView = nullptr;
    QString FTmsTitle;
    bool FJobRunning = false;
    std::weak_ptr<Job> FRunningJob;
    // The stopped jobs whose receivers the page holds (put back by an offer,
    // or left by a job of the page that stopped); the next job takes them
    // over.
    QStringList FHeldTasks;
    void ReleaseHeldJobs();
    // Before the tab lets go of its held jobs while they stay offered: the
    // kept package of one of them that the tab shows is copied into the
    // editor's dated save folder ("TmsTemp/yyyyMMdd/"), and the tab shows
    // that copy: another page's take-over or 取消 removes the kept one.
    void KeepShownPackageOfHeldJobs();
    // The rows an offered job wrote for its receivers (by number), and its
    // message: the next send of that message answers them rather than
    // write new ones.
    QString FAdoptedMessage;
    QHash<QString, QList<qint64>> FAdoptedRows;
    // The receivers a re-send of the history put on the page and asked
    // about, with the subject and package then: while they stay, the next
    // send does not ask about them again; receivers added since, or another
    // package, are asked about.
    QSet<QString> FAskedByReSend;
    QString FAskedPackage;
    QString PackageShown() const;
    // The receivers (parallel to the page's) left out at that question.
    QList<bool> FLeftOut;
};

// The MMS page created last; null when none exists.
extern QPointer<TVqMmsSender> VqMmsSender;
