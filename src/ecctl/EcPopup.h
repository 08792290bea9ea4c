// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EcPanel.h"

#include <QPointer>

class QEventLoop;

namespace vq::ec {

class TEcPopup;

// Where a pop-up of size w × h opens for a control whose screen rectangle is
// `anchor`: under it, aligned by `alignment` (or at anchor's top-left plus
// x, y when they are not both -1), then kept inside the work area: shifted
// left at the right edge, opened above the control at the bottom edge.
QPoint PopupPosition(const TRect &anchor, QSize size, TAlignment alignment, int x, int y, const TRect &workArea);

// The common base of the pop-up panel and the pop-up window.
class TEcCustomPopup : public TEcCustomPanel
{
    Q_OBJECT
public:
    explicit TEcCustomPopup(QWidget *parent = nullptr);
    QWidget *PopupControl() const { return FPopupControl; }

protected:
    QPointer<QWidget> FPopupControl;
};

// A panel whose children are shown, on demand, in a pop-up window under
// another control. Popup returns when the pop-up closes: True only when it
// was closed by Close (a choice); Escape, a click elsewhere, focus loss and
// the application losing activation give False.
class TEcPopupPanel : public TEcCustomPopup
{
    Q_OBJECT
public:
    explicit TEcPopupPanel(QWidget *parent = nullptr);
    ~TEcPopupPanel() override;

    bool Active() const { return FPopup != nullptr; }
    bool Popup(QWidget *popupControl) { return Popup(popupControl, -1, -1); }
    bool Popup(QWidget *popupControl, int x, int y);
    // Ends the showing with a True result. A slot, so a button can be bound.
    void Close();
    TEcPopup *PopupWindow() const { return FPopup; }

Q_SIGNALS:
    void OnPopup();
    void OnClose();

private:
    TEcPopup *FPopup = nullptr;
};

// The borderless window of one showing; created and freed by the panel.
class TEcPopup : public TEcCustomPopup
{
    Q_OBJECT
public:
    explicit TEcPopup(TEcPopupPanel *panel);
    ~TEcPopup() override;
    bool Popup(QWidget *control, TAlignment alignment, int x, int y);
    // Asks the showing to end; `chosen` makes Popup answer True.
    void RequestClose(bool chosen);
    QWidget *Target() const { return FTarget; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void endShowing();

    QPointer<TEcPopupPanel> FPopupPanel;
    QPointer<QWidget> FTarget;
    bool FCancel = true;
    QEventLoop *m_loop = nullptr;
    QList<QPointer<QWidget>> m_children;
};

} // namespace vq::ec
