// SPDX-License-Identifier: GPL-3.0-or-later
#include "SentResult.h"

#include "ut_SmsClient.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace vq {

namespace {

const QString FailedPrefix = u"发送失败:"_s;
const QString MayHaveArrivedSuffix = u"(可能已送达)"_s;

// What a row whose message the service took reads in 发送结果.
const QStringList SmsSucceededTexts{u"发送短信成功"_s};
const QStringList MmsSucceededTexts{u"发送成功"_s, u"提交成功"_s};

QString ResultIn(const QStringList &texts)
{
    if (texts.size() == 1)
        return u"发送结果 = '"_s + texts.first() + u'\'';
    return u"发送结果 in ('"_s + texts.join(u"','"_s) + u"')"_s;
}

} // namespace

bool ReplyAccepted(const NameValueList &reply)
{
    bool number = false;
    const int result = reply.value(u"result"_s).trimmed().toInt(&number);
    return number && result == 0;
}

QString SentResult(const NameValueList &reply)
{
    const QString description = reply.value(u"description"_s);
    if (ReplyAccepted(reply))
        return description;
    const QString reason = description.isEmpty() ? u"状态码："_s + reply.value(u"result"_s) : description;
    if (reply.value(ReplyLostName) == u"1"_s)
        return FailedResult(reply.value(ReplyAnsweredName) == u"1"_s ? reason : u"未收到应答:"_s + reason, true);
    return FailedResult(reason);
}

QString FailedResult(const QString &reason, bool mayHaveArrived)
{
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
    return SmsSucceededTexts.contains(result);
}

bool MmsSucceeded(const QString &result)
{
    return MmsSucceededTexts.contains(result);
}

} // namespace vq
