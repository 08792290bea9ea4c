// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The dock manager of a panel that is a dock site: each docked client gets a
// grabber strip with its caption and a close glyph. A site that keeps to the
// top or bottom edge of its parent puts its clients side by side with the
// grabbers at their left; any other site stacks them with the grabbers on
// top. Hidden clients give up their zone. Clicking the close glyph closes the
// client; dragging a grabber out of its strip floats the client as a window
// of its own.

#include "EcCommon.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QPainter;
class QWidget;

namespace vq::ec {

class TEcCustomPanel;

class TEcPanelDockManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int GrabberSize = 14;

    explicit TEcPanelDockManager(TEcCustomPanel *site);
    ~TEcPanelDockManager() override;

    TEcCustomPanel *Panel() const { return FPanel; }
    // The caption font ("Verdana", 8 points, or what the system has instead).
    const QFont &Font() const { return FFont; }

    // Docks a client after the others: it becomes a child of the site.
    void InsertControl(QWidget *client);
    // Forgets a client; it stays where it is.
    void RemoveControl(QWidget *client);
    // The docked clients in order, hidden ones included.
    QList<QWidget *> Clients() const;

    // Grabbers at the left (site kept to its parent's top or bottom edge)
    // rather than on top.
    bool VerticalGrabbers() const;
    // The zone of a shown client, its grabber included; empty for others.
    QRect ZoneRect(QWidget *client) const;
    // The part of a zone left to the client once its grabber is taken.
    QRect AdjustDockRect(const QRect &zone) const;
    QRect GrabberRect(QWidget *client) const;
    QRect CloseRect(QWidget *client) const;
    // Whether a client's grabber shows the active caption colours: the
    // keyboard focus is in the client.
    static bool ClientActive(const QWidget *client);

    // Places the shown clients into their zones.
    void ResetBounds();
    // Paints the grabbers of the shown clients over the site.
    void PaintSite(QPainter &p);
    void PaintDockFrame(QPainter &p, QWidget *client, const QRect &zone);

Q_SIGNALS:
    void ClientClosed(QWidget *client);
    void ClientUndocked(QWidget *client);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QWidget *> shownClients() const;
    QWidget *clientAtGrabber(const QPoint &pos) const;
    void floatClient(QWidget *client, const QPoint &globalPos);
    void repaintSite();

    QPointer<TEcCustomPanel> FPanel;
    QList<QPointer<QWidget>> FClients;
    QFont FFont;
    // a press on a grabber, until it is released or becomes a drag
    QPointer<QWidget> FPressed;
    QPoint FPressPos;
    bool FPressedClose = false;
};

} // namespace vq::ec
