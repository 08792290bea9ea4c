// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The question before a re-send of sent rows whose receivers may get the
// message twice: rows whose job was cut off while the request was out (the
// row reads failed although the service may have taken it), and rows whose
// number has been sent the same message successfully since (a failed row
// searched and re-sent once already still reads failed).

#include "ListRows.h"
#include "ReceiverList.h"
#include "SendAgainQuestion.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vq::db {
class TDBDatabaseManager;
}

// Whether a row of "短信发送表" or "彩信发送表" may have arrived so.
bool MayHaveArrived(const TVqListItem &row);
// Before a re-send of the checked `rows` of the sent table `table`
// ("短信发送表" or "彩信发送表", or the automatic sender's queue
// "SMS记录表") of `database`. Counted by number and message
// (SMS: its text; MMS: its package): the rows that may have arrived, and the
// rows whose number has, since that row (a higher 记录编号 or a later
// 提交时间), a successful row of the same message in the table (read from the
// database, 500 numbers a statement). One question names both counts: the
// user sends to all (是), leaves those out (否, the default), or sends
// nothing (nullopt). Nothing to ask: every row goes. The result holds, row by
// row, whether it is left out. Database errors are thrown. The lookup runs on
// a worker while the window answers; after a moment the box "重发" shows the
// numbers looked up so far and "停止", which sends nothing (nullopt).
std::optional<QList<bool>> AskReSend(vq::db::TDBDatabaseManager *database, const QString &table,
                                     const QList<const TVqListItem *> &rows);
// Said when the user's "否" to that question left every checked row out:
// nothing is filled or sent, and the user is told so rather than left with
// a page that did not change.
void TellNothingReSent(qsizetype rows);
// A re-send with no number left after the question and the blacklist
// (`numbers` empty) is told why and gives true: the "否" alone left every
// row out, or the blacklist took what was left. False: there is a page to
// fill.
bool TellNothingLeftToReSend(const QStringList &numbers, const QList<bool> &leftOut, qsizetype rows,
                             const vq::compose::LeftOut &black);
// Tests: called on the worker before each statement of the lookup with the
// numbers looked up so far (an empty function: none).
void SetReSendLookupStep(std::function<void(qsizetype)> step);
