// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How many messages a text goes out as: one message up to the account's
// single-message length, parts of the long-message length above it. The SMS
// page's counter, every send path's "段数", the history's count of an
// archive and the schema builder's back-fill of "段数" all count by this
// rule, the last two through the SQL expression written here.

#include <QString>

namespace vq {

// The account's lengths: characters of one message, and of each part of a
// long one (the login reply may replace the defaults).
struct SmsLimits
{
    static constexpr int DefaultNormal = 70;
    static constexpr int DefaultLongPart = 67;
    int normal = DefaultNormal;
    int longPart = DefaultLongPart;
};

// A length limit given as text: `fallback` when it is no positive number.
int SmsLengthLimit(const QString &value, int fallback);
// The limits of the logged-in account now (NormalSmsLength, LongSmsLength).
SmsLimits CurrentSmsLimits();
// The most characters the logged-in account may send in one message now
// (MaxSmsLength, 300 when it gives none).
int CurrentMaxSmsLength();

// The segments of a text of `length` characters: none when empty, one up to
// `limits.normal`, else as many long parts as it fills.
int SmsSegments(qsizetype length, const SmsLimits &limits);
// The segments of `text` followed by `suffix` (what the service appends,
// such as the company's short name); an empty text has none.
int SmsSegments(const QString &text, const QString &suffix, const SmsLimits &limits);
// The same count in the SQL of the Access dialect, of the length
// expression `length` (such as "len(发送内容)"):
// "iif(L<=N,int((L+N-1) /N),int((L+M-1) /M))".
QString SmsSegmentsSql(const QString &length, const SmsLimits &limits);

} // namespace vq
