// SPDX-License-Identifier: GPL-3.0-or-later
#include "EcPanelDock.h"

#include "EcPanel.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

namespace vq::ec {

// Divides a panel among the widgets docked into it and draws and operates the grabber strip beside
// each one. Zones are computed on demand from the client list, its order and the panel's contents
// rectangle, so layout, painting and hit testing agree without stored rectangles. One event filter
// serves both the panel, for size, child and mouse events, and the clients, for visibility, title
// and parent changes. Changes in the layout end in ResetBounds, which also requests the repaint
// that leads back to PaintSite. A mouse press is remembered until a move floats the client or a
// release ends it.
TEcPanelDockManager::TEcPanelDockManager(TEcCustomPanel *site) : QObject(site), FPanel(site)
{
    FFont = QFont(QStringLiteral("Verdana"));
    FFont.setPointSize(8);
    site->installEventFilter(this);
    // the grabbers follow the focus: the site repaints when it enters or
    // leaves one of its clients
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // Both the widget losing the focus and the one gaining it are checked, since either
        // grabber may change colour. One repaint covers the whole site, so the first match ends
        // the search.
        for (QWidget *client : shownClients()) {
            if ((old && client->isAncestorOf(old)) || old == client || (now && client->isAncestorOf(now)) ||
                now == client) {
                repaintSite();
                return;
            }
        }
    });
}

TEcPanelDockManager::~TEcPanelDockManager()
{
    if (FPanel)
        FPanel->removeEventFilter(this);
    for (const QPointer<QWidget> &c : std::as_const(FClients))
        if (c)
            c->removeEventFilter(this);
}

void TEcPanelDockManager::InsertControl(QWidget *client)
{
    // A second insertion of the same client is ignored; a duplicate entry would claim a zone of
    // its own.
    if (!client || !FPanel || Clients().contains(client))
        return;
    // a window (floating or new) is shown docked; a child hidden on purpose stays hidden
    const bool show = client->isWindow() || !client->isHidden();
    // Reparenting hides a widget and ends its state as a window, so whether to show it had to be
    // decided beforehand.
    if (client->parentWidget() != FPanel)
        client->setParent(FPanel);
    // List order is zone order: the newest client comes last. It is listed before it is shown, so
    // that the layout triggered by its show event already counts it.
    FClients.append(client);
    client->installEventFilter(this);
    if (show)
        client->show();
    // Still needed when no show event arrives, as for a child that was already visible in the
    // panel.
    ResetBounds();
}

void TEcPanelDockManager::RemoveControl(QWidget *client)
{
    // A null argument would match an entry whose widget has been deleted, hence the test of client
    // before it is used below.
    const auto it = std::find(FClients.begin(), FClients.end(), client);
    if (it == FClients.end())
        return;
    FClients.erase(it);
    if (client)
        client->removeEventFilter(this);
    // Ends a press in progress, so that later mouse events do not act on a client that is no
    // longer docked.
    if (FPressed == client)
        FPressed = nullptr;
    ResetBounds();
}

QList<QWidget *> TEcPanelDockManager::Clients() const
{
    QList<QWidget *> out;
    for (const QPointer<QWidget> &c : FClients)
        if (c)
            out.append(c);
    return out;
}

// Uses isHidden rather than isVisible, so clients count even while the panel or its window is not
// on screen yet, and the zones are ready when it appears.
QList<QWidget *> TEcPanelDockManager::shownClients() const
{
    QList<QWidget *> out;
    for (QWidget *c : Clients())
        if (!c->isHidden())
            out.append(c);
    return out;
}

// Panels along the top or bottom place their clients side by side with the strip at the left of
// each; every other alignment stacks them with the strip on top.
bool TEcPanelDockManager::VerticalGrabbers() const
{
    return FPanel && (FPanel->Align() == alTop || FPanel->Align() == alBottom);
}

