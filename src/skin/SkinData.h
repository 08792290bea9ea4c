// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SkinFile.h"
#include "SkinIni.h"
#include "SkinObjects.h"

#include <QBrush>
#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace vq::skin {

enum TWinContainer {
    xccForm, xccFrame, xccToolbar, xccCoolbar, xccControlbar, xccPanel, xccScrollBox, xccGroupBox,
    xccTabSheet, xccPageScroller
};
enum TSkinOption {
    xoMDIScrollbar, xoMenuMerge, xoTransparent, xoPreview, xoParentBackGround, xoNoFocusRect, xoToolbarBK,
    xoToolbarButton, xoMDIChildBorder, xoMenuBG, xoCaptionButtonHint, xoFormScrollbar
};
enum TSkinControlType {
    xcMainMenu, xcPopupMenu, xcMenuItem, xcToolbar, xcControlbar, xcCombo, xcCheckBox, xcRadioButton,
    xcProgress, xcScrollbar, xcEdit, xcButton, xcBitBtn, xcSpeedButton, xcSpin, xcPanel, xcGroupBox,
    xcStatusBar, xcTab, xcTrackBar, xcSystemMenu, xcReportDesigner
};
enum TSkinFormType { sfMainform, sfOnlyThisForm, sfDialog, sfDLL };

// Sets of the enumerations above: bit n is member n.
using TWinContainers = uint32_t;
using TSkinOptions = uint32_t;
using TSkinControlTypes = uint32_t;
constexpr uint32_t SetOf(std::initializer_list<int> members)
{
    uint32_t s = 0;
    for (int m : members)
        s |= 1u << m;
    return s;
}
constexpr bool InSet(uint32_t set, int member) { return (set >> member) & 1u; }

class TSkinData;
class TSkinControl;
class TSkinControlList;

// What the loading side needs of the skin manager. The window side provides
// it; without one a load only decodes the skin.
class TSkinManagerLink
{
public:
    virtual ~TSkinManagerLink() = default;
    virtual int state() const = 0;
    virtual void setState(int state) = 0;
    virtual void setActive(bool active) = 0;
    virtual void SetUpdateData(TSkinData *data) = 0;
    // Makes every form skinner that uses data drop its caption buttons.
    virtual void DeleteSysbtn(TSkinData *data) = 0;
    // Carried out by the manager's timer delayMs later, on this thread.
    virtual void QueueAction(int action, int delayMs) = 0;

    // Registers a component with the manager, and takes it away again (its
    // windows get their own look back).
    virtual void AddSkinData(TSkinData *) {}
    virtual void RemoveSkinData(TSkinData *) {}

    // What the component asks of the windows; a link without a window side
    // does nothing.
    // The window action 7 re-skins.
    virtual void SetTargetWindow(QWidget *) {}
    // Skins the window now, a child window too; false when it is not skinned.
    virtual bool SkinWindowNow(QWidget *) { return false; }
    // The same for a component's owner, when that is a window.
    virtual bool SkinOwnerNow(QObject *) { return false; }
    virtual void AddNestForm(QWidget *, QWidget *) {}
    // Attaches skinners to control and what it holds (to form's controls
    // when control is null), in the skinned window form.
    virtual void UpdateSkinControl(QWidget *, QWidget *) {}
    // Takes control's skinner away in every skinned window form.
    virtual void DeleteGraphicControl(QWidget *, QWidget *) {}
    // Skins the pop-up menus of the skinned window form.
    virtual void UpdateMenu(QWidget *) {}
    // Every skinned window of data lays out and repaints its menu bar.
    virtual void UpdateMainMenus(TSkinData *) {}
    virtual void InstallThread(quint64) {}
    virtual void UnInstallThread(quint64) {}
    // The hint window of the caption buttons, at a point of the screen.
    virtual void ShowHint(QPoint, const QString &) {}
    virtual void HideHint() {}
};

class TSkinStore;

// One loaded skin (the container and everything decoded from it) and the
// switches of what is skinned. The element records are null where the skin
// has no such element: that part keeps the system look.
class TSkinData
{
public:
    static constexpr int ActionDelay = 250; // ms, every queued manager action
    // The system's horizontal scroll-bar arrow width the combo images are cut for.
    static constexpr int ScrollArrowWidth = 16;

    TSkinData();
    ~TSkinData();
    TSkinData(const TSkinData &) = delete;
    TSkinData &operator=(const TSkinData &) = delete;

