// SPDX-License-Identifier: GPL-3.0-or-later
#include "PictureBox.h"

#include <QMouseEvent>
#include <QPainter>

// Shows a picture centred in a framed box and reports left clicks through OnClick. Changing the
// picture only requests a repaint; scaling happens at paint time, so the stored picture keeps its
// full size.
TVqPictureBox::TVqPictureBox(QWidget *parent)
    : QWidget(parent)
{
}

void TVqPictureBox::SetPicture(const QImage &picture)
{
    FPicture = picture;
    update();
}

void TVqPictureBox::Clear()
{
    if (FPicture.isNull())
        return;
    FPicture = QImage();
    update();
}

QSize TVqPictureBox::sizeHint() const
{
    return {60, 45};
}

void TVqPictureBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    p.setPen(palette().mid().color());
    // A one-pixel outline covers one pixel more than the given size, so without the -1 the right
    // and bottom edges would be cut off.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (FPicture.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QSize shown = FPicture.size();
    // Pictures are shrunk but not enlarged: 200x100 in a 100x100 box becomes 100x50, drawn from y
    // = 25.
    if (shown.width() > width() || shown.height() > height())
        shown.scale(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    p.drawImage(target, FPicture);
}

void TVqPictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick();
    QWidget::mouseReleaseEvent(event);
}
