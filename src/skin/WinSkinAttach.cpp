// SPDX-License-Identifier: GPL-3.0-or-later
#include "WinSkinAttach.h"

#include "ImgUtil.h"
#include "SkinData.h"
#include "SkinDraw.h"
#include "SkinObjects.h"
#include "WinSkinButtons.h"
#include "WinSkinComplex.h"
#include "WinSkinDraw.h"
#include "WinSkinPanels.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>
#include <QTabWidget>
#include <QWidget>

namespace vq::skin {

using namespace Qt::StringLiterals;

// Picks a skinner for a widget, attaches it, and undoes it again. AddComp walks the widgets and
// asks ChooseSkinner, which tries the disable tag, then the skin's class map, then rules on Qt
// classes; CreateSkinner builds the object for the resulting kind. A skinner is a QObject child of
// its widget that filters its events, swaps palette and style, and can draw in place of the
// widget's own painting. The list holds plain pointers, so a skinner enters itself on construction
// and leaves on destruction. Skinners start working at Init, which CreateSkinner calls once
// StartSkinning has run.
const char *SkinKindName(TSkinKind kind)
{
    // The kind's value is used as the index without a check, so this table has to stay in the
    // enumerators' order and grow with them.
    static const char *const names[] = {"none", "tab", "tabbtn", "tabsheet", "checkbox", "radiobutton",
        "updown", "groupbox", "box", "statusbar", "progress", "combox", "edit", "datetime", "scrollbar",
        "listview", "checklist", "button", "bitbutton", "speedbutton", "menubutton", "trackbar", "advpage",
        "tab31", "sccontrol"};
    return names[static_cast<int>(kind)];
}

// Lists class names from the most derived up to QObject: a plain QPushButton gives QPushButton,
// QAbstractButton, QWidget, QObject. A class declared without Q_OBJECT does not appear under its
// own name.
QStringList WidgetClassChain(const QWidget *w)
{
    QStringList chain;
    for (const QMetaObject *m = w->metaObject(); m; m = m->superClass())
        chain << QString::fromLatin1(m->className());
    return chain;
}

namespace {

bool Is(const QWidget *w, const char *cls) { return w->inherits(cls); }
// Subclasses with their own Q_OBJECT fail this test, while Is accepts them.
bool Exactly(const QWidget *w, const char *cls) { return qstrcmp(w->metaObject()->className(), cls) == 0; }

// A missing or non-numeric property counts as tag 0.
int TagOf(const QWidget *w)
{
    bool ok = false;
    const int tag = w->property("tag").toInt(&ok);
    return ok ? tag : 0;
}

// Controls whose child widgets are parts of their own (an editable combo
// box's edit, a spin box's edit, a view's viewport and scroll bars, the
// buttons a tool bar makes), never designed controls.
bool IsComplex(const QWidget *w)
{
    for (const char *cls : {"QComboBox", "QAbstractSpinBox", "QAbstractScrollArea", "QToolBar", "QStatusBar",
             "QTabBar", "QAbstractButton", "QLineEdit", "QProgressBar", "QAbstractSlider", "QMenuBar",
             "QCalendarWidget"})
        if (Is(w, cls))
            return true;
    return false;
}

TSkinChoice Pick(TSkinKind kind, bool newColor = false, int variant = 0)
{
    TSkinChoice c;
    c.kind = kind;
    c.newColor = newColor;
    c.variant = variant;
    c.handled = true;
    return c;
}

// The decision to leave a widget alone: kind stays at its default, so AddComp makes no skinner.
TSkinChoice Handled()
{
    TSkinChoice c;
    c.handled = true;
    return c;
}

// ChooseSkinner reads sd.tab->Map after this test, so the pointer check has to stay part of it.
bool HasTab(const TSkinData &sd) { return InSet(sd.SkinControls, xcTab) && sd.tab; }

// A page of a tab widget: the tab widget keeps its pages in a stacked
// widget of its own.
bool IsTabPage(const QWidget *w)
{
    // The parents must be a QStackedWidget and then a QTabWidget, so pages of a stand-alone
    // stacked widget do not count.
    const QWidget *stack = w->parentWidget();
    return stack && Is(stack, "QStackedWidget") && qobject_cast<const QTabWidget *>(stack->parentWidget());
}

// The skin's class map: a line "ClassName=kind" decides for that class
// (cls, the class of the widget's chain the line names).
TSkinChoice FromClassMap(const QWidget *w, const QString &cls, const QString &kind, const TSkinData &sd)
{
    const TSkinControlTypes on = sd.SkinControls;
    // A switch that is off turns the choice into Handled(), so the widget stays unskinned instead
    // of falling through to another rule. The choice's children flag is lost with it, and AddComp
    // then decides about the children by class.
    const auto when = [&](int sw, TSkinChoice c) { return InSet(on, sw) ? c : Handled(); };
    if (kind == u"nil")
        return Handled();
    if (kind == u"combobox")
        return when(xcCombo, Pick(TSkinKind::ComBox));
    if (kind == u"comboboxex") {
        TSkinChoice c = Pick(TSkinKind::ComBox);
        c.hasButton = true;
        return when(xcCombo, c);
    }
    if (kind == u"edit") {
        // Only an edit with a border has a frame to skin.
        const bool framed = w->frameGeometry().size() != w->contentsRect().size();
        return InSet(on, xcEdit) && framed ? Pick(TSkinKind::Edit) : Handled();
    }
    if (kind == u"radiobutton")
        return when(xcRadioButton, Pick(TSkinKind::RadioButton));
    if (kind == u"panel")
        return when(xcPanel, Pick(TSkinKind::Box, true));
    if (kind == u"trackbar")
        return when(xcButton, Pick(TSkinKind::TrackBar));
    if (kind == u"button")
        return when(xcButton, Pick(TSkinKind::Button));
    if (kind == u"datetimepicker")
        return when(xcCombo, Pick(TSkinKind::DateTime));
    if (kind == u"bitbtn") {
        // The one class of this kind that draws its own glyph and drop-down
        // part: unless it is a drop-down button, it takes the menu button's
        // skinner (face and caption, with the drop arrow where it has a menu).
        const bool cxButton = AsciiLower(cls) == u"tcxbutton"
                              && GetEnumPropByName(w, "Kind") != u"cxbkDropDownButton";
        return when(xcButton, Pick(cxButton ? TSkinKind::MenuButton : TSkinKind::BitButton));
    }
    if (kind == u"pngbitbtn" || kind == u"pngspeedbutton") {
        TSkinChoice c = Pick(kind == u"pngbitbtn" ? TSkinKind::BitButton : TSkinKind::SpeedButton);
        c.picField = u"PngImage"_s;
        return when(xcButton, c);
    }
    if (kind == u"menubtn")
        return when(xcButton, Pick(TSkinKind::MenuButton));
    if (kind == u"speedbutton")
        return when(xcSpeedButton, Pick(TSkinKind::SpeedButton));
    if (kind == u"tab")
        return HasTab(sd) ? Pick(TSkinKind::Tab) : Handled();
    if (kind == u"progress")
        return when(xcProgress, Pick(TSkinKind::Progress));
    if (kind == u"scrollbar") {
        TSkinChoice c = Pick(TSkinKind::Scrollbar);
        c.children = true;
        return when(xcScrollbar, c);
    }
    if (kind == u"singlescrollbar")
        return when(xcScrollbar, Pick(TSkinKind::Scrollbar, false, 1));
    if (kind == u"embedscrollbar") {
        TSkinChoice c = Handled();
        c.embedScrollbars = true;
        return c;
    }
    if (kind == u"container") {
        TSkinChoice c = Handled();
        c.children = true;
        return c;
    }
    if (kind == u"groupbox")
        return when(xcGroupBox, Pick(TSkinKind::GroupBox, true));
    if (kind == u"advpagecontrol")
        return when(xcTab, Pick(TSkinKind::AdvPage, true, 4));
    if (kind == u"checkbox")
        return when(xcCheckBox, Pick(TSkinKind::CheckBox));
    if (kind == u"radiogroup" || kind == u"checkgroup") {
        TSkinChoice c = Pick(TSkinKind::GroupBox, true);
        c.children = true;
        return when(kind == u"radiogroup" ? xcGroupBox : xcPanel, c);
    }
    // A kind that is not known here leaves the class unskinned; the Qt rules are not tried for it.
    return Handled();
}

} // namespace

TSkinChoice ChooseSkinner(const QWidget *w, const TSkinData &sd)
{
    if (TagOf(w) == sd.DisableTag)
        return Handled();
    // The nearest mapped class wins, since the chain runs from derived to base. For TFancy, TBase,
    // QPushButton the first two are looked up and the loop stops at the third.
    for (const QString &cls : WidgetClassChain(w)) {
        // Qt's own classes are reached through the rules below; the map is for
        // the classes of the program and of other libraries.
        if (cls.startsWith(u'Q') && cls.size() > 1 && cls.at(1).isUpper())
            break;
        const QString kind = sd.Skin3rdKind(cls);
        if (!kind.isEmpty())
            return FromClassMap(w, cls, kind, sd);
    }
    const TSkinControlTypes on = sd.SkinControls;
    const auto when = [&](int sw, TSkinChoice c) { return InSet(on, sw) ? c : Handled(); };

    if (Is(w, "QTabWidget") || Is(w, "QTabBar")) {
        if (!HasTab(sd))
            return Handled();
        // One of the two classes matched above, so a failed cast to QTabWidget leaves QTabBar and
        // makes the static_cast below valid.
        const auto *tabs = qobject_cast<const QTabWidget *>(w);
        if (!tabs) {
            // A bar of its own whose tabs hang below a client area is a tab
            // set; it is painted from the tab picture alone.
            const QTabBar::Shape shape = static_cast<const QTabBar *>(w)->shape();
            if (shape == QTabBar::RoundedSouth || shape == QTabBar::TriangularSouth)
                return sd.tab->Map.isNull() ? Handled() : Pick(TSkinKind::Tab31);
            return Pick(TSkinKind::Tab, false, 2);
        }
        return tabs->documentMode() ? Pick(TSkinKind::TabBtn) : Pick(TSkinKind::Tab);
    }
    if (IsTabPage(w))
        return HasTab(sd) ? Pick(TSkinKind::TabSheet) : Handled();
    if (Is(w, "QCheckBox"))
        return when(xcCheckBox, Pick(TSkinKind::CheckBox));
    // Has to come before the spin box rule, because QDateTimeEdit is a QAbstractSpinBox too.
    if (Is(w, "QDateTimeEdit")) {
        const auto *d = static_cast<const QDateTimeEdit *>(w);
        // Without a calendar popup, or with a time-only format such as hh:mm, there is no date
        // drop-down and the control is skinned as an edit.
        const bool upDown = !d->calendarPopup() || !d->displayedSections().testAnyFlags(QDateTimeEdit::DateSections_Mask);
        return when(xcEdit, Pick(upDown ? TSkinKind::Edit : TSkinKind::DateTime));
    }
    if (Is(w, "QAbstractSpinBox"))
        return when(xcSpin, Pick(TSkinKind::UpDown));
    if (Is(w, "QGroupBox")) {
        TSkinChoice c = Pick(TSkinKind::GroupBox);
        c.children = true;
        return when(xcPanel, c);
    }
    if (Is(w, "QRadioButton"))
        return when(xcRadioButton, Pick(TSkinKind::RadioButton));
    if (Is(w, "QToolBar"))
        return when(xcToolbar, Pick(TSkinKind::Box));
    if (Is(w, "QStatusBar"))
        return when(xcStatusBar, Pick(TSkinKind::StatusBar));
    if (Is(w, "QProgressBar"))
        return when(xcProgress, Pick(TSkinKind::Progress));
    if (Is(w, "QComboBox"))
        return when(xcCombo, Pick(TSkinKind::ComBox));
    if (Is(w, "QPushButton")) {
        // A push button that drops a menu is the menu button; one with a
        // picture is the bit button, and without its switch it stays
        // unskinned rather than falling back to the plain button.
        if (static_cast<const QPushButton *>(w)->menu())
            return when(xcButton, Pick(TSkinKind::MenuButton));
        if (!static_cast<const QPushButton *>(w)->icon().isNull())
            return when(xcBitBtn, Pick(TSkinKind::BitButton));
        return when(xcButton, Pick(TSkinKind::Button));
    }
    if (Is(w, "QToolButton")) {
        const auto *tool = static_cast<const QToolButton *>(w);
        if (tool->menu() || tool->popupMode() == QToolButton::MenuButtonPopup)
            return when(xcButton, Pick(TSkinKind::MenuButton));
        return when(xcSpeedButton, Pick(TSkinKind::SpeedButton));
    }
    if (Is(w, "QSlider"))
        return when(xcTrackBar, Pick(TSkinKind::TrackBar));
    if (Is(w, "TEcCustomPanel") && !w->isWindow()) {
        TSkinChoice c = Pick(TSkinKind::Box, true);
        c.children = true;
        return when(xcPanel, c);
    }
    // The match is exact because labels, scroll areas and other widgets derive from QFrame and
    // would turn into boxes.
    if (Exactly(w, "QFrame")) {
        TSkinChoice c = Pick(TSkinKind::Box, true);
        c.children = true;
        return when(xcPanel, c);
    }
    // QListWidget is a QListView, so the check list has to be tested before the view rule.
    if (Is(w, "QListWidget") && w->property("checkList").toBool())
        return when(xcScrollbar, Pick(TSkinKind::CheckList));
    if (Is(w, "QListView") || Is(w, "QTreeView") || Is(w, "QTableView"))
        return when(xcScrollbar, Pick(Is(w, "QListView") || Is(w, "QTreeView") ? TSkinKind::ListView : TSkinKind::Scrollbar));
    // Takes the scroll areas the view rules left over, such as QTextEdit and QScrollArea.
    if (Is(w, "QAbstractScrollArea") && !Is(w, "QMdiArea"))
        return when(xcScrollbar, Pick(TSkinKind::Scrollbar));
    if (Is(w, "QLineEdit"))
        return when(xcEdit, Pick(TSkinKind::Edit));
    // No switch gates this rule, so such a dialog becomes a box whatever SkinControls holds.
    if (Is(w, "QDialog") && w->parentWidget()) {
        TSkinChoice c = Pick(TSkinKind::Box, true);
        c.children = true;
        return c;
    }
    return {};
}

// Parenting the skinner to the control lets Qt delete it along with the widget. Construction only
// registers it; the widget's look and events are left alone until Init.
TSkinControl::TSkinControl(QWidget *control, const TSkinChoice &choice, TSkinControlList *list)
    : QObject(control), fcontrol(control), fchoice(choice), flist(list)
{
    if (flist && flist->AddControlList(this))
        flist = nullptr; // listed already: leaving must not drop the other entry
}

// Puts a living widget back as it was; once the widget is gone, only the list entry is left to
// remove. After Unsubclass fskinned is false, so Restore does not run twice, but the event filter
// and hover attribute are still undone here.
TSkinControl::~TSkinControl()
{
    if (fcontrol) {
        fcontrol->removeEventFilter(this);
        if (fskinned)
            Restore();
        if (fInited)
            fcontrol->setAttribute(Qt::WA_Hover, fhadHover);
    }
    if (flist)
        flist->DeleteControl(this);
}

// Takes effect once. The old palette, style and hover flag have to be read before Apply changes
// them, since Restore has nothing else to go by.
void TSkinControl::Init(const QColor &face, QStyle *style)
{
    if (fInited || !fcontrol)
        return;
    fInited = true;
    fface = face;
    fstyle = StyleFor(style);
    // WA_SetPalette tells a palette set on the widget from an inherited one. Putting an inherited
    // one back as a fixed copy would cut the widget off from later palette changes of its parent.
    fhadPalette = fcontrol->testAttribute(Qt::WA_SetPalette);
    foldPalette = fcontrol->palette();
    fhadStyle = fcontrol->testAttribute(Qt::WA_SetStyle);
    foldStyle = fcontrol->style();
    fhadHover = fcontrol->testAttribute(Qt::WA_Hover);
    fcontrol->installEventFilter(this);
    // Qt sends HoverEnter and HoverLeave only to widgets with this attribute, and eventFilter
    // takes the hot state from them.
    fcontrol->setAttribute(Qt::WA_Hover);
    fskinned = true;
    Apply();
}

// Also runs again on a skin change, so it must not save the old look: that would record the skin's
// own palette and style as the originals.
void TSkinControl::Apply()
{
    if (fchoice.newColor && fface.isValid()) {
        QPalette p = fcontrol->palette();
        p.setColor(QPalette::Window, fface);
        p.setColor(QPalette::Button, fface);
        fcontrol->setPalette(p);
    }
    if (fstyle)
        fcontrol->setStyle(fstyle);
    Applied();
    fcontrol->update();
}

void TSkinControl::Restore()
{
    // A style set by someone else in the meantime is left in place. A null style makes the widget
    // follow the application's style again.
    if (fstyle && fcontrol->style() == fstyle)
        fcontrol->setStyle(fhadStyle ? foldStyle.data() : nullptr);
    // Tests the same condition as Apply, so a palette the skin did not change is not touched. An
    // empty QPalette brings inheritance back.
    if (fchoice.newColor && fface.isValid())
        fcontrol->setPalette(fhadPalette ? foldPalette : QPalette());
    Restored();
    fcontrol->update();
}

// Clears fskinned first, so eventFilter is already passive while Restore changes the style and
// palette.
void TSkinControl::Unsubclass()
{
    if (!fskinned)
        return;
    fskinned = false;
    if (fcontrol)
        Restore();
}

// Turns the skin off and on while the skinner stays attached. Does nothing before Init or when the
// state is already the wanted one.
void TSkinControl::SetSkinned(bool on)
{
    if (!fInited || on == fskinned || !fcontrol)
        return;
    fskinned = on;
    if (on) {
        // The program may have set a palette or style while the skin was off, so the originals are
        // read anew.
        fhadPalette = fcontrol->testAttribute(Qt::WA_SetPalette);
        foldPalette = fcontrol->palette();
        fhadStyle = fcontrol->testAttribute(Qt::WA_SetStyle);
        foldStyle = fcontrol->style();
        Apply();
    } else {
        Restore();
    }
}

// Gives 1 for normal, 2 pressed, 3 disabled, 4 hot and 5 focused or default. The order of the
// tests sets the precedence: a pressed button under the mouse gives 2, and disabled comes last so
// that it overrides the rest.
int TSkinControl::Frame() const
{
    if (!fcontrol)
        return 1;
    const auto *button = qobject_cast<const QAbstractButton *>(fcontrol.data());
    int frame = 1;
    if ((fstate & Pressed) || (button && button->isDown()))
        frame = 2;
    else if (fstate & Hot)
        frame = 4;
    else if (fcontrol->hasFocus()
        || (qobject_cast<const QPushButton *>(fcontrol.data()) && static_cast<const QPushButton *>(fcontrol.data())->isDefault()))
        frame = 5;
    if (!fcontrol->isEnabled())
        frame = 3;
    return frame;
}

// The face colour is refreshed even while the skin is off, so a later SetSkinned(true) applies the
// current one.
void TSkinControl::SkinChange()
{
    if (!fInited || !fcontrol)
        return;
    if (flist)
        fface = flist->Face();
    if (fskinned)
        Apply();
}

const TSkinData *TSkinControl::SkinData() const
{
    return flist ? flist->SkinData() : nullptr;
}

bool TSkinControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != fcontrol || !fskinned)
        return false;
    const int before = fstate;
    switch (event->type()) {
    case QEvent::Paint:
        if (CanPaint()) {
            QPainter p(fcontrol);
            p.setFont(fcontrol->font());
            p.setPen(fcontrol->palette().color(fcontrol->foregroundRole()));
            DrawControl(p, fcontrol->rect());
            return true; // the skin paints the whole control
        }
        // The event goes on, and the widget paints itself.
        return false;
    case QEvent::Enter:
    case QEvent::HoverEnter:
        fstate |= Hot;
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        fstate &= ~Hot;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            fstate |= Pressed;
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            fstate &= ~Pressed;
        break;
    case QEvent::KeyPress:
        // A held key sends repeated release and press events; following them would make the
        // pressed frame flicker.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
            fstate |= Pressed;
        break;
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
            fstate &= ~Pressed;
        break;
    // The matching key release goes to whichever widget has the focus by then, so without this
    // Pressed could stick.
    case QEvent::FocusOut:
        fstate &= ~Pressed;
        fcontrol->update();
        break;
    // Focus and enabled state are not part of fstate, so the comparison below would miss them,
    // though Frame depends on both.
    case QEvent::FocusIn:
    case QEvent::EnabledChange:
        fcontrol->update();
        break;
    default:
        break;
    }
    if (fstate != before)
        fcontrol->update();
    return false; // the widget handles every event itself
}

