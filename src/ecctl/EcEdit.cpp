// SPDX-License-Identifier: GPL-3.0-or-later
#include "EcEdit.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

namespace vq::ec {

namespace {

// Focus changes that are not the user moving between controls: the window
// losing or regaining activation, or a pop-up opening over it.
bool movesBetweenControls(Qt::FocusReason r) { return r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason; }

} // namespace

// Uses applyColor rather than setColor, so the parent-colour flag and the stored normal and focus
// colours keep their initial values.
TEcCustomEdit::TEcCustomEdit(QWidget *parent) : QLineEdit(parent)
{
    // Move events must arrive with no button pressed, or mouseMoveEvent could not switch the
    // cursor over the drop button.
    setMouseTracking(true);
    applyColor(FColor);
    updateMargins();
}

TEcCustomEdit::~TEcCustomEdit()
{
    if (FFrameController)
        FFrameController->RemoveControl(this);
}

// Changes the shown colour only. FColor keeps the unresolved value for the frame and button
// painting, while the palette gets the colour resolved now. The colours stored for each state are
// left to the callers.
void TEcCustomEdit::applyColor(TColor c)
{
    FColor = c;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, toQColor(c));
    setPalette(pal);
    update();
}

// Sets the normal colour and ends the link to the parent's colour. The new colour shows at once,
// even in a disabled or read-only edit, until ApplyStateColor next picks one by state.
void TEcCustomEdit::setColor(TColor c)
{
    FParentColor = false;
    applyColor(c);
    if (!FUpdatingColor) {
        // Compared before FNormalColor is overwritten: a focus colour that equalled the normal one
        // moves along with it, while one set apart, say yellow against white, stays.
        if (FFocusColor == FNormalColor)
            FFocusColor = c;
        FNormalColor = c;
    }
    if (FFrameVisible && !UseThemes())
        InvalidateFrame();
}

// Takes over the parent's colour once, at the moment of switching on. A parent with a "Color"
// property supplies a TColor directly; otherwise its window background is used.
void TEcCustomEdit::setParentColor(bool on)
{
    if (FParentColor == on)
        return;
    if (on && parentWidget()) {
        const QVariant v = parentWidget()->property("Color");
        setColor(v.isValid() ? TColor(v.toUInt()) : fromQColor(parentWidget()->palette().color(QPalette::Window)));
    }
    // Must come after setColor, which clears this flag.
    FParentColor = on;
}

// Picks the colour by state: disabled comes first, then focus, then read-only. A focused read-only
// edit shows the focus colour unless FReadOnlyColorOnFocus is set. Going through applyColor leaves
// FNormalColor and FParentColor alone, so the normal colour can return later.
void TEcCustomEdit::ApplyStateColor()
{
    FUpdatingColor = true;
    TColor c;
    if (!isEnabled())
        c = FDisabledColor;
    else if (FInControl)
        c = (isReadOnly() && FReadOnlyColorOnFocus) ? FReadOnlyColor : FFocusColor;
    else
        c = isReadOnly() ? FReadOnlyColor : FNormalColor;
    applyColor(c);
    FUpdatingColor = false;
}

// Generates a setter that does nothing for an equal value. The After text runs once the field
// holds the new value, so it may read that field.
#define EC_EDIT_WRITER(Name, Type, Field, After)                                                                      \
    void TEcCustomEdit::set##Name(Type v)                                                                             \
    {                                                                                                                 \
        if (Field == v)                                                                                               \
            return;                                                                                                   \
        Field = v;                                                                                                    \
        After;                                                                                                        \
    }

