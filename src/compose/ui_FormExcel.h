// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "EXCEL短信发送": one-to-one messages straight from a sheet. Every row gives
// a number (a chosen column) and a text (a chosen column, or a typed text
// with "[F2]"-style placeholders). Every row is previewed and checked; the
// send leaves out invalid and blacklisted numbers and, unless told not to,
// repeated rows (the same number with the same text), and posts one
// number per request on a connection of its own, on a worker, recording
// every message in "短信发送表".
//
// The sheet is read through the sheet sources: nothing is written into the
// user's folder, and every row of the sheet is used.

#include "SendLedger.h"
#include "SmsSenderPrivate.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

class QTimer;

namespace Ui {
class TVqFormExcel;
}

namespace vq::compose {
class SheetRowsModel;
class SheetPreviewModel;
} // namespace vq::compose


class TVqFormExcel : public QDialog
{
public:
    explicit TVqFormExcel(QWidget *parent = nullptr);
    ~TVqFormExcel() override;

    // Opens the form modally unless one is open already.
    static void ShowModalOnce(QWidget *owner);

    // Reads a sheet file and shows its first sheet (a text file: its own
    // table), or another sheet of the file, on a worker, its rows read so
    // far in the caption, with 停止 beside 从文件中导入; a file that cannot
    // be opened gives a message box and leaves the form as it was, one that
    // opens is read with the sheet shown before let go (a read that fails
    // then shows none). False when the read could not start.
    bool OpenSource(const QString &path);
    void LoadSheet(int index);
    bool Reading() const { return FReads.Reading(); }
    // 停止 of a read: it ends at its next row and nothing of it is kept.
    void StopRead();
    void RebuildPreview();

    // What the preview shows of every row, column by column: the number
    // cell as the sheet has it, the text, its length ("70字/1条") and its
    // mark ("√", "×(错误的号码)", "成功"...), made from the rows on each
    // call: the form keeps no list of them.
    QStringList SrcMobiles() const;
    QStringList SrcContent() const;
    QStringList SrcLength() const;
    QStringList SrcResult() const;
    bool Sending() const { return FSending; }
    // Why a job left a row with a number out: its message went to the
    // number before (the history: taken, or may have arrived) and 否 kept it
    // from going again, an earlier row gave the number the same text, the
    // text is too long, the number is on the blacklist; or nothing went (the
    // history could not be read).
    enum class LeftOut : qint8 { SentBefore = 4, MayHaveArrivedBefore, Repeat, TooLong, Blacklisted, NothingSent };
    // What a row of the preview says after a job of what became of its
    // message in it: "成功", "可能已送达", "失败", "未发送(发送中止)".
    static QString OutcomeText(vq::db::SendOutcome outcome);
    // ... and of a row the job left out: "已发送过,未重发",
    // "可能已送达(之前的发送),未重发", "未发送(号码重复)",
    // "未发送(内容超长)", "未发送(在黑名单中)".
    static QString LeftOutText(LeftOut why);
    // The number of a sheet's row (from 0) in both previews and the end
    // box: the first row is 1.
    static QString RowNumber(qsizetype row);

    // What the quit question names of the sheet jobs: a running job's
    // receivers not yet sent ("正在发送的任务还有N个号码没有发送"), and those
    // the stopped jobs of the open form left ("中止的发送任务还有N个号码没有发送").
    static QStringList UnsentLines();

    std::unique_ptr<Ui::TVqFormExcel> ui;

    // Asks first while sending: also the title bar's close and Escape.
    void reject() override;

private:
    struct Job;
    // The jobs running in this process (main thread only).
    static QList<std::weak_ptr<Job>> &RunningJobs();
    // A job keeps resume data as the SMS page's one-to-one jobs do (each
    // receiver with its own text): written before its first request, so
    // whatever stops it leaves its receivers not yet sent offered. False
    // (said in a box) when the task file cannot be written: nothing goes.
    bool BeginResume(Job &job);
    // The stopped jobs whose unsent receivers are this form's rows: no page
    // is offered them while the form is open; the next send of the form
    // takes over those whose every unsent receiver it sends with the same
    // text. Let go when the form closes: the next page or start offers them.
    QStringList FHeldTasks;
    void HoldTask(const QString &task);
    void ReleaseHeldTasks();
    int HeldUnsent() const;
    // Before another sheet replaces those rows: asks (default 否), naming
    // how many would be dropped; 是 leaves the jobs offered.
    bool ConfirmDroppingHeld();
    int FSheetShown = -1; // the entry of cb_sheets on show
    bool StartRead(const QString &path, const QString &table);
    void SetReading(bool on);
    void ShowSheet(const vq::compose::SheetRead &read);
    void SelectClick();
    void SendClick();
    void CloseClick();
    void ModeChanged();
    // The strip: `handled` of `total` receivers, `success` taken and
    // `failed` refused by the service (one that may have arrived is neither).
    void UpdateStatus(int total, int handled, int success, int failed, const QString &description);
    // The bar and the percentage beside it: `handled` of `total` receivers.
    void ShowProgress(int total, int handled);
    static void RunJob(std::shared_ptr<Job> job);
    static void JobEnded(Job &job, const QString &failure);
    // After a job: each row of the preview with a number says what became
    // of its message in this job or before (OutcomeText, LeftOutText; every
    // row of a job with no receiver left).
    void ShowOutcomes(const Job &job);

    QString FSrcPath;
    QStringList FSrcFields;
    // what the read of the sheet shown took other than the file holds (cells
    // cut…), said in the caption under the preview
    QString FReadNotes;
    // Both lists show the sheet's rows, held once, through a model each:
    // a million rows take no item per row and column.
    vq::compose::SheetRowsModel *FSource = nullptr;
    vq::compose::SheetPreviewModel *FPreview = nullptr;
    QString FStarttime;
    bool FSending = false;
    int FPercent = 0; // the progress the status bar shows
    vq::compose::SheetReads FReads;
    QTimer *FReadFigure = nullptr;
    // The sheet on show let go: its rows, columns and preview.
    void DropSheet();
    void ShowReadFigure();
};

extern QPointer<TVqFormExcel> VqFormExcel;
