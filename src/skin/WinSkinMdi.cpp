// SPDX-License-Identifier: GPL-3.0-or-later
// MDI frames and children on Qt's MDI area. The frame is a main window whose
// area holds the children; a child is a sub-window of that area. The toolkit
// keeps a sub-window's contents margins to its own title bar and frame, so a
// skinned child is made frameless and its frame widths go into the margins
// of its layout instead.
#include "WinSkinForm.h"

#include "WinSkinManage.h"

#include <QLayout>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

namespace vq::skin {

namespace {

// Changing a sub-window's flags takes it off the screen; it comes back.
void SetFrameless(QMdiSubWindow *sub, bool on)
{
    if (sub->windowFlags().testFlag(Qt::FramelessWindowHint) == on)
        return;
    const bool shown = sub->isVisible();
    Qt::WindowFlags flags = sub->windowFlags();
    flags.setFlag(Qt::FramelessWindowHint, on);
    sub->setWindowFlags(flags);
    if (shown)
        sub->show();
}

bool IsNormal(const QWidget *w) { return !(w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)); }

} // namespace

void TSkinForm::InitMdi()
{
    FormStyle = sfsNormal;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(FForm.data())) {
        FormStyle = sfsMDIChild;
        // The children of an area take turns at being the active one.
        if (QMdiArea *area = sub->mdiArea())
            connect(area, &QMdiArea::subWindowActivated, this, [this] {
                FWindowActive = IsActive();
                if (FForm)
                    FForm->update();
            });
        return;
    }
    auto *frame = qobject_cast<QMainWindow *>(FForm.data());
    if (QMdiArea *area = frame ? frame->findChild<QMdiArea *>() : nullptr) {
        FormStyle = sfsMDIform;
        mdiArea = area;
        TSkinManage::Instance()->SetMdiFrame(frame, area);
    }
}

bool TSkinForm::IsActive() const
{
    if (!FForm || !FForm->isActiveWindow())
        return false;
    auto *sub = qobject_cast<QMdiSubWindow *>(FForm.data());
    return !sub || !sub->mdiArea() || sub->mdiArea()->activeSubWindow() == sub;
}

int TSkinForm::MdiFiller() const
{
    // What the system frame had above the client and the skin's title has
    // not: a band of the skin's background keeps the client where it was.
    return qMax(0, oldMargins.top() - bw.top());
}

void TSkinForm::ApplyMdiChildFrame(bool skinned)
{
    auto *sub = qobject_cast<QMdiSubWindow *>(FForm.data());
    QLayout *layout = sub ? sub->layout() : nullptr;
    if (!layout)
        return;
    const bool resize = sub->testAttribute(Qt::WA_Resized) || sub->isVisible();
    // The client keeps its size; the sub-window grows or shrinks around it.
    const QMargins before = sub->contentsMargins() + layout->contentsMargins();
    QSize client = sub->size().shrunkBy(before);
    if (skinned) {
        // Back from maximised or minimised: the client it had before, not
        // what the toolkit's restored size leaves inside the system frame.
        if (mdiNormalClient.isValid())
            client = std::exchange(mdiNormalClient, QSize());
        if (!IsNormal(sub)) {
            // maximised or minimised: the system's look until it is normal again
            sMainMenu = false;
            TSkinManage::Instance()->SetMDIMax(sub->isMaximized());
            return;
        }
        if (!mdiFramed)
            mdiLayoutMargins = layout->contentsMargins();
        mdiFramed = true;
        sMainMenu = true;
        SetFrameless(sub, true);
        const QMargins frame(bw.left(), bw.top() + MenuHeight, bw.right(), bw.bottom());
        layout->setContentsMargins(frame);
        if (resize)
            sub->resize(client.grownBy(frame));
        crsize = {};
        Cropwindow();
    } else {
        if (!mdiFramed)
            return;
        // Leaving for maximised or minimised: the sub-window still has its
        // normal size, the state changes after this.
        if (!IsNormal(sub))
            mdiNormalClient = client;
        mdiFramed = false;
        sMainMenu = false;
        Uncropwindow();
        layout->setContentsMargins(mdiLayoutMargins);
        SetFrameless(sub, oldFlags.testFlag(Qt::FramelessWindowHint));
        if (resize && IsNormal(sub))
            sub->resize(client.grownBy(oldMargins + mdiLayoutMargins));
        sub->unsetCursor();
    }
    sub->update();
}

void TSkinForm::MdiChildStateChanged()
{
    auto *sub = qobject_cast<QMdiSubWindow *>(FForm.data());
    if (!sub || !mdiSkinFrame)
        return;
    TSkinManage::Instance()->SetMDIMax(sub->isMaximized());
    if (IsNormal(sub) == mdiFramed)
        return;
    if (IsNormal(sub)) {
        // Once the area has left its maximised mode: taking the frame off
        // shows the sub-window anew, and an area with a maximised child
        // would maximise it again.
        QPointer<QMdiSubWindow> guard(sub);
        QTimer::singleShot(0, this, [this, guard] {
            if (guard && guard == FForm && applied && IsNormal(guard) && !mdiFramed)
                ApplyMdiChildFrame(true);
        });
        return;
    }
    // Before the sub-window sees the change itself: maximising with the
    // system look, it moves its buttons into the frame's menu bar.
    ApplyMdiChildFrame(false);
}

void TSkinForm::ApplyMdiClient(bool skinned)
{
    if (!mdiArea)
        return;
    // The skinned frame has no room for the area's own scroll bars unless
    // the skin's options keep them.
    if (skinned) {
        mdiScrollPolicies[0] = mdiArea->horizontalScrollBarPolicy();
        mdiScrollPolicies[1] = mdiArea->verticalScrollBarPolicy();
        if (!InSet(fsd->Options, xoMDIScrollbar)) {
            mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
    } else {
        mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarPolicy(mdiScrollPolicies[0]));
        mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarPolicy(mdiScrollPolicies[1]));
    }
}

} // namespace vq::skin