// The first three reapply the colour only when the edit's state can call for it. Frame visibility
// goes through updateMargins because it also switches the style's own frame and the text margins.
EC_EDIT_WRITER(FocusColor, TColor, FFocusColor, if (FInControl) ApplyStateColor())
EC_EDIT_WRITER(DisabledColor, TColor, FDisabledColor, if (!isEnabled()) ApplyStateColor())
EC_EDIT_WRITER(ReadOnlyColor, TColor, FReadOnlyColor, if (isReadOnly()) ApplyStateColor())
EC_EDIT_WRITER(ReadOnlyColorOnFocus, bool, FReadOnlyColorOnFocus, ApplyStateColor())
EC_EDIT_WRITER(FlatButtonColor, TColor, FFlatButtonColor, update())
EC_EDIT_WRITER(FlatButtons, bool, FFlatButtons, update())
EC_EDIT_WRITER(FrameColor, TColor, FFrameColor, InvalidateFrame())
EC_EDIT_WRITER(FrameHotColor, TColor, FFrameHotColor, InvalidateFrame())
EC_EDIT_WRITER(FrameHotStyle, TFrameStyle, FFrameHotStyle, InvalidateFrame())
EC_EDIT_WRITER(FrameSides, TSides, FFrameSides, InvalidateFrame())
EC_EDIT_WRITER(FrameStyle, TFrameStyle, FFrameStyle, InvalidateFrame())
EC_EDIT_WRITER(FramingPreference, TFramingPreference, FFramingPreference, InvalidateFrame())
EC_EDIT_WRITER(FrameVisible, bool, FFrameVisible, updateMargins())
#undef EC_EDIT_WRITER

void TEcCustomEdit::setFrameHotTrack(bool on)
{
    if (FFrameHotTrack == on)
        return;
    FFrameHotTrack = on;
    if (on) {
        setFrameVisible(true);
        // Written directly, because the InvalidateFrame below covers the redraw. Switching hot
        // tracking off later does not bring back the earlier sides or visibility.
        FFrameSides = allSides;
    }
    InvalidateFrame();
}

void TEcCustomEdit::setFrameController(TEcFrameController *c) { TEcFrameController::Rebind(FFrameController, c, this); }

void TEcCustomEdit::setAlignment(TAlignment a)
{
    FAlignment = a;
    const Qt::Alignment h = a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    QLineEdit::setAlignment(h | Qt::AlignVCenter);
}

void TEcCustomEdit::setTextHint(const QString &hint)
{
    FTextHint = hint;
    updateHint();
}

void TEcCustomEdit::setTextHintVisibleOnFocus(bool on)
{
    FTextHintVisibleOnFocus = on;
    updateHint();
}

// Reads FInControl, so after a focus change it has to run once SetMouseFocusState has stored the
// new state.
void TEcCustomEdit::updateHint()
{
    setPlaceholderText(FInControl && !FTextHintVisibleOnFocus ? QString() : FTextHint);
}

// The setter of QLineEdit is not virtual: a call through a QLineEdit pointer changes the flag but
// skips ReadOnlyStateChanged, leaving button and colour as they were.
void TEcCustomEdit::setReadOnly(bool on)
{
    if (isReadOnly() == on)
        return;
    QLineEdit::setReadOnly(on);
    ReadOnlyStateChanged();
}

// FDropButtonVisible holds what was asked for, FShowDropButton what is shown. Read-only hides the
// button without losing the request, so it returns when editing is allowed again.
void TEcCustomEdit::ReadOnlyStateChanged()
{
    if (isReadOnly())
        setShowDropButton(false);
    else if (FDropButtonVisible)
        setShowDropButton(true);
    ApplyStateColor();
    update();
}

void TEcCustomEdit::setDropButtonVisible(bool on)
{
    if (FDropButtonVisible == on)
        return;
    FDropButtonVisible = on;
    setShowDropButton(on && !isReadOnly());
}

void TEcCustomEdit::setShowDropButton(bool on)
{
    if (FShowDropButton == on)
        return;
    FShowDropButton = on;
    updateMargins();
}

void TEcCustomEdit::updateMargins()
{
    // The frame of our own replaces the style's; both leave a 2-pixel border.
    setFrame(!FFrameVisible);
    // Only our own frame needs margins here, as the style's frame takes its own space. With that
    // frame and a scroll bar extent of 16 the right margin is 18, which keeps the text clear of
    // the button.
    const int border = FFrameVisible ? 2 : 0;
    const int button = FShowDropButton ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0;
    setTextMargins(border, border, border + button, border);
    update();
}

// Painting and mouse handling both use this rectangle. An edit of 100 by 24 with its own frame and
// an extent of 16 gives x 82, y 2, width 16, height 20. A hidden button gives an empty rectangle.
QRect TEcCustomEdit::DropButtonRect() const
{
    if (!FShowDropButton)
        return {};
    const int inset = FFrameVisible ? 2 : style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return QRect(width() - inset - w, inset, w, height() - 2 * inset);
}

bool TEcCustomEdit::UseThemes() const { return FFramingPreference == fpXPThemes && ThemeServicesActive(); }

