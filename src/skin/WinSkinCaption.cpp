// SPDX-License-Identifier: GPL-3.0-or-later
// The title bar: composed off-screen from the top ends of the side borders,
// the title element, the caption text and the caption buttons; a message box
// is widened to show its title whole.
#include "WinSkinForm.h"

#include "SkinDraw.h"
#include "WinSkinDraw.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace vq::skin {

using namespace Qt::StringLiterals;

namespace {

// The caption's font: the skin's height, made smaller where its lines would
// be higher than the title bar (barHeight; 0: no bar to fit).
QFont CaptionFont(const TSkinData *d, int barHeight)
{
    QFont f = QApplication::font();
    int pixels = int(std::clamp<qint64>(d->Title ? qint64(d->Title->FontHeight) - 2 : 12, 9, 40));
    f.setPixelSize(pixels);
    f.setBold(true);
    for (int over = QFontMetrics(f).height() - barHeight; barHeight > 0 && over > 0 && pixels > 1;
         over = QFontMetrics(f).height() - barHeight) {
        pixels = std::max(1, pixels - over);
        f.setPixelSize(pixels);
    }
    return f;
}

} // namespace

void TSkinForm::PaintCaption(QPainter &p)
{
    const int W = FForm->width();
    QImage buf(W, bw.top(), QImage::Format_RGB32);
    buf.fill(SkinColor(*fsd, scButtonFace));
    {
        QPainter b(&buf);
        // the top ends of the side borders stay in the title bar
        DrawBorderPart(b, 1, QRect(0, 0, bw.left(), FForm->height()));
        DrawBorderPart(b, 2, QRect(W - bw.right(), 0, bw.right(), FForm->height()));
        DrawBorderPart(b, 3, QRect(bw.left(), 0, W - bw.left() - bw.right(), bw.top()));
        DrawTitle(b, QRect(bw.left(), 0, W - bw.left() - bw.right(), bw.top()));
        LayoutSysButtons();
        DrawSysButtons(b);
    }
    p.drawImage(0, 0, buf);
}

void TSkinForm::DrawTitle(QPainter &p, const QRect &R)
{
    const TDataSkinTitle *t = fsd->Title.get();
    QString title = FForm->windowTitle();
    title.remove(u"[*]"_s);
    const QString text = u"  "_s + title + u" "_s;
    RightBtn = RightButtonsReach();
    const QFont font = CaptionFont(fsd, R.height());
    p.setFont(font);
    p.setPen(SkinColor(*fsd, FWindowActive ? scTitleTextActive : scTitleTextNoActive));
    const QFontMetrics fm(font);
    const int tw = fm.horizontalAdvance(text), th = fm.height();
    const int backleft = t ? t->backleft : 0, backright = t ? t->backright : 0;
    const TSkinRect m = t ? t->r : TSkinRect{};
    const int wp = tw + backleft + backright, W = R.width();
    int x = m.Left;
    if (t && t->Aligment == 1)
        x = (W - wp) / 2;
    else if (t && t->Aligment == 2)
        x = W - m.Right - wp;
    const int top = (R.height() - th) / 2 + m.Top / 2;
    QRect T(R.left() + x, R.top() + top, wp, th);
    if (FForm->windowFlags().testFlag(Qt::Popup)) {
        if (RightBtn > 5 && R.right() + 1 - RightBtn - 5 < T.right() + 1)
            T.setRight(R.right() - RightBtn - 5);
    } else {
        T.setRight(qMin(T.right(), R.right() - m.Right));
        // never under the caption buttons
        if (RightBtn > 0)
            T.setRight(qMin(T.right(), FForm->width() - RightBtn - 5 - 1));
    }
    if (FormBorder == sbsDialog && (!t || t->Aligment == 0))
        T.translate(-16, 0);
    ctr = T;
    // Whatever the font and the shifts, the caption stays in the title bar.
    p.save();
    p.setClipRect(R, Qt::IntersectClip);
    if (t && !t->Map.isNull())
        DrawThreeSlice(p, QRect(T.left(), R.top(), T.width(), R.height()), t->Map, true, true, 2,
                       FWindowActive ? 1 : 2, TSkinRect{backleft, 0, backright, 0});
    const QRect textRect = T.adjusted(backleft, 0, -backright, 0);
    shownTitle.clear();
    if (textRect.width() > 0) {
        shownTitle = fm.elidedText(text, Qt::ElideRight, textRect.width());
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownTitle);
    }
    p.restore();
}

void TSkinForm::WidenMessageBox()
{
    // A title wider than the box: the box grows to the title and its margins.
    if (!ismessagebox || !sMainMenu || widening || !FForm)
        return;
    const TDataSkinTitle *t = fsd->Title.get();
    const QFontMetrics fm(CaptionFont(fsd, bw.top()));
    const int tw = fm.horizontalAdvance(u"  "_s + FForm->windowTitle() + u" "_s);
    int needed = (t ? t->r.Left + t->r.Right : 0) + tw;
    // The title is drawn between the left border and the caption buttons,
    // with the ends of its backdrop: the box is as wide as that needs too,
    // or the title it was widened for still ends in an ellipsis.
    const int buttons = RightButtonsReach();
    const int start = bw.left() + (t ? t->r.Left : 0);
    const int drawn = start + tw + (t ? t->backleft + t->backright : 0);
    needed = qMax(needed, drawn + qMax(bw.right() + (t ? t->r.Right : 0), buttons + 5));
    // The extra width goes into the side margins, half on each side: the
    // controls move right by half the difference, and a box that sizes itself
    // from its layout (as the message box does on every layout pass) keeps
    // the width instead of shrinking back.
    const QMargins m = FForm->contentsMargins();
    const int base = FForm->width() - (m.left() - bw.left()) - (m.right() - bw.right());
    const int d = qMax(0, needed - base);
    const QMargins want = bw + QMargins(d / 2, 0, d - d / 2, 0);
    if (m == want && FForm->width() >= needed)
        return;
    widening = true;
    FForm->setContentsMargins(want);
    if (FForm->width() < needed)
        FForm->setFixedWidth(needed);
    widening = false;
    // Widened while its first resize is being reported (as the box is just
    // before it shows) the window gets no report of the new width: its shape
    // is made for the new width here, or it would still cut at the old one.
    Cropwindow();
}

} // namespace vq::skin
