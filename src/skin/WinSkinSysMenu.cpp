// SPDX-License-Identifier: GPL-3.0-or-later
// The window commands (maximise, minimise, restore) and the system menu,
// the window system's own menu mirrored with its commands and their states.
#include "WinSkinForm.h"

#include <QAction>
#include <QDateTime>
#include <QGuiApplication>
#include <QMenu>
#include <QStyleHints>
#include <QWindow>

namespace vq::skin {

using namespace Qt::StringLiterals;

// Acts as a toggle: on a window that is already maximised it restores instead. The menu's own
// maximise entry is disabled in that state, so from there only the maximising branch runs.
void TSkinForm::Maximize()
{
    if (Windowstate() == swsMax) {
        Restore();
        return;
    }
    ActiveBtn = nullptr;
    FForm->showMaximized();
}

void TSkinForm::Minimize()
{
    if (Windowstate() == swsMin) {
        Restore();
        return;
    }
    // Unlike Maximize, this leaves ActiveBtn as it is.
    FForm->showMinimized();
}

void TSkinForm::Restore() { FForm->showNormal(); }

void TSkinForm::PopupSysMenu(QPoint globalPos)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A second call within the double-click interval closes the form instead of reopening the
    // menu, provided ActiveBtn is set. With an interval of 400 ms, a call 250 ms after the last
    // popup closes, and one after 401 ms opens the menu again.
    if (now - poptime <= QGuiApplication::styleHints()->mouseDoubleClickInterval() && ActiveBtn) {
        TrackHover(false);
        FForm->close();
        return;
    }
    poptime = now;
    if (sysmenu)
        delete sysmenu;
    // The window system's own menu, mirrored: its commands and their states.
    sysmenu = new QMenu(FForm);
    sysmenu->setObjectName(u"SkinSystemMenu"_s);
    sysmenu->setProperty("tag", 33333);
    const QImage glyphs = TSkinData::MenuGlyphs();
    auto glyph = [&](int i) {
        // The strip holds 16 x 16 cells side by side, so glyph 2 is copied from x = 32. The
        // conversion gives the copy an alpha channel, which lets pure white pixels become
        // transparent.
        QImage g = glyphs.copy(16 * i, 0, 16, 16).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (g.pixel(x, y) == qRgb(255, 255, 255))
                    g.setPixel(x, y, 0);
        return QIcon(QPixmap::fromImage(g));
    };
    const TSkinWindowState st = Windowstate();
    QAction *restore = sysmenu->addAction(glyph(0), u"还原(&R)"_s, this, [this] { Restore(); });
    restore->setEnabled(st != swsNormal);
    sysmenu->addAction(u"移动(&M)"_s, this, [this] {
        if (FForm && FForm->windowHandle())
            FForm->windowHandle()->startSystemMove();
    })->setEnabled(st != swsMax);
    sysmenu->addAction(u"大小(&S)"_s, this, [this] {
        // Resizing starts from the bottom right corner, and needs the native window handle.
        if (FForm && FForm->windowHandle())
            FForm->windowHandle()->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
    })->setEnabled(st != swsMax && FormBorder == sbsSizeable);
    sysmenu->addAction(glyph(2), u"最小化(&N)"_s, this, [this] { Minimize(); })
        ->setEnabled(st != swsMin && (FormIcons & sbiMin));
    sysmenu->addAction(glyph(1), u"最大化(&X)"_s, this, [this] { Maximize(); })
        ->setEnabled(st != swsMax && (FormIcons & sbiMax));
    sysmenu->addSeparator();
    QAction *close = sysmenu->addAction(glyph(3), u"关闭(&C)"_s, this, [this] {
        TrackHover(false);
        if (FForm)
            FForm->close();
    });
    close->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    // popup() returns at once and the actions fire later, so the menu has to outlive this call. It
    // stays in sysmenu until the next popup replaces it.
    sysmenu->popup(globalPos);
}

} // namespace vq::skin
