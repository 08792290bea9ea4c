// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The clickable parts of a skinned title bar: the caption buttons (close,
// maximise, minimise, the window icon and the skin's own), each drawn from a
// caption-button element of the skin. The TSkinForm that owns them places,
// draws and works them (WinSkinCaptionButtons.cpp).

#include "SkinObjects.h"

#include <QRect>

namespace vq::skin {

class TSkinForm;

// A clickable part of the frame: state 1 normal, 2 pressed, 3 hot.
class TNCObject
{
public:
    virtual ~TNCObject() = default;
    virtual void MouseDown();
    virtual void MouseUp();
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void Draw() {}

    TSkinForm *SF = nullptr;
    QRect bounds;
    bool visible = true;
    int state = 1;
    bool enabled = true;

protected:
    // Becomes the form's active part in newState; the part active before
    // leaves. Nothing for an invisible part.
    void Activate(int newState);
};

class TWinSysButton : public TNCObject
{
public:
    void Draw() override;
    TDataSkinSysButton *data = nullptr;
};

} // namespace vq::skin
