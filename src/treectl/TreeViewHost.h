// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TreeControl.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

namespace vq {

// The model's window services, answered by the widget. Before the window
// exists (never shown) the model runs as it does headless.
class TTreeViewHost : public ITreeHost
{
public:
    explicit TTreeViewHost(TBaseTree *tree) : t(tree) {}
    bool HandleAllocated() const override { return t->testAttribute(Qt::WA_WState_Created); }
    int ClientWidth() const override { return HandleAllocated() ? t->ClientW() : 0; }
    int ClientHeight() const override { return HandleAllocated() ? t->ClientH() : 0; }
    void Invalidate() override { t->viewport()->update(); }
    void InvalidateNode(PNode node) override
    {
        // Inside an update bracket the closing EndUpdate repaints all.
        if (!HandleAllocated() || !node || t->UpdateCount() > 0)
            return;
        // Many rows changed before the next paint: repainting the whole
        // window is cheaper than finding each row.
        if (node == t->RootNode() || t->FRowInvalidations >= MaxRowInvalidations) {
            Invalidate();
            return;
        }
        ++t->FRowInvalidations;
        const QRect r = t->GetDisplayRect(node, NoColumn, false, true);
        if (r.isValid())
            t->viewport()->update(QRect(0, r.top(), t->ClientW(), r.height()));
    }
    void InvalidateToBottom(PNode node) override
    {
        if (!HandleAllocated() || t->UpdateCount() > 0)
            return;
        int top = 0;
        if (node && node != t->RootNode()) {
            const QRect r = t->GetDisplayRect(node, NoColumn, false, true);
            if (!r.isValid() || r.top() >= t->ClientH())
                return;
            top = r.top();
            // Its children are painted above it.
            if (t->PaintOptions().contains(toChildrenAbove) && node->States.contains(vsExpanded))
                top -= int(node->NodeHeight + node->TotalHeight);
            top = std::max(0, top);
        }
        t->viewport()->update(QRect(0, top, t->ClientW(), t->ClientH() - top));
    }
    void SetRedraw(bool on) override
    {
        t->viewport()->setUpdatesEnabled(on);
        if (on)
            t->viewport()->update();
    }
    void UpdateScrollBars(bool) override
    {
        if (HandleAllocated())
            t->UpdateScrollBarsNow();
    }
    void ScrollIntoView(PNode node, bool center, bool horizontally) override
    {
        if (HandleAllocated())
            t->ScrollIntoView(node, center, horizontally);
    }
    void StartTimer(TTreeTimer id, int ms) override { t->StartTimerFor(id, ms); }
    void StopTimer(TTreeTimer id) override { t->StopTimerFor(id); }
    void ClearClipboard() override
    {
        if (QClipboard *cb = QGuiApplication::clipboard())
            cb->clear();
    }
    void NotifyAccessibleStateChange() override
    {
        t->NotifyAccessible(QAccessible::StateChanged, t->FocusedNode());
        if (t->hasFocus())
            t->NotifyAccessible(QAccessible::Focus, t->FocusedNode());
    }

private:
    static constexpr int MaxRowInvalidations = 64;
    TBaseTree *t;
};

} // namespace vq
