// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How tree nodes leave and enter a tree as data: the process-wide list of the
// formats trees offer, the registry of live trees that the tree reference
// names, the data object that renders its formats only when asked, the drag
// image and the one place where a modal drag runs.

#include "TreeTypes.h"

#include <QColor>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace vq {

class TBaseTree;

// Our own formats: the node stream ("Node Tree Data") and the reference to
// the tree it came from ("Node Tree Reference").
inline QString NodeTreeDataFormat() { return QStringLiteral("application/x-vq-node-tree-data"); }
inline QString NodeTreeReferenceFormat() { return QStringLiteral("application/x-vq-node-tree-reference"); }

// One format a tree class offers, with its order of offering.
struct TClipboardFormatEntry
{
    QString Description;
    const QMetaObject *TreeClass = nullptr;
    uint32_t Priority = 0;
    QString MimeType;
};

// The formats trees offer, lowest priority first. The first use registers
// the node stream for every tree and the text formats for string trees.
class TClipboardFormatList
{
public:
    static TClipboardFormatList &Instance();

    // Adds an entry and keeps the list ordered by priority (stable, so
    // entries of equal priority keep the order of registration).
    void Add(const QString &description, const QMetaObject *treeClass, uint32_t priority,
             const QString &mimeType);
    void Clear() { FList.clear(); }
    // The MIME types registered for treeClass or one of its ancestors, in
    // list order; with allowed given only those whose description is in it.
    QStringList EnumerateFormats(const QMetaObject *treeClass, const QStringList *allowed = nullptr) const;
    // The tree class of the last entry with this description (letter case
    // ignored), and its MIME type; null when there is none.
    const QMetaObject *FindFormat(const QString &description, QString *mimeType = nullptr) const;
    const std::vector<TClipboardFormatEntry> &Entries() const { return FList; }

private:
    TClipboardFormatList();
    std::vector<TClipboardFormatEntry> FList;
};

// The live trees of this process by an identifier that is never reused, so
// that a reference to a tree freed since then finds nothing.
class TTreeRegistry
{
public:
    static uint32_t Register(TBaseTree *tree);
    static void Unregister(uint32_t id);
    // Null when the tree is gone (or never was).
    static TBaseTree *Find(uint32_t id);
};

// Reads a tree reference: the tree, when it lives in this process; null for
// data without a reference, from another process or of a freed tree.
TBaseTree *TreeFromReference(const QMimeData *data);
// The 8 bytes of a reference: process id, tree id (32 bits each, little endian).
QByteArray MakeTreeReference(uint32_t treeId);

// The tree's data object. It lists the formats of its tree when made and
// renders each only when someone asks for it; it names its tree by its
// identifier, so a data object that outlives its tree answers nothing for
// the tree's formats instead of reaching freed memory.
class TNtDataObject : public QMimeData
{
    Q_OBJECT

public:
    TNtDataObject(TBaseTree *owner, bool forClipboard);
    ~TNtDataObject() override;

    bool ForClipboard() const { return FForClipboard; }
    uint32_t OwnerId() const { return FOwnerId; }
    // The tree that made this object, or null once it is gone.
    TBaseTree *Owner() const;
    // Renders every format into the object and forgets the tree: the data
    // stays usable after the tree is gone, and the reference is no longer
    // offered.
    void Flush();

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    uint32_t FOwnerId = 0;
    bool FForClipboard = false;
    bool FFlushed = false;
    QStringList FFormats;
};

enum TNtDragMoveRestriction : uint8_t { dmrNone, dmrHorizontalOnly, dmrVerticalOnly };
enum TNtDragImageState : uint8_t { disHidden, disInDrag, disPrepared, disSystemSupport };
using TNtDragImageStates = TSet<TNtDragImageState, uint8_t>;

// The picture that follows the pointer during a drag: the tree's dragged
// rows fading out from the centre (handed to the platform's drag), or the
// header's dragged column button (shown by the image itself in a small
// window of its own that the mouse passes through).
class TNtDragImage
{
public:
    TNtDragImage();
    ~TNtDragImage();
    TNtDragImage(const TNtDragImage &) = delete;
    TNtDragImage &operator=(const TNtDragImage &) = delete;

