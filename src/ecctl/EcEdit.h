// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EcBorders.h"
#include "EcFrameController.h"

#include <QLineEdit>
#include <QPointer>

#include <functional>

namespace vq::ec {

enum TEcButtonState : std::uint8_t { bsUp, bsDisabled, bsDown, bsExclusive };

class TEcCustomEdit;

// Asked when leaving a masked edit finds its text incomplete: a message left
// in errorMsg is reported instead of the edit's own.
using TEcValidateErrorEvent = std::function<void(TEcCustomEdit *sender, QString &errorMsg)>;
// Shows an edit error to the user; the default is an error box over the
// edit's window. Replaceable for a program's own reporting (nullptr puts the
// default back).
using TEcEditErrorHandler = std::function<void(QWidget *edit, const QString &message)>;
void SetEditErrorHandler(TEcEditErrorHandler handler);
bool HasEditErrorHandler();
// The edit's own text for an incomplete masked entry.
QString MaskEditErrorText();

// The base of the library's single-line edits: colours that follow the
// state (normal, focused, read-only, disabled), an optional frame of its own
// with hot tracking, an optional drop-down button at the right edge (F4 and
// Alt+Down drop it down too), a text hint, Tab-on-Enter and a beep on
// rejected keys.
class TEcCustomEdit : public QLineEdit
{
    Q_OBJECT
    // By name, for the frame controller.
    Q_PROPERTY(uint Color READ Color WRITE setColor)
    Q_PROPERTY(bool ParentColor READ ParentColor WRITE setParentColor)
    Q_PROPERTY(uint FocusColor READ FocusColor WRITE setFocusColor)
    Q_PROPERTY(uint DisabledColor READ DisabledColor WRITE setDisabledColor)
    Q_PROPERTY(uint ReadOnlyColor READ ReadOnlyColor WRITE setReadOnlyColor)
    Q_PROPERTY(bool ReadOnlyColorOnFocus READ ReadOnlyColorOnFocus WRITE setReadOnlyColorOnFocus)
    Q_PROPERTY(uint FlatButtonColor READ FlatButtonColor WRITE setFlatButtonColor)
    Q_PROPERTY(bool FlatButtons READ FlatButtons WRITE setFlatButtons)
    Q_PROPERTY(uint FrameColor READ FrameColor WRITE setFrameColor)
    Q_PROPERTY(uint FrameHotColor READ FrameHotColor WRITE setFrameHotColor)
    Q_PROPERTY(bool FrameHotTrack READ FrameHotTrack WRITE setFrameHotTrack)
    Q_PROPERTY(int FrameHotStyle READ frameHotStyleInt WRITE setFrameHotStyleInt)
    Q_PROPERTY(int FrameSides READ frameSidesInt WRITE setFrameSidesInt)
    Q_PROPERTY(int FrameStyle READ frameStyleInt WRITE setFrameStyleInt)
    Q_PROPERTY(bool FrameVisible READ FrameVisible WRITE setFrameVisible)
    Q_PROPERTY(int FramingPreference READ framingPreferenceInt WRITE setFramingPreferenceInt)
    Q_PROPERTY(int FrameControllerNotifications READ FrameControllerNotifications WRITE
                   setFrameControllerNotifications)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)

public:
    explicit TEcCustomEdit(QWidget *parent = nullptr);
    ~TEcCustomEdit() override;

    TColor Color() const { return FColor; }
    void setColor(TColor c);
    bool ParentColor() const { return FParentColor; }
    void setParentColor(bool on);
    TColor FocusColor() const { return FFocusColor; }
    void setFocusColor(TColor c);
    TColor DisabledColor() const { return FDisabledColor; }
    void setDisabledColor(TColor c);
    TColor ReadOnlyColor() const { return FReadOnlyColor; }
    void setReadOnlyColor(TColor c);
    bool ReadOnlyColorOnFocus() const { return FReadOnlyColorOnFocus; }
    void setReadOnlyColorOnFocus(bool on);
    TColor FlatButtonColor() const { return FFlatButtonColor; }
    void setFlatButtonColor(TColor c);
    bool FlatButtons() const { return FFlatButtons; }
    void setFlatButtons(bool on);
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
    TEcFrameController *FrameController() const { return FFrameController; }
    void setFrameController(TEcFrameController *c);
    int FrameControllerNotifications() const { return FFrameControllerNotifications; }
    void setFrameControllerNotifications(int n) { FFrameControllerNotifications = n; }

    TAlignment Alignment() const { return FAlignment; }
    using QLineEdit::setAlignment;
    void setAlignment(TAlignment a);
    bool TabOnEnter() const { return FTabOnEnter; }
    void setTabOnEnter(bool on) { FTabOnEnter = on; }
    bool BeepOnInvalidKey() const { return FBeepOnInvalidKey; }
    void setBeepOnInvalidKey(bool on) { FBeepOnInvalidKey = on; }
    QString TextHint() const { return FTextHint; }
    void setTextHint(const QString &hint);
    bool TextHintVisibleOnFocus() const { return FTextHintVisibleOnFocus; }
    void setTextHintVisibleOnFocus(bool on);
    void setReadOnly(bool on);

