// SPDX-License-Identifier: GPL-3.0-or-later
// The skinners of progress bars, sliders (track bars), status bars, group
// boxes and plain containers.
#pragma once

#include "WinSkinAttach.h"

#include <QPointer>

namespace vq::skin {

// How many of `width` pixels a bar at `position` between `low` and `high`
// fills; a bar whose limits meet is empty below them and full from them on.
int FilledWidth(int width, qint64 position, qint64 low, qint64 high);

// Progress bars: the two-frame Progress strip, frame 1 under the whole bar
// and frame 2 over the filled part (a vertical bar is drawn turned), or
// the chunk strip repeated in the chunk style.
class TSkinProgress : public TSkinControl
{
public:
    using TSkinControl::TSkinControl;

protected:
    bool CanPaint() const override;
    void DrawControl(QPainter &p, const QRect &rect) override;
};

// Sliders: the channel from the Track element, the thumb from frame 2 of the
// thumb strip; the tick marks keep the widget's own look.
class TSkinTrackBar : public TSkinControl
{
public:
    using TSkinControl::TSkinControl;

protected:
    bool CanPaint() const override;
    void DrawControl(QPainter &p, const QRect &rect) override;
};

// Status bars: the face, each item's (or the message's) panel frame from
// the StatusBar element and the size grip from frame 5 of ExtraImages.
class TSkinStatusBar : public TSkinControl
{
public:
    using TSkinControl::TSkinControl;

protected:
    bool CanPaint() const override { return SkinData() != nullptr; }
    void DrawControl(QPainter &p, const QRect &rect) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool HasGrip() const;
    QPointer<QWidget> grip;
};

// Group boxes: the face, a rounded frame line in the shadow colour and the
// caption on the face colour, 8 pixels in.
class TSkinGroupBox : public TSkinControl
{
public:
    using TSkinControl::TSkinControl;

protected:
    bool CanPaint() const override { return SkinData() != nullptr; }
    void DrawControl(QPainter &p, const QRect &rect) override;
};

// Panels, tool bars and embedded forms: while skinned a container that takes
// the skin colour fills itself with it; it gets its own filling back after.
class TSkinBox : public TSkinControl
{
public:
    using TSkinControl::TSkinControl;
    ~TSkinBox() override { Fill(false); }

protected:
    void Applied() override { Fill(true); }
    void Restored() override { Fill(false); }

private:
    void Fill(bool on);
    bool fhadFill = false;
    bool ffilled = false;
};

// Tool bars: a box whose tool buttons, when pressed (frame 2) or hot
// (frame 4), show the skin's Button element one pixel inside their bounds
// under their own picture and text; otherwise they keep their own look.
class TSkinToolBar : public TSkinBox
{
public:
    TSkinToolBar(QWidget *control, const TSkinChoice &choice, TSkinControlList *list);
    // The frame a tool button of this bar shows now, 0 for its own look.
    int ButtonFrame(const QWidget *button) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Watch(QObject *child);
    QList<QPointer<QWidget>> fhot;
};

} // namespace vq::skin
