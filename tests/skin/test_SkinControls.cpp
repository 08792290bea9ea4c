// SPDX-License-Identifier: GPL-3.0-or-later
// The control skinners: attached by the form skinner, the frame each state
// shows, the same signals skinned or not, and everything given back.
#include "ActiveSkinFixture.h"
#include "WaitUntil.h"
#include "SkinData.h"
#include "SkinFixtures.h"
#include "WinSkinAttach.h"
#include "WinSkinButtons.h"
#include "WinSkinDraw.h"
#include "WinSkinForm.h"
#include "WinSkinManage.h"
#include "WinSkinPanels.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEnterEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionGroupBox>
#include <QStyleOptionSlider>
#include <QMenu>
#include <QMetaMethod>
#include <QPainter>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using namespace vq::skin;
using namespace vq::skin::test;
using namespace Qt::StringLiterals;

// The two grey tones have to match the ButtonFace default and the ButtonShadow line in
// ControlSkin(). The pixel checks compare exact colours, so changing one place alone makes the
// tests fail.
constexpr QRgb Face = qRgb(200, 200, 200);
constexpr QRgb Shadow = qRgb(128, 128, 128);
// Strips: 1 button, 2 check, 3 radio, 4 progress, 5 status bar, 6 extra
// images, 7 track channel, 8 track thumb.
enum { sButton = 1, sCheck, sRadio, sProgress, sStatus, sExtra, sTrack, sThumb };

// Builds a complete skin in memory: the ini text first, then the pictures it names. The two frame
// counts go both into the text and into the strips, so what the skin declares and what the bitmap
// holds agree. The face colour is a parameter so that a second skin can differ from the first in
// that colour alone.
QByteArray ControlSkin(int checkFrames = 12, int radioFrames = 8, const QString &face = u"200,200,200"_s)
{
    SkinBuilder b;
    b.text(uR"([TitlebarSkin]
SkinName=controls
[Colours]
ButtonFace=%1
ButtonShadow=128,128,128
[Buttons]
Bitmap=button.bmp
CheckButton=check.bmp
CheckButtonFrame=%2
RadioButton=radio.bmp
RadioButtonFrame=%3
[Progress]
Bitmap=progress.bmp
[StatusBarEdges]
Image=status.bmp
[ExtraImages]
Image=extra.bmp
[Track]
Image=track.bmp
[Trackbar.ThumbHorz]
Image=thumb.bmp
)"_s.arg(face).arg(checkFrames).arg(radioFrames));
    // frameStrip() takes the strip number, the number of frames and the size of one frame. The
    // strip number must be the one later given to frameColour(), which is how a test recognises
    // the frame it reads back.
    b.bitmap(u"button.bmp"_s, frameStrip(sButton, 5, 12, 12));
    b.bitmap(u"check.bmp"_s, frameStrip(sCheck, checkFrames, 13, 13));
    b.bitmap(u"radio.bmp"_s, frameStrip(sRadio, radioFrames, 13, 13));
    b.bitmap(u"progress.bmp"_s, frameStrip(sProgress, 2, 10, 10));
    b.bitmap(u"status.bmp"_s, frameStrip(sStatus, 3, 10, 10));
    b.bitmap(u"extra.bmp"_s, frameStrip(sExtra, 5, 10, 10));
    b.bitmap(u"track.bmp"_s, frameStrip(sTrack, 1, 12, 4));
    b.bitmap(u"thumb.bmp"_s, frameStrip(sThumb, 5, 8, 14));
    return b.build();
}

// A solid pure red picture, so one exact pixel comparison is enough to show that an icon was
// painted on a button.
QPixmap RedIcon()
{
    QPixmap pm(8, 8);
    pm.fill(Qt::red);
    return pm;
}

// Sends the event straight to the widget, so the hover state does not depend on where the real
// pointer rests. QApplication clears the under-mouse attribute while it delivers a Leave event and
// sets it for an Enter event.
void Leave(QWidget *w)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
}

void Enter(QWidget *w)
{
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(w, &enter);
}

// grab() paints the widget and its children afresh into a pixmap, so the colour read is that of
// the current state and no paint event has to be awaited. The point is in widget coordinates and
// equals the image pixel only at a device pixel ratio of 1.
QRgb At(QWidget *w, QPoint p) { return w->grab().toImage().pixel(p); }

// Counts the skinners hanging directly under a control. This relies on a skinner being a QObject
// child of the control it serves. Skinners of nested controls are not counted, because children()
// does not descend.
int SkinnersOf(const QWidget *w)
{
    int n = 0;
    for (QObject *o : w->children())
        if (dynamic_cast<TSkinControl *>(o))
            ++n;
    return n;
}

// ---------------------------------------------------------------------------
// Attached by the form skinner

class SkinControlsForm : public ActiveSkinTest
{
protected:
    void SetUp() override { activate(ControlSkin()); }
    // Answers with the kind of skinner the named control has. The failures have texts of their
    // own: "no form" when the window is not skinned, "missing" when the name is not found, and "-"
    // when the control exists without a skinner. A failed comparison therefore shows which step
    // went wrong.
    QString kindOf(QWidget *window, const char *name)
    {
        TSkinForm *f = manager->FindForm(window);
        if (!f || !f->Controllist())
            return u"no form"_s;
        auto *w = window->findChild<QWidget *>(QString::fromLatin1(name));
        if (!w)
            return u"missing"_s;
        const TSkinControl *c = f->Controllist()->SkinnerOf(w);
        return QString::fromLatin1(c ? SkinKindName(c->kind()) : "-");
    }
};

