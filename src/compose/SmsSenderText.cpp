// SPDX-License-Identifier: GPL-3.0-or-later
// The text side of the SMS page: live counter and colour, the key filter,
// the signature, phrases, the demonstration text and the content check.
#include "ui_SmsSender.h"

#include "SmsSenderPrivate.h"
#include "SendLedger.h"
#include "SentResult.h"
#include "ShellServices.h"
#include "SmsSegments.h"
#include "ui_Base.h"
#include "ui_ServiceWait.h"
#include "ui_ui_SmsSender.h"
#include "ut_SmsClient.h"
#include "ut_Vorqline.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace vq;

// Turns the typed message and the result of a send into what the SMS page shows. An edit of
// m_Content reaches ContentChanged, which cuts the text to its greatest length and then sets
// counter, colour and status. Key presses pass ContentKeyDropped before the edit sees them, while
// key and mouse releases run KeepSignature. The job-end functions in vq::compose work only on the
// tally and facts handed to them, and ShowJobEnd puts their text in a box. ConnectTextHandlers
// wires the signals and TextEventFilter takes the raw events; the text rules need both.
QString TVqSmsSender::Signature()
{
    return u"【"_s + UserInfo.value(userinfo::CompanyName) + u"】"_s;
}

// Empty unless ShowShortName is "是", so callers can add its length or pass it on without testing
// the setting.
QString TVqSmsSender::ServiceSuffix()
{
    return ShowShortName == u"是"_s ? Signature() : QString();
}

int TVqSmsSender::SegmentCount(const QString &text)
{
    return SmsSegments(text, ServiceSuffix(), CurrentSmsLimits());
}