QRect TEcPanelDockManager::ZoneRect(QWidget *client) const
{
    const QList<QWidget *> shown = shownClients();
    const qsizetype index = shown.indexOf(client);
    // An unknown or hidden client has no zone. Passing this test also means that the list is not
    // empty, so the divisions below cannot be by zero.
    if (!FPanel || index < 0)
        return {};
    // the shown clients share the site's client area in equal parts; the
    // last takes what division leaves over
    const QRect area = FPanel->contentsRect();
    const int n = int(shown.size());
    if (VerticalGrabbers()) {
        // For a width of 100 and three clients each part is 33: the zones start at 0, 33 and 66,
        // and the last runs to 100 and is 34 wide.
        const int w = area.width() / n;
        const int left = area.left() + int(index) * w;
        // Built from left plus width because QRect::right() is one less than the edge wanted here.
        const int right = index == n - 1 ? area.left() + area.width() : left + w;
        return QRect(left, area.top(), right - left, area.height());
    }
    const int h = area.height() / n;
    const int top = area.top() + int(index) * h;
    const int bottom = index == n - 1 ? area.top() + area.height() : top + h;
    return QRect(area.left(), top, area.width(), bottom - top);
}

// The result can have a negative size when the zone is smaller than the strip; ResetBounds turns
// that into an empty geometry.
QRect TEcPanelDockManager::AdjustDockRect(const QRect &zone) const
{
    if (VerticalGrabbers())
        return zone.adjusted(GrabberSize, 0, 0, 0);
    return zone.adjusted(0, GrabberSize, 0, 0);
}

// Must describe the same strip that PaintDockFrame draws, or clicks would miss the visible
// grabber.
QRect TEcPanelDockManager::GrabberRect(QWidget *client) const
{
    const QRect zone = ZoneRect(client);
    if (zone.isEmpty())
        return {};
    if (VerticalGrabbers())
        return QRect(zone.left(), zone.top(), GrabberSize, zone.height());
    return QRect(zone.left(), zone.top(), zone.width(), GrabberSize);
}

QRect TEcPanelDockManager::CloseRect(QWidget *client) const
{
    const QRect zone = ZoneRect(client);
    if (zone.isEmpty())
        return {};
    // Left/Top/Right/Bottom edges as the grabber's drawing states them, Right
    // and Bottom one past the last pixel
    const int left = zone.left(), top = zone.top(), right = zone.left() + zone.width();
    if (VerticalGrabbers())
        return QRect(QPoint(left + 1, top + 1), QPoint(left + 11, top + 11));
    // Both corner points belong to the rectangle. In a zone 200 wide starting at 0 the box covers
    // 185 to 197 across, which is 13 pixels, and 11 pixels down.
    return QRect(QPoint(right - 15, top + 1), QPoint(right - 3, top + 11));
}

bool TEcPanelDockManager::ClientActive(const QWidget *client)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == client || client->isAncestorOf(focus));
}

void TEcPanelDockManager::ResetBounds()
{
    // Hidden clients keep their last geometry and get a new one when they are shown. The event
    // filter does not react to a client's own move or resize, so setGeometry does not lead back
    // here.
    for (QWidget *client : shownClients()) {
        const QRect r = AdjustDockRect(ZoneRect(client));
        client->setGeometry(r.width() > 0 && r.height() > 0 ? r : QRect(r.topLeft(), QSize(0, 0)));
    }
    repaintSite();
}

void TEcPanelDockManager::repaintSite()
{
    if (FPanel)
        FPanel->update();
}

void TEcPanelDockManager::PaintSite(QPainter &p)
{
    for (QWidget *client : shownClients())
        PaintDockFrame(p, client, ZoneRect(client));
}