// A window with a sample of the controls to be skinned, each under an object name that kindOf()
// looks up. The names must stay in step with the table in the test that follows.
struct Dialog : QDialog {
    // Adding to the layout also makes the dialog the parent, so the dialog owns and deletes the
    // control.
    QWidget *put(QWidget *w, const char *name)
    {
        w->setObjectName(QString::fromLatin1(name));
        layout()->addWidget(w);
        return w;
    }
    Dialog()
    {
        // The layout has to exist before the first put(), which calls layout() without checking it
        // for null.
        new QVBoxLayout(this);
        put(new QPushButton(u"确定"_s), "button");
        put(new QPushButton(RedIcon(), u"打开"_s), "bitbtn");
        auto *menuButton = new QPushButton(u"更多"_s);
        menuButton->setMenu(new QMenu(menuButton));
        put(menuButton, "menubtn");
        auto *speed = new QToolButton;
        speed->setAutoRaise(true);
        put(speed, "speed");
        auto *dropTool = new QToolButton;
        // No menu is set here. The popup mode alone is what makes the test expect a menu button.
        dropTool->setPopupMode(QToolButton::MenuButtonPopup);
        put(dropTool, "droptool");
        put(new QCheckBox(u"保存"_s), "check");
        put(new QRadioButton(u"短信"_s), "radio");
        put(new QProgressBar, "progress");
        put(new QSlider(Qt::Horizontal), "slider");
        put(new QStatusBar, "status");
        auto *group = new QGroupBox(u"选项"_s);
        auto *gl = new QVBoxLayout(group);
        // This check box is a child of the group, not of the dialog, so it gets its skinner only
        // if the walk over the controls goes down into containers.
        auto *inGroup = new QCheckBox(u"彩信"_s);
        inGroup->setObjectName(u"inGroup"_s);
        gl->addWidget(inGroup);
        put(group, "group");
        auto *panel = new QFrame;
        panel->setObjectName(u"panel"_s);
        put(panel, "panel");
        auto *tagged = new QPushButton(u"系统"_s);
        // The tag value 99 marks a control to be left alone: the test expects "-" for it, although
        // it is an ordinary push button.
        tagged->setProperty("tag", 99);
        put(tagged, "tagged");
    }
};

TEST_F(SkinControlsForm, TheFormSkinnerAttachesEveryControlAndGivesEverythingBack)
{
    Dialog dlg;
    auto *panel = dlg.findChild<QFrame *>(u"panel"_s);
    // The panel gets a colour of its own before it is skinned. Once the skin is off, yellow proves
    // that the saved palette came back; a reset to the default palette would show another colour.
    QPalette own = panel->palette();
    own.setColor(QPalette::Window, Qt::yellow);
    panel->setPalette(own);
    auto *check = dlg.findChild<QCheckBox *>(u"check"_s);
    // Style and window colour are recorded before the dialog is shown, because showing it is what
    // brings the skin in.
    QStyle *appStyle = check->style();
    const QColor dialogColour = dlg.palette().color(QPalette::Window);
    showActive(&dlg);
    ASSERT_NE(manager->FindForm(&dlg), nullptr);
    const struct { const char *name, *kind; } table[] = {
        {"button", "button"}, {"bitbtn", "bitbutton"}, {"menubtn", "menubutton"}, {"speed", "speedbutton"},
        {"droptool", "menubutton"}, {"check", "checkbox"}, {"radio", "radiobutton"}, {"progress", "progress"},
        {"slider", "trackbar"}, {"status", "statusbar"}, {"group", "groupbox"}, {"inGroup", "checkbox"},
        {"panel", "box"}, {"tagged", "-"},
    };
    for (const auto &row : table)
        EXPECT_EQ(kindOf(&dlg, row.name), QString::fromLatin1(row.kind)) << row.name;
    // The window and the panel take the skin's face colour.
    EXPECT_EQ(dlg.palette().color(QPalette::Window), QColor(Face));
    // The panel's own yellow has to give way while the skin is on. A plain QFrame does not paint
    // its palette background by itself, so the colour is visible only with autoFillBackground set.
    EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(Face));
    EXPECT_TRUE(panel->autoFillBackground());

    // A control added to the shown window gets its skinner; walking again
    // never gives a control a second one.
    auto *late = new QCheckBox(u"新"_s, dlg.findChild<QGroupBox *>(u"group"_s));
    late->setObjectName(u"late"_s);
    late->show();
    // The skinner may arrive only after events have run, so the test waits for it instead of
    // checking at once. On a timeout the message shows which answer kindOf() gave last.
    ASSERT_TRUE(vq::test::waitUntil([&] { return kindOf(&dlg, "late") == u"checkbox"_s; })) << kindOf(&dlg, "late").toStdString();
    // Two more walks over a window that is already skinned must change nothing. A second skinner
    // on one control would show up as a count of 2 in the loop below.
    manager->FindForm(&dlg)->InitControls();
    manager->FindForm(&dlg)->InitControls();
    for (QWidget *w : dlg.findChildren<QWidget *>())
        EXPECT_LE(SkinnersOf(w), 1) << w->metaObject()->className();
    EXPECT_EQ(SkinnersOf(late), 1);

    // So does one moved in after it was first shown elsewhere.
    auto *moved = new QRadioButton(u"移入"_s);
    moved->setObjectName(u"moved"_s);
    // Qt sends a widget its polish event once, and this call uses it up before the move. Attaching
    // therefore cannot depend on that event alone; the change of parent or the later show has to
    // be noticed as well.
    moved->ensurePolished();
    moved->setParent(dlg.findChild<QGroupBox *>(u"group"_s));
    moved->show();
    QTRY_COMPARE(kindOf(&dlg, "moved"), u"radiobutton"_s);

    // A new skin: the new face colour reaches the window and the panel.
    data.LoadFromStream(ControlSkin(12, 8, u"150,160,170"_s));
    settle();
    EXPECT_EQ(dlg.palette().color(QPalette::Window), QColor(150, 160, 170));
    EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(150, 160, 170));

    // Skin off: every control as it was.
    data.SetActive(false);
    // Switching the skin off drops the form skinner and with it the control skinners. The checks
    // below compare each property with what was recorded, or set, before the dialog was first
    // shown.
    settle();
    EXPECT_EQ(manager->FindForm(&dlg), nullptr);
    for (QWidget *w : dlg.findChildren<QWidget *>())
        EXPECT_EQ(SkinnersOf(w), 0) << w->metaObject()->className();
    EXPECT_EQ(dlg.palette().color(QPalette::Window), dialogColour);
    // The right colour alone is not enough. WA_SetPalette would stay on if the old palette had
    // been put back with a plain setPalette(), and it marks the widget as having a palette of its
    // own. It was off before, so it must be off again.
    EXPECT_FALSE(dlg.testAttribute(Qt::WA_SetPalette));
    EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(Qt::yellow));
    EXPECT_FALSE(panel->autoFillBackground());
    EXPECT_EQ(check->style(), appStyle);
    // Same idea for the style: setStyle() with the old pointer would give the right style() yet
    // leave WA_SetStyle on. Only setStyle(nullptr) returns the widget to the inherited style and
    // clears the attribute.
    EXPECT_FALSE(check->testAttribute(Qt::WA_SetStyle));
    EXPECT_FALSE(check->testAttribute(Qt::WA_Hover));
    // and skinned again
    data.SetActive(true);
    // The second activation has to find the controls added while the window was open too, and
    // again with one skinner each.
    settle();
    ASSERT_NE(manager->FindForm(&dlg), nullptr);
    EXPECT_EQ(kindOf(&dlg, "late"), u"checkbox"_s);
    EXPECT_EQ(SkinnersOf(late), 1);
}