    // Mask validation (the line edit's input mask): leaving the field with a
    // changed text the mask does not accept keeps the focus in the edit,
    // puts the cursor on the first position still to fill and reports the
    // error through ValidateError. Escape gives back the text the field had
    // on entry.
    bool IsMasked() const { return !inputMask().isEmpty(); }
    void setOnValidateError(TEcValidateErrorEvent handler) { FOnValidateError = std::move(handler); }
    // False when the text was refused (and the error reported).
    bool ValidateEdit();
    // The first display position the mask still needs filled; the text's
    // length when none is.
    int FirstUnfilledPosition() const;

    // The drop button is wanted; it is present unless the edit is read-only.
    bool DropButtonVisible() const { return FDropButtonVisible; }
    void setDropButtonVisible(bool on);
    bool ShowDropButton() const { return FShowDropButton; }
    TEcButtonState ButtonState() const { return FButtonState; }
    bool DroppedDown() const { return FDroppedDown; }
    QRect DropButtonRect() const;
    bool UseThemes() const;
    bool InControl() const { return FInControl; }
    bool OverControl() const { return FOverControl; }
    // The frame style and colour now in force (hot while tracked).
    TFrameStyle CurrentFrameStyle() const;
    TColor CurrentFrameColor() const;

Q_SIGNALS:
    void OnDropDown();
    void OnCloseUp();
    void OnEnter();
    void OnExit();

protected:
    virtual void ApplyStateColor();
    virtual void SetMouseFocusState(bool byMouse, bool value);
    virtual void PaintDropButton(QPainter &p, const QRect &r);
    virtual void ReadOnlyStateChanged();
    virtual void DropDown();
    virtual void CloseUp();
    virtual void ValidateError();
    // Entering and leaving the field (focus moving between controls, not the
    // window losing activation or a pop-up opening).
    virtual void DoEnter();
    virtual void DoExit();
    // Key hooks: KeyDown answers whether it consumed the key; KeyPress may
    // change the character or zero it to drop it.
    virtual bool KeyDown(QKeyEvent *e);
    virtual void KeyPress(QChar &ch);
    void RunDropDown();
    void InvalidateFrame() { update(); }

    void paintEvent(QPaintEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void setShowDropButton(bool on);
    void applyColor(TColor c);
    void updateMargins();
    void updateHint();
    int frameStyleInt() const { return FFrameStyle; }
    void setFrameStyleInt(int s) { setFrameStyle(TFrameStyle(s)); }
    int frameHotStyleInt() const { return FFrameHotStyle; }
    void setFrameHotStyleInt(int s) { setFrameHotStyle(TFrameStyle(s)); }
    int frameSidesInt() const { return FFrameSides; }
    void setFrameSidesInt(int s) { setFrameSides(TSides(s)); }
    int framingPreferenceInt() const { return FFramingPreference; }
    void setFramingPreferenceInt(int p) { setFramingPreference(TFramingPreference(p)); }

    TAlignment FAlignment = taLeftJustify;
    bool FTabOnEnter = false;
    bool FBeepOnInvalidKey = true;
    bool FUpdatingColor = false;
    TColor FColor = clWindow;
    bool FParentColor = false;
    TColor FDisabledColor = clBtnFace;
    TColor FFocusColor = clWindow;
    TColor FNormalColor = clWindow;
    TColor FFrameColor = clBtnShadow;
    TColor FFrameHotColor = clBtnShadow;
    QPointer<TEcFrameController> FFrameController;
    int FFrameControllerNotifications = fcpAllNotifications;
    bool FFrameHotTrack = false;
    TFrameStyle FFrameHotStyle = fsFlatBold;
    TSides FFrameSides = allSides;
    TFrameStyle FFrameStyle = fsFlat;
    TFramingPreference FFramingPreference = fpXPThemes;
    TColor FReadOnlyColor = clInfoBk;
    bool FReadOnlyColorOnFocus = false;
    bool FTextHintVisibleOnFocus = false;
    QString FTextHint;
    TEcValidateErrorEvent FOnValidateError;
    QString FEnterText; // the text on entering, for Escape
    bool FDropButtonVisible = false;
    bool FShowDropButton = false;
    bool FMouseOverButton = false;
    bool FFlatButtons = false;
    TColor FFlatButtonColor = clBtnFace;
    bool FDroppedDown = false;
    TEcButtonState FButtonState = bsUp;
    bool FInControl = false;
    bool FOverControl = false;
    bool FFrameVisible = false;
};

// The framed edit with everything published.
class TEcEdit : public TEcCustomEdit
{
    Q_OBJECT
public:
    using TEcCustomEdit::TEcCustomEdit;
};

} // namespace vq::ec
