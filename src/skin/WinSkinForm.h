// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The per-window skinner: a top-level window without the system frame whose
// frame, title bar and caption buttons are painted from the skin's border,
// title and caption-button elements inside the window's contents margins.

#include "SkinData.h"

#include <QBasicTimer>
#include <QImage>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QMdiArea>
#include <QMenu>
#include <QPalette>
#include <QProxyStyle>
#include <QRect>

#include <memory>
#include <vector>

class QMenuBar;

namespace vq::skin {

class TSkinControlList;

// Answers of the frame hit test, numbered as the window system numbers them.
enum THitCode {
    HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTMENU = 5, HTLEFT = 10, HTRIGHT = 11, HTTOP = 12,
    HTTOPLEFT = 13, HTTOPRIGHT = 14, HTBOTTOM = 15, HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17, HTBORDER = 18
};

enum TSkinFormStyle { sfsNormal, sfsMDIform, sfsMDIChild, sfsChild };
enum TSkinFormBorder { sbsSizeable, sbsSingle, sbsNone, sbsDialog };
enum TSkinFormIcon { sbiMax = 1, sbiMin = 2, sbiHelp = 4, sbisystem = 8, sbicaption = 16 };
enum TSkinWindowState { swsNormal, swsMax, swsMin };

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
};

class TWinSysButton : public TNCObject
{
public:
    void Draw() override;
    TDataSkinSysButton *data = nullptr;
};

// Geometry the hit test needs; kept apart so that it can be asked of any size.
struct TFrameGeometry
{
    QSize size;
    QMargins bw;        // left, title height, right, bottom
    int MenuHeight = 0; // band under the title (the menu bar)
    bool sizeable = true;
    bool maximized = false;
};
// The hit code of a point in window coordinates. The system's own answer
// (edges of a sizeable window, the client area) comes first; the rest of the
// frame below the top four pixel rows is caption, the band the menu.
int FrameHitTest(const TFrameGeometry &g, QPoint p);
// Pixels from the window edge that resize a sizeable window, and how far the
// corner handles reach along an edge.
constexpr int ResizeEdge = 4;
constexpr int ResizeCorner = 16;

class TSkinForm : public QObject
{
public:
    // frameSkinned false: the platform cannot move or shape a frameless
    // window; only the controls and menus take the skin.
    TSkinForm(QWidget *window, TSkinData *data, bool frameSkinned);
    ~TSkinForm() override;

    QWidget *Window() const { return FForm; }
    TSkinData *fsd = nullptr;
    bool sMainMenu = false; // the frame is skinned
    int Skinstate = 0;

    // Frame metrics and caption buttons from the skin data.
    void InitSkinData();
    // Takes over the window: frameless, margins, client size kept.
    void InitWindow();
    // The skin data changed: new metrics, the same client size.
    void SkinChange();
    // Gives the window its system frame and size back.
    void UnSubclass();
    void InitNestform(QWidget *nested);
    void DeleteSysbtn() { SysBtn.clear(); ActiveBtn = nullptr; }
    // The menu bar laid out and painted again (its menu changed).
    void UpdateMainMenu();
    // The control skinners of the window (null before InitWindow).
    TSkinControlList *Controllist() const { return Controls.get(); }
    // Attaches skinners to the window's controls not yet skinned.
    void InitControls();
    // Gives every control its own look back.
    void FreeControls();
    // A widget appeared in the window: its skinner comes with the next walk,
    // once the events now queued have run.
    void ChildAdded(QWidget *child);

    QMargins bw;        // frame widths: left, title height, right, bottom
    // The menu bar's height, 0 without one; for an MDI child the band that
    // keeps its client where the system frame had it.
    int MenuHeight = 0;
    // A main window around an MDI area is the MDI frame, a sub-window of
    // that area an MDI child (WinSkinMdi.cpp).
    TSkinFormStyle FormStyle = sfsNormal;
    QMdiArea *ClientHwnd() const { return mdiArea; }
    TSkinFormBorder FormBorder = sbsSizeable;
    int FormIcons = 0;
    bool ismessagebox = false;
    bool FWindowActive = false;

