// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EcCommon.h"
#include "EcFrameClient.h"
#include "EcRegIniFile.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <stdexcept>

// Declares the controller that keeps a group of controls looking alike. The settings live in
// private fields; a setter changes its field and calls ApplyToAll, which hands the change to
// ApplyToControl for each listed control that still exists. Controls normally join and leave
// through Rebind, which keeps the control's own pointer and the list in agreement. Several changes
// can be bracketed with BeginUpdate and EndUpdate, which must be paired, to reach the controls in
// one pass.
class QWidget;

namespace vq::ec {

// Raised by Load and Save without a settings store.
class ENoRegIniFile : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One set of frame and colour settings pushed into every control that names
// this controller: edits take them property by property (by name), panels in
// one call through IEcFrameControllerClient. Each control filters them with
// its FrameControllerNotifications mask.
class TEcFrameController : public QObject
{
    Q_OBJECT
public:
    explicit TEcFrameController(QObject *parent = nullptr);
    ~TEcFrameController() override;

    // Moves a control's slot from its controller to another: leaves the old
    // one's list and joins (and takes the settings of) the new one.
    static void Rebind(QPointer<TEcFrameController> &slot, TEcFrameController *controller, QWidget *control);
    void AddControl(QWidget *control);
    void RemoveControl(QWidget *control);
    // The list can hold null entries for destroyed widgets until the next RemoveControl, so
    // callers have to test each pointer.
    const QList<QPointer<QWidget>> &Controls() const { return FFrameList; }
    void BeginUpdate();
    void EndUpdate();
    void UpdateControls();
    void Assign(const TEcFrameController &source);
    void Load(const QString &section);
    void Save(const QString &section) const;

    // Passing fcpAll applies the full set in its fixed order; any other value applies that one
    // setting.
    virtual void ApplyToControl(QWidget *control, TEcFrameControllerProperty property);
    virtual void ApplyToAll(TEcFrameControllerProperty property);

    TColor Color() const { return FColor; }
    void setColor(TColor c);
    bool ParentColor() const { return FParentColor; }
    void setParentColor(bool on);
    TColor FlatButtonColor() const { return FFlatButtonColor; }
    void setFlatButtonColor(TColor c);
    bool FlatButtons() const { return FFlatButtons; }
    void setFlatButtons(bool on);
    TColor DisabledColor() const { return FDisabledColor; }
    void setDisabledColor(TColor c);
    TColor ReadOnlyColor() const { return FReadOnlyColor; }
    void setReadOnlyColor(TColor c);
    bool ReadOnlyColorOnFocus() const { return FReadOnlyColorOnFocus; }
    void setReadOnlyColorOnFocus(bool on);
    TColor FocusColor() const { return FFocusColor; }
    void setFocusColor(TColor c);
    TColor FrameColor() const { return FFrameColor; }
    void setFrameColor(TColor c);
    TColor FrameHotColor() const { return FFrameHotColor; }
    void setFrameHotColor(TColor c);
    bool FrameHotTrack() const { return FFrameHotTrack; }
    void setFrameHotTrack(bool on);
    TFrameStyle FrameHotStyle() const { return FFrameHotStyle; }
    void setFrameHotStyle(TFrameStyle s);
    TSides FrameSides() const { return FFrameSides; }
    void setFrameSides(TSides s);
    TFrameStyle FrameStyle() const { return FFrameStyle; }
    void setFrameStyle(TFrameStyle s);
    bool FrameVisible() const { return FFrameVisible; }
    void setFrameVisible(bool on);
    TFramingPreference FramingPreference() const { return FFramingPreference; }
    void setFramingPreference(TFramingPreference p);
    TEcRegIniFile *RegIniFile() const { return FRegIniFile; }
    void setRegIniFile(TEcRegIniFile *store);

private:
    // The field is set before ApplyToAll because the push reads the value back through the
    // getters. An equal value causes no push, and during an update the field changes at once while
    // the controls wait.
    template <typename T>
    void store(T &field, T value, TEcFrameControllerProperty p)
    {
        if (field == value)
            return;
        field = value;
        ApplyToAll(p);
    }

    TColor FColor = clWindow;
    bool FParentColor = false;
    // Guarded pointers, since the controls are not owned and may be destroyed without calling
    // RemoveControl.
    QList<QPointer<QWidget>> FFrameList;
    TColor FFlatButtonColor = clBtnFace;
    bool FFlatButtons = true;
    TColor FDisabledColor = clBtnFace;
    TColor FReadOnlyColor = clInfoBk;
    bool FReadOnlyColorOnFocus = false;
    TColor FFocusColor = clWindow;
    TColor FFrameColor = clBtnShadow;
    TColor FFrameHotColor = clBtnShadow;
    bool FFrameHotTrack = false;
    TFrameStyle FFrameHotStyle = fsFlatBold;
    TSides FFrameSides = allSides;
    TFrameStyle FFrameStyle = fsFlat;
    bool FFrameVisible = false;
    TFramingPreference FFramingPreference = fpXPThemes;
    // Depth of nested BeginUpdate calls; pushes through ApplyToAll are held back while it is above
    // 0.
    int FUpdateCount = 0;
    // Not owned; it turns null when the store is destroyed, and Load and Save then throw
    // ENoRegIniFile.
    QPointer<TEcRegIniFile> FRegIniFile;
};

} // namespace vq::ec