namespace vq::compose {

namespace {

// "\r\r" + what + count + unit, then the reason when there is one.
QString CountedSummaryLine(const QString &what, int count, const QString &reasonLabel, const QString &reason,
                           const QString &unit = u"条短信"_s)
{
    // Nothing counted gives an empty line, so callers join these lines without testing the count;
    // a negative count counts as nothing too.
    if (count <= 0)
        return {};
    // A count of 3 with what "失败" gives "\r\r失败3条短信"; the reason and its label follow only when
    // there is a reason.
    QString line = u"\r\r"_s + what + QString::number(count) + unit;
    if (!reason.isEmpty())
        line += reasonLabel + reason;
    return line;
}

} // namespace

QString FailedSummaryLine(int failed, const QString &firstReason)
{
    return CountedSummaryLine(u"失败"_s, failed, u",首个失败原因: "_s, firstReason);
}

QString UnrecordedSummaryLine(int count, const QString &reason, const QString &unit)
{
    return CountedSummaryLine(u"已发送但未能写入发送记录"_s, count, u",原因: "_s, reason, unit);
}

QString ResumeNotGoneLine(const QString &cause)
{
    // An empty cause means there is nothing to warn of, and the caller can append the result as it
    // is.
    if (cause.isEmpty())
        return {};
    return u"\r\r发送任务的续发记录未能从磁盘上删除(%1):如果断电,下次启动时可能再次提示重新加载这些号码,"
           u"请选择取消,以免重复发送"_s.arg(cause);
}

JobOutcomeText JobOutcome(const db::TVqSendLedger::Tally &tally, int receivers, const QString &failure,
                          const QString &lastReply)
{
    // With 10 receivers, 6 taken, 1 that may have arrived and 1 failed, 2 were never sent. The
    // floor of 0 covers a tally that holds more than the receivers.
    const int neverSent = std::max(0, receivers - tally.taken - tally.mayHaveArrived - tally.failed);
    // The reason is chosen in order: the job's own failure, then the first failed message's, then
    // the last reply. The last reply is used only when nothing is in doubt or unsent.
    QString said = failure;
    if (said.isEmpty() && tally.failed > 0)
        said = tally.firstFailure;
    if (said.isEmpty() && tally.mayHaveArrived == 0 && neverSent == 0)
        said = lastReply;
    // Puts "；" between parts only when something stands before, so the text never starts with it.
    const auto add = [&said](const QString &line) { said += (said.isEmpty() ? QString() : u"；"_s) + line; };
    if (tally.mayHaveArrived > 0)
        add(tally.mayHaveArrivedCauses.Words(u"%1条%2"_s) + u",可能已送达"_s);
    if (neverSent > 0)
        add(u"%1条未发送"_s.arg(neverSent));
    return {QString::number(tally.taken), QString::number(tally.failed), said};
}

QString StripReply(const NameValueList &reply)
{
    // A result that may have arrived is shown in ShownResult's words; for the others the service's
    // own description is shown.
    const QString result = SentResult(reply);
    return ResultMayHaveArrived(result) ? ShownResult(result) : reply.value(u"description"_s);
}

JobEndBox JobEndSummary(const JobEndFacts &f)
{
    const db::TVqSendLedger::Tally &t = f.tally;
    const QString unit = f.mms ? u"条彩信"_s : u"条短信"_s;
    // A job the service's absence stopped says how many it never sent
    // (they stay to be sent again): those without an answer, also when it
    // stopped before its rows were written; one the service refused counts
    // the refused with them.
    const bool stopped = f.unreached || f.refused;
    // With 10 receivers, 4 taken, 1 in doubt and 2 failed, 3 were never sent; if the job was
    // refused with 2 refused receivers, the count becomes 5. A result of 0 or less needs no floor
    // here, since CountedSummaryLine drops it.
    const int neverSent =
        f.receivers - t.taken - t.mayHaveArrived - t.failed + (f.refused ? f.refusedReceivers : 0);
    const QString unsent = stopped ? CountedSummaryLine(u"还有"_s, neverSent, QString(), QString(),
                                                            unit + u"没有发送,可以再次发送"_s)
                                       : QString();
    // Each box below carries this tail, so messages in doubt, unsent or unrecorded are told
    // whichever heading is chosen.
    const QString tail = unsent + db::MayHaveArrivedLine(t.mayHaveArrivedCauses)
                         + UnrecordedSummaryLine(t.unrecorded, t.rowError, unit) + f.extra;
    // The first failure explains more than the last reply, which may belong to a message that was
    // taken.
    const QString reply = t.firstFailure.isEmpty() ? f.lastReply : t.firstFailure;
    // Something went out, or may have: the job is no failure as a whole.
    const bool sent = t.taken > 0 || (t.mayHaveArrived > 0 && f.failure.isEmpty());
    if (f.mms) {
        // The MMS box names no failures apart: a job none of whose packages
        // was taken is headed failed unless its only fault was replies that
        // never came, which are counted below.
        const bool onlyUnanswered = t.taken == 0 && sent && t.mayHaveArrived >= f.receivers;
        QString text = t.taken > 0       ? u"彩信提交完成: \r共成功提交："_s + QString::number(t.taken) + unit
                       : onlyUnanswered ? u"彩信提交完成: "_s
                                        : u"彩信提交失败：\r  "_s + (f.failure.isEmpty() ? f.lastReply : f.failure);
        // Only needed when something was taken: otherwise a failure already stands in the heading,
        // because onlyUnanswered can't be true while f.failure has text.
        if (t.taken > 0 && !f.failure.isEmpty())
            text += u"\r\r发送中止："_s + f.failure;
        return {text + tail + u"\r\r是否查看详细信息？"_s, true};
    }
    // Tested before the plain failure below, since a stopped job usually has a failure text as
    // well and would otherwise be headed "发送失败".
    if (stopped) {
        const QString taken = t.taken > 0 ? u"\r\r共成功发送"_s + QString::number(t.taken) + unit : QString();
        return {u"发送中止:\r\r原因:"_s + f.failure + taken + tail, false};
    }
    if (!f.failure.isEmpty())
        return {u"发送失败:\r\r原因:"_s + f.failure + tail, false};
    // Without details only the tail is worth a box; an empty text tells ShowJobEnd to show none.
    if (!f.details)
        return {tail.isEmpty() ? QString() : u"发送短信完毕: "_s + tail, false};
    if (!sent)
        return {u"发送失败:\r\r原因:"_s + reply + tail + u"\r\r是否查看详细信息？"_s, true};
    // A receiver the job did not reach (a stop) failed as well.
    const QString taken = t.taken > 0 ? u"\r\r共成功发送"_s + QString::number(t.taken) + unit : QString();
    // With 10 receivers, 7 taken and 1 in doubt, 2 are counted as failed; those in doubt are left
    // out because the tail names them.
    return {u"发送短信完毕: "_s + taken + FailedSummaryLine(f.receivers - t.taken - t.mayHaveArrived, reply) + tail
                + u"\r\r是否查看详细信息？"_s,
            true};
}

// Returns the answer to the question about details, and false when the box asks nothing or no box
// is shown.
bool ShowJobEnd(const JobEndFacts &facts, const QString &caption)
{
    const JobEndBox box = JobEndSummary(facts);
    if (box.text.isEmpty())
        return false;
    if (box.asksDetails)
        return ShowConfirmBox(box.text, caption);
    ShowInfoBox(box.text, caption);
    return false;
}

void KeepAtMost(QPlainTextEdit *edit, int maxLength)
{
    const QString text = edit->toPlainText();
    if (text.size() <= maxLength)
        return;
    // Must be read before setPlainText, which puts the cursor back at the start.
    const int position = edit->textCursor().position();
    {
        // Without the blocker, textChanged would call ContentChanged again from inside its own
        // call.
        const QSignalBlocker block(edit);
        edit->setPlainText(text.left(maxLength));
    }
    QTextCursor c = edit->textCursor();
    // The old position may lie in the part cut off: position 12 in a text cut to 10 becomes 10,
    // the new end.
    c.setPosition(qMin(position, maxLength));
    edit->setTextCursor(c);
}

} // namespace vq::compose