// CreateSkinner initialises the skinners made after this call. Those made earlier are not touched
// here and still need their Init.
void TSkinControlList::StartSkinning(QStyle *style)
{
    fstarted = true;
    fstyle = style;
}

// Without a skin the colour is invalid, which Apply takes as a sign to leave the palette alone.
QColor TSkinControlList::Face() const
{
    return fsd ? SkinColor(*fsd, scButtonFace) : QColor();
}

// The TSkinControl constructor lists the skinner and parents it to w, so a caller need not keep
// the returned pointer.
TSkinControl *TSkinControlList::CreateSkinner(QWidget *w, const TSkinChoice &c)
{
    TSkinControl *s = nullptr;
    switch (c.kind) {
    case TSkinKind::Button: s = new TSkinButton(w, c, this); break;
    case TSkinKind::BitButton: s = new TSkinBitButton(w, c, this); break;
    case TSkinKind::MenuButton: s = new TSkinMenuButton(w, c, this); break;
    case TSkinKind::SpeedButton: s = new TSkinSpeedButton(w, c, this); break;
    case TSkinKind::CheckBox: s = new TSkinCheckBox(w, c, this); break;
    case TSkinKind::RadioButton: s = new TSkinRadioButton(w, c, this); break;
    case TSkinKind::Progress: s = new TSkinProgress(w, c, this); break;
    case TSkinKind::TrackBar: s = new TSkinTrackBar(w, c, this); break;
    case TSkinKind::StatusBar: s = new TSkinStatusBar(w, c, this); break;
    case TSkinKind::GroupBox: s = new TSkinGroupBox(w, c, this); break;
    case TSkinKind::Box:
        s = Is(w, "QToolBar") ? new TSkinToolBar(w, c, this) : new TSkinBox(w, c, this);
        break;
    default:
        // A kind that gets no skinner here either falls back to the base class, which still
        // applies face colour and style and tracks the state.
        s = NewComplexSkinner(w, c, this);
        if (!s)
            s = new TSkinControl(w, c, this);
        break;
    }
    if (fstarted)
        s->Init(Face(), fstyle);
    return s;
}

