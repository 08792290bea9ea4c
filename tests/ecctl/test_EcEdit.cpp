// SPDX-License-Identifier: GPL-3.0-or-later
// The framed edit: state colours, the drop button and its triggers, the
// frame it paints, and the frame controller that feeds it settings.
#include "EcEdit.h"
#include "EcFrameController.h"
#include "EcPanel.h"
#include "EcTestUtil.h"
#include "WaitUntil.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>

using namespace vq::ec;
using namespace Qt::StringLiterals;

namespace {

// Gives each test an active window with a plain line edit beside the edit under test, so that
// focus has somewhere else to go. The window owns both children, and the raw pointers must not be
// deleted.
class EditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        edit = new TEcEdit(&window);
        layout->addWidget(other);
        layout->addWidget(edit);
        // The window has to be active before focus is handed out, since a widget in an inactive
        // window does not get the keyboard focus.
        test::showActive(window);
        // Tests start with the edit unfocused, so focusEdit() is a real entry.
        other->setFocus();
    }
    void focusEdit() { edit->setFocus(Qt::TabFocusReason); }
    void focusOther() { other->setFocus(Qt::TabFocusReason); }
    // Reads the colour from the palette the widget paints with, as a check on what Color()
    // reports.
    QColor base() const { return edit->palette().color(QPalette::Base); }

    QWidget window;
    QLineEdit *other = nullptr;
    TEcEdit *edit = nullptr;
};

} // namespace

TEST_F(EditTest, ColoursFollowTheState)
{
    const TColor focus = rgbColor(255, 255, 200), ro = rgbColor(230, 230, 255);
    edit->setFocusColor(focus);
    edit->setReadOnlyColor(ro);
    EXPECT_EQ(edit->Color(), clWindow);
    focusEdit();
    EXPECT_EQ(edit->Color(), focus);
    EXPECT_EQ(base(), toQColor(focus));
    focusOther();
    EXPECT_EQ(edit->Color(), clWindow);

    edit->setReadOnly(true);
    EXPECT_EQ(edit->Color(), ro);
    focusEdit();
    EXPECT_EQ(edit->Color(), focus); // the focus colour unless asked otherwise
    edit->setReadOnlyColorOnFocus(true);
    EXPECT_EQ(edit->Color(), ro);
    focusOther();
    edit->setReadOnly(false);
    // Focus is elsewhere and read-only is off again, so the disabled state alone accounts for
    // clBtnFace.
    edit->setEnabled(false);
    EXPECT_EQ(edit->Color(), clBtnFace);
    edit->setEnabled(true);
    EXPECT_EQ(edit->Color(), clWindow);
}

TEST_F(EditTest, ColourChangeMovesAnEqualFocusColour)
{
    const TColor yellow = rgbColor(255, 255, 0), green = rgbColor(0, 255, 0);
    edit->setColor(yellow); // focus colour was the normal colour: it follows
    EXPECT_EQ(edit->FocusColor(), yellow);
    edit->setFocusColor(green);
    // The focus colour now differs from the normal one, so it counts as chosen separately and
    // stays put when the normal colour changes.
    edit->setColor(clWindow);
    EXPECT_EQ(edit->FocusColor(), green);
    focusEdit();
    EXPECT_EQ(edit->Color(), green);
    focusOther();
    EXPECT_EQ(edit->Color(), clWindow);
}

