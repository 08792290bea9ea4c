// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TreeTypes.h"

namespace vq {

// Defines the option sets of a tree, their defaults and the classes that hold them. Code reads a
// set as a value and changes it by passing a whole new set to the setter, which may call back into
// the owning tree. The string variant adds one more set and extends AssignTo, so settings can be
// carried from one tree's options to another's while each keeps its own owner.
class TBaseTree;

// There are 23 options, too many for 16 bits at one bit each, so this set is the one stored in
// uint32_t.
enum TNtPaintOption : uint8_t {
    toHideFocusRect,
    toHideSelection,
    toHotTrack,
    toPopupMode,
    toShowBackground,
    toShowButtons,
    toShowDropmark,
    toShowHorzGridLines,
    toShowRoot,
    toShowTreeLines,
    toShowVertGridLines,
    toThemeAware,
    toUseBlendedImages,
    toGhostedIfUnfocused,
    toFullVertGridLines,
    toAlwaysHideSelection,
    toUseBlendedSelection,
    toStaticBackground,
    // Changes the order of the rows, so switching it makes the position cache stale even before
    // there is a window.
    toChildrenAbove,
    toFixedIndent,
    // Has an effect on the theme states only together with toThemeAware.
    toUseExplorerTheme,
    toHideTreeLinesIfThemed,
    // Switching it changes the tree's visible count and total heights, not just the painting.
    toShowFilteredNodes
};
using TNtPaintOptions = TSet<TNtPaintOption, uint32_t>;

enum TNtAnimationOption : uint8_t { toAnimatedToggle, toAdvancedAnimatedToggle };
using TNtAnimationOptions = TSet<TNtAnimationOption, uint8_t>;

enum TNtAutoOption : uint8_t {
    toAutoDropExpand,
    toAutoExpand,
    toAutoScroll,
    toAutoScrollOnExpand,
    // Lets AddChild and InsertNode sort the affected siblings at once, but not while an update is
    // open.
    toAutoSort,
    toAutoSpanColumns,
    toAutoTristateTracking,
    toAutoHideButtons,
    toAutoDeleteMovedNodes,
    toDisableAutoscrollOnFocus,
    toAutoChangeScale,
    toAutoFreeOnCollapse,
    toDisableAutoscrollOnEdit,
    toAutoBidiColumnOrdering
};
using TNtAutoOptions = TSet<TNtAutoOption, uint16_t>;

enum TNtSelectionOption : uint8_t {
    toDisableDrawSelection,
    // Without it the focused column goes back to the main column whenever the selection options
    // change.
    toExtendedFocus,
    toFullRowSelect,
    toLevelSelectConstraint,
    toMiddleClickSelect,
    // Switching it in either direction clears the selection, whereas the level and sibling
    // constraints do so only when switched on.
    toMultiSelect,
    toRightClickSelect,
    toSiblingSelectConstraint,
    toCenterScrollIntoView,
    toSimpleDrawSelection
};
using TNtSelectionOptions = TSet<TNtSelectionOption, uint16_t>;

// With 16 options, one bit each fills the uint16_t of the set; one more needs a wider type.
enum TNtMiscOption : uint8_t {
    toAcceptOLEDrop,
    toCheckSupport,
    toEditable,
    toFullRepaintOnResize,
    toGridExtensions,
    toInitOnSave,
    toReportMode,
    toToggleOnDblClick,
    toWheelPanning,
    // Makes the adding and deleting methods that check it return without a change, and CopyTo
    // refuse a target tree that has it.
    toReadOnly,
    toVariableNodeHeight,
    toFullRowDrag,
    toNodeHeightResize,
    toNodeHeightDblClickResize,
    toEditOnClick,
    toEditOnDblClick
};
using TNtMiscOptions = TSet<TNtMiscOption, uint16_t>;

enum TNtStringOption : uint8_t { toSaveCaptions, toShowStaticText, toAutoAcceptEditChange };
using TNtStringOptions = TSet<TNtStringOption, uint8_t>;

enum TNtExportMode : uint8_t { emAll, emChecked, emUnchecked };

// With toThemeAware but not toUseExplorerTheme, only tsUseThemes is wanted. Filtered nodes stay
// hidden.
constexpr TNtPaintOptions DefaultPaintOptions{toShowButtons, toShowDropmark, toShowRoot,
                                              toShowTreeLines, toThemeAware, toUseBlendedImages};
constexpr TNtAnimationOptions DefaultAnimationOptions{};
// Leaves out toAutoSort, so by default a node stays where it was added.
constexpr TNtAutoOptions DefaultAutoOptions{toAutoDropExpand, toAutoScrollOnExpand,
                                            toAutoTristateTracking, toAutoDeleteMovedNodes};
constexpr TNtSelectionOptions DefaultSelectionOptions{};
constexpr TNtMiscOptions DefaultMiscOptions{toAcceptOLEDrop, toFullRepaintOnResize, toInitOnSave,
                                            toToggleOnDblClick, toWheelPanning, toEditOnClick};
constexpr TNtStringOptions DefaultStringOptions{toSaveCaptions, toAutoAcceptEditChange};

// The behaviour switches of one tree. Setters react on their tree only when a
// set really changes.
class TCustomTreeOptions
{
public:
    // The owner must be a valid tree, since the setters call it without a null check.
    explicit TCustomTreeOptions(TBaseTree *owner);
    virtual ~TCustomTreeOptions() = default;
    // A copy would act on the same tree as its source; AssignTo carries over the settings and
    // leaves the owner alone.
    TCustomTreeOptions(const TCustomTreeOptions &) = delete;
    TCustomTreeOptions &operator=(const TCustomTreeOptions &) = delete;

