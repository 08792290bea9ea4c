// SPDX-License-Identifier: GPL-3.0-or-later
// Which control skinner each widget of a skinned window gets, and the list of
// attached skinners a form skinner keeps. The decision is a pure function of
// the widget's class (its QMetaObject class names), its "tag" property, the
// skin data's switches and its class map, so that it can be checked without
// painting anything.
#pragma once

#include <QList>
#include <QColor>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <memory>

class QPainter;
class QRect;
class QStyle;
class QWidget;

namespace vq::skin {

class TSkinData;
class TSkinControlList;

enum class TSkinKind {
    None, Tab, TabBtn, TabSheet, CheckBox, RadioButton, UpDown, GroupBox, Box, StatusBar, Progress,
    ComBox, Edit, DateTime, Scrollbar, ListView, CheckList, Button, BitButton, SpeedButton,
    MenuButton, TrackBar, AdvPage, Tab31, ScControl
};
const char *SkinKindName(TSkinKind kind);

struct TSkinChoice {
    TSkinKind kind = TSkinKind::None;
    int variant = 0;           // the skinner's kind selector
    bool newColor = false;     // the widget takes the skin's ButtonFace while skinned
    bool children = false;     // the widget's child controls go through the rules first
    bool hasButton = false;
    QString picField;
    bool handled = false;      // a rule or the class map matched (even without a skinner)
    bool embedScrollbars = false; // the widget's scrolling child controls get scroll-bar skinners
};

// The class names a widget answers to, most derived first ("QPushButton",
// "QAbstractButton", "QWidget"...).
QStringList WidgetClassChain(const QWidget *w);

// Which skinner `w` gets under `sd`. Nothing for a widget carrying the disable
// tag; the caller handles what that tag passes on to a group's children.
TSkinChoice ChooseSkinner(const QWidget *w, const TSkinData &sd);

// A skinner attached to one widget: it watches the widget's events through an
// event filter (never swallowing input, so the widget's own signals are the
// same skinned or not), tracks the state its frames are drawn from, and gives
// the widget the skin's colours and style while skinned, restoring exactly
// what the widget had (its own palette and style, or none) when it leaves.
class TSkinControl : public QObject
{
public:
    enum State { Hot = 1, Pressed = 2 };

    // Registers itself with `list`, which it leaves when destroyed (with its
    // control or by the list).
    TSkinControl(QWidget *control, const TSkinChoice &choice, TSkinControlList *list);
    ~TSkinControl() override;
    void Detach() { flist = nullptr; }
    QWidget *control() const { return fcontrol; }
    const TSkinChoice &choice() const { return fchoice; }
    TSkinKind kind() const { return fchoice.kind; }

    // Starts skinning; a second call does nothing. `face` is the colour the
    // widget's background takes when the choice asks for the skin colour;
    // `style` (may be null) paints the widget while skinned.
    void Init(const QColor &face, QStyle *style);
    // Switches skinning off and gives the widget back its palette and style.
    void Unsubclass();
    // Switches skinning on or off again without leaving the widget.
    void SetSkinned(bool on);
    bool Skinned() const { return fskinned; }
    int state() const { return fstate; }
    // The button-like frame for the current state: 1 normal, 2 pressed,
    // 3 disabled (wins), 4 hot, 5 focused or default (push buttons only).
    int Frame() const;
    // The skin's content changed: the new face colour, a repaint.
    virtual void SkinChange();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    const TSkinData *SkinData() const;
    // For skinners that paint through a style of their own and give it to
    // the widgets inside their control as well: the style used instead of
    // the one Init is given, and the moments the skin is put on and taken
    // off (Restored is not reached from the destructor: a skinner that
    // applied something restores it in its own destructor).
    virtual QStyle *StyleFor(QStyle *given) { return given; }
    virtual void Applied() {}
    virtual void Restored() {}
    // A skinner that paints the whole control says so here (its element is
    // there); the widget's own painting is then skipped while skinned.
    virtual bool CanPaint() const { return false; }
    // Paints the control into its whole rectangle.
    virtual void DrawControl(QPainter &, const QRect &) {}

private:
    void Apply();
    void Restore();
    QPointer<QWidget> fcontrol;
    TSkinChoice fchoice;
    TSkinControlList *flist;
    int fstate = 0;
    bool fInited = false;
    bool fskinned = false;
    QColor fface;
    QPointer<QStyle> fstyle;
    // What the widget had before skinning.
    bool fhadPalette = false;
    QPalette foldPalette;
    bool fhadHover = false;
    bool fhadStyle = false;
    QPointer<QStyle> foldStyle;
};

// The attached skinners of one window, in attachment order.
class TSkinControlList
{
public:
    explicit TSkinControlList(const TSkinData *sd) : fsd(sd) {}
    ~TSkinControlList() { FreeControls(); }

    // Skinners attached from now on start skinning at once, with the skin's
    // face colour and `style` (may be null).
    void StartSkinning(QStyle *style = nullptr);
    bool Started() const { return fstarted; }
    QColor Face() const;
    // Attaches skinners to every widget below `root`; widgets already holding
    // one (of this list or another) are left alone, so calling it again adds
    // only new widgets.
    void InitControls(QWidget *root);
    // A frame or form embedded into the window: its own colour becomes the
    // skin's face, its controls are attached.
    void InitNestform(QWidget *nested);
    // The skin's content changed: every skinner re-skins itself.
    void SkinChange();
    void AddComp(QWidget *w);
    void AddChildControls(QWidget *w);
    // True when the skinner was in the list already; otherwise appended.
    bool AddControlList(TSkinControl *c);
    void DeleteControl(TSkinControl *c);
    void FreeControls();
    // Gives w its own look back and frees its skinner; false when w has none here.
    bool FreeControl(const QWidget *w);
    bool IsSkinned(const QWidget *w) const;
    TSkinControl *SkinnerOf(const QWidget *w) const;
    const QList<TSkinControl *> &Controllist() const { return fcontrols; }
    const TSkinData *SkinData() const { return fsd; }

private:
    // The skinner of a choice's kind, listed and (once started) skinning.
    TSkinControl *CreateSkinner(QWidget *w, const TSkinChoice &c);
    const TSkinData *fsd;
    QList<TSkinControl *> fcontrols;
    bool fstarted = false;
    QPointer<QStyle> fstyle;
};

} // namespace vq::skin