    static TSkinManagerLink *Manager();
    static void SetManager(TSkinManagerLink *manager);

    // Loading. A failed load leaves Empty true and the old elements in place;
    // LastError says why (the refusal of another version included).
    void LoadFromFile(const QString &value);
    void LoadFromStream(const QByteArray &bytes);
    void LoadFromCollection(TSkinStore *store, int index);
    QString LastError() const { return FLastError; }
    // The stored "SkinStream": a signed 32-bit count and the container bytes.
    QByteArray WriteSkinStream() const;
    bool ReadSkinStream(const QByteArray &stream);

    // Properties.
    bool Active() const { return FActive; }
    void SetActive(bool value);
    int DisableTag = 99;
    TSkinControlTypes SkinControls;
    TSkinOptions Options = SetOf({xoPreview, xoToolbarBK, xoCaptionButtonHint});
    QStringList Skin3rd;
    void SetSkin3rd(const QStringList &lines) { Skin3rd = lines; }
    QString SkinFile() const { return fskinfile; }
    void SetSkinFile(const QString &value) { LoadFromFile(value); }
    QString SkinStore() const { return QStringLiteral("(none)"); }
    TSkinFormType SkinFormtype = sfMainform;
    QString Version() const { return QStringLiteral("5.60.03.29"); }
    bool MenuUpdate = true;
    bool MenuMerge = false;
    std::function<void(TSkinData *sender, const QString &aName, bool &DoSkin)> OnFormSkin;
    std::function<void(TSkinData *sender)> OnSkinChanged;
    // Told before a window's skinner starts and after it has finished (also
    // after a skin change), with the window and its class name.
    std::function<void(TSkinData *sender, QWidget *form, const QString &aName)> OnBeforeSkinForm;
    std::function<void(TSkinData *sender, QWidget *form, const QString &aName)> OnAfterSkinForm;
    // The program's say in which skinner a control gets: asked for every
    // control about to be attached (not for one already skinned or carrying
    // the disable tag), before the class map and the built-in rules, with
    // `skinned` null. A skinner left in `skinned` (made for `control` with
    // `sender` as its list) is started and the rules are skipped; the
    // controls inside a plain container or a scroll area are attached after it.
    std::function<void(TSkinControlList *sender, const TSkinData *sd, QWidget *form, QWidget *control,
                       const QString &controlClass, TSkinControl *&skinned)>
        OnSkinControl;

    // The component is complete (its properties and skin set): it registers
    // with the manager, settles Active (a main component without a skin
    // cannot be active; with one it skins every window; a component of
    // another type skins its owner now when active), trims the menu switches
    // (xcMenuItem goes with xcMainMenu, xcSystemMenu without it) and takes
    // the application's icon.
    void Loaded();

    // Manager actions.
    void Install();
    void Uninstall();
    void EnableSkin(bool b);
    // Re-skins one window from scratch (queued action 7), as after a change
    // of its kind of frame.
    void ChangeForm(QWidget *form);
    // Skins the window at once; a child window gets its controls skinned.
    bool SkinForm(QWidget *window);
    void InstallThread(quint64 threadId);
    void UnInstallThread(quint64 threadId);

    // The form the component belongs to. A component of type
    // sfOnlyThisForm skins that window alone (held as a QObject: the core
    // knows no widgets).
    QObject *Owner() const { return FOwner; }
    void SetOwner(QObject *owner) { FOwner = owner; }

    // Nested forms and controls of a skinned window parent (nothing when the
    // window is not skinned).
    void AddNestForm(QWidget *parent, QWidget *nested);
    void UpdateSkinControl(QWidget *parent, QWidget *control);
    void DeleteGraphicControl(QWidget *parent, QWidget *control);
    void UpdateMenu(QWidget *parent);
    // Stored in MenuMsg; true makes every window of this skin lay out and
    // repaint its menu bar.
    void UpdateMainMenu(bool done);

    // The caption buttons' hint, one at a time for all windows of this skin
    // (aRect in screen coordinates; shown at its top-left corner), and only
    // with xoCaptionButtonHint in the options.
    void ActivateHint(const QRect &aRect, const QString &AHint);
    void HideHint();
    bool IsHint() const { return hashint; }