// CurrentFrameColor tests the same condition; the two must stay in step, or the hot style would
// appear with the normal colour.
TFrameStyle TEcCustomEdit::CurrentFrameStyle() const
{
    return FFrameHotTrack && (FInControl || FOverControl) ? FFrameHotStyle : FFrameStyle;
}

TColor TEcCustomEdit::CurrentFrameColor() const
{
    return FFrameHotTrack && (FInControl || FOverControl) ? FFrameHotColor : FFrameColor;
}

void TEcCustomEdit::paintEvent(QPaintEvent *e)
{
    // The base class paints first, and the frame and button go on top. Our painter is opened only
    // afterwards, since a widget may have just one active painter at a time.
    QLineEdit::paintEvent(e);
    QPainter p(this);
    if (FFrameVisible && !UseThemes())
        PaintControlFrame(p, width(), height(), CurrentFrameStyle(), FColor, CurrentFrameColor(), FFrameSides, false);
    if (FShowDropButton)
        PaintDropButton(p, DropButtonRect());
}

// A non-flat button has its edges at all times. A flat one gets them only while the mouse is over
// the edit or the edit has focus, and otherwise blends into the edit's colour.
void TEcCustomEdit::PaintDropButton(QPainter &p, const QRect &qr)
{
    TRect r = TRect::of(qr);
    const bool down = FButtonState == bsDown;
    const bool hot = FOverControl || FInControl;
    TColor brush = clBtnFace;
    if (!FFlatButtons) {
        r = down ? PaintEdgeLines(p, r, clBtnShadow, clBtnShadow, allSides) : PaintButtonBox(p, r, false);
    } else if (hot) {
        brush = FFlatButtonColor;
        // Compares the unresolved value, so a plain colour that merely looks like the button face
        // takes the tinted path.
        if (brush == clBtnFace)
            r = PaintEdgeLines(p, r, down ? clBtnShadow : clBtnHighlight, down ? clBtnHighlight : clBtnShadow, allSides);
        else
            r = PaintTintedStyledBox(p, r, brush, down ? fsStatus : fsPopup);
    } else {
        brush = FColor;
    }
    p.fillRect(r.toQRect(), toQColor(brush));
    // Done after the fill, so only the arrow moves by a pixel when pressed.
    if (down)
        r = {r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
    PaintDropArrow(p, r, 0, down, isEnabled(), brush);
}

// Runs the whole drop-down in one call: the button goes down, DropDown lets the handlers work,
// CloseUp follows. A handler may delete the edit, so after DropDown the members are touched only
// through the guarded pointer in Restore.
void TEcCustomEdit::RunDropDown()
{
    if (!FShowDropButton)
        return;
    FDroppedDown = true;
    FButtonState = bsDown;
    update();
    // Its destructor runs on leaving the function, after CloseUp, so handlers of OnCloseUp still
    // see the edit as dropped down. It also runs if a handler throws.
    struct Restore {
        QPointer<TEcCustomEdit> e;
        ~Restore()
        {
            if (!e) // freed during the drop-down
                return;
            e->FButtonState = bsUp;
            e->FDroppedDown = false;
            e->update();
        }
    } restore{this};
    DropDown();
    if (restore.e)
        CloseUp();
}

void TEcCustomEdit::DropDown() { Q_EMIT OnDropDown(); }
void TEcCustomEdit::CloseUp() { Q_EMIT OnCloseUp(); }

// Returns true when the key is used up. Escape is taken only for a masked, changed text, which
// goes back to what DoEnter stored; otherwise it passes on, for instance to close a dialog.
bool TEcCustomEdit::KeyDown(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && IsMasked() && isModified()) {
        setText(FEnterText);
        // An unmodified text passes ValidateEdit, so the user can leave the field after Escape.
        setModified(false);
        selectAll();
        return true;
    }
    if (!FShowDropButton)
        return false;
    // Arrow keys can carry the keypad modifier, which must not spoil the exact match with Alt
    // below.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if ((e->key() == Qt::Key_Down && mods == Qt::AltModifier) || (e->key() == Qt::Key_F4 && mods == Qt::NoModifier)) {
        RunDropDown();
        return true;
    }
    return false;
}

