// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusLine.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>

namespace vq::compose {

namespace {

// The room for the text inside the label's frame, margin and indent, as
// QLabel lays out a left-aligned line.
QRect TextRoom(const QLabel *label)
{
    const int m = label->margin();
    QRect room = label->contentsRect().adjusted(m, m, -m, -m);
    int indent = label->indent();
    // A negative indent means QLabel picks one itself: half the width of an "x" when there is a
    // frame, else none.
    if (indent < 0 && label->frameWidth() > 0)
        indent = label->fontMetrics().horizontalAdvance(u'x') / 2;
    if (indent > 0) {
        // The indent belongs to the side the text starts from as seen on screen, which a
        // right-to-left layout swaps. A 200 wide room with an indent of 4 leaves 196; centred text
        // loses nothing.
        const Qt::Alignment a = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
        if (a & Qt::AlignLeft)
            room.setLeft(room.left() + indent);
        else if (a & Qt::AlignRight)
            room.setRight(room.right() - indent);
    }
    return room;
}

// Draws the label in its place and answers for its tool tip. It expects to be installed on a
// QLabel only, since the cast in eventFilter is unchecked.
class Elider : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *label = static_cast<QLabel *>(watched);
        switch (event->type()) {
        case QEvent::Paint:
            Paint(label);
            // Keeps QLabel from painting the whole text over the shortened one.
            return true;
        case QEvent::ToolTip: {
            if (Fits(label))
                return false; // the window under it tells its own tip
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), label->text(), label);
            return true;
        }
        default:
            return false;
        }
    }

private:
    static bool Fits(const QLabel *label)
    {
        // Measures against the same room as Paint, so the tip appears just when the text is cut.
        return label->fontMetrics().horizontalAdvance(label->text()) <= TextRoom(label).width();
    }

    static void Paint(QLabel *label)
    {
        QPainter p(label);
        QStyleOptionFrame frame;
        frame.initFrom(label);
        frame.rect = label->frameRect();
        frame.frameShape = QFrame::Shape(label->frameShape());
        frame.lineWidth = label->lineWidth();
        frame.midLineWidth = label->midLineWidth();
        if (label->frameShadow() == QFrame::Sunken)
            frame.state |= QStyle::State_Sunken;
        else if (label->frameShadow() == QFrame::Raised)
            frame.state |= QStyle::State_Raised;
        // The frame is drawn here because the label's own painting is skipped.
        label->style()->drawControl(QStyle::CE_ShapedFrame, &frame, &p, label);
        const QRect room = TextRoom(label);
        // Shortens a copy at each paint, so a new text or width needs no further call.
        const QString shown = label->fontMetrics().elidedText(label->text(), Qt::ElideRight, room.width());
        label->style()->drawItemText(&p, room,
                                     int(QStyle::visualAlignment(label->layoutDirection(), label->alignment())),
                                     label->palette(), label->isEnabled(), shown, label->foregroundRole());
    }
};

} // namespace

void ElideToFit(QLabel *label)
{
    // The label is the filter's parent and deletes it.
    label->installEventFilter(new Elider(label));
}

} // namespace vq::compose
