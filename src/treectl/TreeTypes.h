// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace vq {

// A small set over the ordinals of an enumeration: member k is bit k of the
// stored number, so the number is also the persistent form of the set.
template <typename E, typename T>
class TSet
{
public:
    using Storage = T;
    constexpr TSet() = default;
    constexpr TSet(E e) : m_bits(bit(e)) {}
    constexpr TSet(std::initializer_list<E> list)
    {
        for (E e : list)
            m_bits |= bit(e);
    }
    static constexpr TSet fromValue(T v)
    {
        TSet s;
        s.m_bits = v;
        return s;
    }
    constexpr T value() const { return m_bits; }
    constexpr bool contains(E e) const { return (m_bits & bit(e)) != 0; }
    constexpr bool empty() const { return m_bits == 0; }
    // Every member of other is in this set.
    constexpr bool containsAll(TSet other) const { return (m_bits & other.m_bits) == other.m_bits; }
    constexpr bool intersects(TSet other) const { return (m_bits & other.m_bits) != 0; }
    constexpr void include(E e) { m_bits |= bit(e); }
    constexpr void exclude(E e) { m_bits &= T(~bit(e)); }
    constexpr TSet &operator+=(TSet o)
    {
        m_bits |= o.m_bits;
        return *this;
    }
    constexpr TSet &operator-=(TSet o)
    {
        m_bits &= T(~o.m_bits);
        return *this;
    }
    friend constexpr TSet operator+(TSet a, TSet b) { return a += b; }
    friend constexpr TSet operator-(TSet a, TSet b) { return a -= b; }
    friend constexpr TSet operator*(TSet a, TSet b) { return fromValue(T(a.m_bits & b.m_bits)); }
    friend constexpr bool operator==(TSet a, TSet b) { return a.m_bits == b.m_bits; }

private:
    static constexpr T bit(E e) { return T(T(1) << static_cast<unsigned>(e)); }
    T m_bits = 0;
};

using TColumnIndex = int;
constexpr TColumnIndex NoColumn = -1;
constexpr TColumnIndex InvalidColumn = -2;

enum TCheckType : uint8_t { ctNone, ctTriStateCheckBox, ctCheckBox, ctRadioButton, ctButton };
enum TCheckState : uint8_t {
    csUncheckedNormal,
    csUncheckedPressed,
    csCheckedNormal,
    csCheckedPressed,
    csMixedNormal,
    csMixedPressed
};

enum TNodeState : uint8_t {
    vsInitialized,
    vsChecking,
    vsCutOrCopy,
    vsDisabled,
    vsDeleting,
    vsExpanded,
    vsHasChildren,
    vsVisible,
    vsSelected,
    vsInitialUserData,
    vsAllChildrenHidden,
    vsClearing,
    vsMultiline,
    vsHeightMeasured,
    vsToggling,
    vsFiltered
};
using TNodeStates = TSet<TNodeState, uint16_t>;

enum TNodeInitState : uint8_t {
    ivsDisabled,
    ivsExpanded,
    ivsHasChildren,
    ivsMultiline,
    ivsSelected,
    ivsFiltered,
    ivsReInit
};
using TNodeInitStates = TSet<TNodeInitState, uint8_t>;

// The node record. The layout of the first fields is the one the stream and
// the pages rely on; the links are full pointers on every platform.
struct TNode
{
    uint32_t Index;
    uint32_t ChildCount;
    uint16_t NodeHeight;
    TNodeStates States;
    uint8_t Align;
    TCheckState CheckState;
    TCheckType CheckType;
    uint8_t Dummy;
    uint32_t TotalCount;
    uint32_t TotalHeight;
    TNode *Parent;
    TNode *PrevSibling;
    TNode *NextSibling;
    TNode *FirstChild;
    TNode *LastChild;
};
using PNode = TNode *;
using TNodeArray = std::vector<PNode>;

// Areas behind the header keep the strictest fundamental alignment, so any
// record (strings included) can live in the user data area.
constexpr std::size_t TreeAreaAlignment = alignof(std::max_align_t);
constexpr std::size_t alignTreeSize(std::size_t n)
{
    return (n + TreeAreaAlignment - 1) / TreeAreaAlignment * TreeAreaAlignment;
}
constexpr std::size_t TreeNodeSize = alignTreeSize(sizeof(TNode));

