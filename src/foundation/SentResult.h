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

#include <QString>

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
