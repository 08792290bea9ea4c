// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the sending pages' source files share (the SMS page, the MMS page, the
// one-to-one and sheet senders) and nobody else uses.

#include "ReadWork.h"
#include "SendLedger.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QAbstractButton;
class QLabel;
class QComboBox;
class QPlainTextEdit;
class QObject;
class QDialog;
class TVqSmsSender;

namespace vq {
class NameValueList;
class NetRetryWatch;
class TStringTree;
struct TImageList;
}

namespace vq::compose {


// One receiver of a page: its number and its own text (empty: none).
using ReceiverKey = std::pair<QString, QString>;
// Drops, in one pass, as many receivers of each key as `gone` counts, the
// first ones held; each name and text goes with its number. A number held
// twice with different texts loses only the one named. `texts` (null on a
// page without them) may be shorter than `numbers`: the receivers past its
// end have no text of their own.
void RemoveReceivers(QStringList &numbers, QStringList &names, QStringList *texts, QHash<ReceiverKey, int> gone);
// The page's text while a one-to-one re-send fills it: it stands for each
// receiver's own text and is never sent itself.
inline const QString ReSendMarker = QStringLiteral("{多内容发送}");
// One read of a sheet dialog's source (a workbook or text file): the names of
// its tables when they were asked for, the rows of one table and its column
// names "F1"…"Fn", or the message naming the file that could not be read.
struct SheetRead
{
    QString path;
    bool listed = false;
    QStringList tables;
    QString table;
    db::SheetTable rows;
    QStringList fields;
    QString error;
    // what the reader took other than the file holds (SheetSource::readNotes)
    QString notes;
};
// Reads on a worker, so a large workbook never freezes the dialog: with an
// empty `table` the file's tables are listed and the first one read. `done`
// gets the result on the main thread, only while `owner` lives. False when
// no worker could start (the program is stopping).
// `control` (made here when null) stops the read: a stopped read calls
// nothing. A failure of any kind, a failed allocation too, comes as the
// read's `error`, naming the file.
// `opened`, when given, is called on the main thread once the file is open
// and before its rows are read (a dialog lets go of the sheet it shows).
bool ReadSheetOnWorker(QObject *owner, const QString &path, const QString &table,
                       std::function<void(const SheetRead &)> done,
                       std::shared_ptr<db::ReadControl> control = nullptr, std::function<void()> opened = {});
// The reads of one sheet dialog: only the newest one shows, so a sheet
// chosen while another is read never gets the other's rows.
class SheetReads
{
public:
    // Starts a read: `busy(true)` at once; when it is the newest to end,
    // `busy(false)` and then `show`. False (and `busy(false)`) when no worker
    // could start.
    // `opened` as ReadSheetOnWorker calls it, for this read only.
    bool Start(QObject *owner, const QString &path, const QString &table, std::function<void(bool)> busy,
               std::function<void(const SheetRead &)> show, std::function<void()> opened = {});
    bool Reading() const { return m_reading; }
    // The rows the read running has read so far, for the dialog's figure.
    qint64 RowsRead() const;
    // Stops the read running (within a second); it shows nothing and calls
    // no `busy`. The dialog's close and end, and its 停止, stop it.
    void Stop();
    ~SheetReads();

private:
    int m_serial = 0;
    bool m_reading = false;
    std::shared_ptr<db::ReadControl> m_control;
};
// After a listing: the file's tables into the dialog's combo box, the first
// chosen, without signals. False when there is no table to show.
bool FillSheetTables(const SheetRead &read, QComboBox *box);

// Placeholders of one-to-one texts: a column's name between braces on the
// SMS page ("{姓名}", filled from the contacts), between square brackets in
// the sheet sender ("[姓名]", filled from the sheet's row).
enum class PlaceholderBrackets { Braces, Square };
// The names `templ`'s placeholders give, each once, in the order they first
// appear.
QStringList PlaceholderNames(const QString &templ, PlaceholderBrackets brackets);
// `templ` with every placeholder that names one of `columns` replaced by the
// value at its index in `values` (empty past its end). Other placeholders,
// and brackets left unclosed, stay as written.
QString FillPlaceholders(const QString &templ, PlaceholderBrackets brackets, const QStringList &columns,
                         const QStringList &values);
// The placeholders of `templ` that name none of `columns`, as written
// ("{驿站}"), each once in the order they first appear.
QStringList UnknownPlaceholders(const QString &templ, PlaceholderBrackets brackets, const QStringList &columns);
// The line that names placeholders nothing fills: "短信中的{驿站}、{码}、{日期}无法替换(" + why +
// "),将原样发送。"
QString UnfilledPlaceholdersLine(const QStringList &placeholders, const QString &why);
// The question before a send that would keep placeholders as written: the
// lines given, then "是否继续发送?"; 否, the default, sends nothing.
bool ConfirmUnfilled(const QStringList &lines, const QString &caption);

// Whether a text holds a character the SMS page refuses in the text typed
// into it: a straight quote (' or "), "[" or "]".
bool HoldsRefusedCharacters(const QString &text);

// What a send button checks before its job starts. RunSendGuards asks
// `confirm`; disables `button` and runs `begin`; refuses when the connection
// is not "联机" ("离线状态下不能发送短信") or `receivers` gives none
// ("没有填写接收号码"); runs the page's own checks (`pageChecks`: none, or
// the refusal's message, empty when the page has said why itself); asks
// about numbers that fail the mobile-number rule; then `start` (false when
// the job did not start). Each refusal shows its message with `caption` and
// enables the button again; so does a failed start, and a start that throws
// shows the exception's message with `startErrorCaption`. True when the job
// started.
struct SendGuards
{
    QAbstractButton *button = nullptr;
    QString caption;
    QString confirm;
    std::function<void()> begin;
    std::function<QStringList()> receivers;
    std::function<std::optional<QString>()> pageChecks;
    std::function<bool()> start;
    QString startErrorCaption;
};
bool RunSendGuards(const SendGuards &guards);
// Made on a job's worker for as long as the job runs: while one of its
// requests waits to try the connection again, `line` (a page's progress
// line, taken on the main thread when the job starts) says so
// ("连接中断，正在重试(2)…"). The next progress of the job replaces it.
std::unique_ptr<NetRetryWatch> ShowRetryWaits(QPointer<QLabel> line);

// Shows a small modal dialog of the page. Tests replace how (the previous
// function is returned); by default it runs modally.
using DialogRunner = std::function<int(QDialog &)>;
DialogRunner SetDialogRunner(DialogRunner runner);
int ExecDialog(QDialog &dialog);
// The line an end-of-send summary of some success gets when receivers
// failed too: how many, and why the first of them failed. Empty when none
// failed.
QString FailedSummaryLine(int failed, const QString &firstReason);
// The line for messages that went out but whose row in "短信发送表" (or
// "彩信发送表", `unit` "条彩信") could not be written: how many, and why.
// Empty when there are none.
QString UnrecordedSummaryLine(int count, const QString &reason, const QString &unit = QStringLiteral("条短信"));
// The line for resume data a job let go (its own at its end, or that of the
// stopped jobs it took over) whose removal the disk did not take (`cause`):
// a power cut may offer those receivers again. Empty without a cause.
QString ResumeNotGoneLine(const QString &cause);
// What a form's status bar says after a job, in the counts of its end box
// (the send ledger's `Tally` of its `receivers`): the messages the service
// took, those it refused or that never reached it (失败), and the failure
// that ended the job, else the first refusal, else the last reply. Messages
// that may have arrived and receivers never posted (the job stopped first)
// count neither way: the reply says how many ("N条未发送").
struct JobOutcomeText
{
    QString taken;
    QString failed;
    QString reply;
};
JobOutcomeText JobOutcome(const db::TVqSendLedger::Tally &tally, int receivers, const QString &failure,
                          const QString &lastReply);
// What a strip says of the last reply while its job runs: its description;
// for a message that may have arrived, in the end box's words, e.g.
// "服务返回错误(HTTP 500),可能已送达".
QString StripReply(const NameValueList &reply);
// What every sending path's end box is built from: the ledger's counts of
// the job's `receivers`, what ended it early (`failure`; empty: it ran to its
// end), the last reply's description, lines of the path's own (rows not sent
// for their number) and whether the end offers the job's details.
struct JobEndFacts
{
    bool mms = false; // the MMS page's words ("彩信提交…"), else the SMS paths'
    int receivers = 0;
    db::TVqSendLedger::Tally tally;
    QString failure;
    // The job stopped because the service stayed away for the whole wait
    // (`failure` says so): the box counts the messages never sent.
    bool unreached = false;
    // The service refused the job (`failure` in its words): the box counts
    // the refused messages (`refusedReceivers`, failed in the tally) with
    // those never sent, all left to send again.
    bool refused = false;
    int refusedReceivers = 0;
    QString lastReply;
    QString extra;
    bool details = true;
};
// The end box: its text (empty: nothing to say) and whether it asks to show
// the details ("是否查看详细信息？"). The messages the service took, those
// refused, those that may have arrived and those sent without their row are
// counted apart; a job whose only fault was replies that never came is not
// headed as failed.
struct JobEndBox
{
    QString text;
    bool asksDetails = false;
};
JobEndBox JobEndSummary(const JobEndFacts &facts);
// Shows the end box under `caption`: whether the user asked for the details.
bool ShowJobEnd(const JobEndFacts &facts, const QString &caption);
// The resume data of the sheet sender's jobs is kept as the SMS page's
// (SmsSendJob.cpp): the task file goes into the logged-in user's list, so
// the next page or start offers what a job left; ForgetTask removes a job
// that left nothing (its task file, its line and its resume data). A task
// held by a window of this process (HoldTask) is offered to no page until
// ReleaseTask. While ResumeJobRunning counts a running job no page offers.
// RememberUserTask writes the list whole and puts it on the disk; when it
// cannot, the job is forgotten and the failure comes back in the user's
// words (the skt folder and the cause): a job its user's list does not name
// is never offered, so it must not send.
QString RememberUserTask(const QString &taskFile);
void ForgetTask(const QString &taskFile);
// The user's list without the lines of tasks no longer on the disk (an MMS
// job's, removed at its end): written only when a line goes.
void UnlistGoneTasks();
// The stopped jobs of `tasks`, taken over by a job that holds their
// receivers, let go once (`dropped` says it was done): the cause when the
// disk did not take the removal of their resume data (a power cut may bring
// them back beside the job), else empty. An MMS job whose resume data is
// gone for good goes with its task and kept package (TVqSmsLog::DropMmsTask)
// and its line in the user's list;
// a page that shows that package takes the new job's copy (the MMS page, at
// the job's end).
QString DropTakenOver(const QStringList &tasks, bool &dropped);
void HoldTask(const QString &taskFile);
void ReleaseTask(const QString &taskFile);
bool TaskHeld(const QString &taskFile);
void ResumeJobRunning(bool running);
// Asks before `count` receivers that stopped jobs left unsent leave a
// window: the jobs stay offered. Default 否. True: go on.
bool ConfirmDroppingHeld(int count, const QString &caption);
// The longest text the SMS page's and the one-to-one dialog's memos hold.
inline constexpr int MaxContentLength = 1000;
// Cuts a memo's text to `maxLength` characters (a paste that passes it),
// keeping the caret where it was when it still lies in the text.
void KeepAtMost(QPlainTextEdit *edit, int maxLength);

} // namespace vq::compose
