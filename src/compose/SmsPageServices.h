// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the browsers use of the current SMS sending page. The page registers
// itself when it is created and clears the registration when it is freed
// (while it still designates that page); tests may put a stand-in there.

#include <QStringList>

namespace vq {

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