void TEcPanelDockManager::PaintDockFrame(QPainter &p, QWidget *client, const QRect &zone)
{
    if (zone.isEmpty())
        return;
    const bool vertical = VerticalGrabbers();
    const QRect grabber = vertical ? QRect(zone.left(), zone.top(), GrabberSize, zone.height())
                                   : QRect(zone.left(), zone.top(), zone.width(), GrabberSize);
    const QRect close = CloseRect(client);
    // The clip, pen and font set below would otherwise carry over to the next client's frame.
    p.save();
    p.setClipRect(grabber);
    if (!FPanel->ShowDockClientCaptions()) {
        // the plain grabber: two raised lines along the strip beside the close box
        const QColor light = toQColor(clBtnHighlight), dark = toQColor(clBtnShadow);
        // Two ridges, each 3 pixels thick and 4 apart. The light rectangle covers a ridge's first
        // two rows or columns and the dark one its last two, so dark wins in the middle and light
        // is left along the top and left edges.
        for (int k = 0; k < 2; ++k) {
            if (vertical) {
                const QRect line(grabber.left() + 3 + 4 * k, close.bottom() + 4, 3, grabber.height() - close.height() - 8);
                p.fillRect(line.adjusted(0, 0, -1, -1), light);
                p.fillRect(line.adjusted(1, 1, 0, 0), dark);
            } else {
                const QRect line(grabber.left() + 3, grabber.top() + 3 + 4 * k, close.left() - grabber.left() - 7, 3);
                p.fillRect(line.adjusted(0, 0, -1, -1), light);
                p.fillRect(line.adjusted(1, 1, 0, 0), dark);
            }
        }
        // The close glyph takes its colour from the painter's pen, so this branch has to set one
        // although it draws no text.
        p.setPen(toQColor(clBtnText));
    } else {
        const bool active = ClientActive(client);
        p.fillRect(grabber, toQColor(active ? clActiveCaption : clInactiveCaption));
        const QColor text = toQColor(active ? clCaptionText : clInactiveCaptionText);
        p.setPen(text);
        p.setFont(FFont);
        const QString caption = client->windowTitle();
        if (vertical) {
            // read upwards from the bottom, clear of the close glyph
            p.save();
            // Intersecting keeps the clip to the strip in force while also holding the text off
            // the close box.
            p.setClipRect(QRect(grabber.left(), close.bottom() + 2, GrabberSize, grabber.bottom() - close.bottom() - 1),
                          Qt::IntersectClip);
            // the ink centred across the strip: for the caption font that is
            // the baseline two pixels inside the strip's right edge, and
            // taller glyphs of other scripts are not cut
            const QRect ink = QFontMetrics(FFont).tightBoundingRect(caption);
            // The ink's middle is subtracted from the strip's middle to find the baseline. Ink
            // reaching from -8 to 1 has its middle at -3 in integer division, which puts the
            // baseline 3 pixels to the right of the strip's centre.
            DrawRotatedText(p, CreateRotatedFont(FFont, 90),
                            QPointF(grabber.left() + GrabberSize / 2 - (ink.top() + ink.bottom()) / 2,
                                    grabber.top() + grabber.height() - 3),
                            caption);
            p.restore();
        } else {
            // Leaves 2 pixels free at the left and 2 before the close box; a title too long for
            // the rest is cut with an ellipsis.
            const QRect textRect(grabber.left() + 2, grabber.top(), close.left() - grabber.left() - 4, GrabberSize);
            p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       QFontMetrics(FFont).elidedText(caption, Qt::ElideRight, textRect.width()));
        }
    }
    // the close glyph: a cross drawn in the text colour (the symbol font
    // that once held it is not at hand everywhere)
    const QRect glyph = close.adjusted(2, 2, -2, -2);
    QPen pen = p.pen();
    pen.setWidth(2);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setRenderHint(QPainter::Antialiasing, false);
    // QRect's right and bottom are the last pixels inside, so one is added to let both strokes
    // span the same square.
    p.drawLine(glyph.topLeft(), glyph.bottomRight() + QPoint(1, 1));
    p.drawLine(QPoint(glyph.right() + 1, glyph.top()), QPoint(glyph.left(), glyph.bottom() + 1));
    p.restore();
}

// The close box lies within the strip and counts as a hit, so the caller has to test for it
// separately.
QWidget *TEcPanelDockManager::clientAtGrabber(const QPoint &pos) const
{
    for (QWidget *client : shownClients())
        if (GrabberRect(client).contains(pos))
            return client;
    return nullptr;
}

