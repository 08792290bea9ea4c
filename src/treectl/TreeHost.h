// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TreeTypes.h"

namespace vq {

// What the node model needs of the widget around it. The model works without
// one (every call does nothing), which is how it runs in tests and before the
// window exists; the view implements this and hands itself to SetHost.
class ITreeHost
{
public:
    virtual ~ITreeHost() = default;

    // The window exists (repaints, scroll bars and timers matter only then).
    virtual bool HandleAllocated() const { return false; }
    virtual int ClientWidth() const { return 0; }
    virtual int ClientHeight() const { return 0; }

    virtual void Invalidate() {}
    virtual void InvalidateNode(PNode /*node*/) {}
    virtual void InvalidateToBottom(PNode /*node*/) {}
    // Switches window redrawing off (false) and on again (true).
    virtual void SetRedraw(bool /*on*/) {}
    virtual void UpdateScrollBars(bool /*doRepaint*/) {}
    virtual void ScrollIntoView(PNode /*node*/, bool /*center*/, bool /*horizontally*/) {}

    // One-shot or repeating window timers; the view calls TBaseTree::TimerEvent.
    virtual void StartTimer(TTreeTimer /*id*/, int /*milliseconds*/) {}
    virtual void StopTimer(TTreeTimer /*id*/) {}

    // Empties the system clipboard (a pending cut or copy is dropped).
    virtual void ClearClipboard() {}
    // The control's accessible state changed.
    virtual void NotifyAccessibleStateChange() {}
};

} // namespace vq