void TVqSmsSender::ContentChanged()
{
    // Comes first, so that the counts and colour below are taken from the text that stays.
    compose::KeepAtMost(ui->m_Content, compose::MaxContentLength);
    const QString text = ui->m_Content->toPlainText();
    const int m = int(text.size());
    // The suffix counts towards the limit though not towards the number shown: 65 characters and a
    // suffix of 6 make n 71 while the label says 65.
    const int n = int(text.size() + ServiceSuffix().size());
    const bool tooLong = n > CurrentSmsLimits().normal;
    if (tooLong) {
        // Starts from the saved palette, not the edit's present one, so the other branch can bring
        // back the old colours exactly.
        QPalette red = m_savedPalette;
        red.setColor(QPalette::Text, QColor(255, 0, 0));
        ui->m_Content->setPalette(red);
        QPalette labelRed = palette();
        labelRed.setColor(QPalette::WindowText, QColor(255, 0, 0));
        ui->lb_content->setPalette(labelRed);
    } else {
        ui->m_Content->setPalette(m_savedPalette);
        ui->lb_content->setPalette(palette());
    }
    if (ui->rb_OneToMore->isChecked())
        ui->lb_content->setText(u"发送内容(共%1字)分%2段发送，最多可发送%3字"_s.arg(m).arg(SegmentCount(text)).arg(
            MaxSmsLength));
    else
        ui->lb_content->setText(u"发送内容(共%1字)"_s.arg(m));
    ui->StatusPanel1->setText(u"编辑中"_s);
}

void TVqSmsSender::ConnectTextHandlers()
{
    connect(ui->m_Content, &QPlainTextEdit::textChanged, this, &TVqSmsSender::ContentChanged);
    // The segment count is shown in one mode only, so switching modes must rewrite the label
    // though the text is unchanged.
    connect(ui->rb_OneToMore, &QRadioButton::toggled, this, &TVqSmsSender::ContentChanged);
    connect(ui->cb_AtTime, &QCheckBox::toggled, this, [this](bool on) {
        ui->dtp_AtDate->setEnabled(on);
        ui->dtp_AtTime->setEnabled(on);
    });
    // clicked, unlike toggled, is not emitted when code sets the box, so the hint appears only on
    // the user's own click.
    connect(ui->cbSign, &QCheckBox::clicked, this, [this] {
        ShowInfoBox(u"如果这里添加签名，平台上不要再设置显示签名"_s, u"添加签名"_s);
        // ticked: the text shows and counts the signature at once, as it
        // would after the next key
        KeepSignature(true);
    });
    connect(ui->b_Check, &QPushButton::clicked, this, &TVqSmsSender::CheckContent);
    // the phrase windows read the address book's file: what it refuses is
    // shown and the text stays as it is
    auto pickPhrase = ShowingErrors([this] {
        QString phrase;
        // The text is replaced only when a phrase was picked; otherwise what was typed stays.
        if (compose::PickPhrase(this, phrase))
            ui->m_Content->setPlainText(phrase);
    });
    connect(ui->b_select, &QPushButton::clicked, this, pickPhrase);
    connect(ui->mi_LoadContentFromPhrases, &QAction::triggered, this, pickPhrase);
    auto savePhrase = ShowingErrors([this] { compose::SavePhrase(this, ui->m_Content->toPlainText()); });
    connect(ui->b_Add, &QPushButton::clicked, this, savePhrase);
    connect(ui->N1, &QAction::triggered, this, savePhrase);
    connect(ui->N4, &QAction::triggered, this, [this] {
        // Qt separates the lines of a selection with U+2029, which other programs may not take for
        // a line break.
        const QString selected = ui->m_Content->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
        QApplication::clipboard()->setText(selected);
    });
    connect(ui->N5, &QAction::triggered, ui->m_Content, &QPlainTextEdit::paste);
    connect(ui->mi_LoadDemoOfOneToOne, &QAction::triggered, this, [this] {
        ui->m_Content->setPlainText(u"尊敬的{姓名}您好, 我们刚刚向您的邮箱{联系邮箱}回复了一封邮件,请及时查收"_s);
    });
}

