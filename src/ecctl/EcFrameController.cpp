// SPDX-License-Identifier: GPL-3.0-or-later
#include "EcFrameController.h"

#include "EcRegIniFile.h"

#include <QWidget>

namespace vq::ec {

namespace {

// Pushes a shared set of colour and frame settings into the attached widgets, by property name or,
// for an IEcFrameControllerClient, in one call. A changed setting goes from its setter to
// ApplyToAll, which walks the list and calls ApplyToControl; that pairs a name from this table
// with the value from valueOf. BeginUpdate and EndUpdate hold pushes back and end in one full
// pass, which Assign and Load use for bulk changes. The table is indexed by
// TEcFrameControllerProperty, so its order must match that enum: fcpFrameColor is 8 and entry 8 is
// FrameColor.
const char *const propertyNames[] = {"Color",           "FocusColor",       "DisabledColor", "ReadOnlyColor",
                                     "ReadOnlyColorOnFocus", "ParentColor", "FlatButtonColor", "FlatButtons",
                                     "FrameColor",      "FrameHotColor",    "FrameHotTrack", "FrameHotStyle",
                                     "FrameSides",      "FrameStyle",       "FrameVisible",  "FramingPreference"};

// The order a full update applies the settings in: the parent colour first,
// so that a control told to follow its parent is not then given a colour.
constexpr TEcFrameControllerProperty fullOrder[] = {
    fcpParentColor, fcpColor,      fcpDisabledColor,  fcpReadOnlyColor, fcpReadOnlyColorOnFocus, fcpFocusColor,
    fcpFlatButtonColor, fcpFlatButtons, fcpFrameColor, fcpFrameHotColor, fcpFrameHotTrack,     fcpFrameHotStyle,
    fcpFrameSides,  fcpFrameStyle, fcpFrameVisible,   fcpFramingPreference};

} // namespace

TEcFrameController::TEcFrameController(QObject *parent) : QObject(parent) {}

// Attached controls hold the controller through a guarded pointer and so
// forget it by themselves when it goes away.
TEcFrameController::~TEcFrameController() = default;

// The slot belongs to the control and is passed by reference so that this one routine can keep
// slot and lists in step. Rebinding to the same controller, or from null to null, does nothing and
// pushes no settings.
void TEcFrameController::Rebind(QPointer<TEcFrameController> &slot, TEcFrameController *controller, QWidget *control)
{
    if (slot == controller)
        return;
    if (slot)
        slot->RemoveControl(control);
    // The slot is switched before AddControl, because AddControl pushes the settings at once and a
    // control that reads its slot meanwhile must find the new controller there.
    slot = controller;
    if (controller)
        controller->AddControl(control);
}

// A null control is ignored, and so is one already in the list, which is not given the settings a
// second time. A new one gets them directly through ApplyToControl, so an open BeginUpdate does
// not delay it.
void TEcFrameController::AddControl(QWidget *control)
{
    if (!control)
        return;
    for (const QPointer<QWidget> &w : std::as_const(FFrameList))
        if (w == control)
            return;
    FFrameList.append(control);
    ApplyToControl(control, fcpAll);
}

void TEcFrameController::RemoveControl(QWidget *control)
{
    // Entries whose widget has been destroyed are swept out in the same pass, so even a call with
    // null tidies the list.
    FFrameList.removeIf([&](const QPointer<QWidget> &w) { return w.isNull() || w == control; });
}

void TEcFrameController::BeginUpdate() { ++FUpdateCount; }

void TEcFrameController::EndUpdate()
{
    // Only the outermost EndUpdate pushes: after two BeginUpdate calls the first takes the count
    // from 2 to 1 and does nothing, the second reaches 0 and applies everything. An unmatched call
    // would leave -1, and the next BeginUpdate would then only reach 0 and hold nothing back,
    // hence the reset.
    if (--FUpdateCount <= 0) {
        FUpdateCount = 0;
        ApplyToAll(fcpAll);
    }
}

// Inside a BeginUpdate block this has no effect by itself; the closing EndUpdate makes the same
// full pass.
void TEcFrameController::UpdateControls() { ApplyToAll(fcpAll); }

// The variant types follow the properties the edits declare: colours as uint, styles, sides and
// framing preference as int, switches as bool. fcpAll is no single setting and gives an invalid
// variant.
static QVariant valueOf(const TEcFrameController &c, TEcFrameControllerProperty p)
{
    switch (p) {
    case fcpColor: return QVariant(uint(c.Color()));
    case fcpFocusColor: return QVariant(uint(c.FocusColor()));
    case fcpDisabledColor: return QVariant(uint(c.DisabledColor()));
    case fcpReadOnlyColor: return QVariant(uint(c.ReadOnlyColor()));
    case fcpReadOnlyColorOnFocus: return QVariant(c.ReadOnlyColorOnFocus());
    case fcpParentColor: return QVariant(c.ParentColor());
    case fcpFlatButtonColor: return QVariant(uint(c.FlatButtonColor()));
    case fcpFlatButtons: return QVariant(c.FlatButtons());
    case fcpFrameColor: return QVariant(uint(c.FrameColor()));
    case fcpFrameHotColor: return QVariant(uint(c.FrameHotColor()));
    case fcpFrameHotTrack: return QVariant(c.FrameHotTrack());
    case fcpFrameHotStyle: return QVariant(int(c.FrameHotStyle()));
    case fcpFrameSides: return QVariant(int(c.FrameSides()));
    case fcpFrameStyle: return QVariant(int(c.FrameStyle()));
    case fcpFrameVisible: return QVariant(c.FrameVisible());
    case fcpFramingPreference: return QVariant(int(c.FramingPreference()));
    case fcpAll: break;
    }
    return {};
}

void TEcFrameController::ApplyToControl(QWidget *control, TEcFrameControllerProperty property)
{
    if (!control)
        return;
    const QVariant n = control->property("FrameControllerNotifications");
    const int flags = n.isValid() ? n.toInt() : fcpAllNotifications;
    // A client takes the whole set in its own call, whichever property was asked for, and the
    // flags read above are not applied to it here.
    if (auto *client = dynamic_cast<IEcFrameControllerClient *>(control)) {
        client->ApplyFrameController();
        return;
    }
    auto apply = [&](TEcFrameControllerProperty p) {
        if (!notifies(flags, p))
            return;
        const char *name = propertyNames[p];
        // Qt's setProperty would attach a dynamic property to a widget that does not declare the
        // name, so controls lacking a setting are skipped instead.
        if (control->metaObject()->indexOfProperty(name) >= 0)
            control->setProperty(name, valueOf(*this, p));
    };
    if (property != fcpAll) {
        apply(property);
        return;
    }
    // The colour is left out while ParentColor is on, since giving it would override the parent's
    // colour that the first step has just asked for.
    for (TEcFrameControllerProperty p : fullOrder)
        if (p != fcpColor || !FParentColor)
            apply(p);
}

void TEcFrameController::ApplyToAll(TEcFrameControllerProperty property)
{
    // A push suppressed here is not queued; the full pass in EndUpdate makes up for it.
    if (FUpdateCount > 0 || FFrameList.isEmpty())
        return;
    // The loop runs over a copy because a control's setter may add or remove controls and so
    // change FFrameList. The guarded pointers in the copy still turn null if a widget is destroyed
    // on the way, which the check below catches.
    const QList<QPointer<QWidget>> list = FFrameList;
    for (const QPointer<QWidget> &w : list)
        if (w)
            ApplyToControl(w, property);
}

void TEcFrameController::setColor(TColor c)
{
    if (FColor == c)
        return;
    // The focus colour follows the normal colour for as long as the two are equal: with both at
    // clWindow, setting clBtnFace changes both, while a focus colour chosen separately stays. The
    // comparison must come before FColor is overwritten.
    if (FFocusColor == FColor)
        FFocusColor = c;
    FColor = c;
    FParentColor = false;
    ApplyToAll(fcpColor);
}

void TEcFrameController::setParentColor(bool on)
{
    if (FParentColor == on)
        return;
    FParentColor = on;
    ApplyToAll(fcpParentColor);
    // Controls that followed their parent need the controller's own colour again once they stop
    // doing so.
    if (!on)
        ApplyToAll(fcpColor);
}

// These one-line setters touch no other setting; setColor, setParentColor and setFrameHotTrack are
// written out because they do more than store and push.
void TEcFrameController::setFlatButtonColor(TColor c) { store(FFlatButtonColor, c, fcpFlatButtonColor); }
void TEcFrameController::setFlatButtons(bool on) { store(FFlatButtons, on, fcpFlatButtons); }
void TEcFrameController::setDisabledColor(TColor c) { store(FDisabledColor, c, fcpDisabledColor); }
void TEcFrameController::setReadOnlyColor(TColor c) { store(FReadOnlyColor, c, fcpReadOnlyColor); }
void TEcFrameController::setReadOnlyColorOnFocus(bool on) { store(FReadOnlyColorOnFocus, on, fcpReadOnlyColorOnFocus); }
void TEcFrameController::setFocusColor(TColor c) { store(FFocusColor, c, fcpFocusColor); }
void TEcFrameController::setFrameColor(TColor c) { store(FFrameColor, c, fcpFrameColor); }
void TEcFrameController::setFrameHotColor(TColor c) { store(FFrameHotColor, c, fcpFrameHotColor); }
void TEcFrameController::setFrameHotStyle(TFrameStyle s) { store(FFrameHotStyle, s, fcpFrameHotStyle); }
void TEcFrameController::setFrameSides(TSides s) { store(FFrameSides, s, fcpFrameSides); }
void TEcFrameController::setFrameStyle(TFrameStyle s) { store(FFrameStyle, s, fcpFrameStyle); }
void TEcFrameController::setFrameVisible(bool on) { store(FFrameVisible, on, fcpFrameVisible); }
void TEcFrameController::setFramingPreference(TFramingPreference p) { store(FFramingPreference, p, fcpFramingPreference); }

void TEcFrameController::setFrameHotTrack(bool on)
{
    if (FFrameHotTrack == on)
        return;
    FFrameHotTrack = on;
    // Switching hot tracking on also shows the frame on all its sides. Each of the two setters
    // pushes its own change, and switching tracking off again leaves both settings as they are.
    if (on) {
        setFrameVisible(true);
        setFrameSides(allSides);
    }
    ApplyToAll(fcpFrameHotTrack);
}

void TEcFrameController::setRegIniFile(TEcRegIniFile *store) { FRegIniFile = store; }

// The fields are copied directly, past the setters, so that no setter's side effect alters a value
// already copied. The control list and the settings store stay this controller's own. If the
// caller has an update open, the push waits for the caller's EndUpdate.
void TEcFrameController::Assign(const TEcFrameController &source)
{
    BeginUpdate();
    FColor = source.FColor;
    FDisabledColor = source.FDisabledColor;
    FReadOnlyColor = source.FReadOnlyColor;
    FReadOnlyColorOnFocus = source.FReadOnlyColorOnFocus;
    FFlatButtonColor = source.FFlatButtonColor;
    FFlatButtons = source.FFlatButtons;
    FFocusColor = source.FFocusColor;
    FFrameColor = source.FFrameColor;
    FFrameHotColor = source.FFrameHotColor;
    FFrameHotStyle = source.FFrameHotStyle;
    FFrameHotTrack = source.FFrameHotTrack;
    FFrameSides = source.FFrameSides;
    FFrameStyle = source.FFrameStyle;
    FFrameVisible = source.FFrameVisible;
    FFramingPreference = source.FFramingPreference;
    FParentColor = source.FParentColor;
    EndUpdate();
}

// Throws before anything is written when no store is set. The keys must stay the same as those in
// Load; ParentColor is not among them.
void TEcFrameController::Save(const QString &section) const
{
    if (!FRegIniFile)
        throw ENoRegIniFile("Cannot save Custom Framing settings--No TEcRegIniFile component specified");
    TEcRegIniFile &s = *FRegIniFile;
    s.WriteInteger(section, QStringLiteral("Color"), int(FColor));
    s.WriteInteger(section, QStringLiteral("FlatButtonColor"), int(FFlatButtonColor));
    s.WriteBool(section, QStringLiteral("FlatButtons"), FFlatButtons);
    s.WriteInteger(section, QStringLiteral("DisabledColor"), int(FDisabledColor));
    s.WriteInteger(section, QStringLiteral("ReadOnlyColor"), int(FReadOnlyColor));
    s.WriteBool(section, QStringLiteral("ReadOnlyColorOnFocus"), FReadOnlyColorOnFocus);
    s.WriteInteger(section, QStringLiteral("FocusColor"), int(FFocusColor));
    s.WriteInteger(section, QStringLiteral("FrameColor"), int(FFrameColor));
    s.WriteInteger(section, QStringLiteral("FrameHotColor"), int(FFrameHotColor));
    s.WriteInteger(section, QStringLiteral("FrameHotStyle"), int(FFrameHotStyle));
    s.WriteBool(section, QStringLiteral("FrameHotTrack"), FFrameHotTrack);
    // The side set is stored as four separate switches rather than as its bit value, so the stored
    // form does not depend on the bit layout.
    s.WriteBool(section, QStringLiteral("FrameSides_Left"), hasSide(FFrameSides, sdLeft));
    s.WriteBool(section, QStringLiteral("FrameSides_Top"), hasSide(FFrameSides, sdTop));
    s.WriteBool(section, QStringLiteral("FrameSides_Right"), hasSide(FFrameSides, sdRight));
    s.WriteBool(section, QStringLiteral("FrameSides_Bottom"), hasSide(FFrameSides, sdBottom));
    s.WriteInteger(section, QStringLiteral("FrameStyle"), int(FFrameStyle));
    s.WriteBool(section, QStringLiteral("FrameVisible"), FFrameVisible);
    s.WriteInteger(section, QStringLiteral("FramingPreference"), int(FFramingPreference));
}

void TEcFrameController::Load(const QString &section)
{
    if (!FRegIniFile)
        throw ENoRegIniFile("Cannot load Custom Framing settings--No TEcRegIniFile component specified");
    TEcRegIniFile &s = *FRegIniFile;
    BeginUpdate();
    // The destructor closes the update even if a read throws; otherwise the count would stay
    // raised and later changes would never reach the controls. The missing-store check stands
    // before BeginUpdate for the same reason.
    struct Ending {
        TEcFrameController *c;
        ~Ending() { c->EndUpdate(); }
    } ending{this};
    FColor = TColor(s.ReadInteger(section, QStringLiteral("Color"), int(clWindow)));
    FFlatButtonColor = TColor(s.ReadInteger(section, QStringLiteral("FlatButtonColor"), int(clBtnFace)));
    FFlatButtons = s.ReadBool(section, QStringLiteral("FlatButtons"), true);
    FDisabledColor = TColor(s.ReadInteger(section, QStringLiteral("DisabledColor"), int(clWindow)));
    FReadOnlyColor = TColor(s.ReadInteger(section, QStringLiteral("ReadOnlyColor"), int(clInfoBk)));
    FReadOnlyColorOnFocus = s.ReadBool(section, QStringLiteral("ReadOnlyColorOnFocus"), false);
    FFocusColor = TColor(s.ReadInteger(section, QStringLiteral("FocusColor"), int(clWindow)));
    FFrameColor = TColor(s.ReadInteger(section, QStringLiteral("FrameColor"), int(clBtnShadow)));
    FFrameHotColor = TColor(s.ReadInteger(section, QStringLiteral("FrameHotColor"), int(clBtnShadow)));
    // A stored style outside the known ones falls back to the default.
    auto style = [&](const QString &key, TFrameStyle def) {
        const int v = s.ReadInteger(section, key, int(def));
        // The range test relies on the styles running without gaps from fsNone to fsFlatBold; a
        // style added after fsFlatBold would be read back as the default until the bound is moved.
        return v >= fsNone && v <= fsFlatBold ? TFrameStyle(v) : def;
    };
    FFrameHotStyle = style(QStringLiteral("FrameHotStyle"), fsFlatBold);
    // Written to the field and not through setFrameHotTrack, which would force the frame visible
    // with all sides whatever the store holds.
    FFrameHotTrack = s.ReadBool(section, QStringLiteral("FrameHotTrack"), false);
    TSides sides = 0;
    if (s.ReadBool(section, QStringLiteral("FrameSides_Left"), true))
        sides |= sideBit(sdLeft);
    if (s.ReadBool(section, QStringLiteral("FrameSides_Top"), true))
        sides |= sideBit(sdTop);
    if (s.ReadBool(section, QStringLiteral("FrameSides_Right"), true))
        sides |= sideBit(sdRight);
    if (s.ReadBool(section, QStringLiteral("FrameSides_Bottom"), true))
        sides |= sideBit(sdBottom);
    FFrameSides = sides;
    FFrameStyle = style(QStringLiteral("FrameStyle"), fsFlat);
    FFrameVisible = s.ReadBool(section, QStringLiteral("FrameVisible"), false);
    // Any number other than 0, for example 7, is taken as fpXPThemes, so no unknown value gets
    // into the field.
    FFramingPreference =
        s.ReadInteger(section, QStringLiteral("FramingPreference"), 1) == 0 ? fpCustomFraming : fpXPThemes;
}

} // namespace vq::ec
