// SPDX-License-Identifier: GPL-3.0-or-later
#include "SendAgainQuestion.h"

#include "SendLedger.h"
#include "ui_Base.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QHash>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vq::compose {

namespace {

// Words the questions asked before a message goes out twice or a page's contents are replaced, and
// turns the answers into values the sending code can act on. For a page's own send, the history is
// read first, each receiver is looked up by number and message, and only hits lead to the shared
// three-way question. The result is a flag per receiver, parallel to the numbers, which is the
// shape the row removal takes for its lists. An empty optional means that nothing is to be sent.
const QString ReplaceAnswers = QStringLiteral("\n是否清空并重发？选“否”保留原样，不重发。");

} // namespace

// At least one of the two counts must be above zero, since each wording below builds on a cause or
// on `sentBefore`. The page road makes sure of this by returning before the call when it found
// neither.
std::optional<bool> AskSendAgain(SendAgainScope scope, const MayHaveArrivedCount &mayHaveArrived, int sentBefore,
                                 const QString &what, bool rowsSent)
{
    const bool rows = scope == SendAgainScope::SelectedRows;
    const QString among = rows ? u"选中的记录中有"_s : u"接收号码中有"_s;
    // A failed row's number may have been sent the message since; a row
    // that reads sent was; a receiver of the page got it in the page's
    // earlier job.
    const QString taken = rows && !rowsSent ? u"之后已发送成功同一内容的"_s : u"已发送成功同一内容的"_s;
    // Each cause named with its count: "N个号码的短信已提交而未收到应答(…)、
    // M个号码的短信已提交而服务返回错误(HTTP 500)".
    QStringList submitted;
    // The three-argument arg() fills the markers in one pass, so a "%1" inside a cause or `what`
    // stays as text.
    for (const auto &[cause, count] : mayHaveArrived.Causes())
        submitted.append(u"%1个号码的%2已提交而%3"_s.arg(QString::number(count), what, cause)
                         + (cause == NoAnswerCause ? u"(发送中断或应答丢失)"_s : QString()));
    const QString mayHave = submitted.join(u"、"_s) + u",可能已经送达"_s;
    QString question;
    if (sentBefore == 0) {
        question = among + mayHave + u",重发时会再收到一次。"_s;
    } else if (mayHaveArrived.IsEmpty()) {
        question = among + u"%1个号码"_s.arg(sentBefore) + taken + what + u",重发时会再收到一次。"_s;
    } else {
        question = among + mayHave + u";"_s + u"%1个号码"_s.arg(sentBefore) + taken + what
                   + u"。重发时这些号码会再收到一次。"_s;
    }
    // The counts are added, so no number may be in both: 2 that may have arrived and 3 taken ask
    // about 5.
    question += u"\r\r“是”全部重发,“否”不重发这%1个号码,“取消”"_s.arg(mayHaveArrived.Total() + sentBefore)
                + (rows ? u"不重发。"_s : u"不发送。"_s);
    switch (vq::MessageBox(question, vq::ApplicationTitle(), QMessageBox::Question,
                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No)) {
    case QMessageBox::Yes:
        return true;
    case QMessageBox::No:
        return false;
    default:
        return std::nullopt;
    }
}

