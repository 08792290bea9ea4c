// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The per-window skinner: a top-level window without the system frame whose
// frame, title bar and caption buttons are painted from the skin's border,
// title and caption-button elements inside the window's contents margins.
//
// One class, its parts in one file each:
//   WinSkinForm.cpp            attaching, skin changes, detaching, the controls,
//                              the menu bar, the window's events
//   WinSkinFrame.cpp           frame widths, the window's size and shape around
//                              the frame, the borders painted, the hit test
//   WinSkinCaption.cpp         the title bar: composition, caption text, the
//                              message box widened to its title
//   WinSkinCaptionButtons.cpp  the caption buttons: visibility, placement,
//                              frames, their actions
//   WinSkinSysMenu.cpp         the window commands and the system menu
//   WinSkinHint.cpp            hover tracking and the caption-button hints
//   WinSkinFrameMouse.cpp      the mouse on the frame: cursors, moving and
//                              sizing, clicks on the caption
//   WinSkinMdi.cpp             MDI frames and children

#include "SkinData.h"
#include "WinSkinCaptionButtons.h"
#include "WinSkinFrame.h"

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

enum TSkinFormStyle { sfsNormal, sfsMDIform, sfsMDIChild, sfsChild };
enum TSkinFormBorder { sbsSizeable, sbsSingle, sbsNone, sbsDialog };
enum TSkinFormIcon { sbiMax = 1, sbiMin = 2, sbiHelp = 4, sbisystem = 8, sbicaption = 16 };
enum TSkinWindowState { swsNormal, swsMax, swsMin };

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
    // WinSkinForm.cpp
    void SkinMenus(bool on);
    QMenuBar *MenuBar() const;
    // The window's colour: the skin's face while skinned, its own after.
    void SetFormColor(bool on);
    // WinSkinFrame.cpp
    void ApplyFrame(bool skinned);
    // Sets the window's size (fixed when it is fixed); onScreen: at most the
    // screen's work area, the window moved into it when placed already.
    void SetWindowSize(QSize size, bool onScreen);
    // Children of a window without a layout move with the client origin.
    void ShiftChildren(QPoint offset);
    void Cropwindow();
    void Uncropwindow();
    void PaintNC(QPainter &p);
    void DrawBorderPart(QPainter &p, int part, const QRect &r);
    // WinSkinCaption.cpp
    void PaintCaption(QPainter &p);
    void DrawTitle(QPainter &p, const QRect &r);
    void WidenMessageBox();
    // WinSkinCaptionButtons.cpp
    // One button for each caption-button element of the skin.
    void InitSysButtons();
    void LayoutSysButtons();
    void DrawSysButtons(QPainter &p);
    void DoAction(TWinSysButton *b);
    // WinSkinHint.cpp
    // Hover tracking runs while the window is active.
    void TrackHover(bool on);
    void ShowHoverHint();
    // WinSkinFrameMouse.cpp
    bool MouseEvent(QEvent *event);
    void SetFrameCursor(int hit);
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

// Keeps a window inside the work area of the screen it is on, with whatever
// frame the window system draws around it: a window larger than the area
// gets the area's size (down to the least its layout needs), one reaching
// past an edge moves in. Every window goes through it as it shows, skinned
// or not (TSkinManage); a maximised or minimised one is left as it is.
void KeepWindowOnScreen(QWidget *window);

} // namespace vq::skin