// True means the key must not reach the edit, and the user has been told why.
bool TVqSmsSender::ContentKeyDropped(const QString &typed)
{
    // Arrows, modifiers and the like carry no text and pass.
    if (typed.isEmpty())
        return false;
    const QChar c = typed.front();
    if (c == u'"' || c == u'\'') {
        ShowInfoBox(u"发送内容中使用引号请使用中文输入法状态下的！"_s);
        return true;
    }
    if (c == u'[' || c == u']') {
        ShowInfoBox(u"发送内容中使用中括号请使用中文输入法状态下的！"_s);
        return true;
    }
    if (c == QChar(8) || c == u'.')
        return false;
    // The 1 is the character about to be typed: at a limit of 70, a text of 70 characters gives 71
    // and the key is dropped.
    if (c.isPrint() && ui->m_Content->toPlainText().size() + 1 > CurrentMaxSmsLength()) {
        ShowInfoBox(u"超过了最大发送字数！最大可发送"_s + MaxSmsLength + u"字"_s);
        return true;
    }
    return false;
}

// Keeps the signature at the end and the cursor in front of it. With keyUp a missing signature is
// added first; a mouse click only moves the cursor.
void TVqSmsSender::KeepSignature(bool keyUp)
{
    if (!ui->cbSign->isChecked())
        return;
    const QString s = Signature();
    if (keyUp) {
        // Trimmed so that the signature follows the last visible character, not trailing blanks or
        // line breaks.
        const QString t = ui->m_Content->toPlainText().trimmed();
        if (!t.endsWith(s)) {
            QTextCursor keep = ui->m_Content->textCursor();
            const int pos = keep.position();
            ui->m_Content->setPlainText(t + s);
            QTextCursor c = ui->m_Content->textCursor();
            c.setPosition(qMin(pos, int(t.size())));
            ui->m_Content->setTextCursor(c);
        }
    }
    // Read again because setPlainText runs ContentChanged, whose cut may have taken off part of
    // the signature.
    const QString text = ui->m_Content->toPlainText();
    if (!text.endsWith(s))
        return;
    QTextCursor c = ui->m_Content->textCursor();
    // A text of 20 characters with a signature of 6 gives 14, so a cursor at 17 goes back to 14.
    const int limit = int(text.size() - s.size());
    if (c.position() > limit) {
        c.setPosition(limit);
        ui->m_Content->setTextCursor(c);
    }
}

bool TVqSmsSender::TextEventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->m_Content && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        QString typed = key->text();
        // Gives the filter one fixed character for Backspace, whatever text the event carries.
        if (key->key() == Qt::Key_Backspace)
            typed = QString(QChar(8));
        if (ContentKeyDropped(typed))
            return true;
    } else if (watched == ui->m_Content && event->type() == QEvent::KeyRelease) {
        // Done on release, when the edit has already taken in the character from the press.
        KeepSignature(true);
    } else if (watched == ui->m_Content->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // A scrolling edit gets its mouse events on the viewport, so the filter has to watch that
        // as well as the edit.
        KeepSignature(false);
    }
    return QWidget::eventFilter(watched, event);
}

void TVqSmsSender::CheckContent()
{
    if (ConnectState != u"联机"_s) {
        ShowInfoBox(u"离线状态不能检查内容合法性！"_s);
        return;
    }
    const QString text = ui->m_Content->toPlainText();
    if (text.isEmpty()) {
        ShowInfoBox(u"内容合法"_s);
        return;
    }
    const NameValueList reply = InvokeServiceWaiting(
        u"Api/CheckContent.aspx"_s,
        {{u"username"_s, CurrentUser()}, {u"password"_s, CurrentPassword()}, {u"content"_s, text}});
    // A result that is no number is a refusal like any other, never an error.
    bool number = false;
    // toInt gives 0 for text that is no number, so without the flag an unreadable reply would pass
    // as legal content.
    const int result = reply.value(u"result"_s).trimmed().toInt(&number);
    if (number && result == 0)
        ShowInfoBox(u"内容合法"_s);
    else
        ShowInfoBox(reply.value(u"description"_s));
}

void TVqSmsSender::SetText(const QString &text)
{
    // Emits textChanged, so counter and colour follow as they do after typing.
    ui->m_Content->setPlainText(text);
}

bool TVqSmsSender::MmsTabShown() const
{
    return ui->pg_Main->currentWidget() != ui->tab_Sms;
}