TEST_F(SkinControlsForm, NestedFormsTakeTheFaceAndTheirControlsAreSkinned)
{
    Dialog dlg;
    showActive(&dlg);
    auto *frame = new QWidget;
    auto *l = new QVBoxLayout(frame);
    auto *inside = new QRadioButton(u"嵌入"_s);
    l->addWidget(inside);
    // The frame is put into the dialog after the dialog was shown and is not shown itself.
    // AddNestForm() has to do the skinning in the call, as the checks follow without waiting.
    frame->setParent(&dlg);
    manager->AddNestForm(&dlg, frame);
    const TSkinControlList *list = manager->FindForm(&dlg)->Controllist();
    ASSERT_NE(list->SkinnerOf(frame), nullptr);
    EXPECT_EQ(list->SkinnerOf(frame)->kind(), TSkinKind::Box);
    EXPECT_EQ(frame->palette().color(QPalette::Window), QColor(Face));
    ASSERT_NE(list->SkinnerOf(inside), nullptr);
    // Registering the same frame again must leave both the frame and the control inside it with
    // one skinner.
    manager->AddNestForm(&dlg, frame);
    EXPECT_EQ(SkinnersOf(frame), 1);
    EXPECT_EQ(SkinnersOf(inside), 1);
    // A window that is not skinned: nothing happens.
    QWidget plain;
    // This widget never gets a parent, so the test deletes it itself. The frame above belongs to
    // the dialog and goes with it.
    auto *other = new QWidget;
    manager->AddNestForm(&plain, other);
    EXPECT_EQ(SkinnersOf(other), 0);
    delete other;
}

// ---------------------------------------------------------------------------
// Frames by state, drawn from one-colour-per-frame strips

class SkinControlFrames : public ::testing::Test
{
protected:
    // Reloads into the same data object, whose address the control list keeps, so a test can
    // switch skins in mid-run. ASSERT_FALSE leaves only this function when it fails; the calling
    // test goes on.
    void load(int checkFrames = 12, int radioFrames = 8)
    {
        data.LoadFromStream(ControlSkin(checkFrames, radioFrames));
        ASSERT_FALSE(data.Empty);
    }
    void SetUp() override { load(); }
    // A shown, active window with a focus sink; `w` goes into it at (10, 10).
    template <class W> W *place(W *w, QSize size)
    {
        // setParent() hides a widget, which is why show() is called again further down.
        w->setParent(&win);
        // Controls placed one after another share this position and may cover each other. That
        // does not disturb the colour checks, as grab() paints only the control asked for.
        w->setGeometry(QRect(QPoint(10, 10), size));
        sink->setGeometry(10, 200, 30, 20);
        win.resize(400, 260);
        // The window is shown and activated once and then reused by later calls. It has to be
        // active, because focus states are not drawn or delivered properly otherwise.
        if (!win.isVisible()) {
            win.show();
            win.activateWindow();
            QApplication::setActiveWindow(&win);
            EXPECT_TRUE(QTest::qWaitForWindowActive(&win));
        }
        w->show();
        // The list walks the whole window again on each call. Controls already skinned keep their
        // skinner and only the new one gets one, so its skinner must exist directly afterwards.
        list.InitControls(&win);
        EXPECT_NE(list.SkinnerOf(w), nullptr);
        // Ends in a neutral state: focus on the line edit and no hover. Without this a button
        // could start with its focus or hot frame, and the checks for the normal frame would fail.
        sink->setFocus();
        Leave(w);
        return w;
    }
    // The order of the members matters. They are destroyed from the last to the first: the list,
    // then the window with its children, and the data last, since the list holds a pointer to it.
    TSkinData data;
    QWidget win;
    QLineEdit *sink = new QLineEdit(&win);
    TSkinControlList list{&data};
    // Runs after the members are built and before SetUp() loads the first skin, so the list is
    // already started when place() calls it.
    SkinControlFrames() { list.StartSkinning(); }
};

// With 12 frames each value owns four in a row, the first for normal and the last for disabled:
// checked is 5 and, disabled, 8. With 4 frames the order is unchecked, checked, unchecked
// disabled, checked disabled, and the third state shares frame 4 whether enabled or not.
TEST_F(SkinControlFrames, CheckBoxesShowTheFrameOfEachStateRow)
{
    // value, enabled -> frame on a 12-frame strip and on a 4-frame strip
    const struct { Qt::CheckState state; bool enabled; int twelve, four; } rows[] = {
        {Qt::Unchecked, true, 1, 1}, {Qt::Unchecked, false, 4, 3}, {Qt::Checked, true, 5, 2},
        {Qt::Checked, false, 8, 4}, {Qt::PartiallyChecked, true, 9, 4}, {Qt::PartiallyChecked, false, 12, 4},
    };
    for (int frames : {12, 4}) {
        load(frames, 8);
        auto *box = place(new QCheckBox(u"保存发送记录"_s), QSize(140, 24));
        box->setTristate(true);
        for (const auto &row : rows) {
            box->setCheckState(row.state);
            box->setEnabled(row.enabled);
            const int want = frames == 12 ? row.twelve : row.four;
            // The point has to lie on the mark, which is 13 pixels square in a box 24 pixels high.
            // Moving the mark or changing its size in ControlSkin() means checking this point
            // again.
            EXPECT_EQ(At(box, {6, 12}), frameColour(sCheck, want)) << frames << " " << row.state << row.enabled;
        }
        // The caption sits on the parent's background beside the mark.
        EXPECT_EQ(At(box, {136, 2}), win.palette().color(QPalette::Window).rgb());
        delete box;
    }
}

TEST_F(SkinControlFrames, RadioButtonsShowTheFrameOfEachStateRow)
{
    const struct { bool on, enabled; int eight, four; } rows[] = {
        {false, true, 1, 1}, {true, true, 5, 2}, {false, false, 4, 3}, {true, false, 8, 4},
    };
    for (int frames : {8, 4}) {
        load(12, frames);
        auto *radio = place(new QRadioButton(u"短信"_s), QSize(100, 24));
        for (const auto &row : rows) {
            // The button is enabled, set and then put into the enabled state of the row, so no row
            // depends on what the row before left behind.
            radio->setEnabled(true);
            radio->setChecked(row.on);
            radio->setEnabled(row.enabled);
            EXPECT_EQ(At(radio, {6, 12}), frameColour(sRadio, frames == 8 ? row.eight : row.four))
                << frames << row.on << row.enabled;
        }
        // Right to left: the mark moves to the right edge.
        radio->setEnabled(true);
        radio->setChecked(false);
        radio->setLayoutDirection(Qt::RightToLeft);
        // At the right edge a 13-pixel mark covers columns 87 to 99 of the 100, so column 92 lies
        // inside it, while column 3 must now show the background.
        EXPECT_EQ(At(radio, {100 - 8, 12}), frameColour(sRadio, 1));
        EXPECT_EQ(At(radio, {3, 2}), win.palette().color(QPalette::Window).rgb());
        // The deletion is needed for the next pass. Radio buttons with one parent exclude each
        // other, and Qt refuses to uncheck the checked one by program once it has a sibling. Only
        // a lone radio button can go from the second row, on, to the third, off.
        delete radio;
    }
}