    // The alpha channel of the image: exp(-8 d) of the distance d from the
    // centre (relative to the longer side); pixels of the colour key are
    // fully transparent (looked up in keySource, of the same size, when
    // given).
    static QImage ApplyAlphaFalloff(const QImage &image, const QColor &colorKey,
                                    const QImage *keySource = nullptr);

    // Prepares the picture for a drag the platform shows: Pixmap() and
    // HotSpot() (in image coordinates) are handed to it.
    void PrepareDrag(const QImage &image, const QPoint &hotSpot);
    // Prepares the picture for a drag it shows itself: its top-left corner
    // at imagePosition and the pointer at hotSpot (both screen points).
    // ShowDragImage puts it on the screen, DragTo moves it.
    void PrepareDrag(const QImage &image, const QPoint &imagePosition, const QPoint &hotSpot);
    void ShowDragImage();
    void HideDragImage();
    // Moves a shown picture along with the pointer at p (screen point),
    // within the move restriction. False when it did not move and no
    // repaint was asked for.
    bool DragTo(const QPoint &p, bool forceRepaint = false);
    // Whether the pointer at p would move the shown picture.
    bool WillMove(const QPoint &p) const;
    // Takes the picture off the screen and forgets it.
    void EndDrag();
    // Where the shown picture is on the screen; empty while none is shown.
    QRect GetDragImageRect() const;

    bool Prepared() const { return !FImage.isNull(); }
    // Shown by the image itself, and not hidden.
    bool Visible() const;
    TNtDragImageStates States() const { return FStates; }
    // The picture as shown: with Fade or a colour key the falloff scaled by
    // the transparency, otherwise the transparency alone.
    QPixmap Pixmap() const;
    QPoint HotSpot() const { return FHotSpot; }
    const QImage &Image() const { return FImage; }

    QColor ColorKey() const { return FColorKey; }
    void SetColorKey(const QColor &c) { FColorKey = c; }
    bool Fade() const { return FFade; }
    void SetFade(bool v) { FFade = v; }
    TNtDragMoveRestriction MoveRestriction() const { return FRestriction; }
    void SetMoveRestriction(TNtDragMoveRestriction v) { FRestriction = v; }
    int Transparency() const { return FTransparency; }
    void SetTransparency(int v) { FTransparency = std::clamp(v, 0, 255); }
    // The biases are signed bytes: added to every colour channel of the
    // picture when it is prepared (pre) and when it is shown (post); a
    // value above 127 wraps around, so 206 darkens by 50.
    int PreBlendBias() const { return FPreBlendBias; }
    void SetPreBlendBias(int v) { FPreBlendBias = int8_t(uint8_t(v)); }
    int PostBlendBias() const { return FPostBlendBias; }
    void SetPostBlendBias(int v) { FPostBlendBias = int8_t(uint8_t(v)); }

private:
    void Prepare(const QImage &image);
    // The pointer's move from the last position, within the restriction.
    QPoint RestrictedDelta(const QPoint &p) const;

    QImage FImage;
    QPoint FHotSpot;
    QPoint FImagePosition, FLastPosition;
    QColor FColorKey;
    int FTransparency = 128;
    int8_t FPreBlendBias = 0, FPostBlendBias = 0;
    bool FFade = false;
    TNtDragMoveRestriction FRestriction = dmrNone;
    TNtDragImageStates FStates;
    // The window that shows the picture while it is ours to show.
    std::unique_ptr<QWidget> FWindow;
};

// Runs a modal drag and answers the effect of the drop. The default is the
// platform's drag loop; tests install a loop that delivers the drag events
// to a widget they choose.
struct TDragLoop
{
    using Runner = std::function<Qt::DropAction(QObject *source, QMimeData *data, Qt::DropActions allowed,
                                                Qt::DropAction preferred, const QPixmap &image,
                                                const QPoint &hotSpot)>;
    // Empty: the platform's loop.
    static Runner &Current();
    static Qt::DropAction Run(QObject *source, QMimeData *data, Qt::DropActions allowed,
                              Qt::DropAction preferred, const QPixmap &image, const QPoint &hotSpot);
    // The platform tells a drop target the source only while its own loop
    // runs; another loop names its source here while it delivers events.
    static QObject *&SimulatedSource();
};

} // namespace vq
