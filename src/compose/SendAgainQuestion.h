// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one question before a message goes again to numbers that got it or may
// have got it: asked by a re-send of sent rows ("重发") and by a page's own
// send of a message the history holds for some of its receivers. It names the counts; the user sends
// to all (是), leaves those numbers out (否, the default), or sends nothing
// (取消).

#include "SentResult.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <optional>

namespace vq::db {
class TVqSentHistory;
enum class SendOutcome;
}

namespace vq::compose {

// Who asks: a re-send of the checked rows of a sent-record browser, or a
// page's own send of its receivers.
enum class SendAgainScope { SelectedRows, PageReceivers };

// `mayHaveArrived` numbers whose message went out and may have arrived, by
// what happened (no answer, the service's error, an unreadable answer),
// `sentBefore` numbers the service took the same message for (a re-send:
// by the row itself, or since it; a page: within the history's window).
// `rowsSent`: some of the re-sent rows read sent themselves, so the question
// does not say "since". True: send to all; false: leave them out; nullopt:
// send nothing.
std::optional<bool> AskSendAgain(SendAgainScope scope, const MayHaveArrivedCount &mayHaveArrived, int sentBefore,
                                 const QString &what, bool rowsSent = false);

// A page's own send of `numbers` with `messages` (parallel, or one for all):
// asks when the history (`read`, TVqSentHistory) shows the message taken, or
// possibly taken, for some of them (each number and message counted once).
// The result holds, receiver by receiver, whether it is left out; nullopt:
// send nothing (cancelled; every receiver left out, which is said, and
// `nothingSent` gets what the page's status bar says; or a history that
// could not be read, which is said, `nothingSent` then starting "无法发送").
// `earlier`, when given, gets receiver by receiver what the history shows of
// the message (db::SendOutcome; NotSent for none), read or not answered.
// `leftOutBefore` ends a box that says nothing went: what the page left out
// before asking (a sheet's rows, "\r\r…").
std::optional<QList<bool>> AskPageSendAgain(const std::function<db::TVqSentHistory()> &read,
                                            const QStringList &numbers, const QStringList &messages,
                                            const QString &what, QString *nothingSent = nullptr,
                                            QList<db::SendOutcome> *earlier = nullptr,
                                            const QString &leftOutBefore = {});

// What a page's status bar adds after a job when 否 left `leftOut`
// receivers out (each already sent the message, or may have been), after
// `separator`; empty when none was.
QString LeftOutNote(int leftOut, const QString &separator);

// Where a page's send starts to read the history: a day before the clock's
// now (vq::CurrentDateTime).
QDateTime SentHistorySince();

// What a re-send of sent rows asks before it replaces what a sending page
// holds, sent or not: a text (`text`) and/or `receivers` receivers.
// 是 empties the page and fills it; 否 keeps the page as it is.
QString ReSendReplaceQuestion(bool text, int receivers);
// The same before a re-send replaces what the MMS page holds: a `subject`
// and a `package` (the file, named by its name; each empty when it is not
// replaced) and/or `receivers` receivers.
QString MmsReSendReplaceQuestion(const QString &subject, const QString &package, int receivers);

// Takes the rows marked in `marked` out of each of the parallel `columns`
// (a column shorter than the rows loses what it has of them).
void RemoveMarkedRows(const QList<bool> &marked, std::initializer_list<QStringList *> columns);

} // namespace vq::compose
