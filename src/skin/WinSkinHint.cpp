// SPDX-License-Identifier: GPL-3.0-or-later
// Hover tracking while the window is active: the caption button under the
// mouse leaves its hot state when the mouse has gone, and shows its hint
// after a pause when the skin component asks for caption-button hints.
#include "WinSkinForm.h"

#include <QCursor>
#include <QTimerEvent>

namespace vq::skin {

using namespace Qt::StringLiterals;

namespace {

constexpr int HoverInterval = 250;

QString HintOf(int action)
{
    switch (action) {
    case 0: case 9: case 62: return u"Close"_s;
    case 1: case 22: return u"Maximize"_s;
    case 2: case 7: case 23: case 60: return u"Minimize"_s;
    case 8: case 61: return u"Restore"_s;
    default: return {};
    }
}

} // namespace

void TSkinForm::TrackHover(bool on)
{
    if (on)
        timer.start(HoverInterval, this);
    else
        timer.stop();
}

void TSkinForm::HideHint()
{
    hintcount = 0;
    if (fsd && fsd->IsHint())
        fsd->HideHint();
}

void TSkinForm::ShowHoverHint()
{
    auto *b = dynamic_cast<TWinSysButton *>(ActiveBtn);
    if (!b || !InSet(fsd->Options, xoCaptionButtonHint))
        return;
    hintcount += HoverInterval;
    const int pause = 500, hide = 2500;
    if (hintcount >= 2 * pause && hintcount < 2 * pause + hide) {
        const QString hint = HintOf(b->data->Action);
        if (!hint.isEmpty() && !fsd->IsHint()) {
            const QPoint at = FForm->mapToGlobal(QPoint(b->bounds.left(), FForm->mapFromGlobal(QCursor::pos()).y() + 24));
            fsd->ActivateHint(QRect(at, b->bounds.size()), hint);
        }
    } else if (hintcount >= 2 * pause + hide && fsd->IsHint()) {
        fsd->HideHint();
    }
}

void TSkinForm::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timer.timerId() || !FForm)
        return;
    if (!ActiveBtn)
        return;
    const QPoint p = FForm->mapFromGlobal(QCursor::pos());
    if (!ActiveBtn->bounds.contains(p)) {
        ActiveBtn->MouseLeave();
        ActiveBtn = nullptr;
        HideHint();
        return;
    }
    ShowHoverHint();
}

} // namespace vq::skin