// Tree states, in the ordinal order that the 64-bit mask and OnStateChange use.
enum TTreeState : uint8_t {
    tsCancelHintAnimation,
    tsChangePending,
    tsCheckPropagation,
    tsCollapsing,
    tsToggleFocusedSelection,
    tsClearPending,
    tsClipboardFlushing,
    tsCopyPending,
    tsCutPending,
    tsDrawSelPending,
    tsDrawSelecting,
    tsEditing,
    tsEditPending,
    tsExpanding,
    tsNodeHeightTracking,
    tsNodeHeightTrackPending,
    tsHint,
    tsInAnimation,
    tsIncrementalSearching,
    tsIncrementalSearchPending,
    tsIterating,
    tsKeyCheckPending,
    tsLeftButtonDown,
    tsLeftDblClick,
    tsMouseCheckPending,
    tsMiddleButtonDown,
    tsMiddleDblClick,
    tsNeedScale,
    tsNeedRootCountUpdate,
    tsOLEDragging,
    tsOLEDragPending,
    tsPainting,
    tsRightButtonDown,
    tsRightDblClick,
    tsPopupMenuShown,
    tsScrolling,
    tsScrollPending,
    tsSizing,
    tsStopValidation,
    tsStructureChangePending,
    tsSynchMode,
    tsThumbTracking,
    tsToggling,
    tsUpdateHiddenChildrenNeeded,
    tsUpdating,
    tsUseCache,
    tsUserDragObject,
    tsUseThemes,
    tsValidating,
    tsValidationNeeded,
    tsToolkitDragging,
    tsToolkitDragPending,
    tsToolkitDragFinished,
    tsWheelPanning,
    tsWheelScrolling,
    tsWindowCreating,
    tsUseExplorerTheme
};
using TTreeStates = TSet<TTreeState, uint64_t>;

enum TChangeReason : uint8_t {
    crIgnore,
    crAccumulated,
    crChildAdded,
    crChildDeleted,
    crNodeAdded,
    crNodeCopied,
    crNodeMoved
};

enum TNtNodeAttachMode : uint8_t {
    amNoWhere,
    amInsertBefore,
    amInsertAfter,
    amAddChildFirst,
    amAddChildLast
};

enum TSortDirection : uint8_t { sdAscending, sdDescending };

enum TNtOperationKind : uint8_t { okAutoFitColumns, okGetMaxColumnWidth, okSortNode, okSortTree };

enum TNtUpdateState : uint8_t { usBegin, usBeginSynch, usSynch, usUpdate, usEnd, usEndSynch };

enum TNtImageKind : uint8_t { ikNormal, ikSelected, ikState, ikOverlay };

enum THitPosition : uint8_t {
    hiAbove,
    hiBelow,
    hiNowhere,
    hiOnItem,
    hiOnItemButton,
    hiOnItemButtonExact,
    hiOnItemCheckbox,
    hiOnItemIndent,
    hiOnItemLabel,
    hiOnItemLeft,
    hiOnItemRight,
    hiOnNormalIcon,
    hiOnStateIcon,
    hiToLeft,
    hiToRight,
    hiUpperSplitter,
    hiLowerSplitter
};
using THitPositions = TSet<THitPosition, uint32_t>;

struct THitInfo
{
    PNode HitNode = nullptr;
    THitPositions HitPositions;
    TColumnIndex HitColumn = NoColumn;
};

enum TTreeAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
enum TTreeBiDiMode : uint8_t { bdLeftToRight, bdRightToLeft };

// Timers of the tree's window; the view runs them and calls TimerEvent.
enum TTreeTimer : int {
    ExpandTimer = 1,
    EditTimer = 2,
    HeaderTimer = 3,
    ScrollTimer = 4,
    ChangeTimer = 5,
    StructureChangeTimer = 6,
    SearchTimer = 7
};

// A user-visible error of the control, with its help context.
class ETreeError : public std::runtime_error
{
public:
    ETreeError(const std::string &message, int helpContext)
        : std::runtime_error(message), m_helpContext(helpContext)
    {
    }
    int HelpContext() const { return m_helpContext; }

private:
    int m_helpContext;
};

// A broken contract of a caller (the fixed English assertion texts).
class ETreeAssertion : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// A stream that ends before the data it announces.
class EStreamReadError : public std::runtime_error
{
public:
    EStreamReadError() : std::runtime_error("Stream read error.") {}
};

// Runs a closing step also when the work before it raises.
template <typename F>
struct Finally
{
    F f;
    ~Finally() { f(); }
};
template <typename F>
Finally(F) -> Finally<F>;

} // namespace vq