// Makes the form a box without asking ChooseSkinner, then walks its children. The walk also runs
// for a form already skinned, which picks up controls added since.
void TSkinControlList::InitNestform(QWidget *nested)
{
    if (!fsd || !nested || TagOf(nested) == fsd->DisableTag)
        return;
    if (!IsSkinned(nested)) {
        TSkinChoice c;
        c.kind = TSkinKind::Box;
        c.newColor = true;
        c.handled = true;
        CreateSkinner(nested, c);
    }
    AddChildControls(nested);
}

void TSkinControlList::SkinChange()
{
    // A skinner may leave the list during the loop, so a copy is walked, and the test below skips
    // entries that are gone and may be deleted.
    const QList<TSkinControl *> controls = fcontrols;
    for (TSkinControl *c : controls)
        if (fcontrols.contains(c))
            c->SkinChange();
}

void TSkinControlList::InitControls(QWidget *root)
{
    // Children before their parents' later siblings, in creation order.
    for (QWidget *w : root->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        AddComp(w);
}

void TSkinControlList::AddChildControls(QWidget *w)
{
    for (QWidget *child : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        AddComp(child);
}

// Attaches one widget and goes on into its children where they are controls in their own right.
// From a tab widget the walk passes through the inner QStackedWidget, which matches no rule, to
// the pages, which become tab sheets, and on to their controls. A repeated call gives no widget a
// second skinner.
void TSkinControlList::AddComp(QWidget *w)
{
    if (!fsd || !w)
        return;
    if (TagOf(w) == fsd->DisableTag) {
        // A tagged group keeps its buttons unskinned too.
        const QString cls = WidgetClassChain(w).join(u' ').toLower();
        // The tag stays on the children as a property, so a later AddComp on one of them stops as
        // well.
        if (Is(w, "QGroupBox") || cls.contains(u"radiogroup") || cls.contains(u"checkgroup"))
            for (QWidget *child : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                child->setProperty("tag", fsd->DisableTag);
        return;
    }
    // A skinned control is not attached again, but its container's controls
    // added since the last walk still are.
    if (!w->parentWidget())
        return;
    if (Is(w, "QTabBar") && qobject_cast<const QTabWidget *>(w->parentWidget()))
        return; // painted with its page control
    TSkinControl *chosen = nullptr;
    // A widget already skinned is not offered again, since the callback could make a second
    // skinner for it.
    if (fsd->OnSkinControl && !IsSkinned(w)) {
        // The program may pick the skinner itself (one the rules never give,
        // such as TSkinScControl for a scroll bar of its own); the rules are
        // then skipped.
        const QString cls = QString::fromLatin1(w->metaObject()->className()).toUpper();
        fsd->OnSkinControl(this, fsd, w->window(), w, cls, chosen);
        if (chosen && fstarted)
            chosen->Init(Face(), fstyle);
    }
    const TSkinChoice c = chosen ? TSkinChoice{} : ChooseSkinner(w, *fsd);
    if (c.embedScrollbars) {
        // A control of another library whose scrolling parts are child
        // controls of their own: those get the scroll bars, nothing else
        // does (nothing at all without the scroll-bar switch).
        if (InSet(fsd->SkinControls, xcScrollbar))
            for (QWidget *child : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (Is(child, "QAbstractScrollArea") && TagOf(child) != fsd->DisableTag && !IsSkinned(child))
                    CreateSkinner(child, Pick(TSkinKind::Scrollbar));
        return;
    }
    // These children are skinned before the control itself, and the second walk below is skipped
    // for them.
    if (c.children)
        AddChildControls(w);
    if (c.kind != TSkinKind::None && !IsSkinned(w))
        CreateSkinner(w, c);
    // Plain containers, group boxes and page controls hold designed controls
    // of their own; the parts inside complex controls (a combo box's edit, a
    // view's scroll bars) are painted by their owner's skinner. A control
    // whose skinner the program picked counts as plain.
    const bool container = c.kind == TSkinKind::None ? !IsComplex(w)
                                                     : c.kind == TSkinKind::Tab || c.kind == TSkinKind::TabBtn
            || c.kind == TSkinKind::AdvPage || c.kind == TSkinKind::TabSheet;
    // A group box whose switch is off comes back with kind None and is not complex, so the
    // controls inside it are still reached. An unskinned combo box is complex, so its edit is left
    // alone.
    if (container && !c.children)
        AddChildControls(w);
    // The inner widget sits in the viewport, which the walk above does not enter because a scroll
    // area is complex.
    if (const auto *area = qobject_cast<const QScrollArea *>(w); area && area->widget())
        AddComp(area->widget());
}

// True means the skinner was listed before, false that it has just been added; the constructor
// depends on this sense.
bool TSkinControlList::AddControlList(TSkinControl *c)
{
    if (fcontrols.contains(c))
        return true;
    fcontrols.append(c);
    return false;
}

// Only compares pointers and accepts one that is not listed, so a skinner can call it from its
// destructor.
void TSkinControlList::DeleteControl(TSkinControl *c)
{
    const qsizetype i = fcontrols.lastIndexOf(c);
    if (i >= 0)
        fcontrols.removeAt(i);
}

void TSkinControlList::FreeControls()
{
    while (!fcontrols.isEmpty()) {
        // Taking the entry out first means the loop ends whatever the destructor does to the list.
        TSkinControl *c = fcontrols.takeFirst();
        c->Detach();
        // Has to run before delete: by the time the base destructor could restore the widget, the
        // derived part of the skinner is gone.
        c->Unsubclass();
        delete c;
    }
}

// Looks in this list alone, so a widget skinned through another list gives false.
bool TSkinControlList::FreeControl(const QWidget *w)
{
    TSkinControl *c = SkinnerOf(w);
    if (!c)
        return false;
    fcontrols.removeOne(c);
    c->Detach();
    c->Unsubclass();
    delete c;
    return true;
}

// Skinners are QObject children of their control, so one that another list holds is found among
// w's children.
bool TSkinControlList::IsSkinned(const QWidget *w) const
{
    if (SkinnerOf(w))
        return true;
    // A skinner of another window's list (a nested form reached twice).
    for (QObject *o : w->children())
        if (auto *c = dynamic_cast<TSkinControl *>(o); c && c->control() == w)
            return true;
    return false;
}

TSkinControl *TSkinControlList::SkinnerOf(const QWidget *w) const
{
    for (TSkinControl *c : fcontrols)
        if (c->control() == w)
            return c;
    return nullptr;
}

} // namespace vq::skin