    int HitTest(QPoint windowPoint) const;
    TSkinWindowState Windowstate() const;
    TWinSysButton *SysButtonAt(QPoint p);
    bool IsSysButtonVisible(TWinSysButton &b);
    // How far from the right edge the right-aligned caption buttons reach.
    int RightButtonsReach();
    const std::vector<std::unique_ptr<TWinSysButton>> &Buttons() const { return SysBtn; }
    QRect TitleTextRect() const { return ctr; }
    // The caption text as the last paint drew it (elided when it did not fit).
    QString ShownTitle() const { return shownTitle; }
    QMenu *SysMenu() const { return sysmenu; }

    void Maximize();
    void Minimize();
    void Restore();
    void PopupSysMenu(QPoint globalPos);
    void DrawSysButton(TWinSysButton *b, int s);
    void HideHint();

    TNCObject *ActiveBtn = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void PaintNC(QPainter &p);
    void PaintCaption(QPainter &p);
    void DrawBorderPart(QPainter &p, int part, const QRect &r);
    void DrawTitle(QPainter &p, const QRect &r);
    void LayoutSysButtons();
    void DrawSysButtons(QPainter &p);
    void DoAction(TWinSysButton *b);
    void Cropwindow();
    void Uncropwindow();
    void ApplyFrame(bool skinned);
    // Sets the window's size (fixed when it is fixed); onScreen: at most the
    // screen's work area, the window moved into it when placed already.
    void SetWindowSize(QSize size, bool onScreen);
    // Children of a window without a layout move with the client origin.
    void ShiftChildren(QPoint offset);
    void SkinMenus(bool on);
    void WidenMessageBox();
    bool MouseEvent(QEvent *event);
    void ShowHoverHint();
    void SetFrameCursor(int hit);
    QMenuBar *MenuBar() const;
    // The window's colour: the skin's face while skinned, its own after.
    void SetFormColor(bool on);
    // MDI frames and children (WinSkinMdi.cpp). A child wears the skinned
    // frame in its normal state only: maximised or minimised it has the
    // system's look, so the toolkit puts its buttons into the frame's menu
    // bar or shows its minimised title.
    void InitMdi();
    void ApplyMdiChildFrame(bool skinned);
    void MdiChildStateChanged();
    void ApplyMdiClient(bool skinned);
    int MdiFiller() const;
    // The frame shows the active state: the window is the active one, and
    // an MDI child is besides the active child of its area.
    bool IsActive() const;

    QPointer<QWidget> FForm;
    std::unique_ptr<TSkinControlList> Controls;
    bool walkQueued = false;
    bool formColored = false;
    bool formHadPalette = false;
    QPalette formPalette;
    Qt::WindowFlags oldFlags;
    QMargins oldMargins;
    bool frameable = true;
    bool applied = false;
    std::vector<std::unique_ptr<TWinSysButton>> SysBtn;
    QRect ctr; // title text rectangle of the last paint
    QString shownTitle;
    int RightBtn = 0;
    QSize crsize; // window size the mask was built for
    bool crop = false;
    QBasicTimer timer; // hover and hint
    int hintcount = 0;
    QPointer<QMenu> sysmenu;
    qint64 poptime = 0;
    QPointer<QProxyStyle> barStyle;
    // A move or resize the window system would not do: followed by hand.
    int dragHit = HTNOWHERE;
    QPoint dragStart;
    QRect dragGeometry;
    bool widening = false;
    bool painting = false;
    QPoint shifted;
    QPointer<QMdiArea> mdiArea;  // of an MDI frame
    bool mdiSkinFrame = false;   // an MDI child whose frame the skin paints in its normal state
    bool mdiFramed = false;      // ...and paints now
    QMargins mdiLayoutMargins;   // the child's own layout margins
    QSize mdiNormalClient;       // the client while maximised or minimised
    int mdiScrollPolicies[2] = {};
};

// Whether the skin's frame leaves a window something to move and close it
// by: a title bar between MinCaptionHeight and MaxCaptionHeight pixels high
// with a close button inside it, and borders no wider than MaxBorderWidth.
// Windows under a skin without one keep the system's frame; only their
// controls and menus take the skin.
constexpr int MinCaptionHeight = 16;
constexpr int MaxCaptionHeight = 96;
constexpr int MaxBorderWidth = 64;
bool FrameUsable(const TSkinData &data);

// Whether the platform lets a program move, size and shape a frameless window.
bool PlatformCanSkinFrames();
// Decides the answer above instead of the platform's name (-1: the platform
// decides again), for a platform this engine does not know yet.
void SetPlatformFrameSupport(int support);

} // namespace vq::skin
