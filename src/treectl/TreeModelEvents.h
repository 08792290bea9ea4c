// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The events of the node model: node life, structure, expansion, selection,
// focus, checks, sorting, streaming. The widget's own events are in
// TreeViewEvents.h. Each fires through a protected virtual trigger Do… of
// TBaseTree (TreeControl.h).

#include "TreeTypes.h"

#include <cstdint>
#include <functional>

// Declares the callback signatures and the set of hooks through which an application follows and
// steers the tree's node model. A hook returns nothing; where it has a say, it answers through a
// reference parameter such as allowed, a count or a compare result. A handler that leaves the
// reference alone thus leaves the value its caller put there. The struct holds no logic.
class QIODevice;
class QPainter;

namespace vq {

// A declaration is enough, as the signatures pass the tree by pointer. The full type could not be
// used here anyway: TBaseTree derives from the struct below.
class TBaseTree;

using TNtChangeEvent = std::function<void(TBaseTree *, PNode)>;
using TNtStructureChangeEvent = std::function<void(TBaseTree *, PNode, TChangeReason)>;
using TNtInitChildrenEvent = std::function<void(TBaseTree *, PNode, uint32_t &)>;
using TNtInitNodeEvent = std::function<void(TBaseTree *, PNode parent, PNode, TNodeInitStates &)>;
using TNtFreeNodeEvent = std::function<void(TBaseTree *, PNode)>;
using TNtChangingEvent = std::function<void(TBaseTree *, PNode, bool &allowed)>;
using TNtCheckChangingEvent = std::function<void(TBaseTree *, PNode, TCheckState &, bool &allowed)>;
using TNtNodeMovingEvent = std::function<void(TBaseTree *, PNode node, PNode target, bool &allowed)>;
using TNtNodeCopyingEvent = TNtNodeMovingEvent;
using TNtCompareEvent = std::function<void(TBaseTree *, PNode, PNode, TColumnIndex, int &)>;
using TNtSaveNodeEvent = std::function<void(TBaseTree *, PNode, QIODevice &)>;
using TNtSaveTreeEvent = std::function<void(TBaseTree *, QIODevice &)>;
using TNtStateChangeEvent = std::function<void(TBaseTree *, TTreeStates enter, TTreeStates leave)>;
using TNtUpdatingEvent = std::function<void(TBaseTree *, TNtUpdateState)>;
using TNtGetNodeDataSizeEvent = std::function<void(TBaseTree *, int &)>;
using TNtMeasureItemEvent = std::function<void(TBaseTree *, QPainter *, PNode, int &)>;
using TNtOperationEvent = std::function<void(TBaseTree *, TNtOperationKind)>;
using TNtFocusChangingEvent = std::function<void(TBaseTree *, PNode oldNode, PNode newNode,
                                                 TColumnIndex oldColumn, TColumnIndex newColumn,
                                                 bool &allowed)>;
using TNtFocusChangeEvent = std::function<void(TBaseTree *, PNode, TColumnIndex)>;
using TNtGetImageEvent = std::function<void(TBaseTree *, PNode, TNtImageKind, TColumnIndex,
                                            bool &ghosted, int &imageIndex)>;
using TNtHotNodeChangeEvent = std::function<void(TBaseTree *, PNode oldNode, PNode newNode)>;
using TNtGetCellIsEmptyEvent = std::function<void(TBaseTree *, PNode, TColumnIndex, bool &)>;

// The model's events; TBaseTree inherits them.
struct TTreeModelEvents
{
    // Like each member here it starts empty, and calling an empty std::function throws, so test it
    // before the call. The parent comes before the node in the arguments.
    TNtInitNodeEvent OnInitNode;
    TNtInitChildrenEvent OnInitChildren;
    TNtFreeNodeEvent OnFreeNode;
    TNtGetNodeDataSizeEvent OnGetNodeDataSize;
    TNtMeasureItemEvent OnMeasureItem;
    TNtChangingEvent OnExpanding, OnCollapsing;
    TNtChangeEvent OnExpanded, OnCollapsed;
    TNtChangeEvent OnChange;
    TNtStructureChangeEvent OnStructureChange;
    TNtStateChangeEvent OnStateChange;
    TNtUpdatingEvent OnUpdating;
    TNtChangeEvent OnResetNode;
    TNtNodeMovingEvent OnNodeMoving;
    TNtChangeEvent OnNodeMoved;
    TNtNodeCopyingEvent OnNodeCopying;
    TNtChangeEvent OnNodeCopied;
    // The order is written to the int reference, after the two nodes and the column.
    TNtCompareEvent OnCompareNodes;
    TNtChangeEvent OnAddToSelection, OnRemoveFromSelection;
    // One allowed flag covers node and column together, so a handler cannot refuse just one of
    // them.
    TNtFocusChangingEvent OnFocusChanging;
    TNtFocusChangeEvent OnFocusChanged;
    TNtCheckChangingEvent OnChecking;
    TNtChangeEvent OnChecked;
    TNtOperationEvent OnStartOperation, OnEndOperation;
    TNtGetImageEvent OnGetImageIndex;
    // HandleHotTrack calls the trigger on a change of column too, with the same node twice, and
    // leaveEvent passes null as the new node.
    TNtHotNodeChangeEvent OnHotChange;
    TNtGetCellIsEmptyEvent OnGetCellIsEmpty;
    TNtSaveNodeEvent OnSaveNode, OnLoadNode;
    TNtSaveTreeEvent OnSaveTree, OnLoadTree;
};

} // namespace vq
