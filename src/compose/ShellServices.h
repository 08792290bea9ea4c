// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the sending pages, browsers and dialogs use of the main window. The
// main window (src/shell) implements it and registers itself; the libraries
// below the shell reach it only through this interface, and tests may put a
// stand-in in its place.

#include <QString>

#include <memory>

class QWidget;

namespace vq::db {
class TDBThread;
}

namespace vq {

class IMainFormServices
{
public:
    virtual ~IMainFormServices() = default;

    // The main window: owner and parent of the browsers the search helper makes.
    virtual QWidget *MainWidget() = 0;

    // The one scheduled-message thread (the DBStart slot). State as
    // vq::db::CheckDBThreadStat gives it: 3 none, 1 running, 2 ended, 0 unknown.
    virtual int CheckDBThreadStat() = 0;
    // Puts a new scheduled-message thread into the slot and starts it.
    virtual void SetDBStart(std::shared_ptr<db::TDBThread> thread) = 0;
    // Starts the scheduled-message thread over the queue of automatic messages
    // when none runs (the queue query of the browsers' re-send).
    virtual void StartDBThreadIfIdle() = 0;

    // Refreshes the account information and the balances in the header; safe
    // to call from any thread (the result reaches the window on the main thread).
    virtual void GetUserInfoBegin() = 0;

    // The address-book browser of the main window (FDefaultBrowser): reloads
    // its group tree (read on a worker, built once no box or menu is open)
    // and its list (with the list's filter); nothing when there is none yet.
    virtual void ReloadDefaultGroupTree() = 0;

    // Birthday search results (FYangLiBetween, FYinLiBetween, FYangYin): the
    // main window loads its address-book browser with the condition named.
    virtual void ShowBirthdayResult(const QString &yangLiBetween, const QString &yinLiBetween,
                                    const QString &yangYin) = 0;

    // Skins a frame or form just parented into a skinned window (AddNestForm
    // of the main window's skin component).
    virtual void AddNestForm(QWidget *parent, QWidget *nested) = 0;

    // The address-book browser's page (FDefaultBrowser); null before the
    // first after-login work.
    virtual QWidget *DefaultBrowser() { return nullptr; }
    // The birthday conditions the birthday search wrote last.
    virtual QString YangLiBetween() const { return {}; }
    virtual QString YinLiBetween() const { return {}; }
    virtual QString YangYin() const { return {}; }
    // A notification beside the task bar with today's solar and lunar date
    // above the text. Main thread.
    virtual void ShowPopUpInfo(const QString &title, const QString &text)
    {
        (void)title;
        (void)text;
    }
};

// The registered main window; null while none exists (as in most tests).
IMainFormServices *VqMainForm();
void SetVqMainForm(IMainFormServices *mainForm);

} // namespace vq
