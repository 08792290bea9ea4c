// SPDX-License-Identifier: GPL-3.0-or-later
// Notification pop-ups: where they go beside each kind of task bar, how they
// stack, slide, close and free themselves, and that they never take the focus.
#include "DialogFixture.h"
#include "NotifyPopUp.h"
#include "Screenshot.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;
namespace popup = vq::popup;

namespace {

const QRect kScreen(0, 0, 1920, 1080);

struct TaskBar
{
    const char *name;
    QRect workArea;
    int edge;
};
const TaskBar kTaskBars[] = {
    {"left", QRect(60, 0, 1860, 1080), popup::Left},
    {"top", QRect(0, 40, 1920, 1040), popup::Top},
    {"right", QRect(0, 0, 1860, 1080), popup::Right},
    {"bottom", QRect(0, 0, 1920, 1040), popup::Bottom},
};

// A notifier on a desktop the test chooses.
class TestNotifier : public TNotifyPopUp
{
public:
    Desktop desktop{kScreen, kTaskBars[3].workArea};

protected:
    Desktop CurrentDesktop() const override { return desktop; }
};

TEST(PopupGeometry, TaskBarEdgeIsTheSideTheWorkAreaLeavesOut)
{
    for (const TaskBar &bar : kTaskBars)
        EXPECT_EQ(popup::TaskBarEdge(kScreen, bar.workArea), bar.edge) << bar.name;
    EXPECT_EQ(popup::TaskBarEdge(kScreen, kScreen), popup::None);
    // A second screen to the right of the first, task bar at its bottom.
    EXPECT_EQ(popup::TaskBarEdge(QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 994)), popup::Bottom);
}

TEST(PopupGeometry, GradientRowsRoundHalvesAwayFromZero)
{
    const QColor blue(153, 204, 255), white(255, 255, 255);
    EXPECT_EQ(popup::GradientColor(blue, white, 0, 100), blue);
    EXPECT_EQ(popup::GradientColor(blue, white, 100, 100), white);
    EXPECT_EQ(popup::GradientColor(blue, white, 1, 2).red(), 204);
    // Halves round away from zero, in both directions.
    EXPECT_EQ(popup::GradientColor(QColor(0, 0, 0), QColor(3, 3, 3), 1, 2).red(), 2);
    EXPECT_EQ(popup::GradientColor(QColor(255, 255, 255), QColor(0, 0, 0), 1, 2).red(), 127);
}

TEST(PopupGeometry, SlidingStartsAtTheTaskBarAndEndsInOneStepWhenFast)
{
    const QRect full(100, 200, 200, 100);
    EXPECT_EQ(popup::CollapsedRect(popup::Left, full), QRect(100, 200, 1, 100));
    EXPECT_EQ(popup::CollapsedRect(popup::Top, full), QRect(100, 200, 200, 1));
    EXPECT_EQ(popup::CollapsedRect(popup::Right, full), QRect(299, 200, 1, 100));
    EXPECT_EQ(popup::CollapsedRect(popup::Bottom, full), QRect(100, 299, 200, 1));
    for (int edge : {popup::Left, popup::Top, popup::Right, popup::Bottom}) {
        SCOPED_TRACE(edge);
        // Grows towards the full size, the far side fixed at the task bar...
        QRect r = popup::CollapsedRect(edge, full);
        int steps = 0;
        while (r != full && steps < 100) {
            const QRect next = popup::GrowStep(edge, r, full, 9);
            EXPECT_TRUE(full.contains(next));
            r = next;
            ++steps;
        }
        EXPECT_EQ(steps, edge == popup::Left || edge == popup::Right ? 23 : 11);
        // ...and shrinks back towards it.
        QRect s = full;
        for (steps = 0; !s.isEmpty() && steps < 100; ++steps) {
            const QRect next = popup::ShrinkStep(edge, s, 9);
            if (!next.isEmpty()) {
                EXPECT_TRUE(s.contains(next));
            }
            s = next;
        }
        EXPECT_EQ(steps, edge == popup::Left || edge == popup::Right ? 23 : 12);
        // A speed beyond the size: in and away in one step.
        EXPECT_EQ(popup::GrowStep(edge, popup::CollapsedRect(edge, full), full, 500), full);
        EXPECT_TRUE(popup::ShrinkStep(edge, full, 500).isEmpty());
    }
}

