// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The skin manager: one per process, an application event filter that
// attaches a form skinner to every top-level main window, dialog and message
// box before it shows and skins every pop-up menu, and that carries out the
// actions the skin data components queue, from its timer.

#include "SkinData.h"
#include "WinSkinForm.h"

#include <QBasicTimer>
#include <QObject>
#include <QPointer>

#include <vector>

class QMenu;

namespace vq::skin {

class TSkinMenuStyle;

class TSkinManage : public QObject, public TSkinManagerLink
{
public:
    // The manager of this process, made (and linked to the skin data) on
    // first use; it lives until the application ends.
    static TSkinManage *Instance();
    ~TSkinManage() override;

    void AddSkinData(TSkinData *data) override;
    void RemoveSkinData(TSkinData *data) override;

    // TSkinManagerLink
    int state() const override { return FState; }
    void setState(int s) override { FState = s; }
    void setActive(bool a) override { active = a; }
    void SetUpdateData(TSkinData *data) override { UpdateData = data; }
    void DeleteSysbtn(TSkinData *data) override;
    void QueueAction(int action, int delayMs) override;
    void SetTargetWindow(QWidget *window) override { lpara = window; }
    bool SkinWindowNow(QWidget *window) override;
    bool SkinOwnerNow(QObject *owner) override { return SkinWindowNow(qobject_cast<QWidget *>(owner)); }
    void AddNestForm(QWidget *parent, QWidget *nested) override;
    void UpdateSkinControl(QWidget *form, QWidget *control) override;
    void DeleteGraphicControl(QWidget *form, QWidget *control) override;
    void UpdateMenu(QWidget *form) override;
    void UpdateMainMenus(TSkinData *data) override;
    // Widgets live on the main thread alone, so another thread has no
    // windows to watch: the ids are only recorded.
    void InstallThread(quint64 threadId) override;
    void UnInstallThread(quint64 threadId) override;
    const std::vector<quint64> &Threadlist() const { return threads; }
    void ShowHint(QPoint at, const QString &hint) override;
    void HideHint() override;

    bool Active() const { return active; }
    // The skinner of a window, nil when it is not skinned.
    TSkinForm *FindForm(const QWidget *window) const;
    // Attaches a skinner now; false when the window is not to be skinned.
    bool AddForm(QWidget *window);
    bool DeleteForm(QWidget *window);
    // Runs the queued action at once (the timer's work).
    void RunAction();
    bool ActionPending() const { return timer.isActive(); }
    int FormCount() const { return int(Flist.size()); }

    TSkinData *MainData = nullptr;

    // The MDI frame and its area, recorded by the frame's skinner.
    void SetMdiFrame(QWidget *frame, QWidget *area);
    QWidget *MDIForm() const { return mdiForm; }
    QWidget *ClientHwnd() const { return clienthwnd; }
    // The active MDI child is maximised.
    bool MDIMax() const { return mdiMax; }
    void SetMDIMax(bool b) { mdiMax = b; }
    int GetMDIChildNum() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    TSkinManage();
    bool SkinQuestion(QWidget *window) const;
    // The component whose skin a window takes; null when the window is to
    // keep the system look (its own component is switched off).
    TSkinData *ChooseData(QWidget *window) const;
    // Another component than data is switched on with a skin.
    bool OtherSkinOn(const TSkinData *data) const;
    void AddPopMenu(QMenu *menu);
    void RemovePopMenus();
    void DropDead();
    void SkinAllWindows();

    // The form skinners of data, in attach order.
    std::vector<TSkinForm *> FormsOf(const TSkinData *data) const;
    // Action 7: the window's skinner goes and a new one is attached.
    void ReskinWindow(QWidget *window);
    void RunOnlyThisFormAction(TSkinData *data);

    std::vector<TSkinForm *> Flist;
    std::vector<quint64> threads;
    QPointer<QWidget> lpara;  // the window of action 7
    bool skinchildform = false; // for one call: child windows are attached too
    QPointer<QWidget> mdiForm, clienthwnd;
    bool mdiMax = false;
    // The skinner that a widget inside a skinned window belongs to: its MDI
    // child's when it is in one, else its window's.
    TSkinForm *FormOf(QWidget *w) const;
    std::vector<TSkinData *> Dlist;
    std::vector<QPointer<QMenu>> Mlist;
    QPointer<TSkinMenuStyle> menuStyle;
    TSkinData *menuStyleData = nullptr;
    bool active = false;
    int FState = 0;
    int action = 0;
    TSkinData *UpdateData = nullptr;
    QBasicTimer timer;
};

} // namespace vq::skin
