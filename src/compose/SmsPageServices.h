// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the browsers use of the current SMS sending page. The page registers
// itself when it is created and clears the registration when it is freed
// (while it still designates that page); tests may put a stand-in there.

#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vq {

struct TNode;

// A re-send's rows made ready for the SMS page off the window's thread
// (PrepareReSend), so that the page takes them in one short step
// (ISmsSenderPage::TakeReSend): its text and mode, the sections parallel to
// the receivers, each receiver's caption and what the re-send asked about.
struct ReSendFill
{
    // What the re-send hands over: one text for every number (`oneText`,
    // the numbers given without repeats) or each row with its own.
    QStringList numbers, names, texts;
    bool oneText = false;

    // Made ready by PrepareReSend.
    bool prepared = false;
    QString pageText;
    bool oneToOne = false;
    QStringList mobiles, receiverNames, ownTexts;
    QSet<std::pair<QString, QString>> asked;
    // each receiver's node with its record, made for the page's tree and
    // freed with the fill unless the page took them
    std::shared_ptr<std::vector<TNode *>> nodes;
};

// Makes `fill` ready on any thread: what the page's fill would do to the
// rows, without a widget. `stepOn(done)` is called every few thousand
// receivers; false ends the preparation (false returned, `fill` unready).
// Throws what reading the address book's columns throws.
bool PrepareReSend(ReSendFill &fill, const std::function<bool(qint64 done)> &stepOn = {});

class ISmsSenderPage
{
public:
    virtual ~ISmsSenderPage() = default;

    // A one-to-one re-send of logged messages: empties the page, then every
    // row becomes a receiver with its own text (TVqSmsSender::FillOneToOneReSend).
    // A text not yet sent and receivers go only when the user says so. False
    // when the page did not take it (nothing changed).
    virtual bool FillOneToOneReSend(const QStringList &numbers, const QStringList &names,
                                    const QStringList &texts) = 0;

    // A re-send of one text: empties the page, makes `text` its text in the
    // one-to-many mode and adds the numbers (given without repeats) with
    // their names (TVqSmsSender::FillReSend); a text not yet sent and
    // receivers go only when the user says so. False when the page did not
    // take it (nothing changed).
    virtual bool FillReSend(const QStringList & /*numbers*/, const QStringList & /*names*/,
                            const QString & /*text*/)
    {
        return false;
    }

    // A re-send made ready: as FillReSend (`fill.oneText`) or
    // FillOneToOneReSend, with the page's part of the work done beforehand
    // when `fill.prepared`. The page takes what it keeps out of `fill`.
    virtual bool TakeReSend(ReSendFill &fill)
    {
        return fill.oneText ? FillReSend(fill.numbers, fill.names, fill.texts.value(0))
                            : FillOneToOneReSend(fill.numbers, fill.names, fill.texts);
    }

    // A reply to received messages: empties the page's text (a text not
    // yet sent only when the user says so) and adds the
    // numbers it does not hold yet (with their names) to its receivers and
    // sections, then updates its status. False when the page cannot take it.
    virtual bool AddReplyReceivers(const QStringList & /*numbers*/, const QStringList & /*names*/)
    {
        return false;
    }
};

// The current SMS sending page; null while there is none.
ISmsSenderPage *VqSmsSenderPage();
void SetVqSmsSenderPage(ISmsSenderPage *page);

} // namespace vq