void TEcPanelDockManager::floatClient(QWidget *client, const QPoint &globalPos)
{
    // Read first, as reparenting follows and the size must be the one the client had while docked.
    const QSize size = client->size();
    // Done before setParent, so that the parent change is not taken for a second removal by the
    // filter.
    RemoveControl(client);
    client->setParent(nullptr, Qt::Tool);
    // A client squeezed to nothing in a small panel still becomes a window of at least 80 by 40.
    client->resize(size.expandedTo(QSize(80, 40)));
    client->move(globalPos - QPoint(GrabberSize, GrabberSize / 2));
    // Reparenting has hidden the client. It has no parent from here on, so the panel no longer
    // deletes it.
    client->show();
    Q_EMIT ClientUndocked(client);
}

bool TEcPanelDockManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FPanel) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::ContentsRectChange:
            ResetBounds();
            break;
        case QEvent::ChildRemoved: {
            // a client being deleted is already gone from its guard
            auto *child = static_cast<QChildEvent *>(event)->child();
            const qsizetype before = FClients.size();
            FClients.removeIf([child](const QPointer<QWidget> &c) { return !c || c == child; });
            // Children that were never docked leave the count unchanged and cause no new layout.
            if (FClients.size() != before)
                ResetBounds();
            break;
        }
        case QEvent::MouseButtonPress: {
            auto *e = static_cast<QMouseEvent *>(event);
            // Buttons other than the left one find no client, and the press goes on to the panel
            // as usual.
            QWidget *client = e->button() == Qt::LeftButton ? clientAtGrabber(e->position().toPoint()) : nullptr;
            if (!client)
                break;
            FPressed = client;
            FPressPos = e->position().toPoint();
            // Where the press began decides what may follow: on the close box it can only close,
            // elsewhere on the strip it can only float.
            FPressedClose = CloseRect(client).contains(FPressPos);
            // the pressed grabber's client takes the focus, as a click into it would
            if (!FPressedClose)
                client->setFocus(Qt::MouseFocusReason);
            return true;
        }
        case QEvent::MouseMove: {
            auto *e = static_cast<QMouseEvent *>(event);
            if (!FPressed || FPressedClose || !(e->buttons() & Qt::LeftButton))
                break;
            const QPoint pos = e->position().toPoint();
            // Both conditions are needed: the distance filters out a shaky click, and leaving the
            // strip lets the pointer slide along the grabber without undocking.
            if ((pos - FPressPos).manhattanLength() >= QApplication::startDragDistance() &&
                !GrabberRect(FPressed).contains(pos)) {
                // Kept in a local because the press is cleared before floating the client.
                QWidget *client = FPressed;
                FPressed = nullptr;
                floatClient(client, e->globalPosition().toPoint());
            }
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto *e = static_cast<QMouseEvent *>(event);
            QWidget *client = FPressed;
            // The release must also be on the close box, so sliding off it before letting go
            // cancels the closing.
            const bool onClose = client && FPressedClose && CloseRect(client).contains(e->position().toPoint());
            FPressed = nullptr;
            if (onClose) {
                QPointer<QWidget> guard(client);
                client->close();
                if (guard)
                    ResetBounds();
                Q_EMIT ClientClosed(client);
                return true;
            }
            // The press was consumed, so its release is too, and the panel does not see half a
            // click.
            if (client)
                return true;
            break;
        }
        default:
            break;
        }
        return false;
    }
    switch (event->type()) {
    // These arrive for a client's own change of visibility even while the panel is hidden; the
    // remaining clients then share the area anew.
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        ResetBounds();
        break;
    case QEvent::WindowTitleChange:
        repaintSite();
        break;
    case QEvent::ParentChange:
        if (auto *w = qobject_cast<QWidget *>(watched); w && w->parentWidget() != FPanel)
            RemoveControl(w);
        break;
    default:
        break;
    }
    // Client events are only observed here and go on to the client.
    return false;
}

} // namespace vq::ec
