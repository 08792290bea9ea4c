// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeControl.h"

namespace vq {

// Stores changed option sets and makes the owning tree follow them. A setter that reacts compares
// old and new value, stores the new one and then calls the tree, which may read the options back
// and so needs them stored first. Repaints wait until the tree has a window, while row counts,
// heights and the selection are brought up to date without one. The second half holds the tree's
// own reactions to these calls.
TCustomTreeOptions::TCustomTreeOptions(TBaseTree *owner) : FOwner(owner) {}

void TCustomTreeOptions::SetPaintOptions(TNtPaintOptions value)
{
    if (value == FPaintOptions)
        return;
    const TNtPaintOptions old = FPaintOptions;
    FPaintOptions = value;
    // True if the option differs between the two sets, in either direction.
    auto changed = [&](TNtPaintOption o) { return old.contains(o) != value.contains(o); };
    // Done even without a window, because it corrects the visible count and the heights, which
    // nothing later would recompute from the option.
    if (changed(toShowFilteredNodes))
        FOwner->ApplyFilteredOptionChange(value.contains(toShowFilteredNodes));
    // Without a window the rest waits for it (the theme states are set when
    // it is shown); only the position cache, which follows the order of the
    // rows, is marked stale at once.
    if (!FOwner->HandleAllocated()) {
        if (changed(toChildrenAbove))
            FOwner->InvalidateCache();
        return;
    }
    // Without native themes the theme switches only keep the tree states in step.
    if (changed(toUseExplorerTheme) || changed(toThemeAware))
        FOwner->ApplyThemeStates();
    if (changed(toChildrenAbove))
        FOwner->ApplyChildrenAboveChange();
    FOwner->Invalidate();
}

void TCustomTreeOptions::SetAnimationOptions(TNtAnimationOptions value)
{
    FAnimationOptions = value;
}

// Of these options only toAutoSpanColumns leads to a repaint; the others are just stored.
void TCustomTreeOptions::SetAutoOptions(TNtAutoOptions value)
{
    if (value == FAutoOptions)
        return;
    const bool spanChanged = value.contains(toAutoSpanColumns) != FAutoOptions.contains(toAutoSpanColumns);
    FAutoOptions = value;
    if (spanChanged && FOwner->HandleAllocated())
        FOwner->Invalidate();
}

void TCustomTreeOptions::SetSelectionOptions(TNtSelectionOptions value)
{
    if (value == FSelectionOptions)
        return;
    const TNtSelectionOptions old = FSelectionOptions;
    FSelectionOptions = value;
    // Called with or without a window, since the selection may have to be cleared in both cases.
    FOwner->OptionsChanged(old, value);
}

void TCustomTreeOptions::SetMiscOptions(TNtMiscOptions value)
{
    if (value == FMiscOptions)
        return;
    const bool checkChanged = value.contains(toCheckSupport) != FMiscOptions.contains(toCheckSupport);
    FMiscOptions = value;
    if (checkChanged && FOwner->HandleAllocated())
        FOwner->Invalidate();
}

// Goes through the setters, so the tree that owns dest reacts to each set that differs.
void TCustomTreeOptions::AssignTo(TCustomTreeOptions &dest) const
{
    dest.SetPaintOptions(FPaintOptions);
    dest.SetAnimationOptions(FAnimationOptions);
    dest.SetAutoOptions(FAutoOptions);
    dest.SetSelectionOptions(FSelectionOptions);
    dest.SetMiscOptions(FMiscOptions);
}

void TCustomStringTreeOptions::SetStringOptions(TNtStringOptions value)
{
    if (value == FStringOptions)
        return;
    const bool staticChanged = value.contains(toShowStaticText) != FStringOptions.contains(toShowStaticText);
    FStringOptions = value;
    if (staticChanged && FOwner->HandleAllocated())
        FOwner->Invalidate();
}

void TCustomStringTreeOptions::AssignTo(TCustomTreeOptions &dest) const
{
    // A dest without string options gives a null cast and receives only the five base sets.
    if (auto *s = dynamic_cast<TCustomStringTreeOptions *>(&dest))
        s->SetStringOptions(FStringOptions);
    TCustomTreeOptions::AssignTo(dest);
}

// ---- the tree's side of option changes -----------------------------------------

void TBaseTree::ApplyFilteredOptionChange(bool nowShown)
{
    // The update bracket is needed only when there is a window to refresh.
    const bool bracket = HandleAllocated();
    if (bracket)
        BeginUpdate();
    InterruptValidation();
    // The NoInit walk leaves uninitialised nodes as they are.
    for (PNode run = GetFirstNoInit(false); run; run = GetNextNoInit(run, false)) {
        if (!run->States.contains(vsFiltered))
            continue;
        // A filtered node below a collapsed parent is no visible row either way, so only its
        // height is adjusted.
        if (FullyVisible(run)) {
            if (nowShown)
                ++FVisibleCount;
            else
                --FVisibleCount;
        }
        // Adds or removes the node's own height as a difference: a node 18 high gives 18 or -18.
        // The cast comes before the minus so that the negation is done in signed 64 bits.
        AdjustTotalHeight(run, nowShown ? run->NodeHeight : -int64_t(run->NodeHeight), true);
    }
    InvalidateCache();
    if (bracket)
        EndUpdate();
}

void TBaseTree::ApplyThemeStates()
{
    const TNtPaintOptions paint = PaintOptions();
    const TTreeStates themes{tsUseThemes, tsUseExplorerTheme};
    TTreeStates wanted;
    if (paint.contains(toThemeAware)) {
        wanted.include(tsUseThemes);
        // The explorer theme counts only on top of toThemeAware; alone it sets neither state.
        if (paint.contains(toUseExplorerTheme))
            wanted.include(tsUseExplorerTheme);
    }
    // The first set is switched on and the second off. With toThemeAware alone, tsUseThemes goes
    // on and tsUseExplorerTheme goes off.
    DoStateChange(wanted, themes - wanted);
}

void TBaseTree::ApplyChildrenAboveChange()
{
    // The cache follows the row order, so it is stale even if an open update delays the rest.
    InvalidateCache();
    if (FUpdateCount == 0) {
        ValidateCache();
        Invalidate();
    }
}

void TBaseTree::OptionsChanged(TNtSelectionOptions oldSel, TNtSelectionOptions newSel)
{
    auto switchedOn = [&](TNtSelectionOption o) { return newSel.contains(o) && !oldSel.contains(o); };
    // A new constraint may not fit the present selection, so switching one on clears it. Switching
    // one off allows more than before, and the selection stays.
    if (oldSel.contains(toMultiSelect) != newSel.contains(toMultiSelect)
        || switchedOn(toLevelSelectConstraint) || switchedOn(toSiblingSelectConstraint))
        ClearSelection();
    // Without extended focus the focused column is put back to the main column, with a repaint
    // only if the option has just gone and another column above 0 had the focus.
    if (!newSel.contains(toExtendedFocus)) {
        if (oldSel.contains(toExtendedFocus) && FFocusedColumn > 0 && HandleAllocated())
            Invalidate();
        FFocusedColumn = MainColumn();
    }
}

} // namespace vq