class NotifyPopUpTest : public vq::test::DialogFixture
{
protected:
    void TearDown() override
    {
        for (TfrmNotifyPopUp *w : notifier.Windows())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed ones free themselves
        DialogFixture::TearDown();
    }
    // Shows pop-ups until the stack is full; their rectangles, oldest first.
    QList<QRect> fill(int limit = 100)
    {
        QList<QRect> rects;
        for (int i = 0; i < limit && notifier.ShowPopUp(); ++i)
            rects << notifier.Windows().last()->geometry();
        return rects;
    }

    TestNotifier notifier;
};

// Beside every kind of task bar the stack grows away from the corner, each
// window the height and margin beyond the last, and ends before a window
// would leave the work area.
TEST_F(NotifyPopUpTest, StacksStayInsideTheWorkAreaBesideEveryTaskBar)
{
    notifier.FOptions = TNotifyPopUp::StackPopups; // no sliding: windows stand at once
    for (const TaskBar &bar : kTaskBars) {
        SCOPED_TRACE(bar.name);
        for (TfrmNotifyPopUp *w : notifier.Windows())
            w->close();
        notifier.desktop = {kScreen, bar.workArea};
        const QList<QRect> rects = fill();
        ASSERT_FALSE(rects.isEmpty());
        const QRect &w = bar.workArea;
        const int right = w.x() + w.width(), bottom = w.y() + w.height();
        for (qsizetype i = 0; i < rects.size(); ++i) {
            const QRect &r = rects[i];
            EXPECT_TRUE(w.contains(r)) << i;
            EXPECT_EQ(r.size(), QSize(200, 100));
            if (bar.edge == popup::Left)
                EXPECT_EQ(r.x(), w.x() + 16);
            else
                EXPECT_EQ(r.x() + r.width(), right - 16);
            if (bar.edge == popup::Top)
                EXPECT_EQ(r.y(), w.y() + 2 + i * 102);
            else
                EXPECT_EQ(r.y() + r.height(), bottom - 2 - i * 102);
        }
        // Exactly as many as fit: one more would cross the far side.
        EXPECT_EQ(rects.size(), (w.height() - 2 + 2) / 102);
        EXPECT_EQ(notifier.PopupCount, rects.size());
        EXPECT_EQ(notifier.Windows().size(), rects.size());
    }
}

TEST_F(NotifyPopUpTest, FullStackRefusesAndShowsNothing)
{
    notifier.FOptions = TNotifyPopUp::StackPopups;
    notifier.desktop = {kScreen, QRect(0, 0, 1920, 350)};
    notifier.FHeight = 100;
    EXPECT_EQ(fill().size(), 3);
    const int before = notifier.PopupCount;
    EXPECT_FALSE(notifier.ShowPopUp());
    EXPECT_EQ(notifier.PopupCount, before);
    EXPECT_EQ(notifier.Windows().size(), 3);

    // A window taller than the work area never fits.
    for (TfrmNotifyPopUp *w : notifier.Windows())
        w->close();
    notifier.FHeight = 400;
    EXPECT_FALSE(notifier.ShowPopUp());
}

TEST_F(NotifyPopUpTest, ClicksOnTitleOrPictureOrARightClickOnTheTextCloseAndFree)
{
    notifier.FOptions = TNotifyPopUp::StackPopups;
    ASSERT_TRUE(notifier.ShowPopUp());
    QPointer<TfrmNotifyPopUp> window = notifier.Windows().last();
    QTest::mouseClick(window->lblText, Qt::LeftButton);
    EXPECT_TRUE(window->isVisible());
    QTest::mouseClick(window->lblText, Qt::RightButton);
    EXPECT_TRUE(window.isNull() || !window->isVisible());
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); })) << "a closed pop-up frees itself";
    EXPECT_EQ(notifier.PopupCount, 0);

    for (const char *part : {"lblTitle", "imgGradient"}) {
        SCOPED_TRACE(part);
        ASSERT_TRUE(notifier.ShowPopUp());
        ASSERT_TRUE(notifier.ShowPopUp());
        EXPECT_EQ(notifier.PopupCount, 2);
        QPointer<TfrmNotifyPopUp> first = notifier.Windows().first();
        QTest::mouseClick(first->findChild<QLabel *>(QString::fromLatin1(part)), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return first.isNull(); }));
        EXPECT_EQ(notifier.PopupCount, 1);
        QPointer<TfrmNotifyPopUp> second = notifier.Windows().first();
        second->close();
        EXPECT_TRUE(waitUntil([&] { return second.isNull(); }));
        EXPECT_EQ(notifier.PopupCount, 0);
    }
}