void TEcCustomEdit::KeyPress(QChar &ch)
{
    if (FTabOnEnter && ch == QLatin1Char('\r')) {
        // The null character tells keyPressEvent that the key is used up, so QLineEdit does not
        // see this Enter.
        ch = QChar(0);
        focusNextChild();
    }
}

namespace {

// Whether Enter in this edit goes to a default button of its window, as a
// dialog passes it on when the edit does not take it.
bool defaultButtonTakesEnter(const QWidget *w)
{
    const auto *dialog = qobject_cast<const QDialog *>(w->window());
    if (!dialog)
        return false;
    const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
    // Push buttons in a dialog are auto-default unless told otherwise, so one enabled, visible
    // button is usually enough.
    for (const QPushButton *b : buttons)
        if (b->isEnabled() && b->isVisible() && (b->isDefault() || b->autoDefault()))
            return true;
    return false;
}

} // namespace

// Keys pass through in a fixed order: KeyDown for editing commands, then a dialog's default button
// for Enter, then KeyPress for characters, and at last QLineEdit. Enter meant for a default button
// skips KeyPress.
void TEcCustomEdit::keyPressEvent(QKeyEvent *e)
{
    if (KeyDown(e)) {
        e->accept();
        return;
    }
    const QString t = e->text();
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && !FTabOnEnter && defaultButtonTakesEnter(this)) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    if (t.size() == 1 && !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        // Both Enter keys become a carriage return, the one character KeyPress compares with.
        QChar ch = enter ? QChar(QLatin1Char('\r')) : t.at(0);
        // Control characters such as Backspace (8) and Delete (127) bypass KeyPress and go
        // straight to QLineEdit.
        const bool printable = ch.unicode() >= 32 && ch.unicode() != 127;
        if (printable || enter) {
            const QChar typed = ch;
            KeyPress(ch);
            if (ch.isNull()) {
                e->accept();
                return;
            }
            // A character replaced by KeyPress is inserted here, because the event passed on to
            // QLineEdit would still carry the typed one.
            if (ch != typed && !enter) {
                insert(QString(ch));
                e->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(e);
}

// The text is saved for Escape, then the focus state is set, then the hint that depends on it. The
// signal comes last, so handlers find the edit fully entered.
void TEcCustomEdit::DoEnter()
{
    FEnterText = text();
    SetMouseFocusState(false, true);
    updateHint();
    Q_EMIT OnEnter();
}

void TEcCustomEdit::DoExit()
{
    SetMouseFocusState(false, false);
    updateHint();
    Q_EMIT OnExit();
}

// FInControl stays set while the window is inactive and after a refused text. Focus coming back
// then does not run DoEnter again, which would replace the text Escape restores.
void TEcCustomEdit::focusInEvent(QFocusEvent *e)
{
    // Also the first focus of a window that opens with this edit active.
    if (!FInControl)
        DoEnter();
    QLineEdit::focusInEvent(e);
}

// Validation runs only if the reason is a move between controls. Switching windows or opening a
// pop-up neither checks the text nor emits OnExit.
void TEcCustomEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    // A refused text keeps the edit entered: the focus comes back to it.
    if (movesBetweenControls(e->reason()) && ValidateEdit())
        DoExit();
}

namespace {

// One handler shared by all edits, created empty on first use and therefore ready even during
// static initialisation.
TEcEditErrorHandler &editErrorHandler()
{
    static TEcEditErrorHandler handler;
    return handler;
}

void ShowEditError(QWidget *edit, const QString &message)
{
    if (const TEcEditErrorHandler &handler = editErrorHandler()) {
        handler(edit, message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), message, QMessageBox::Ok,
                    edit ? edit->window() : nullptr);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

} // namespace

// Passing an empty handler brings the message box back.
void SetEditErrorHandler(TEcEditErrorHandler handler) { editErrorHandler() = std::move(handler); }

bool HasEditErrorHandler() { return bool(editErrorHandler()); }

QString MaskEditErrorText() { return QStringLiteral("输入的值无效。按 Esc 键放弃修改。"); }

// Walks the mask and the shown text in step. For mask "99-99;_" showing "12-__" the two digits and
// the dash are passed and the result is 3. With no gap it returns the length of the shown text.
int TEcCustomEdit::FirstUnfilledPosition() const
{
    const QString mask = inputMask();
    const QString shown = displayText();
    // The blank character follows the last ';' of the mask.
    const qsizetype semi = mask.lastIndexOf(QLatin1Char(';'));
    const QChar blank = semi >= 0 && semi + 1 < mask.size() ? mask.at(semi + 1) : QLatin1Char(' ');
    const QString items = semi >= 0 ? mask.left(semi) : mask;
    int pos = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QChar c = items.at(i);
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('!'))
            continue; // case switches take no position
        if (c == QLatin1Char('\\')) {
            ++i; // an escaped literal
            ++pos;
            continue;
        }
        // upper-case entries must be filled
        static const QString required = QStringLiteral("ANX9DHB");
        if (required.contains(c) && (pos >= shown.size() || shown.at(pos) == blank))
            return pos;
        ++pos;
    }
    return int(shown.size());
}

