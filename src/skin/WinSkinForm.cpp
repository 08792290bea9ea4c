// SPDX-License-Identifier: GPL-3.0-or-later
// Attaching a skinner to a window and taking it off again, a changed skin,
// the window's controls and menu bar, and the window's events, which go on
// to the frame, caption, hint and mouse parts of the class.
#include "WinSkinForm.h"

#include "WinSkinAttach.h"
#include "WinSkinDraw.h"
#include "WinSkinMenu.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>

namespace vq::skin {

// The filter is installed at once, but eventFilter passes everything on until InitWindow has set
// applied.
TSkinForm::TSkinForm(QWidget *window, TSkinData *data, bool frameSkinned)
    : fsd(data), FForm(window), frameable(frameSkinned)
{
    ismessagebox = qobject_cast<QMessageBox *>(window) != nullptr;
    window->installEventFilter(this);
}

TSkinForm::~TSkinForm()
{
    // The control skinners go first, while the window and the menu style still exist as far as
    // this object can ensure. FForm may already be null here if the window was destroyed earlier.
    Controls.reset();
    if (sysmenu)
        delete sysmenu;
    if (FForm)
        FForm->removeEventFilter(this);
    // setStyle does not hand ownership to the widget, so the bar has to let go of the style before
    // it is deleted; otherwise it would keep a dangling pointer.
    if (barStyle) {
        if (QMenuBar *bar = MenuBar())
            bar->setStyle(nullptr);
        delete barStyle;
    }
}

// menuWidget is used because QMainWindow::menuBar() would create an empty bar when there is none.
// The result is null if another kind of widget sits in the menu place; in other windows only a
// direct child counts.
QMenuBar *TSkinForm::MenuBar() const
{
    if (auto *mw = qobject_cast<QMainWindow *>(FForm.data()))
        return qobject_cast<QMenuBar *>(mw->menuWidget());
    return FForm ? FForm->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Runs once per attachment, guarded by applied. It first works out icons and border from the
// window, then whether the frame is skinned, and only then loads skin data, menus and frame, which
// depend on those answers.
void TSkinForm::InitWindow()
{
    QWidget *w = FForm;
    if (!w || applied)
        return;
    const QString formclass = QString::fromLatin1(w->metaObject()->className());
    if (fsd->OnBeforeSkinForm)
        fsd->OnBeforeSkinForm(fsd, w, formclass);
    const Qt::WindowFlags f = w->windowFlags();
    // Flags and margins are recorded before ApplyFrame is called further down, so they describe
    // the window as it was found.
    oldFlags = f;
    oldMargins = w->contentsMargins();
    // Which caption icons the window has; no hint set means the system's defaults.
    const bool custom = f.testFlag(Qt::CustomizeWindowHint) ||
                        (f & (Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint));
    const bool dialog = (f & Qt::WindowType_Mask) == Qt::Dialog || qobject_cast<QDialog *>(w);
    FormIcons = 0;
    // Without hints, a dialog gets only sbisystem and other windows also get sbiMin and sbiMax.
    // With hints, only what they name counts: a close-button hint alone gives sbisystem and
    // nothing else.
    if (!custom) {
        FormIcons = sbisystem | (dialog ? 0 : sbiMin | sbiMax);
    } else {
        if (f & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint))
            FormIcons |= sbisystem;
        if (f & Qt::WindowMinimizeButtonHint)
            FormIcons |= sbiMin;
        if (f & Qt::WindowMaximizeButtonHint)
            FormIcons |= sbiMax;
        if (f & Qt::WindowContextHelpButtonHint)
            FormIcons |= sbiHelp;
    }
    // Fixed size can come from the dialog hint, from equal minimum and maximum sizes, or from the
    // layout's constraint. Equal sizes of (0, 0) are not taken as fixed.
    const bool fixed = f.testFlag(Qt::MSWindowsFixedSizeDialogHint) ||
                       (w->minimumSize() == w->maximumSize() && w->minimumSize() != QSize(0, 0)) ||
                       (w->layout() && w->layout()->sizeConstraint() == QLayout::SetFixedSize);
    // Frameless wins over everything else. A fixed dialog gets sbsDialog, a fixed window of
    // another kind sbsSingle, and a dialog that can be resized sbsSizeable.
    if (f.testFlag(Qt::FramelessWindowHint))
        FormBorder = sbsNone;
    else if (ismessagebox || (dialog && fixed))
        FormBorder = sbsDialog;
    else
        FormBorder = fixed ? sbsSingle : sbsSizeable;
    if (!custom && dialog && !fixed)
        FormIcons |= 0; // a sizeable dialog keeps only the close box, as the system gives it
    InitMdi();
    // Despite its name, this decides whether the whole frame is skinned: painting, cropping, F10
    // and mouse handling in eventFilter all depend on it. SkinChange repeats the same conditions,
    // so the two must be changed together.
    sMainMenu = frameable && InSet(fsd->SkinControls, xcMainMenu) && FormBorder != sbsNone && FrameUsable(*fsd);
    if (FormStyle == sfsMDIChild && InSet(fsd->Options, xoMDIChildBorder))
        sMainMenu = false; // the child keeps the system frame; its controls take the skin
    mdiSkinFrame = FormStyle == sfsMDIChild && sMainMenu;
    InitSkinData();
    // Must follow the decision on sMainMenu, which SkinMenus reads. For a framed MDI child the
    // MenuHeight it computes is replaced by MdiFiller() just below.
    SkinMenus(true);
    if (mdiSkinFrame)
        MenuHeight = MdiFiller();
    if (sMainMenu)
        ApplyFrame(true);
    // Set only after the frame is on, so events raised by the steps above pass through eventFilter
    // untouched. ChildAdded and InitNestform also do nothing before this point.
    applied = true;
    Skinstate = 1;
    SetFormColor(true);
    InitControls();
    FWindowActive = IsActive();
    w->setMouseTracking(true);
    w->update();
    if (fsd->OnAfterSkinForm)
        fsd->OnAfterSkinForm(fsd, w, formclass);
}

void TSkinForm::UpdateMainMenu()
{
    if (!applied || !FForm)
        return;
    if (QMenuBar *bar = MenuBar()) {
        // Run again for its MenuHeight, since added or removed menus can change the bar's size
        // hint.
        SkinMenus(true);
        bar->updateGeometry();
        bar->update();
    }
    FForm->update();
}

void TSkinForm::SkinMenus(bool on)
{
    QMenuBar *bar = MenuBar();
    if (on && bar && sMainMenu && InSet(fsd->SkinControls, xcMainMenu)) {
        // The style is created on first use and kept when skinning is switched off, so a later
        // call can put the same one back; the destructor deletes it.
        if (!barStyle) {
            barStyle = new TSkinMenuStyle(fsd);
            barStyle->setParent(this);
        }
        bar->setStyle(barStyle);
        // Keeps the bar inside the window on platforms that would move it to a global menu, where
        // the style could not draw it.
        bar->setNativeMenuBar(false);
    } else if (!on && bar && barStyle) {
        bar->setStyle(nullptr);
    }
    MenuHeight = (on && bar && bar->isVisible() == bar->isVisibleTo(FForm) && sMainMenu) ? bar->sizeHint().height()
                                                                                         : 0;
    // An explicitly hidden bar passes the comparison above, since both of its sides are false, so
    // its height has to be cleared here.
    if (bar && bar->isHidden())
        MenuHeight = 0;
}

void TSkinForm::SetFormColor(bool on)
{
    QWidget *w = FForm;
    if (!w)
        return;
    if (on) {
        // The original palette is saved only on the first call. SkinChange calls this again while
        // the skin colours are set, and saving then would make them the "original" to restore.
        if (!formColored) {
            formHadPalette = w->testAttribute(Qt::WA_SetPalette);
            formPalette = w->palette();
            formColored = true;
        }
        QPalette p = formPalette;
        const QColor face = SkinColor(*fsd, scButtonFace);
        p.setColor(QPalette::Window, face);
        p.setColor(QPalette::Button, face);
        w->setPalette(p);
    } else if (formColored) {
        formColored = false;
        // A window without a palette of its own gets the default QPalette, which lets it inherit
        // its colours again instead of being pinned to the saved copy.
        w->setPalette(formHadPalette ? formPalette : QPalette());
    }
}

void TSkinForm::InitControls()
{
    if (!FForm || !fsd)
        return;
    // The list is built on first need, also after FreeControls has dropped it; later calls reuse
    // it and walk the window again.
    if (!Controls) {
        Controls = std::make_unique<TSkinControlList>(fsd);
        Controls->StartSkinning();
    }
    Controls->InitControls(FForm);
}

void TSkinForm::FreeControls()
{
    Controls.reset();
}

void TSkinForm::ChildAdded(QWidget *child)
{
    if (!applied || walkQueued || !child || !FForm || child == FForm.data() || !FForm->isAncestorOf(child))
        return;
    // One walk serves a whole batch: ten children added before the event loop runs again cause a
    // single InitControls. The delay matters too, because a child is usually still under
    // construction when its ChildAdded event arrives.
    walkQueued = true;
    QTimer::singleShot(0, this, [this] {
        walkQueued = false;
        // UnSubclass may have run while the timer was waiting. Having this object as context
        // cancels the call if the object itself is destroyed.
        if (applied)
            InitControls();
    });
}

void TSkinForm::SkinChange()
{
    if (!FForm)
        return;
    Skinstate = 3;
    SetFormColor(true);
    if (Controls)
        Controls->SkinChange();
    InitControls();
    if (auto *style = dynamic_cast<TSkinMenuStyle *>(barStyle.data()))
        style->Invalidate();
    // The old margins are kept because InitSkinData brings in those of the new skin, and the
    // client size below is worked out from the old ones.
    const QMargins before = bw;
    InitSkinData();
    const bool framed = frameable && InSet(fsd->SkinControls, xcMainMenu) && FormBorder != sbsNone
                        && FrameUsable(*fsd)
                        && !(FormStyle == sfsMDIChild && InSet(fsd->Options, xoMDIChildBorder));
    if (mdiSkinFrame) {
        SkinMenus(true);
        MenuHeight = MdiFiller();
        if (mdiFramed)
            ApplyMdiChildFrame(true);
    } else if (framed != sMainMenu && FormStyle != sfsMDIChild) {
        // the new skin has a frame where the old had none, or none to offer
        if (!framed)
            SkinMenus(false);
        // Changed before SkinMenus(true), which reads it: when the new skin offers no frame, that
        // call sets no style and leaves MenuHeight at 0.
        sMainMenu = framed;
        SkinMenus(true);
        ApplyFrame(framed);
    } else if (sMainMenu) {
        SkinMenus(true);
        QWidget *w = FForm;
        // The client area keeps its size while the frame around it changes. A 400 x 300 window
        // with old margins 4, 24, 4, 4 has a 392 x 272 client; new margins 6, 30, 6, 6 make the
        // window 404 x 308.
        const QSize client = w->size().shrunkBy(before);
        w->setContentsMargins(bw);
        ShiftChildren(QPoint(bw.left(), bw.top()));
        // A maximized window keeps its outer size, so there the client area takes up the
        // difference.
        if (!(w->windowState() & Qt::WindowMaximized))
            SetWindowSize(client.grownBy(bw), true);
        crsize = {};
        Cropwindow();
    }
    Skinstate = 1;
    FForm->update();
    if (QMenuBar *bar = MenuBar())
        bar->update();
    if (fsd->OnAfterSkinForm)
        fsd->OnAfterSkinForm(fsd, FForm, QString::fromLatin1(FForm->metaObject()->className()));
}

// Undoes InitWindow. Hover, hint and system menu are cleared even if the window is already gone.
// applied is reset last, because the test before ApplyFrame(false) still needs it.
void TSkinForm::UnSubclass()
{
    TrackHover(false);
    HideHint();
    if (sysmenu)
        delete sysmenu;
    if (!FForm)
        return;
    Skinstate = 4;
    FreeControls();
    SetFormColor(false);
    SkinMenus(false);
    if (applied && sMainMenu)
        ApplyFrame(false);
    FForm->removeEventFilter(this);
    FForm->update();
    applied = false;
}

void TSkinForm::InitNestform(QWidget *nested)
{
    if (!nested || !FForm || !applied)
        return;
    // FreeControls may have dropped the list, so it is rebuilt before the nested form is handed
    // over.
    if (!Controls)
        InitControls();
    Controls->InitNestform(nested);
}

TSkinWindowState TSkinForm::Windowstate() const
{
    if (!FForm)
        return swsNormal;
    const Qt::WindowStates s = FForm->windowState();
    // Minimized is tested first because Qt can report it together with maximized; such a window
    // counts as minimized. Full screen counts as maximized.
    if (s & Qt::WindowMinimized)
        return swsMin;
    if (s & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return swsMax;
    return swsNormal;
}

// True consumes the event and false lets the window handle it as usual. Most cases only watch;
// Paint, F10 and the mouse events can be consumed.
bool TSkinForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != FForm || !applied)
        return false;
    switch (event->type()) {
    case QEvent::Paint:
        // The component may hold the frame back while a program rebuilds
        // its menus (UpdateMainMenu).
        if (sMainMenu && !painting && fsd->MenuMsg) {
            // the window paints itself first; the frame goes on top
            painting = true;
            if (FForm->testAttribute(Qt::WA_TranslucentBackground) && !FForm->autoFillBackground()) {
                // a see-through window: the client area still needs its background
                QPainter p(FForm);
                // This painter ends with its block, before the window paints itself, since a
                // widget takes only one active painter at a time.
                p.fillRect(FForm->contentsRect(), FForm->palette().window());
            }
            // Calling event() directly bypasses the event filters, so this does not come back
            // here. The cast is needed because event() is public in QObject but protected in
            // QWidget.
            static_cast<QObject *>(FForm.data())->event(event);
            {
                QPainter p(FForm);
                PaintNC(p);
            }
            painting = false;
            // The window has already received the event above; returning false would deliver it a
            // second time and paint over the frame.
            return true;
        }
        return false;
    case QEvent::ChildAdded:
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType())
            ChildAdded(static_cast<QWidget *>(child));
        return false;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
        FWindowActive = IsActive();
        TrackHover(FWindowActive);
        FForm->update();
        if (QMenuBar *bar = MenuBar())
            bar->update();
        return false;
    case QEvent::Resize:
        if (sMainMenu) {
            Cropwindow();
            WidenMessageBox();
        }
        return false;
    case QEvent::Show:
        if (sMainMenu) {
            // placed before the frame made it larger
            if (Windowstate() == swsNormal)
                SetWindowSize(FForm->size(), true);
            // A size set while its first resize was being reported is never
            // reported itself: the shape follows the size it shows with.
            Cropwindow();
            WidenMessageBox();
        }
        return false;
    case QEvent::WindowTitleChange:
        // Only the top margin, where the title is, needs repainting.
        FForm->update(QRect(0, 0, FForm->width(), bw.top()));
        return false;
    case QEvent::WindowStateChange:
        if (FormStyle == sfsMDIChild)
            MdiChildStateChanged();
        FForm->update();
        if (sMainMenu) {
            crsize = {};
            Cropwindow();
        }
        return false;
    case QEvent::LayoutRequest:
        // Keeps MenuHeight in step when the bar's contents or visibility change the layout.
        if (QMenuBar *bar = MenuBar(); bar && sMainMenu)
            MenuHeight = bar->isHidden() ? 0 : bar->sizeHint().height();
        return false;
    case QEvent::KeyPress:
        if (sMainMenu && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F10) {
            // The key is consumed only when there is a menu to activate; with no bar or an empty
            // one, F10 reaches the window.
            if (QMenuBar *bar = MenuBar(); bar && !bar->actions().isEmpty()) {
                bar->setActiveAction(bar->actions().first());
                return true;
            }
        }
        return false;
    case QEvent::Leave:
        // No further mouse moves come once the pointer has left, so the button under it is told
        // here and forgotten.
        if (ActiveBtn) {
            ActiveBtn->MouseLeave();
            ActiveBtn = nullptr;
        }
        return false;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // Without a skinned frame MouseEvent is not called at all, and the window gets its mouse
        // events unchanged.
        return sMainMenu && MouseEvent(event);
    default:
        return false;
    }
}

} // namespace vq::skin