    TBaseTree *Owner() const { return FOwner; }

    TNtPaintOptions PaintOptions() const { return FPaintOptions; }
    TNtAnimationOptions AnimationOptions() const { return FAnimationOptions; }
    TNtAutoOptions AutoOptions() const { return FAutoOptions; }
    TNtSelectionOptions SelectionOptions() const { return FSelectionOptions; }
    TNtMiscOptions MiscOptions() const { return FMiscOptions; }
    TNtExportMode ExportMode() const { return FExportMode; }

    void SetPaintOptions(TNtPaintOptions value);
    void SetAnimationOptions(TNtAnimationOptions value);
    void SetAutoOptions(TNtAutoOptions value);
    void SetSelectionOptions(TNtSelectionOptions value);
    void SetMiscOptions(TNtMiscOptions value);
    // Only stored; the tree is not told, and AssignTo leaves it out.
    void SetExportMode(TNtExportMode value) { FExportMode = value; }

    // Copies the five sets (not the export mode) into dest through its setters.
    virtual void AssignTo(TCustomTreeOptions &dest) const;

protected:
    friend class TBaseTree;
    TBaseTree *FOwner;
    // The defaults are set directly and not through the setters, so constructing the options does
    // not call into the owner.
    TNtPaintOptions FPaintOptions = DefaultPaintOptions;
    TNtAnimationOptions FAnimationOptions = DefaultAnimationOptions;
    TNtAutoOptions FAutoOptions = DefaultAutoOptions;
    TNtSelectionOptions FSelectionOptions = DefaultSelectionOptions;
    TNtMiscOptions FMiscOptions = DefaultMiscOptions;
    TNtExportMode FExportMode = emAll;
};

class TCustomStringTreeOptions : public TCustomTreeOptions
{
public:
    explicit TCustomStringTreeOptions(TBaseTree *owner) : TCustomTreeOptions(owner) {}
    TNtStringOptions StringOptions() const { return FStringOptions; }
    void SetStringOptions(TNtStringOptions value);
    // Also accepts a dest of the base class, which then simply gets no string options.
    void AssignTo(TCustomTreeOptions &dest) const override;

protected:
    TNtStringOptions FStringOptions = DefaultStringOptions;
};

class TStringTreeOptions : public TCustomStringTreeOptions
{
public:
    using TCustomStringTreeOptions::TCustomStringTreeOptions;
};

} // namespace vq