// Unmasked, unchanged or complete texts pass, so an untouched field may be left even if its mask
// is not filled. On refusal the caller must not run DoExit, since the focus is on its way back.
bool TEcCustomEdit::ValidateEdit()
{
    if (!IsMasked() || !isModified() || hasAcceptableInput())
        return true;
    // Back into the field once the focus change under way has ended.
    QMetaObject::invokeMethod(this, [this] { setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    setCursorPosition(FirstUnfilledPosition());
    ValidateError();
    return false;
}

void TEcCustomEdit::ValidateError()
{
    QString message;
    if (FOnValidateError)
        FOnValidateError(this, message);
    // If the message is still empty after the callback, the edit beeps and uses the standard text.
    if (message.isEmpty()) {
        QApplication::beep();
        message = MaskEditErrorText();
    }
    // Reported after the focus change, never from inside it.
    QPointer<TEcCustomEdit> self(this);
    // ValidateEdit queued its setFocus earlier, so the focus is back in the edit before the
    // message shows.
    QMetaObject::invokeMethod(
        this,
        [self, message] {
            if (self)
                ShowEditError(self, message);
        },
        Qt::QueuedConnection);
}

// Mouse and focus are tracked apart, so leaving with the mouse does not end the hot look of a
// focused edit. The repaint serves frame and button, the state colour follows FInControl.
void TEcCustomEdit::SetMouseFocusState(bool byMouse, bool value)
{
    if (byMouse)
        FOverControl = value;
    else
        FInControl = value;
    update();
    ApplyStateColor();
}

void TEcCustomEdit::mousePressEvent(QMouseEvent *e)
{
    if (FShowDropButton && DropButtonRect().contains(e->position().toPoint())) {
        if (e->button() == Qt::LeftButton) {
            // Focus is taken before the drop-down runs, so the entering steps, with the saved text
            // and OnEnter, come before OnDropDown.
            if (!hasFocus())
                setFocus(Qt::MouseFocusReason);
            RunDropDown();
        }
        // Other buttons over the drop button do nothing.
        return;
    }
    QLineEdit::mousePressEvent(e);
}

// The second of two quick clicks arrives as a double click. Over the button it counts as another
// press; QLineEdit would select a word instead.
void TEcCustomEdit::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (FShowDropButton && DropButtonRect().contains(e->position().toPoint())) {
        mousePressEvent(e);
        return;
    }
    QLineEdit::mouseDoubleClickEvent(e);
}

void TEcCustomEdit::mouseMoveEvent(QMouseEvent *e)
{
    const bool over = FShowDropButton && DropButtonRect().contains(e->position().toPoint());
    // The cursor is set only when the mouse crosses the button's border, not on every move.
    if (over != FMouseOverButton) {
        FMouseOverButton = over;
        setCursor(over ? Qt::ArrowCursor : Qt::IBeamCursor);
    }
    QLineEdit::mouseMoveEvent(e);
}

void TEcCustomEdit::enterEvent(QEnterEvent *e)
{
    QLineEdit::enterEvent(e);
    SetMouseFocusState(true, true);
}

void TEcCustomEdit::leaveEvent(QEvent *e)
{
    QLineEdit::leaveEvent(e);
    SetMouseFocusState(true, false);
}

void TEcCustomEdit::changeEvent(QEvent *e)
{
    QLineEdit::changeEvent(e);
    // Hooked to the event because disabling a parent also disables the edit, without any call to
    // its own setter.
    if (e->type() == QEvent::EnabledChange)
        ApplyStateColor();
}

} // namespace vq::ec