TEST_F(SkinControlFrames, ButtonsWithPicturesMenusAndSpeedButtonsShowTheirFrames)
{
    auto *bit = place(new QPushButton(RedIcon(), u"打开"_s), QSize(90, 26));
    // Reads the face near the corner, away from icon and caption, so the frame colour there is not
    // mixed with either.
    const auto button = [&](QWidget *w) { return At(w, {2, 2}); };
    EXPECT_EQ(button(bit), frameColour(sButton, 1));
    Enter(bit);
    EXPECT_EQ(button(bit), frameColour(sButton, 4));
    QTest::mousePress(bit, Qt::LeftButton);
    EXPECT_EQ(button(bit), frameColour(sButton, 2));
    QTest::mouseRelease(bit, Qt::LeftButton);
    Leave(bit);
    // The focus frame is checked only after release and leave, because the hot and pressed frames
    // would otherwise be the ones drawn.
    bit->setFocus();
    EXPECT_EQ(button(bit), frameColour(sButton, 5));
    bit->setEnabled(false);
    EXPECT_EQ(button(bit), frameColour(sButton, 3));
    // The picture is drawn: red somewhere on the face.
    bit->setEnabled(true);
    // Row 13 is the middle of the 26-pixel button and so crosses the icon, wherever the layout
    // puts it from left to right.
    const QImage shot = bit->grab().toImage();
    bool red = false;
    for (int x = 0; x < shot.width(); ++x)
        red = red || shot.pixel(x, 13) == qRgb(255, 0, 0);
    EXPECT_TRUE(red);

    // A menu button shows the focus with its hot frame.
    auto *menuBtn = new QPushButton(u"更多"_s);
    // The menu is set before place() attaches the skinner, so it is there when the kind of the
    // button is chosen.
    menuBtn->setMenu(new QMenu(menuBtn));
    place(menuBtn, QSize(90, 26));
    EXPECT_EQ(button(menuBtn), frameColour(sButton, 1));
    menuBtn->setFocus();
    EXPECT_EQ(button(menuBtn), frameColour(sButton, 4));
    menuBtn->setEnabled(false);
    EXPECT_EQ(button(menuBtn), frameColour(sButton, 3));

    // A flat speed button shows no face until hovered; a latched one is down.
    auto *speed = new QToolButton;
    speed->setText(u"速"_s);
    speed->setAutoRaise(true);
    place(speed, QSize(40, 26));
    EXPECT_EQ(button(speed), Face);
    Enter(speed);
    EXPECT_EQ(button(speed), frameColour(sButton, 4));
    QTest::mousePress(speed, Qt::LeftButton);
    EXPECT_EQ(button(speed), frameColour(sButton, 2));
    QTest::mouseRelease(speed, Qt::LeftButton);
    Leave(speed);
    // The button becomes checkable after its skinner was attached. The latched frame therefore has
    // to come from the state at painting time, not from one remembered at attaching.
    speed->setCheckable(true);
    speed->setChecked(true);
    EXPECT_EQ(button(speed), frameColour(sButton, 2));
    speed->setChecked(false);
    speed->setAutoRaise(false);
    EXPECT_EQ(button(speed), frameColour(sButton, 1));
    speed->setEnabled(false);
    EXPECT_EQ(button(speed), frameColour(sButton, 3));
}

// The rows of a grab holding a pixel that is none of the given colours.
std::pair<int, int> InkRows(const QImage &shot, std::initializer_list<QRgb> background)
{
    // Both stay at -1 when no pixel differs from the background. One differing pixel settles a
    // row, hence the break. Colours are compared exactly, so the soft edges of letters count as
    // ink too.
    int top = -1, bottom = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (std::find(background.begin(), background.end(), shot.pixel(x, y)) == background.end()) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    return {top, bottom};
}

TEST_F(SkinControlFrames, CaptionsBreakAtTheBarsAndGlyphsFollowTheirColumns)
{
    // "||" is the line break: the caption takes two lines.
    auto *two = place(new QPushButton(u"发送||短信"_s), QSize(80, 60));
    // Frame 1 is the only background colour allowed here, which works because the button is
    // enabled and has neither hover nor focus. Two lines of ink must span more than one font
    // height plus 2 pixels; the same text without the bars must stay below that.
    const auto [top, bottom] = InkRows(two->grab().toImage(), {frameColour(sButton, 1)});
    EXPECT_GT(bottom - top, two->fontMetrics().height() + 2);
    auto *one = place(new QPushButton(u"发送短信"_s), QSize(80, 60));
    const auto [top1, bottom1] = InkRows(one->grab().toImage(), {frameColour(sButton, 1)});
    EXPECT_LT(bottom1 - top1, one->fontMetrics().height() + 2);

    // A one-picture glyph is pressed in when the button is disabled.
    QImage glyph(10, 10, QImage::Format_RGB32);
    glyph.fill(qRgb(0, 0, 0));
    glyph.setPixel(0, 9, qRgb(0, 255, 255)); // the see-through corner
    auto *bit = new QPushButton(RedIcon(), QString());
    // The caption is empty, so black pixels can come only from this glyph and not from text. The
    // button also has a red icon, and the check for black shows that the property is what gets
    // drawn.
    bit->setProperty("Glyph", glyph);
    bit->setProperty("NumGlyphs", 1);
    place(bit, QSize(40, 30));
    const auto has = [](QWidget *w, QRgb c) {
        const QImage shot = w->grab().toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixel(x, y) == c)
                    return true;
        return false;
    };
    EXPECT_TRUE(has(bit, qRgb(0, 0, 0)));
    // A strip of one picture has no disabled column, so the disabled look has to be made from the
    // picture itself: black disappears and the shade that CreateDisabledBitmap() uses takes its
    // place.
    bit->setEnabled(false);
    EXPECT_FALSE(has(bit, qRgb(0, 0, 0)));
    EXPECT_TRUE(has(bit, ToQRgb(SysColor(16))));
    EXPECT_FALSE(has(bit, qRgb(0, 255, 255)));

    // A latched speed button shows glyph column 4 of its strip.
    QImage strip(40, 10, QImage::Format_RGB32);
    const QRgb columns[] = {qRgb(250, 0, 0), qRgb(0, 250, 0), qRgb(0, 0, 250), qRgb(250, 250, 0)};
    for (int c = 0; c < 4; ++c)
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                strip.setPixel(c * 10 + x, y, columns[c]);
    // The colour of the lower left corner is left out when a column is drawn. Were the corner the
    // same colour as the rest, as it is after the fill above, the whole column would vanish.
    for (int c = 0; c < 4; ++c)
        strip.setPixel(c * 10, 9, qRgb(1, 1, 1)); // each column's see-through corner
    auto *speed = new QToolButton;
    speed->setProperty("Glyph", strip);
    speed->setProperty("NumGlyphs", 4);
    speed->setCheckable(true);
    place(speed, QSize(30, 30));
    EXPECT_TRUE(has(speed, columns[0]));
    speed->setChecked(true);
    EXPECT_TRUE(has(speed, columns[3]));
    EXPECT_FALSE(has(speed, columns[0]));
    speed->setChecked(false);
    // Unlatched and disabled, the button moves to column 2 of its strip. With four pictures there
    // is a real disabled column, so nothing has to be derived.
    speed->setEnabled(false);
    EXPECT_TRUE(has(speed, columns[1]));
}

