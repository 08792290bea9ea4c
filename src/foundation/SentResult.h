// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a row of "短信发送表" or "彩信发送表" keeps in 发送结果 for the reply
// of its request: every sending path writes it through these, so that every
// failed row starts with "发送失败:" (what the 发送结果 search "失败" and the
// browsers' 失败 box find, and what the statistics count as failed), and a
// row whose message may have arrived although it failed (its request went out
// whole and the answer never came or was a server error or unreadable, or its
// job was cut off while the request was out) ends with "(可能已送达)", which
// a re-send asks about.

#include <QList>
#include <QString>

#include <utility>

namespace vq {

class NameValueList;

// The service took the request: `result` is the number 0.
bool ReplyAccepted(const NameValueList &reply);
// The row's result for a reply: an accepted reply's description as it came;
// otherwise FailedResult of its description (or "状态码：" + `result` when it
// has none); a lost reply (ReplyLostName) reads
// "发送失败:未收到应答:<description>(可能已送达)", a server error or an
// unreadable answer of the service (ReplyAnsweredName too)
// "发送失败:<description>(可能已送达)".
QString SentResult(const NameValueList &reply);
// "发送失败:" + reason (a reason that already starts so is kept as it is),
// with "(可能已送达)" at its end when the message may have arrived.
QString FailedResult(const QString &reason, bool mayHaveArrived = false);
// Whether a row's result reads failed but possibly delivered.
bool ResultMayHaveArrived(const QString &result);
// What happened to the request of a row that may have arrived, as the user
// reads it: "未收到应答" (its answer never came, or its job was cut off
// while it was out), "服务返回错误(HTTP <status>)" (the service answered it
// with a server error: "服务不可用状态码：<status>", or an older MMS row's
// "HTTP <status>状态码:-1002", also with "：") or "应答无法读取" (the
// service answered words that cannot be read). Empty for a row that does not read so.
QString MayHaveArrivedCause(const QString &result);
inline const QString NoAnswerCause = QStringLiteral("未收到应答");
// A row's result as lists and strips show it: one that may have arrived in
// its cause's words, e.g. "服务返回错误(HTTP 500),可能已送达" or
// "未收到应答,可能已送达" (no address or bare code of the request); any
// other as it is stored.
QString ShownResult(const QString &result);
// The condition (SQL) on 发送结果 of the rows that may have arrived whose
// shown result (ShownResult) is `words` (`exact`) or holds them, case
// aside: a search in the words the list shows. Empty when no shown
// result of such a row reads so.
QString ShownResultCondition(const QString &words, bool exact);

// Messages that may have arrived counted by cause (MayHaveArrivedCause):
// no answer first, then the service's errors by status, then unreadable
// answers.
class MayHaveArrivedCount
{
public:
    void Add(const QString &cause, int count = 1);
    // The cause of a row's result.
    void AddResult(const QString &result) { Add(MayHaveArrivedCause(result)); }
    int Total() const;
    bool IsEmpty() const { return m_causes.isEmpty(); }
    const QList<std::pair<QString, int>> &Causes() const { return m_causes; }
    // Each cause counted, joined by "、": `counted` gets the count and the
    // cause, e.g. "%1条%2" gives "2条未收到应答、1条服务返回错误(HTTP 500)".
    QString Words(const QString &counted) const;

private:
    QList<std::pair<QString, int>> m_causes;
};

// The condition (SQL) on 发送结果 of a row whose message the service took:
// what the send statistics count as 成功条数 and what a re-send counts as
// sent since. An SMS row reads "发送短信成功"; the MMS service answers an
// accepted package "提交成功" (older rows read "发送成功").
QString SmsSucceededCondition();
QString MmsSucceededCondition();
// The condition (SQL) on 发送结果 of a row that may have arrived (what
// ResultMayHaveArrived says of its text): what the histories count apart
// as 可能已送达条数 and what a send asks about.
QString MayHaveArrivedCondition();
// The same conditions on a loaded row's 发送结果 (the browsers' 成功/失败 boxes).
bool SmsSucceeded(const QString &result);
bool MmsSucceeded(const QString &result);

} // namespace vq