    // Questions and helpers.
    bool DoFormSkin(const QString &aName, bool &DoSkin);
    void DoSkinChanged();
    void DoDebug(const QString &s);
    bool GetPrecolor(TColor &acolor, int n) const;
    // Sets an enumeration property of control by the value's name ("Box"
    // for a frame shape); anything else is left alone. True when set.
    static bool ChangeProperty(QObject *control, const QString &aprop, const QString &value);
    // SysIcon from the application's window icon, at the small-icon size
    // on the key colour; unchanged when the application has no icon.
    void GetAppIcon();
    static QString GetFileName(const QString &s);
    TColor GetCaptionColor() const;
    // The kind word Skin3rd gives a control class without a skinner of its
    // own; empty when no line names it.
    QString Skin3rdKind(const QString &className) const;
    // The bitmap entry name of the loaded container (any folder dropped;
    // only names ending exactly in ".bmp").
    QImage Readbmp(const QString &name) const;

    // State.
    QByteArray data; // the whole container as loaded
    bool Empty = true;
    QString SkinName;
    QStringList *DebugList = nullptr;
    TWinContainers FContainers = 0x3FF;
    bool MenuMsg = true;
    QBrush BGBrush;
    QImage SysIcon;

    std::array<TColor, 20> Colors{};
    std::array<bool, 20> hasColors{};
    std::vector<TColor> ColorPreset;
    std::array<TColor, 10> PresetColors{};

    // Element records (index 1..4 of border: Left, Right, Top, Bottom).
    std::array<std::unique_ptr<TDataSkinBorder>, 5> border;
    std::vector<std::unique_ptr<TDataSkinSysButton>> SysBtn;
    std::unique_ptr<TDataSkinButton> Button;
    std::unique_ptr<TDataSkinTitle> Title;
    std::unique_ptr<TDataSkinBorder> progress;
    std::unique_ptr<TDataSkinObject> progresschunk;
    std::unique_ptr<TDataSkinObject> Menubar;
    std::unique_ptr<TDataSkinObject> Box;
    std::unique_ptr<TDataSkinBoxLabel> boxlabel;
    std::unique_ptr<TDataSkinBorder> tab;
    std::unique_ptr<TDataSkinObject> StatusBar;
    std::unique_ptr<TDataSkinObject> TabSheet;
    std::unique_ptr<TDataSkinObject> Toolbarbtn;
    std::unique_ptr<TDataSkinBorder> combox;
    std::unique_ptr<TDataSkinObject> Comboxborder;
    std::unique_ptr<TDataSkinObject> ExtraImages;
    std::unique_ptr<TDataSkinObject> Header;
    std::unique_ptr<TDataSkinObject> MenuItem;
    std::unique_ptr<TDataSkinObject> MenuitemBG;
    std::unique_ptr<TDataSkinObject> SArrow;
    std::unique_ptr<TDataSkinObject> HBar, VBar;
    std::unique_ptr<TDataSkinObject> HSlider, VSlider;
    std::unique_ptr<TDataSkinObject> TrackHorz, TrackVert, TrackLeft, Trackright, Tracktop, Trackbottom;
    std::unique_ptr<TDataSkinBorder> HSpin, VSpin;
    std::unique_ptr<TDataSkinObject> TrackBar, TrackBarVert;
    std::unique_ptr<TDataSkinObject> comboxarrow;
    std::unique_ptr<TDataSkinObject> Toolbar;
    std::unique_ptr<TDataSkinObject> MinCaption; // no skin gives one

    // The built-in images used where a skin has none.
    static QImage BuiltinTrack();
    static QImage BuiltinTrackVert();
    static QImage MenuGlyphs(); // restore, maximize, minimize, close; white is see-through

private:
    bool ReadSkinData();
    void RequestReload();
    void ReadSkinIni();
    // Readers of the description (SkinDataRead.cpp).
    std::unique_ptr<TDataSkinObject> ReadImageElement(const QString &section);
    std::unique_ptr<TDataSkinBorder> ReadMaskedElement(const QString &section, const QString &maskKey);
    void ReadObjectFields(TDataSkinObject &o, const QString &section, bool withFrame);
    void ReadBorders();
    void ReadColors();
    void ReadSysButtons();
    void ReadButtons();
    void ReadTitle();
    void ReadProgress();
    void ReadMenubar();
    void ReadBoxLabel();
    void SetFrameCounts();
    void DropUndrawable();
    void MakeComboImages();
    void MakeComboArrow();
    void MakeToolbar();

    bool FActive = false;
    bool hashint = false;
    QPointer<QObject> FOwner;
    QString fskinfile;
    QString FLastError;
    // Only while decoding.
    TQuickIni *ini = nullptr;
    TSkinReader *reader = nullptr;
    QStringList sectionlist;
};

} // namespace vq::skin