// Makes the corner pixel of frame 1 see-through and looks at what appears behind it: the parent's
// colour for a button tagged 5555, the skin's face colour for any other tag tried here.
TEST_F(SkinControlFrames, TaggedButtonsLetTheParentShowAroundTheFace)
{
    win.setAutoFillBackground(true);
    QPalette p = win.palette();
    p.setColor(QPalette::Window, qRgb(1, 2, 3));
    win.setPalette(p);
    // Pixel (0, 0) of the strip belongs to frame 1 only. The change goes straight into the loaded
    // data, before the button is placed and painted.
    data.Button->Map.setPixel(0, 0, qRgb(255, 0, 255));
    data.Button->trans = 1;
    auto *b = new QPushButton(u"透明"_s);
    b->setProperty("tag", 5555);
    place(b, QSize(80, 26));
    EXPECT_EQ(At(b, {0, 0}), qRgb(1, 2, 3));
    EXPECT_EQ(At(b, {2, 2}), frameColour(sButton, 1));
    // The tag is changed without attaching again, so it has to be read at each painting. The same
    // corner then shows the face colour in place of the parent's.
    b->setProperty("tag", 0);
    b->update();
    EXPECT_EQ(At(b, {0, 0}), Face);
}

TEST_F(SkinControlFrames, ToolBarButtonsShowThePressedAndHotFramesOnly)
{
    auto *bar = new QToolBar;
    QAction *send = bar->addAction(u"发送"_s);
    QAction *mark = bar->addAction(u"标记"_s);
    mark->setCheckable(true);
    place(bar, QSize(200, 40));
    EXPECT_EQ(list.SkinnerOf(bar)->kind(), TSkinKind::Box);
    // QToolBar makes a QToolButton for a plain action, so the cast holds. The buttons belong to
    // the bar, and the actions are what the test uses to find them.
    auto *b = static_cast<QToolButton *>(bar->widgetForAction(send));
    auto *m = static_cast<QToolButton *>(bar->widgetForAction(mark));
    ASSERT_TRUE(b && m);
    const auto inside = [](QWidget *w) { return At(w, {2, 2}); };
    // The colour of the button at rest is kept for comparison after the hover and the press. It
    // must be none of the five button frames, as a resting tool-bar button shows no face from the
    // skin.
    const QRgb own = inside(b);
    for (int f = 1; f <= 5; ++f)
        EXPECT_NE(own, frameColour(sButton, f));
    Enter(b);
    EXPECT_EQ(inside(b), frameColour(sButton, 4));
    EXPECT_NE(At(b, {0, 0}), frameColour(sButton, 4)); // one pixel inside the bounds
    QTest::mousePress(b, Qt::LeftButton);
    EXPECT_EQ(inside(b), frameColour(sButton, 2));
    QTest::mouseRelease(b, Qt::LeftButton);
    Leave(b);
    EXPECT_EQ(inside(b), own);
    // Checking the action latches its button, which then shows the same frame 2 as a pressed one
    // without any mouse event.
    mark->setChecked(true);
    EXPECT_EQ(inside(m), frameColour(sButton, 2));
    // The bar's own background, unless the skin's picture is asked for.
    const QPoint empty(bar->width() - 3, bar->height() / 2);
    EXPECT_NE(At(bar, empty), frameColour(sExtra + 2, 1));
    data.Toolbar->Map = frameStrip(sExtra + 2, 1, 10, 40);
    // The picture shows only when two things hold: the skin has one for tool bars, and xoToolbarBK
    // is cleared. The option being set means that the bar keeps its own background.
    data.Options &= ~SetOf({xoToolbarBK});
    bar->update();
    EXPECT_EQ(At(bar, empty), frameColour(sExtra + 2, 1));
    // The option that leaves tool-bar buttons alone.
    data.Options |= SetOf({xoToolbarButton});
    m->update();
    EXPECT_NE(inside(m), frameColour(sButton, 2));
}

