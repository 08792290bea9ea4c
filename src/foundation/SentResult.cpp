// SPDX-License-Identifier: GPL-3.0-or-later
#include "SentResult.h"

#include "ut_Consts.h"
#include "ut_SmsClient.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vq {

namespace {

// Writes, classifies and searches the result text stored with a sent message. SentResult and
// FailedResult build the text, whose prefix and suffix are the sole record that a message failed
// or may have arrived; the other functions read these marks back, either from a loaded text or as
// SQL conditions. MayHaveArrivedCause is the central reader: ShownResult words its answer for
// display, and MayHaveArrivedCount tallies it. ShownResultCondition repeats its rules in SQL, so
// the two must change together.
const QString FailedPrefix = u"发送失败:"_s;
const QString MayHaveArrivedSuffix = u"(可能已送达)"_s;

// What a row whose message the service took reads in 发送结果.
const QStringList SmsSucceededTexts{u"发送短信成功"_s};
const QStringList MmsSucceededTexts{u"发送成功"_s, u"提交成功"_s};

// The texts go between quotes unescaped, so none may contain a quote. The MMS list gives 发送结果 in
// ('发送成功','提交成功').
QString ResultIn(const QStringList &texts)
{
    if (texts.size() == 1)
        return u"发送结果 = '"_s + texts.first() + u'\'';
    return u"发送结果 in ('"_s + texts.join(u"','"_s) + u"')"_s;
}

const QString UnreadableAnswerCause = u"应答无法读取"_s;
const QString ServiceErrorCause = u"服务返回错误(HTTP %1)"_s;

// Where a cause goes among the counted ones.
int CauseRank(const QString &cause)
{
    if (cause == NoAnswerCause)
        return 0;
    if (cause == UnreadableAnswerCause)
        return 2;
    return 1;
}

} // namespace

QString MayHaveArrivedCause(const QString &result)
{
    if (!ResultMayHaveArrived(result))
        return {};
    // The suffix stays on, and the pattern below expects it: "HTTP 502状态码:-1002(可能已送达)" yields
    // status 502.
    const QString said = result.mid(FailedPrefix.size());
    // A lost answer, or a job cut off while the request was out.
    if (said.startsWith(NoAnswerCause) || result == SSentMayHaveArrived)
        return NoAnswerCause;
    // The service's server error: the form API's words, and those of the
    // MMS rows written before they read the same.
    static const QRegularExpression status(u"^(?:服务不可用状态码：|HTTP )([0-9]{3})(?:状态码[:：]-1002)?\\(可能已送达\\)$"_s);
    const QRegularExpressionMatch match = status.match(said);
    if (match.hasMatch())
        return ServiceErrorCause.arg(match.captured(1));
    return UnreadableAnswerCause;
}

QString ShownResult(const QString &result)
{
    if (!ResultMayHaveArrived(result))
        return result;
    return MayHaveArrivedCause(result) + u",可能已送达"_s;
}

QString ShownResultCondition(const QString &words, bool exact)
{
    // The search words are compared here with each text a row could show, and never become part of
    // the SQL.
    const auto reads = [&](const QString &shown) {
        return exact ? shown.compare(words, Qt::CaseInsensitive) == 0 : shown.contains(words, Qt::CaseInsensitive);
    };
    // Must equal the ending ShownResult adds, or searches would miss what the list displays.
    const QString shownSuffix = u",可能已送达"_s;
    const auto stored = [](const QString &said) {
        return u"发送结果 like '"_s + FailedPrefix + said + MayHaveArrivedSuffix + u'\'';
    };
    // The rows of each cause, as MayHaveArrivedCause reads them.
    const QString noAnswer =
        stored(NoAnswerCause + u'%') + u" or 发送结果 = '"_s + SSentMayHaveArrived + u'\'';
    const auto serverError = [&](const QString &status) {
        // In a like pattern "_" stands for one character, so the last form accepts either colon.
        return QStringList{stored(u"服务不可用状态码："_s + status), stored(u"HTTP "_s + status),
                           stored(u"HTTP "_s + status + u"状态码_-1002"_s)}
            .join(u" or "_s);
    };
    QStringList conditions;
    if (reads(NoAnswerCause + shownSuffix))
        conditions.append(noAnswer);
    // Trying every status finds those whose shown text matches: "HTTP 50" picks the ten from 500
    // to 509.
    QStringList statuses;
    for (int status = 100; status <= 599; ++status)
        if (reads(ServiceErrorCause.arg(status) + shownSuffix))
            statuses.append(QString::number(status));
    // Every status (the cause's words without one): the rows of any.
    const QString anyServerError = serverError(u"___"_s);
    // All 500 statuses match when the words do not depend on the number; one wildcard group then
    // replaces 500 groups of three patterns.
    if (statuses.size() == 500)
        conditions.append(anyServerError);
    else
        for (const QString &status : std::as_const(statuses))
            conditions.append(serverError(status));
    // Unreadable answers have no pattern of their own: they are the rows left after the other two
    // causes.
    if (reads(UnreadableAnswerCause + shownSuffix))
        conditions.append(MayHaveArrivedCondition() + u" and not ("_s + noAnswer + u" or "_s + anyServerError + u')');
    for (QString &c : conditions)
        c = u'(' + c + u')';
    // Each condition is bracketed but the joined whole is not, so a caller adding "and" must
    // bracket it.
    return conditions.join(u" or "_s);
}

