// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one question before a message goes again to numbers that got it or may
// have got it: asked by a re-send of sent rows ("重发") and by a page's own
// send after an earlier job of the page. It names the counts; the user sends
// to all (是), leaves those numbers out (否, the default), or sends nothing
// (取消).

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

namespace vq::db {
class TVqSentMessages;
}

namespace vq::compose {

// Who asks: a re-send of the checked rows of a sent-record browser, or a
// page's own send of its receivers.
enum class SendAgainScope { SelectedRows, PageReceivers };

// `mayHaveArrived` numbers whose message went out without an answer,
// `sentBefore` numbers the service took the same message for (a re-send:
// since the row; a page: in its earlier job). True: send to all; false:
// leave them out; nullopt: send nothing.
std::optional<bool> AskSendAgain(SendAgainScope scope, int mayHaveArrived, int sentBefore, const QString &what);

// A page's own send of `numbers` with `messages` (parallel, or one for all):
// asks when an earlier job of the page took the message, or may have, for
// some of them (each number and message counted once). The result holds,
// receiver by receiver, whether it is left out; nullopt: send nothing.
std::optional<QList<bool>> AskPageSendAgain(const db::TVqSentMessages &sent, const QStringList &numbers,
                                            const QStringList &messages, const QString &what);

// What a re-send of sent rows asks before it replaces what a sending page
// holds and has not sent: a text (`text`) and/or `receivers` receivers.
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
