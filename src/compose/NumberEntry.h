// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The box a sending page takes typed receivers in ("在此输入新号码" on the
// SMS page, `cb_Input` on the MMS page).
//
// - Typing: the entry is added the moment it reads as a whole eleven-digit
//   mobile number (vq::NormalizeMobile: "13800000001", "013800000001",
//   "+86 138 0000 0001"), and the box empties for the next one. A digit
//   typed right after such an automatic add takes that number back into the
//   box, so "139111100049" typed in one go adds nothing: no digit typed too
//   many ever makes another person's number.
// - Enter, or leaving the box: the entry is added when it reads as a number
//   (a number the rule takes that has no fixed length, such as "010…", only
//   then); an entry that does not is named in a message and stays in the
//   box after Enter.
// - Pasting: a single number is added at once; any other text goes the
//   list road of the page (every number in it added, what it refuses named).

#include <QObject>
#include <QString>

#include <functional>

class QComboBox;

namespace vq::compose {

class NumberEntry : public QObject
{
public:
    struct Hooks
    {
        // Adds a number already read; true when it was no receiver before.
        std::function<bool(const QString &number)> add;
        // Takes a number back out of the receivers, which `add` just added.
        std::function<void(const QString &number)> takeBack;
        // Shows the receiver of the number (found and selected).
        std::function<void(const QString &number)> show;
        // A pasted text that is no single number: the page's list road.
        std::function<void(const QString &text)> addList;
    };

    // `hint` stands in the empty box while it has no focus (none when empty).
    NumberEntry(QComboBox *box, QString hint, Hooks hooks);

    // The message that names an entry the box refuses.
    static QString RefusedText(const QString &entry);
    // A question about the number just added was answered: it stands, and
    // the next digit typed starts a number of its own.
    void Settle() { m_takenEntry.clear(); }

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void TextChanged(const QString &text);
    // Enter or leaving the box: the entry is taken, or named.
    void Commit(bool leaving);
    void SetText(const QString &text);
    // Adds a read number; the box empties. In the box the receiver is shown
    // and the box keeps the focus; after leaving it the focus stays where
    // the user took it.
    void Take(const QString &entry, const QString &number, bool inBox = true);

    QComboBox *m_box;
    QString m_hint;
    Hooks m_hooks;
    QString m_previous;      // the text before the last change
    QString m_takenEntry;    // the entry just added automatically, as written
    QString m_takenNumber;   // its number
    bool m_takenWasNew = false;
    QString m_namedEntry;    // the refused entry named last
    bool m_busy = false;     // our own focus moves while adding
};

} // namespace vq::compose