void MayHaveArrivedCount::Add(const QString &cause, int count)
{
    // An empty cause means the row did not possibly arrive, which lets AddResult take any row.
    if (cause.isEmpty() || count <= 0)
        return;
    const auto kept = std::find_if(m_causes.begin(), m_causes.end(), [&cause](const auto &c) { return c.first == cause; });
    if (kept != m_causes.end()) {
        kept->second += count;
        return;
    }
    // Equal ranks sort by text, which puts three-digit statuses in numeric order: 502 goes after
    // 500 and before the unreadable answers.
    const auto before = [&cause](const std::pair<QString, int> &c) {
        const int a = CauseRank(cause), b = CauseRank(c.first);
        return a < b || (a == b && cause < c.first);
    };
    m_causes.insert(std::find_if(m_causes.begin(), m_causes.end(), before), {cause, count});
}

int MayHaveArrivedCount::Total() const
{
    int total = 0;
    for (const auto &c : m_causes)
        total += c.second;
    return total;
}

QString MayHaveArrivedCount::Words(const QString &counted) const
{
    // The count fills the lower-numbered marker and the cause the next, so the template needs
    // both.
    QStringList words;
    for (const auto &[cause, count] : m_causes)
        words.append(counted.arg(count).arg(cause));
    return words.join(u"、"_s);
}

bool ReplyAccepted(const NameValueList &reply)
{
    bool number = false;
    const int result = reply.value(u"result"_s).trimmed().toInt(&number);
    // A missing or non-numeric result also converts to 0; the flag keeps it from counting as
    // accepted.
    return number && result == 0;
}

QString SentResult(const NameValueList &reply)
{
    const QString description = reply.value(u"description"_s);
    if (ReplyAccepted(reply))
        return description;
    const QString reason = description.isEmpty() ? u"状态码："_s + reply.value(u"result"_s) : description;
    // The words put before the reason when no answer came are what MayHaveArrivedCause later looks
    // for at the start.
    if (reply.value(ReplyLostName) == u"1"_s)
        return FailedResult(reply.value(ReplyAnsweredName) == u"1"_s ? reason : u"未收到应答:"_s + reason, true);
    return FailedResult(reason);
}

QString FailedResult(const QString &reason, bool mayHaveArrived)
{
    // Both marks are added only when absent, so passing a finished text through again does not
    // double them.
    QString text = reason.startsWith(FailedPrefix) ? reason : FailedPrefix + reason;
    if (mayHaveArrived && !text.endsWith(MayHaveArrivedSuffix))
        text += MayHaveArrivedSuffix;
    return text;
}

bool ResultMayHaveArrived(const QString &result)
{
    return result.startsWith(FailedPrefix) && result.endsWith(MayHaveArrivedSuffix);
}

QString MayHaveArrivedCondition()
{
    // The SQL twin of ResultMayHaveArrived; both must test the same two ends.
    return u"发送结果 like '"_s + FailedPrefix + u'%' + MayHaveArrivedSuffix + u'\'';
}

QString SmsSucceededCondition()
{
    return ResultIn(SmsSucceededTexts);
}

QString MmsSucceededCondition()
{
    return ResultIn(MmsSucceededTexts);
}

bool SmsSucceeded(const QString &result)
{
    // Uses the list behind SmsSucceededCondition, so a loaded row and a query agree on success.
    return SmsSucceededTexts.contains(result);
}

bool MmsSucceeded(const QString &result)
{
    return MmsSucceededTexts.contains(result);
}

} // namespace vq