TEST_F(SkinControlFrames, ProgressBarsFillFrameTwoOverFrameOne)
{
    auto *bar = place(new QProgressBar, QSize(200, 16));
    // The percentage text is switched off because its pixels could fall on a point that is
    // checked.
    bar->setTextVisible(false);
    // The points are 5 pixels from either end of a 200-pixel bar. In the row 50 to 150 with value
    // 100, the fill is 200 * 50 / 100 = 100 pixels, so x = 5 lies in frame 2 and x = 195 in frame
    // 1. The last row is Qt's busy bar: FilledWidth() alone would answer 200 for it, yet the bar
    // has to stay empty.
    const struct { int low, high, value; QRgb left, right; } rows[] = {
        {0, 100, 0, frameColour(sProgress, 1), frameColour(sProgress, 1)},
        {0, 100, 100, frameColour(sProgress, 2), frameColour(sProgress, 2)},
        {0, 100, 50, frameColour(sProgress, 2), frameColour(sProgress, 1)},
        {50, 150, 100, frameColour(sProgress, 2), frameColour(sProgress, 1)},
        // limits that meet draw without dividing by zero
        {5, 5, 5, frameColour(sProgress, 2), frameColour(sProgress, 2)},
        {0, 0, 0, frameColour(sProgress, 1), frameColour(sProgress, 1)},
    };
    for (const auto &row : rows) {
        // The range has to be set before the value, because QProgressBar ignores a value outside
        // its current range.
        bar->setRange(row.low, row.high);
        bar->setValue(row.value);
        EXPECT_EQ(At(bar, {5, 8}), row.left) << row.low << ".." << row.high << " " << row.value;
        EXPECT_EQ(At(bar, {195, 8}), row.right) << row.low << ".." << row.high << " " << row.value;
    }
    // The chunk style: chunks from the left over frame 1, the low limit not counted.
    data.progress->style = 1;
    data.progress->frame = 1;
    data.progresschunk = std::make_unique<TDataSkinObject>(u"Progress.Chunk"_s);
    data.progresschunk->Map = frameStrip(sExtra + 3, 1, 6, 8);
    data.progresschunk->Tile = 1;
    bar->setRange(0, 100);
    bar->setValue(50);
    EXPECT_EQ(At(bar, {5, 8}), frameColour(sExtra + 3, 1));
    EXPECT_NE(At(bar, {195, 8}), frameColour(sExtra + 3, 1));
    bar->setRange(0, 0); // a busy bar: nothing filled, nothing divided by zero
    EXPECT_NE(At(bar, {5, 8}), frameColour(sExtra + 3, 1));
    data.progress->style = 0;
    data.progress->frame = 2;
    // A vertical bar is drawn turned: it fills from the bottom.
    bar->setOrientation(Qt::Vertical);
    bar->setRange(0, 100);
    bar->setValue(50);
    // The bar is now 200 pixels high. Value 50 fills the lower 100 rows, so row 195 shows frame 2
    // and row 5 frame 1.
    bar->resize(16, 200);
    EXPECT_EQ(At(bar, {8, 195}), frameColour(sProgress, 2));
    EXPECT_EQ(At(bar, {8, 5}), frameColour(sProgress, 1));
}

TEST_F(SkinControlFrames, SlidersShowTheSkinChannelAndThumbFrameTwo)
{
    auto *slider = place(new QSlider(Qt::Horizontal), QSize(200, 24));
    slider->setRange(0, 10);
    slider->setValue(5);
    // The option is filled by hand because initStyleOption() of a slider is protected. Its range,
    // position and orientation must equal the slider's own, or the style would name another place
    // for the thumb.
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = Qt::Horizontal;
    opt.minimum = 0;
    opt.maximum = 10;
    opt.sliderPosition = opt.sliderValue = 5;
    opt.state |= QStyle::State_Horizontal;
    // The slider's own style is asked for the place of the thumb, so the check also proves that
    // the thumb is painted where the style says it is, which is where the mouse finds it.
    const QRect thumb = slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
    EXPECT_EQ(At(slider, thumb.center()), frameColour(sThumb, 2));
    // With value 5 of 0 to 10 the thumb stands near the middle, so x = 4 shows the bare channel.
    EXPECT_EQ(At(slider, {4, 12}), frameColour(sTrack, 1));
    // high = low: the thumb still has its place, nothing divides by zero
    slider->setRange(3, 3);
    const QImage shot = slider->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    bool thumbShown = false;
    // Where the thumb stands in an empty range is left open. Finding its colour anywhere on the
    // middle row is enough.
    for (int x = 0; x < shot.width(); ++x)
        thumbShown = thumbShown || shot.pixel(x, 12) == frameColour(sThumb, 2);
    EXPECT_TRUE(thumbShown);
}

TEST_F(SkinControlFrames, StatusBarsAndGroupBoxes)
{
    auto *bar = place(new QStatusBar, QSize(300, 22));
    bar->setSizeGripEnabled(true);
    bar->showMessage(u"就绪"_s);
    EXPECT_EQ(At(bar, {150, 1}), frameColour(sStatus, 1));
    // Frame 5 of the extra images is the size grip, read 6 pixels in from the right and bottom
    // edges.
    EXPECT_EQ(At(bar, {300 - 6, 22 - 6}), frameColour(sExtra, 5));
    bar->clearMessage();
    auto *label = new QLabel(u"联机"_s);
    bar->addPermanentWidget(label);
    // The label has no valid position until the bar's layout has run, and the next line computes
    // its point from it.
    QApplication::processEvents();
    EXPECT_EQ(At(bar, {label->x() + label->width() / 2, 1}), frameColour(sStatus, 1));

    // A checkable group box shows the skin's mark where it takes the click.
    auto *checkable = place(new QGroupBox(u"定时"_s), QSize(160, 80));
    checkable->setCheckable(true);
    checkable->setChecked(true);
    QStyleOptionGroupBox gopt;
    gopt.initFrom(checkable);
    gopt.text = checkable->title();
    gopt.subControls = QStyle::SC_GroupBoxCheckBox | QStyle::SC_GroupBoxLabel;
    const QRect mark =
        checkable->style()->subControlRect(QStyle::CC_GroupBox, &gopt, QStyle::SC_GroupBoxCheckBox, checkable);
    EXPECT_EQ(At(checkable, mark.center()), frameColour(sCheck, 5));
    // The same point is used for the colour and for the click, so a mark painted away from its
    // clickable area would fail one of the checks. The click turns checked frame 5 into unchecked
    // frame 1.
    QTest::mouseClick(checkable, Qt::LeftButton, {}, mark.center());
    EXPECT_FALSE(checkable->isChecked());
    EXPECT_EQ(At(checkable, mark.center()), frameColour(sCheck, 1));

    auto *group = place(new QGroupBox(u"选项"_s), QSize(160, 80));
    EXPECT_EQ(At(group, {80, 60}), Face);
    EXPECT_EQ(At(group, {1, 50}), Shadow);
    // The caption interrupts the frame line on the face colour.
    const int line = group->fontMetrics().height() / 2 - 1;
    EXPECT_EQ(At(group, {6, line}), Shadow);
    const QImage shot = group->grab().toImage();
    // The caption starts at x = 8. With a text 24 pixels wide it ends at 32: columns 9 to 30 must
    // be free of the line, while x = 6 before it and x = 36 after it must show it.
    const int captionEnd = 8 + group->fontMetrics().horizontalAdvance(u"选项"_s);
    for (int x = 9; x < captionEnd - 1; ++x)
        EXPECT_NE(shot.pixel(x, line), Shadow) << x;
    EXPECT_EQ(shot.pixel(captionEnd + 4, line), Shadow);
}

// ---------------------------------------------------------------------------
// The same synthetic input gives the same signals, skinned or not