TEST_F(NotifyPopUpTest, AMovedTaskBarStartsANewStackAtTheNewCorner)
{
    notifier.FOptions = TNotifyPopUp::StackPopups;
    ASSERT_TRUE(notifier.ShowPopUp());
    ASSERT_TRUE(notifier.ShowPopUp());
    notifier.desktop = {kScreen, kTaskBars[1].workArea}; // top
    ASSERT_TRUE(notifier.ShowPopUp());
    EXPECT_EQ(notifier.PopupCount, 1);
    EXPECT_EQ(notifier.LastBorder, popup::Top);
    EXPECT_EQ(notifier.Windows().last()->geometry(), QRect(1920 - 16 - 200, 40 + 2, 200, 100));
}

// Slides out of the task bar, stays its time-out, slides back, frees itself.
// The geometries a window takes, in order.
struct GeometryLog : QObject
{
    QList<QRect> seen;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            seen << static_cast<QWidget *>(watched)->geometry();
        return false;
    }
};

TEST_F(NotifyPopUpTest, SlidesInStaysAndSlidesAwayThenFreesItself)
{
    notifier.FTimeOut = 0;
    notifier.FScrollSpeed = 25;
    ASSERT_TRUE(notifier.ShowPopUp());
    QPointer<TfrmNotifyPopUp> window = notifier.Windows().last();
    const QRect full(1920 - 16 - 200, 1040 - 2 - 100, 200, 100);
    EXPECT_EQ(window->geometry(), QRect(full.x(), full.y() + full.height() - 1, 200, 1));
    // Without a time-out it leaves as soon as it is in: every geometry it
    // takes is recorded, since a poll on a busy machine may miss that moment.
    GeometryLog log;
    window->installEventFilter(&log);
    ASSERT_TRUE(waitUntil([&] { return window.isNull(); }));
    EXPECT_TRUE(log.seen.contains(full));
    EXPECT_EQ(notifier.PopupCount, 0);
    EXPECT_TRUE(notifier.Windows().isEmpty());

    // Faster than its size: in at the first step, away at the first step.
    notifier.FScrollSpeed = 1000;
    notifier.FTimeOut = 1;
    ASSERT_TRUE(notifier.ShowPopUp());
    window = notifier.Windows().last();
    ASSERT_TRUE(waitUntil([&] { return window && window->geometry() == full; }));
    window->tmrExit->setInterval(0);
    ASSERT_TRUE(waitUntil([&] { return window.isNull(); }));
}

TEST_F(NotifyPopUpTest, NeverTakesTheFocus)
{
    QLineEdit editor;
    editor.show();
    editor.activateWindow();
    editor.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    notifier.FOptions = TNotifyPopUp::StackPopups;
    ASSERT_TRUE(notifier.ShowPopUp());
    TfrmNotifyPopUp *window = notifier.Windows().last();
    QTest::qWait(20); // the focus stays where it is
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(QApplication::activeWindow(), &editor);
    EXPECT_EQ(QApplication::focusWidget(), &editor);
}

// The main window's notice: date and lunar date before the text, and the
// look the main window gives its notices.
TEST_F(NotifyPopUpTest, PopUpInfoPutsTheDatesBeforeTheText)
{
    notifier.FOptions = TNotifyPopUp::StackPopups;
    ASSERT_TRUE(ShowPopUpInfo(&notifier, u"节日提醒"_s, u"春节"_s, QDate(2024, 2, 10)));
    TfrmNotifyPopUp *window = notifier.Windows().last();
    EXPECT_EQ(window->Title, u"节日提醒"_s);
    EXPECT_EQ(window->Text, u"2024年02月10日 [正月初一] \r\n春节"_s);
    EXPECT_EQ(window->size(), QSize(200, 130));
    EXPECT_EQ(window->TimeOut, 10);
    EXPECT_EQ(window->TextAlignment, Qt::AlignLeft);
    EXPECT_EQ(window->Color1, QColor(153, 204, 255));
    EXPECT_EQ(window->lblTitle->text(), u"节日提醒"_s);
    EXPECT_TRUE(window->Background.isNull());
}

} // namespace

namespace {
class NotifyPopUpScreenshot : public vq::test::DialogFixture
{
};
} // namespace

VQ_SCREENSHOT_TEST(NotifyPopUpScreenshot, NotifyPopUp)
{
    TNotifyPopUp notifier;
    notifier.FOptions = TNotifyPopUp::StackPopups;
    ASSERT_TRUE(ShowPopUpInfo(&notifier, u"新短信"_s, u"13800138000：明天上午十点开会，请准时参加。"_s,
                              QDate(2024, 10, 1)));
    vq::test::screenshot(notifier.Windows().last(), u"notify-popup"_s);
}
