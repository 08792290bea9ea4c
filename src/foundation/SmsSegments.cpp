// SPDX-License-Identifier: GPL-3.0-or-later
#include "SmsSegments.h"

#include "ut_Vorqline.h"

using namespace Qt::StringLiterals;

namespace vq {

namespace {

// Characters per message of a text of `length` characters.
int PartLength(qsizetype length, const SmsLimits &limits)
{
    return length > limits.normal ? limits.longPart : limits.normal;
}

// "int((L+N-1) /N)": the whole messages of N characters a length fills.
QString WholeMessagesSql(const QString &length, int n)
{
    const QString number = QString::number(n);
    return u"int(("_s + length + u'+' + number + u"-1) /"_s + number + u')';
}

} // namespace

int SmsLengthLimit(const QString &value, int fallback)
{
    bool ok = false;
    const int v = value.trimmed().toInt(&ok);
    return ok && v > 0 ? v : fallback;
}

SmsLimits CurrentSmsLimits()
{
    return {SmsLengthLimit(NormalSmsLength, SmsLimits::DefaultNormal),
            SmsLengthLimit(LongSmsLength, SmsLimits::DefaultLongPart)};
}

int CurrentMaxSmsLength()
{
    return SmsLengthLimit(MaxSmsLength, 300);
}

int SmsSegments(qsizetype length, const SmsLimits &limits)
{
    if (length <= 0)
        return 0;
    const int part = PartLength(length, limits);
    return part > 0 ? int((length + part - 1) / part) : 1;
}

int SmsSegments(const QString &text, const QString &suffix, const SmsLimits &limits)
{
    return text.isEmpty() ? 0 : SmsSegments(text.size() + suffix.size(), limits);
}

QString SmsSegmentsSql(const QString &length, const SmsLimits &limits)
{
    // Up to one message the first form gives 1 (0 for an empty text).
    return u"iif("_s + length + u"<="_s + QString::number(limits.normal) + u','
           + WholeMessagesSql(length, limits.normal) + u','
           + WholeMessagesSql(length, limits.longPart) + u')';
}

} // namespace vq