TEST_F(EditTest, DropButtonAndItsTriggers)
{
    QSignalSpy drops(edit, &TEcCustomEdit::OnDropDown), closes(edit, &TEcCustomEdit::OnCloseUp);
    focusEdit();
    QTest::keyClick(edit, Qt::Key_F4); // no button: nothing
    EXPECT_EQ(drops.count(), 0);
    edit->setDropButtonVisible(true);
    EXPECT_TRUE(edit->ShowDropButton());
    EXPECT_FALSE(edit->DropButtonRect().isEmpty());
    // The right text margin keeps the text from running under the button.
    EXPECT_GT(edit->textMargins().right(), 0);
    QTest::keyClick(edit, Qt::Key_F4);
    QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(edit, Qt::Key_F4, Qt::ShiftModifier); // F4 with a modifier is not the trigger
    // F4 and Alt+Down count once each, and the drops have closed again by the time the key click
    // returns.
    EXPECT_EQ(drops.count(), 2);
    EXPECT_EQ(closes.count(), 2);
    focusOther();
    // The click comes while the other edit has the focus: it must both take the focus and drop
    // down. Press and release are over when mouseClick returns, so the button is up again.
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->DropButtonRect().center());
    EXPECT_EQ(drops.count(), 3);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->ButtonState(), bsUp);
    EXPECT_FALSE(edit->DroppedDown());

    // Read-only hides the button; writable again brings it back.
    edit->setReadOnly(true);
    EXPECT_FALSE(edit->ShowDropButton());
    QTest::keyClick(edit, Qt::Key_F4);
    EXPECT_EQ(drops.count(), 3);
    edit->setReadOnly(false);
    EXPECT_TRUE(edit->ShowDropButton());
}

TEST_F(EditTest, TabOnEnterAndHint)
{
    edit->setTabOnEnter(true);
    edit->setTextHint(QStringLiteral("提示"));
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("提示"));
    focusEdit();
    EXPECT_EQ(edit->placeholderText(), QString()); // hidden while focused
    // Return acts like Tab here. Losing the focus is also what brings the hint back.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("提示"));
}

TEST_F(EditTest, HotTrackingUsesTheHotFrame)
{
    // Hot tracking makes the frame visible without a call to setFrameVisible.
    edit->setFrameHotTrack(true);
    EXPECT_TRUE(edit->FrameVisible());
    edit->setFrameHotColor(rgbColor(0, 0, 255));
    EXPECT_EQ(edit->CurrentFrameStyle(), fsFlat);
    focusEdit();
    EXPECT_EQ(edit->CurrentFrameStyle(), fsFlatBold);
    EXPECT_EQ(edit->CurrentFrameColor(), rgbColor(0, 0, 255));
    QImage img(edit->size(), QImage::Format_RGB32);
    edit->render(&img);
    // The bold flat frame is two pixels wide, so columns 0 and 1 are both checked, at half height
    // to stay clear of the corners.
    EXPECT_EQ(img.pixel(0, edit->height() / 2), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(1, edit->height() / 2), qRgb(0, 0, 255));
}

namespace {

// Every edit error the library reports, in order.
struct ErrorCatcher {
    QStringList messages;
    ErrorCatcher()
    {
        // The handler is global to the library and holds a pointer to this object, so the
        // destructor has to take it out again. While it is set, errors are collected here instead
        // of opening a modal box.
        SetEditErrorHandler([this](QWidget *, const QString &m) { messages << m; });
    }
    ~ErrorCatcher() { SetEditErrorHandler(nullptr); }
};

} // namespace

