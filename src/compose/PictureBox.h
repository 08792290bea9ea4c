// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A picture shown whole in its box: scaled down (never up) to fit, aspect
// kept, centred. The thumbnails of the MMS editor are clickable ones.

#include <QImage>
#include <QWidget>

#include <functional>

class TVqPictureBox : public QWidget
{
public:
    explicit TVqPictureBox(QWidget *parent = nullptr);

    void SetPicture(const QImage &picture);
    void Clear();
    const QImage &Picture() const { return FPicture; }
    bool HasPicture() const { return !FPicture.isNull(); }

    // Called on a left click.
    std::function<void()> OnClick;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage FPicture;
};
