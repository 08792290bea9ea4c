// SPDX-License-Identifier: GPL-3.0-or-later
// A panel as a dock site: where the grabbers go by the panel's alignment,
// the zones of shown and hidden clients, closing and floating a client from
// its grabber, and the grabber's colours as painted.
#include "EcPanel.h"
#include "EcPanelDock.h"
#include "EcTestUtil.h"

#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>

using namespace vq::ec;

namespace {

// Docks two line edits in a 300 x 160 panel and checks the geometry its dock manager gives them,
// the effect of mouse events sent to the panel, and the pixels it paints. Visible clients share
// the area inside the borders in equal zones, each giving up 14 pixels to a grabber strip. The
// manager exists only while the panel is a dock site, so it is fetched after that is switched on.
// Clients are held in guarded pointers, because tests delete them, float them or give them to
// another parent.
class PanelDock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        site = std::make_unique<TEcPanel>();
        site->resize(300, 160);
        site->setDockSite(true);
        manager = site->DockManager();
        ASSERT_TRUE(manager);
        for (const char *title : {"通讯录", "短语"}) {
            auto *c = new QLineEdit;
            c->setWindowTitle(QString::fromUtf8(title));
            manager->InsertControl(c);
            clients.append(c);
        }
    }
    void TearDown() override
    {
        for (const QPointer<QWidget> &c : std::as_const(clients))
            if (c && c->isWindow())
                delete c.data();
    }
    QImage picture() { return site->grab().toImage(); }
    void send(QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons)
    {
        // A move carries no button of its own, just the buttons held, and a release reports the
        // state after it. Events go straight to the panel, so a position may lie outside it or
        // over a client.
        QMouseEvent e(type, pos, site->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(site.get(), &e);
    }

    std::unique_ptr<TEcPanel> site;
    TEcPanelDockManager *manager = nullptr;
    QList<QPointer<QWidget>> clients;
};

TEST_F(PanelDock, GrabbersFollowThePanelsAlignment)
{
    const QRect area = site->contentsRect();
    ASSERT_FALSE(area.isEmpty());
    struct Case {
        TAlign align;
        bool vertical;
    };
    // Only top and bottom alignment put the clients side by side with upright grabbers; the
    // others, no alignment included, stack them.
    const Case cases[] = {{alNone, false}, {alTop, true}, {alBottom, true}, {alLeft, false}, {alRight, false},
                          {alClient, false}};
    for (const Case &c : cases) {
        // Takes effect at once: the geometries are read right after it, with no events run in
        // between.
        site->setAlign(c.align);
        EXPECT_EQ(manager->VerticalGrabbers(), c.vertical) << int(c.align);
        const QRect first = clients[0]->geometry(), second = clients[1]->geometry();
        if (c.vertical) {
            // side by side, each with a strip of 14 pixels at its left
            const int half = area.width() / 2;
            EXPECT_EQ(first, QRect(area.left() + 14, area.top(), half - 14, area.height()));
            EXPECT_EQ(second, QRect(area.left() + half + 14, area.top(), area.width() - half - 14, area.height()));
            EXPECT_EQ(manager->GrabberRect(clients[1]), QRect(area.left() + half, area.top(), 14, area.height()));
            EXPECT_EQ(manager->CloseRect(clients[0]), QRect(area.left() + 1, area.top() + 1, 11, 11));
        } else {
            // stacked, each with a strip of 14 pixels on top
            const int half = area.height() / 2;
            // An area 156 high halves to 78, so the first client is 64 high and the second starts
            // 92 below the top.
            EXPECT_EQ(first, QRect(area.left(), area.top() + 14, area.width(), half - 14));
            EXPECT_EQ(second, QRect(area.left(), area.top() + half + 14, area.width(), area.height() - half - 14));
            EXPECT_EQ(manager->GrabberRect(clients[0]), QRect(area.left(), area.top(), area.width(), 14));
            // Starting 15 before the right end and 13 wide, the glyph leaves 2 pixels free there.
            EXPECT_EQ(manager->CloseRect(clients[0]),
                      QRect(area.left() + area.width() - 15, area.top() + 1, 13, 11));
        }
    }
}

TEST_F(PanelDock, HiddenClientsGiveUpTheirZoneAndTheSiteFollowsItsSize)
{
    site->show();
    const QRect area = site->contentsRect();
    clients[0]->hide();
    EXPECT_TRUE(manager->ZoneRect(clients[0]).isEmpty());
    // The remaining client gets the whole area less one strip, 156 - 14 = 142 high.
    EXPECT_EQ(clients[1]->geometry(), QRect(area.left(), area.top() + 14, area.width(), area.height() - 14));
    clients[0]->show();
    EXPECT_EQ(clients[1]->geometry().top(), area.top() + area.height() / 2 + 14);

    site->resize(400, 300);
    EXPECT_EQ(clients[1]->geometry().bottom(), site->contentsRect().bottom());
    site->setBorderWidth(5); // the client area shrinks: the clients with it
    EXPECT_EQ(clients[0]->geometry().topLeft(), site->contentsRect().topLeft() + QPoint(0, 14));

    // a client deleted or taken elsewhere is forgotten
    delete clients[0].data();
    EXPECT_EQ(manager->Clients().size(), 1);
    EXPECT_EQ(clients[1]->geometry().top(), site->contentsRect().top() + 14);
    QWidget other;
    // Taking the client away by its parent is enough, without telling the manager. The new parent
    // then deletes it at the end of the test.
    clients[1]->setParent(&other);
    EXPECT_TRUE(manager->Clients().isEmpty());
}