TEST_F(EditTest, MaskRefusesAnIncompleteTextOnLeaving)
{
    struct Case {
        const char *what;
        QString mask;
        QString typed;
        QString handlerMessage; // what OnValidateError leaves; empty: no handler
        bool refused;
        int cursor; // where the cursor is put when refused
    };
    const QString own = MaskEditErrorText();
    // The cursor lands on the first blank still to be filled. "202612" becomes "2026-12-", which
    // uses positions 0 to 7, so it goes to 8. In a mask, 9 and A demand a character, while 0
    // allows a blank.
    for (const Case &c : {
             Case{"complete date", u"9999-99-99"_s, u"20261212"_s, {}, false, 0},
             Case{"date cut short", u"9999-99-99"_s, u"202612"_s, {}, true, 8},
             Case{"nothing typed in a required field", u"999"_s, {}, {}, false, 0}, // not changed
             Case{"letters where digits are optional", u"000-000;_"_s, u"12"_s, {}, false, 0},
             Case{"required letters missing", u">AA-99;_"_s, u"x"_s, {}, true, 1},
             Case{"the handler's message wins", u"99:99"_s, u"1"_s, u"时间不完整"_s, true, 1},
         }) {
        SCOPED_TRACE(c.what);
        ErrorCatcher errors;
        QString handed = u"unset"_s;
        if (c.handlerMessage.isEmpty())
            edit->setOnValidateError(nullptr);
        else
            edit->setOnValidateError([&](TEcCustomEdit *sender, QString &msg) {
                EXPECT_EQ(sender, edit);
                handed = msg;
                msg = c.handlerMessage;
            });
        edit->setModified(false); // the last case may have left a refused text
        // Leaving works whatever the last case left behind, since text not marked as modified is
        // not validated. Without it, the focusEdit() below might not be an entry at all.
        focusOther();
        QApplication::processEvents();
        edit->setInputMask(c.mask);
        edit->clear();
        // Setting the mask and clearing the text must not count as a change by the user. From here
        // on just the typed keys can mark the edit as modified.
        edit->setModified(false);
        focusEdit();
        // Typing has to start at the first mask position, wherever entering the edit put the
        // cursor.
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClicks(edit, c.typed);
        // Created just before the focus moves, so the count covers this one attempt to leave.
        QSignalSpy exits(edit, &TEcCustomEdit::OnExit);
        focusOther();
        QApplication::processEvents(); // the focus comes back, the error is shown
        if (!c.refused) {
            EXPECT_TRUE(other->hasFocus());
            EXPECT_EQ(exits.count(), 1);
            EXPECT_TRUE(errors.messages.isEmpty());
            continue;
        }
        EXPECT_TRUE(edit->hasFocus());
        EXPECT_TRUE(edit->InControl());
        EXPECT_EQ(exits.count(), 0); // never left
        EXPECT_EQ(edit->cursorPosition(), c.cursor);
        // Comparing the whole list also proves that the error was reported once and not repeated
        // when the focus came back.
        EXPECT_EQ(errors.messages, QStringList{c.handlerMessage.isEmpty() ? own : c.handlerMessage});
        if (!c.handlerMessage.isEmpty()) {
            EXPECT_EQ(handed, QString()); // asked with an empty message
        }
    }
}

TEST_F(EditTest, RefusedMaskShowsAnErrorBoxOverItsWindow)
{
    // No handler of the program's own: the library's error box.
    SetEditErrorHandler(nullptr);
    edit->setInputMask(u"999;_"_s);
    focusEdit();
    QTest::keyClicks(edit, u"1"_s);
    QString shown, button;
    QWidget *parent = nullptr;
    QTimer answer; // answers the box once it is up
    answer.setInterval(10);
    // Polls because the box opens later, from the event loop. A tick that finds no message box
    // returns and waits for the next, and the timer stops before accept() so the box is answered
    // once.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        answer.stop();
        shown = box->text();
        button = box->buttons().value(0)->text();
        parent = box->parentWidget();
        box->accept();
    });
    answer.start();
    focusOther();
    // Runs the event loop so that the box and the timer get their turn. The ceiling ends the wait
    // if no box appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, vq::test::WaitCeilingMs));
    EXPECT_EQ(shown, MaskEditErrorText());
    EXPECT_EQ(button, u"确定"_s);
    EXPECT_EQ(parent, &window);
    // the edit is where the focus goes back when the window is active again
    EXPECT_EQ(window.focusWidget(), edit);
    // The text is still incomplete. Without the modified flag it is no longer validated, so
    // closing the window does not raise the error again.
    edit->setModified(false);
}

TEST_F(EditTest, EscapeAbandonsTheChangesOfAMaskedEntry)
{
    ErrorCatcher errors;
    edit->setInputMask(u"9999;_"_s);
    edit->setText(u"12"_s);
    focusEdit();
    // Puts the cursor behind the "12" so that the typed "34" fills the remaining blanks.
    edit->setCursorPosition(2);
    QTest::keyClicks(edit, u"34"_s);
    EXPECT_EQ(edit->text(), u"1234"_s);
    QTest::keyClick(edit, Qt::Key_Escape);
    // Escape returns to the text held on entry, not to an empty field. "12" is incomplete for this
    // mask, yet it may stay because it is unchanged.
    EXPECT_EQ(edit->text(), u"12"_s);
    focusOther();
    QApplication::processEvents();
    EXPECT_TRUE(other->hasFocus()); // unchanged text: not validated
    EXPECT_TRUE(errors.messages.isEmpty());
}