std::map<QByteArray, int> Drive(QWidget *w)
{
    // QSignalSpy is a QObject and cannot be copied or moved, hence the pointers. The spies must be
    // in place before the first event is sent.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject *mo = w->metaObject();
    // The meta object also lists the methods of the base classes, so inherited signals are watched
    // as well.
    for (int i = 0; i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.methodType() == QMetaMethod::Signal && m.access() == QMetaMethod::Public)
            spies.push_back(std::make_unique<QSignalSpy>(w, m));
    }
    const QPoint mid = w->rect().center();
    QTest::mouseClick(w, Qt::LeftButton, {}, mid);
    QTest::mouseDClick(w, Qt::LeftButton, {}, mid);
    // Press inside, drag out and release outside: a button must report the press and the release
    // but no click.
    QTest::mousePress(w, Qt::LeftButton, {}, mid);
    QTest::mouseMove(w, QPoint(-20, -20));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(-20, -20));
    QTest::mouseClick(w, Qt::RightButton, {}, mid);
    // Three pixels from the left edge lies on the mark of a check box or radio button and in the
    // channel of a slider, which the click in the middle may miss.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, mid.y()));
    w->setFocus();
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_Down, Qt::Key_Home, Qt::Key_Return})
        QTest::keyClick(w, key);
    std::map<QByteArray, int> counts;
    // Signals that were not emitted stay in the map with 0, so the comparison also notices a
    // signal that only one side emits. Numbers are compared, not arguments or order.
    for (const auto &spy : spies)
        counts[spy->signal()] = int(spy->count());
    return counts;
}

TEST_F(SkinControlFrames, EveryControlEmitsTheSameSignalsSkinnedAndUnskinned)
{
    // Each function makes a new control, so the plain and the skinned one start from the same
    // state.
    const std::function<QWidget *()> makers[] = {
        [] { return new QCheckBox(u"保存"_s); },
        [] {
            auto *c = new QCheckBox(u"三态"_s);
            c->setTristate(true);
            return c;
        },
        [] { return new QRadioButton(u"短信"_s); },
        [] { return new QPushButton(RedIcon(), u"打开"_s); },
        [] {
            auto *t = new QToolButton;
            t->setCheckable(true);
            t->setAutoRaise(true);
            return t;
        },
        [] { return new QSlider(Qt::Horizontal); },
        [] {
            auto *g = new QGroupBox(u"选项"_s);
            g->setCheckable(true);
            return g;
        },
        [] { return new QProgressBar; },
        [] { return new QStatusBar; },
    };
    QWidget plainWin;
    plainWin.resize(400, 260);
    plainWin.show();
    for (const auto &make : makers) {
        QWidget *plain = make();
        plain->setParent(&plainWin);
        // Place and size are the same as for the skinned control, since Drive() works out its
        // points from the control's rectangle.
        plain->setGeometry(10, 10, 160, 40);
        plain->show();
        QWidget *skinned = place(make(), QSize(160, 40));
        ASSERT_TRUE(list.SkinnerOf(skinned)) << skinned->metaObject()->className();
        // Each window is activated just before its control is driven, because focus and key input
        // depend on the active window.
        plainWin.activateWindow();
        QApplication::setActiveWindow(&plainWin);
        const auto a = Drive(plain);
        win.activateWindow();
        QApplication::setActiveWindow(&win);
        const auto b = Drive(skinned);
        EXPECT_EQ(a, b) << skinned->metaObject()->className();
        int emitted = 0;
        for (const auto &[signal, count] : b)
            emitted += count;
        // Bars only show; the rest answer the input.
        if (!qobject_cast<QProgressBar *>(skinned) && !qobject_cast<QStatusBar *>(skinned)) {
            EXPECT_GT(emitted, 0) << skinned->metaObject()->className();
        }
        // Both are removed before the next kind is made, so that no control is left to take focus
        // from, or lie over, the next one at the same place.
        delete plain;
        delete skinned;
    }
}

// ---------------------------------------------------------------------------
// Shared routines

TEST(SkinControlRoutines, PropertiesByName)
{
    QPushButton b(u"确定"_s);
    // QPushButton has no such property, so this makes a dynamic one. The lookup has to find these
    // as well as declared properties, and without regard to case.
    b.setProperty("Margin", 3);
    EXPECT_EQ(GetOrdPropByName(&b, "Margin"), 3);
    EXPECT_EQ(GetOrdPropByName(&b, "margin"), 3);
    // The answer -1 stands for every refusal: an absent property, one that is not an integer, and
    // a null object. A property whose value is -1 cannot be told apart from these.
    EXPECT_EQ(GetOrdPropByName(&b, "Spacing"), -1);          // absent
    EXPECT_EQ(GetOrdPropByName(&b, "layoutDirection"), -1);  // an enumeration
    EXPECT_EQ(GetOrdPropByName(&b, "Default"), -1);          // a Boolean
    EXPECT_EQ(GetOrdPropByName(nullptr, "Margin"), -1);
    EXPECT_EQ(GetEnumPropByName(&b, "Default"), u"False"_s);
    EXPECT_EQ(GetEnumPropByName(&b, "LayoutDirection"), u"LeftToRight"_s);
    EXPECT_EQ(GetEnumPropByName(&b, "Layout"), QString());
    // "Caption" reaches the text of a button and the title of a group box, and "Flat" further down
    // reaches autoRaise of a tool button, so the names used by callers need not be Qt's own.
    EXPECT_EQ(GetStrPropByName(&b, "Caption"), u"确定"_s);
    EXPECT_EQ(GetStrPropByName(&b, "Margin"), QString()); // not a text
    QGroupBox g(u"选项"_s);
    EXPECT_EQ(GetStrPropByName(&g, "Caption"), u"选项"_s);
    QToolButton t;
    SetPropByName(&t, "Flat", u"True"_s);
    EXPECT_TRUE(t.autoRaise());
    EXPECT_EQ(GetEnumPropByName(&t, "Flat"), u"True"_s);
    SetPropByName(&b, "Default", u"true"_s);
    EXPECT_TRUE(b.isDefault());
    SetPropByName(&b, "layoutDirection", u"RightToLeft"_s);
    EXPECT_EQ(b.layoutDirection(), Qt::RightToLeft);
    // A value that cannot be converted changes nothing: the direction set before stays, as does
    // the slider's 42 when it is given "x".
    SetPropByName(&b, "layoutDirection", u"Sideways"_s); // no such identifier
    EXPECT_EQ(b.layoutDirection(), Qt::RightToLeft);
    SetPropByName(&b, "Caption", u"取消"_s);
    EXPECT_EQ(b.text(), u"取消"_s);
    QSlider s;
    SetPropByName(&s, "Maximum", u"250"_s);
    SetPropByName(&s, "Value", u"42"_s);
    EXPECT_EQ(s.value(), 42);
    SetPropByName(&s, "Value", u"x"_s);
    EXPECT_EQ(s.value(), 42);
    SetPropByName(&s, "NoSuchThing", u"1"_s); // absent: left alone, not made
    EXPECT_FALSE(s.property("NoSuchThing").isValid());
    SetPropByName(nullptr, "Value", u"1"_s);
    QMenu m;
    EXPECT_EQ(GetObjectPropByName(&b, "Caption", "QMenu"), nullptr);
}