std::optional<QList<bool>> AskPageSendAgain(const std::function<db::TVqSentHistory()> &read,
                                            const QStringList &numbers, const QStringList &messages,
                                            const QString &what, QString *nothingSent,
                                            QList<db::SendOutcome> *earlier, const QString &leftOutBefore)
{
    QList<bool> leftOut(numbers.size(), false);
    // Filled before the read, so the list is parallel to `numbers` even when the read fails or the
    // history is empty.
    if (earlier)
        earlier->fill(db::SendOutcome::NotSent, numbers.size());
    std::optional<db::TVqSentHistory> history;
    try {
        history = read();
    } catch (const std::exception &e) {
        // Without the history the send cannot know whom it would send twice.
        ::ShowInfoBox(u"发送记录无法读取（"_s + QString::fromUtf8(e.what()) + u"），没有发送任何"_s + what
                      + leftOutBefore);
        if (nothingSent)
            *nothingSent = u"无法发送:发送记录无法读取"_s;
        return std::nullopt;
    }
    const db::TVqSentHistory &sent = *history;
    if (sent.IsEmpty())
        return leftOut;
    using Message = std::pair<QString, QString>;
    // Keyed by number and message, so a receiver listed twice with one text counts once, while
    // `asked` marks each of its rows. For A, A, B with A taken, the question says 1 and 否 leaves
    // out both A rows.
    QSet<Message> taken;
    QHash<Message, QString> mayHaveArrived; // the cause of each
    QList<bool> asked(numbers.size(), false);
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        const Message m{numbers[i], db::MessageOf(messages, i)};
        const db::SendOutcome outcome = sent.Outcome(m.first, m.second);
        // Stored before the question, so the caller has the outcomes even after a cancel.
        if (earlier)
            (*earlier)[i] = outcome;
        switch (outcome) {
        case db::SendOutcome::Taken:
            taken.insert(m);
            asked[i] = true;
            break;
        case db::SendOutcome::MayHaveArrived:
            mayHaveArrived.insert(m, sent.Cause(m.first, m.second));
            asked[i] = true;
            break;
        default:
            break;
        }
    }
    if (mayHaveArrived.isEmpty() && taken.isEmpty())
        return leftOut;
    MayHaveArrivedCount causes;
    for (const QString &cause : std::as_const(mayHaveArrived))
        causes.Add(cause);
    const std::optional<bool> sendAll = AskSendAgain(SendAgainScope::PageReceivers, causes, int(taken.size()), what);
    // A cancel leaves `nothingSent` as it was, unlike the other ways to send nothing.
    if (!sendAll)
        return std::nullopt;
    if (!*sendAll)
        leftOut = asked;
    if (!*sendAll && !leftOut.contains(false)) {
        // 否 left out every receiver: the user hears that nothing went.
        ::ShowInfoBox(u"接收号码都已发送过或可能已收到这条"_s + what + u",“否”不重发它们,没有发送任何"_s + what
                        + u"。"_s + leftOutBefore);
        if (nothingSent)
            *nothingSent = u"没有发送:接收号码都不重发"_s;
        return std::nullopt;
    }
    return leftOut;
}

QString LeftOutNote(int leftOut, const QString &separator)
{
    if (leftOut <= 0)
        return {};
    return separator + u"%1个号码已发送过或可能已送达,未重发"_s.arg(leftOut);
}

QDateTime SentHistorySince()
{
    return vq::CurrentDateTime().addSecs(-db::TVqSentHistory::WindowSecs);
}

// Goes from the last row to the first, because a removal shifts only the rows behind it: marks
// {true, false, true} on {a, b, c} take out c, then a, and leave b. Starting at the shorter length
// keeps both indexes in range, and an empty list on either side removes nothing.
void RemoveMarkedRows(const QList<bool> &marked, std::initializer_list<QStringList *> columns)
{
    for (QStringList *column : columns) {
        for (qsizetype i = std::min(marked.size(), column->size()) - 1; i >= 0; --i) {
            if (marked[i])
                column->removeAt(i);
        }
    }
}

// Expects a text or a receiver count above zero; the last branch names the count without testing
// it.
QString ReSendReplaceQuestion(bool text, int receivers)
{
    // What the page holds, sent or not: the re-send replaces it.
    QString held;
    if (text && receivers > 0)
        held = QStringLiteral("短信页中已有短信内容和%1个接收号码，重发将替换它们。").arg(receivers);
    else if (text)
        held = QStringLiteral("短信页中已有短信内容，重发将替换它。");
    else
        held = QStringLiteral("短信页中已有%1个接收号码，重发将替换它们。").arg(receivers);
    return held + ReplaceAnswers;
}

QString MmsReSendReplaceQuestion(const QString &subject, const QString &package, int receivers)
{
    QStringList held;
    if (!subject.isEmpty())
        held.append(QStringLiteral("彩信主题“%1”").arg(subject));
    if (!package.isEmpty())
        held.append(QStringLiteral("彩信文件“%1”").arg(QFileInfo(package).fileName()));
    if (receivers > 0)
        held.append(QStringLiteral("%1个接收号码").arg(receivers));
    // Receivers take the plural ending even when they are the only thing held; a lone subject or
    // package takes the singular.
    const bool one = held.size() == 1 && receivers == 0;
    return QStringLiteral("彩信页中已有") + held.join(QStringLiteral("、"))
           + (one ? QStringLiteral("，重发将替换它。") : QStringLiteral("，重发将替换它们。")) + ReplaceAnswers;
}

} // namespace vq::compose