TEST(FrameController, PushesSettingsByNotification)
{
    TEcFrameController c;
    // Declared after the controller and so destroyed before it, which lets the edits sign off
    // while it still exists.
    TEcEdit a, b;
    // The fcp values are bit positions. Clearing the colour bit before attaching keeps the edit
    // out of colour pushes from the start, while style and visibility still reach it.
    b.setFrameControllerNotifications(fcpAllNotifications & ~(1 << fcpColor));
    a.setFrameController(&c);
    b.setFrameController(&c);
    EXPECT_EQ(c.Controls().size(), 2);
    c.setColor(rgbColor(1, 2, 3));
    EXPECT_EQ(a.Color(), rgbColor(1, 2, 3));
    EXPECT_EQ(b.Color(), clWindow);
    EXPECT_EQ(c.FocusColor(), rgbColor(1, 2, 3)); // was equal to the colour: moved along

    // Between BeginUpdate and EndUpdate nothing changes; then all at once.
    c.BeginUpdate();
    c.setFrameStyle(fsLowered);
    c.setFrameVisible(true);
    EXPECT_EQ(a.FrameStyle(), fsFlat);
    c.EndUpdate();
    EXPECT_EQ(a.FrameStyle(), fsLowered);
    EXPECT_TRUE(b.FrameVisible());

    // A controller that follows the parent colour pushes no colour.
    a.setColor(rgbColor(9, 9, 9));
    c.setParentColor(true);
    // An explicit push would overwrite the edit's own colour with (1, 2, 3) if the parent setting
    // did not hold it back.
    c.UpdateControls();
    EXPECT_EQ(a.Color(), rgbColor(9, 9, 9));

    // Panels take the settings in one call, only with the frame visible.
    TEcPanel panel;
    c.setFrameColor(rgbColor(0, 100, 0));
    // Attaching hands over the current settings at once. The frame was made visible above, which
    // the panel needs: the style becomes its outer border and the frame colour its flat colour,
    // with no adjustment.
    panel.setFrameController(&c);
    EXPECT_EQ(panel.BorderOuter(), fsLowered);
    EXPECT_EQ(panel.FlatColor(), rgbColor(0, 100, 0));
    EXPECT_EQ(panel.FlatColorAdjustment(), 0);

    b.setFrameController(nullptr);
    // The panel had brought the list to three, and detaching b leaves a and the panel.
    EXPECT_EQ(c.Controls().size(), 2);
    {
        TEcEdit gone;
        // Nothing detaches this edit by hand: its destructor must remove it, or the controller
        // would keep a pointer to a dead widget.
        gone.setFrameController(&c);
        EXPECT_EQ(c.Controls().size(), 3);
    }
    EXPECT_EQ(c.Controls().size(), 2);
}

TEST(FrameController, AssignCopiesEverySetting)
{
    TEcFrameController a, b;
    a.setColor(rgbColor(5, 6, 7));
    // Turns the frame on as well, which is why b must report a visible frame after the copy
    // although neither controller was told so directly.
    a.setFrameHotTrack(true);
    a.setFrameSides(sideBit(sdTop));
    a.setFramingPreference(fpCustomFraming);
    b.Assign(a);
    EXPECT_EQ(b.Color(), rgbColor(5, 6, 7));
    EXPECT_TRUE(b.FrameHotTrack());
    EXPECT_TRUE(b.FrameVisible());
    EXPECT_EQ(b.FrameSides(), sideBit(sdTop));
    EXPECT_EQ(b.FramingPreference(), fpCustomFraming);
}
