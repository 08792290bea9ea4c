// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The question before a re-send of sent rows whose message may already have
// reached its receiver: their job was cut off while the request was out,
// so the row reads failed ("发送失败:发送中断(可能已送达)") although the
// service may have taken it.

#include "ListRows.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>

#include <optional>

// Whether a row of "短信发送表" or "彩信发送表" may have arrived so.
bool MayHaveArrived(const TVqListItem &row);
// Before a re-send that holds `count` receivers whose message may have
// arrived (`what`: "短信", "彩信"): nothing to ask at 0 (true); otherwise the
// user sends to all (true), leaves them out (false), or sends nothing
// (nullopt).
std::optional<bool> AskReSendMayHaveArrived(int count, const QString &what);
// Takes the rows marked in `marked` out of each of the parallel `columns`
// (a column shorter than the rows loses what it has of them).
void RemoveMarkedRows(const QList<bool> &marked, std::initializer_list<QStringList *> columns);