TEST_F(PanelDock, TheCloseGlyphClosesOnlyWhenReleasedOnIt)
{
    site->show();
    QSignalSpy closed(manager, &TEcPanelDockManager::ClientClosed);
    const QRect close = manager->CloseRect(clients[1]);
    send(QEvent::MouseButtonPress, close.center(), Qt::LeftButton);
    // 40 pixels to the right is well off the 13-pixel glyph, so the press is cancelled and nothing
    // closes.
    send(QEvent::MouseButtonRelease, close.center() + QPoint(40, 0), Qt::NoButton);
    EXPECT_TRUE(clients[1]->isVisible());
    send(QEvent::MouseButtonPress, close.center(), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, close.center(), Qt::NoButton);
    // Closing hides the client but neither deletes nor undocks it, so the manager still counts two
    // while the first client takes over the freed space.
    EXPECT_TRUE(clients[1]->isHidden());
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed[0][0].value<QWidget *>(), clients[1].data());
    // still docked, and shown again in its zone
    EXPECT_EQ(manager->Clients().size(), 2);
    EXPECT_EQ(clients[0]->geometry().height(), site->contentsRect().height() - 14);
}

TEST_F(PanelDock, DraggingAGrabberOutOfItsStripFloatsTheClient)
{
    site->show();
    QSignalSpy undocked(manager, &TEcPanelDockManager::ClientUndocked);
    const QRect grabber = manager->GrabberRect(clients[0]);
    // A quarter of the width left of the centre keeps the press off the close glyph, and the
    // 30-pixel move stays in the strip.
    const QPoint start = grabber.center() - QPoint(grabber.width() / 4, 0);
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(30, 0), Qt::LeftButton); // along the strip: nothing yet
    EXPECT_FALSE(clients[0]->isWindow());
    // 60 pixels down is far outside a strip 14 high, which is what undocks; the signal comes once
    // for the whole drag.
    send(QEvent::MouseMove, start + QPoint(30, 60), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPoint(30, 60), Qt::NoButton);
    ASSERT_EQ(undocked.size(), 1);
    EXPECT_TRUE(clients[0]->isWindow());
    EXPECT_TRUE(clients[0]->isVisible());
    EXPECT_EQ(manager->Clients(), QList<QWidget *>{clients[1].data()});
    EXPECT_EQ(clients[1]->geometry().top(), site->contentsRect().top() + 14);
    // and back
    manager->InsertControl(clients[0]);
    EXPECT_FALSE(clients[0]->isWindow());
    EXPECT_EQ(manager->Clients().size(), 2);
    EXPECT_TRUE(clients[0]->isVisible());
}

TEST_F(PanelDock, GrabbersShowTheFocusedClientAsActive)
{
    test::showActive(*site);
    const QRect g0 = manager->GrabberRect(clients[0]), g1 = manager->GrabberRect(clients[1]);
    // a point of the strip past the caption and before the close glyph
    const QPoint p0(g0.left() + g0.width() - 30, g0.top() + 1), p1(g1.left() + g1.width() - 30, g1.top() + 1);
    const QRgb active = toQColor(clActiveCaption).rgb(), inactive = toQColor(clInactiveCaption).rgb();
    // With equal colours the pixel checks below could not tell active from inactive.
    ASSERT_NE(active, inactive);
    clients[1]->setFocus();
    QApplication::processEvents();
    QImage img = picture();
    EXPECT_EQ(img.pixel(p0), inactive);
    EXPECT_EQ(img.pixel(p1), active);
    // the caption is drawn in the strip
    bool text = false;
    for (int x = g1.left() + 2; x < g1.left() + 30 && !text; ++x)
        for (int y = g1.top(); y < g1.top() + 14 && !text; ++y)
            text = img.pixel(x, y) != active;
    EXPECT_TRUE(text);

    clients[0]->setFocus();
    QApplication::processEvents();
    img = picture();
    EXPECT_EQ(img.pixel(p0), active);
    EXPECT_EQ(img.pixel(p1), inactive);

    // without captions: the plain grabber in the panel's colour
    site->setShowDockClientCaptions(false);
    img = picture();
    EXPECT_EQ(img.pixel(p0), toQColor(site->Color()).rgb());

    // no dock site: no grabbers, the clients stay
    site->setDockSite(false);
    // From here on the fixture's manager pointer must not be used.
    EXPECT_FALSE(site->DockManager());
    EXPECT_EQ(clients[0]->parentWidget(), site.get());
}

} // namespace
