// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The windows of the address book, history and sending libraries that the
// main window's commands open. The program registers an opener for each of
// them at start (RegisterRecordWindows); a command whose window has no
// opener does nothing.

#include <QString>

#include <functional>

class QWidget;

namespace vq::shell {

enum class ShellWindow {
    ImportCards,     // contact import chooser; argument empty
    CardSearch,      // address-book search
    SmsHistory,      // today's SMS history view
    MmsHistory,      // today's MMS history view
    ArchiveHistory,  // history view of an archived logs file; argument: the file
    SmsSentSearch,   // sent-record search and its result list
    MmsSentSearch,
    Inbox,           // "收信箱"
    AutoRecords,     // "短信提醒记录"
    RepeatSend,      // one-to-one records and re-send
    PhraseBrowse,
    PhraseSearch,
    PhraseNew,
    BirthdayRemind,  // "提醒日期范围"
    BirthdaySearch,  // birthday search
    ClearSmsPage,    // the hidden command that empties the SMS page
    NewGroup,        // a child group under the address book's selected group
    NewCard,         // the contact editor for a new contact in that group
    ReceivedMessages, // what a manual receive just stored; argument: how many
};
constexpr ShellWindow LastShellWindow = ShellWindow::ReceivedMessages;

using WindowOpener = std::function<void(QWidget *mainForm, const QString &argument)>;

// Registers the opener of a window; returns the previous one.
WindowOpener SetWindowOpener(ShellWindow window, WindowOpener opener);
bool HasWindowOpener(ShellWindow window);
// Runs the opener; false when none is registered.
bool OpenShellWindow(ShellWindow window, QWidget *mainForm, const QString &argument = {});

} // namespace vq::shell