TEST(SkinControlRoutines, FramesLayoutsAndFills)
{
    // The fill is width * (pos - low) / (high - low), held between 0 and the width: 200 * (75 -
    // 50) / 100 = 50, and position 120 of 100 gives 200. Where the limits meet there is nothing to
    // divide by: a position at or above them fills the bar, as 5 in 5 to 5, and one below leaves
    // it empty.
    const struct { int width; qint64 pos, low, high; int filled; } fills[] = {
        {200, 0, 0, 100, 0},  {200, 100, 0, 100, 200}, {200, 50, 0, 100, 100}, {200, 120, 0, 100, 200},
        {200, 5, 5, 5, 200},  {200, 4, 5, 5, 0},        {200, 0, 0, 0, 200},    {0, 5, 0, 10, 0},
        {200, 75, 50, 150, 50},
    };
    for (const auto &f : fills)
        EXPECT_EQ(FilledWidth(f.width, f.pos, f.low, f.high), f.filled) << f.pos << " " << f.low << " " << f.high;

    // Glyph left of the text, both centred when margin and spacing are automatic.
    TGlyphLayout a = CalcButtonLayout(QRect(0, 0, 100, 30), QSize(16, 16), QSize(40, 14), 0, -1, -1, false);
    // The free width, 100 - 16 - 40 = 44, is split into three gaps of 14: glyph at 14, text at 14
    // + 16 + 14 = 44. Each part is centred in the height on its own, (30 - 16) / 2 = 7 and (30 -
    // 14) / 2 = 8.
    EXPECT_EQ(a.glyph, QPoint(14, 7));
    EXPECT_EQ(a.text, QRect(44, 8, 40, 14));
    // Layout 1 puts the glyph on the right and measures from that edge: margin 4 gives 80 for the
    // glyph, and spacing 2 gives 38 for the text.
    a = CalcButtonLayout(QRect(0, 0, 100, 30), QSize(16, 16), QSize(40, 14), 1, 4, 2, false);
    EXPECT_EQ(a.glyph.x(), 100 - 4 - 16);
    EXPECT_EQ(a.text.x(), 100 - 4 - 16 - 2 - 40);
    // Layout 2 stacks the glyph over the text. Together they are 16 + 4 + 14 = 34 high and start
    // at row 13, so the text begins at row 33.
    a = CalcButtonLayout(QRect(0, 0, 60, 60), QSize(16, 16), QSize(30, 14), 2, -1, 4, false);
    EXPECT_EQ(a.glyph, QPoint(22, (60 - 34) / 2));
    EXPECT_EQ(a.text.topLeft(), QPoint(15, (60 - 34) / 2 + 20));
    // no text: the glyph alone, centred
    a = CalcButtonLayout(QRect(0, 0, 40, 40), QSize(16, 16), QSize(), 0, -1, -1, false);
    EXPECT_EQ(a.glyph, QPoint(12, 12));

    // Column 3 of a two-picture strip is column 1; a one-picture strip
    // draws its disabled column pressed in.
    QImage strip(20, 10, QImage::Format_RGB32);
    strip.fill(qRgb(0, 0, 255));
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x)
            strip.setPixel(x, y, qRgb(0, 255, 0));
    strip.setPixel(0, 9, qRgb(255, 255, 255)); // the see-through corner of column 1
    QImage canvas(10, 10, QImage::Format_RGB32);
    canvas.fill(qRgb(9, 9, 9));
    {
        // The painter has its own block because it must have ended before the canvas is read.
        QPainter p(&canvas);
        DrawGlyph(p, {0, 0}, 2, 3, strip);
    }
    EXPECT_EQ(canvas.pixel(5, 5), qRgb(0, 0, 255));
    // The canvas grey shows through at the corner, so the key colour is left out rather than
    // painted.
    EXPECT_EQ(canvas.pixel(0, 9), qRgb(9, 9, 9));
    const QImage pressed = CreateDisabledBitmap(strip.copy(0, 0, 10, 10));
    EXPECT_EQ(pressed.pixel(5, 5), ToQRgb(SysColor(16)));
    EXPECT_EQ(pressed.pixel(0, 9), ToQRgb(SysColor(15)));

    EXPECT_EQ(CaptionLines(u"发送||短信"_s), u"发送\n短信"_s);
    // Only the first pair of bars becomes a line break; later ones stay in the text.
    EXPECT_EQ(CaptionLines(u"a||b||c"_s), u"a\nb||c"_s);
}

TEST(SkinControlRoutines, PopupsAreAskedThemselves)
{
    QMenu menu;
    auto *inMenu = new QWidget(&menu);
    QWidget plain;
    auto *child = new QWidget(&plain);
    QWidget tip(nullptr, Qt::ToolTip);
    EXPECT_TRUE(IsPopupWindow(&menu));
    // An ordinary child has no popup type of its own, so the answer has to come from the window it
    // belongs to.
    EXPECT_TRUE(IsPopupWindow(inMenu));
    EXPECT_TRUE(IsPopupWindow(&tip));
    EXPECT_FALSE(IsPopupWindow(&plain));
    EXPECT_FALSE(IsPopupWindow(child));
    EXPECT_FALSE(IsPopupWindow(nullptr));
}

TEST(SkinControlRoutines, CheckAndRadioFrameTables)
{
    // value 1 unchecked, 2 checked, 3 indeterminate
    EXPECT_EQ(CheckFrame(2, false, 4), 4);
    EXPECT_EQ(CheckFrame(2, false, 12), 8);
    EXPECT_EQ(CheckFrame(3, true, 4), 4);
    EXPECT_EQ(CheckFrame(3, true, 12), 9);
    EXPECT_EQ(CheckFrame(3, false, 12), 12);
    EXPECT_EQ(CheckFrame(1, false, 12), 4);
    EXPECT_EQ(CheckFrame(2, false, 2), 2); // a short strip never reads past its end
    // Eight radio frames follow the same pattern: on starts at 5, and off and disabled is 4. With
    // four frames, on and disabled is the last one.
    EXPECT_EQ(RadioFrame(true, true, 8), 5);
    EXPECT_EQ(RadioFrame(false, false, 8), 4);
    EXPECT_EQ(RadioFrame(true, false, 4), 4);
}

} // namespace
