// SPDX-License-Identifier: GPL-3.0-or-later
// The caption buttons: their hover and press states, which of them show
// (the elements' visibility rules against the window's icons and state),
// where they go, how they are drawn, and what a click on one does.
#include "WinSkinForm.h"

#include "SkinDraw.h"

#include <QIcon>
#include <QPainter>
#include <QPointer>

namespace vq::skin {

// Takes each caption button from pointer event to painted frame to action. InitSysButtons builds
// one button per skin element; LayoutSysButtons must follow, since it settles the visible flag and
// bounds that DrawSysButtons and SysButtonAt read without recomputing. The pointer handlers record
// a state and request a repaint, and the frame is picked when the title bar is painted. ActiveBtn
// on the form links the buttons: entering or pressing one makes the previous one leave.
void TNCObject::Activate(int newState)
{
    if (SF->ActiveBtn && SF->ActiveBtn != this)
        SF->ActiveBtn->MouseLeave();
    if (!visible)
        return;
    SF->ActiveBtn = this;
    // Set before Draw, because painting reads the stored state later.
    state = newState;
    Draw();
}

void TNCObject::MouseDown() { Activate(2); }

void TNCObject::MouseUp()
{
    if (!visible)
        return;
    state = 3;
    Draw();
}

void TNCObject::MouseEnter()
{
    // Entering the button that is already active changes nothing, so a pressed one keeps state 2
    // instead of turning hot.
    if (SF->ActiveBtn != this)
        Activate(3);
}

void TNCObject::MouseLeave()
{
    if (!visible)
        return;
    SF->ActiveBtn = nullptr;
    state = 1;
    Draw();
    SF->HideHint();
}

void TWinSysButton::Draw() { SF->DrawSysButton(this, state); }

void TSkinForm::InitSysButtons()
{
    SysBtn.clear();
    // Clearing the list destroyed the buttons, so a kept pointer would dangle.
    ActiveBtn = nullptr;
    for (const auto &e : fsd->SysBtn) {
        auto b = std::make_unique<TWinSysButton>();
        b->SF = this;
        b->data = e.get();
        if ((e->Action == 3 || e->Action == 11) && e->Map.isNull()) {
            // the window icon stands in for the missing bitmap
            e->Map = fsd->SysIcon;
            // The icon is a single picture; one frame makes the layout use its full width.
            e->frame = 1;
        }
        SysBtn.push_back(std::move(b));
    }
}

int TSkinForm::RightButtonsReach()
{
    // Asked afresh: the visibility kept from the last paint may be that of
    // another window state.
    int reach = 0;
    // XCoord is the distance from the window's right edge to the button's left edge, so 25, 47 and
    // 69 give 69; with no such button the reach is 0.
    for (const auto &b : SysBtn)
        if (b->data->Align == 1 && !b->data->Map.isNull() && IsSysButtonVisible(*b))
            reach = qMax(reach, b->data->XCoord);
    return reach;
}

bool TSkinForm::IsSysButtonVisible(TWinSysButton &b)
{
    const TDataSkinSysButton &d = *b.data;
    const bool maxed = Windowstate() == swsMax;
    const bool minOrMax = FormIcons & (sbiMin | sbiMax);
    auto rule = [&](int v, bool a) {
        switch (v) {
        case -1: return false;
        case 0: return true;
        case 1: return maxed;
        case 2: return !maxed;
        case 3: return FWindowActive;
        case 4: return !FWindowActive;
        case 5: return false;
        case 6: case 8: return a ? (minOrMax && (FormIcons & sbisystem)) : minOrMax;
        case 7: return !(FormIcons & sbiMax);
        case 9: return !(FormIcons & sbiMin);
        case 10: return a ? ((FormIcons & sbiHelp) && !minOrMax) : bool(FormIcons & sbiHelp);
        case 100: return false; // no multiple-document frames here
        case 200: return FormBorder == sbsDialog && !ismessagebox;
        // 1500 passes as the second rule but fails as the first.
        default: return (v >= 201 && v <= 999) || (v >= 1000 && v <= 2000 && !a);
        }
    };
    const bool ruleA = rule(d.Visibility, true);
    // A second rule of 100 means there is none, so the first decides alone.
    const bool ruleB = d.Visibility1 == 100 ? ruleA : rule(d.Visibility1, false);
    bool show = ruleA && ruleB;
    switch (d.Action) {
    case 0:
        if (!(FormIcons & sbisystem))
            show = false;
        break;
    case 1:
        // A missing icon disables the button here but does not hide it; hiding is left to the
        // rules above.
        b.enabled = (FormIcons & sbiMax) && (FormIcons & sbisystem);
        break;
    case 2:
        b.enabled = (FormIcons & sbiMin) && (FormIcons & sbisystem);
        break;
    case 3: case 11: case 12:
        if (FormBorder == sbsDialog)
            show = false;
        break;
    default:
        break;
    }
    b.visible = show;
    return show;
}

void TSkinForm::LayoutSysButtons()
{
    const int fwidth = FForm->width();
    for (auto &b : SysBtn) {
        if (!IsSysButtonVisible(*b) || b->data->Map.isNull())
            continue;
        const TDataSkinSysButton &d = *b->data;
        // The map holds its frames side by side: 84 pixels with 4 frames make a button 21 wide.
        const int w = d.Map.width() / FrameOf(d), h = d.Map.height();
        QPoint at;
        switch (d.Align) {
        case 0: at = {d.XCoord, d.YCoord}; break;
        case 1: at = {fwidth - d.XCoord, d.YCoord}; break;
        // Ends XCoord pixels before the centre part: left 100, width 21 and XCoord 4 give x = 75.
        case 2: case 8: at = {ctr.left() - w - d.XCoord, d.YCoord}; break;
        case 3: case 9: at = {ctr.right() + 1 + d.XCoord, d.YCoord}; break;
        case 100: {
            const int ml = fsd->Menubar ? fsd->Menubar->r.Left : 0;
            at = {fwidth - d.XCoord - bw.right() - ml, bw.top() + (MenuHeight - h) / 2};
            break;
        }
        default: break;
        }
        b->bounds = QRect(at, QSize(w, h));
    }
}

void TSkinForm::DrawSysButtons(QPainter &p)
{
    for (auto &b : SysBtn) {
        const TDataSkinSysButton &d = *b->data;
        if (!b->visible || d.Map.isNull() || d.Visibility == 100)
            continue;
        if (d.Action == 3 || d.Action == 11) {
            // the caption icon: the window's own, else the application's
            const QIcon icon = FForm->windowIcon();
            if (!icon.isNull()) {
                p.drawPixmap(b->bounds.topLeft(), icon.pixmap(b->bounds.size()));
                continue;
            }
        }
        // States 1 to 3 double as frame numbers. Frame 4, where the map has one, serves both a
        // disabled button and an inactive window.
        int frame = b->state;
        if (FrameOf(d) >= 4 && (!FWindowActive || !b->enabled))
            frame = 4;
        else if (!b->enabled)
            frame = 1;
        // A two-frame map has no hot picture, so state 3 falls back to frame 1.
        if (frame > FrameOf(d))
            frame = 1;
        DrawFrame(p, b->bounds, d.Map, true, FrameOf(d), frame);
    }
}

void TSkinForm::DrawSysButton(TWinSysButton *, int)
{
    // States are drawn with the title bar: repaint just that strip.
    if (FForm)
        FForm->update(QRect(0, 0, FForm->width(), bw.top()));
}

TWinSysButton *TSkinForm::SysButtonAt(QPoint p)
{
    // Where buttons overlap, the first in skin order wins. Disabled ones are returned too;
    // DoAction checks enabled itself.
    for (auto &b : SysBtn)
        if (b->visible && b->data->Action >= 0 && !b->data->Map.isNull() && b->bounds.contains(p))
            return b.get();
    return nullptr;
}

void TSkinForm::DoAction(TWinSysButton *b)
{
    QPointer<QWidget> w = FForm;
    switch (b->data->Action) {
    case 0:
        // Done before closing, so that no member is touched once close() has run.
        TrackHover(false);
        w->close();
        break;
    case 1: case 22:
        if (b->enabled)
            Maximize();
        break;
    case 2: case 23:
        if (b->enabled)
            Minimize();
        break;
    case 3: case 11: case 12:
        PopupSysMenu(w->mapToGlobal(b->bounds.bottomLeft() + QPoint(1, 1)));
        break;
    default:
        break;
    }
}

} // namespace vq::skin
