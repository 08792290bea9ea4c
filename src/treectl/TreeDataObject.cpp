// SPDX-License-Identifier: GPL-3.0-or-later
// The format list, the registry of live trees, the data object, the drag
// image and the drag loop.
#include "TreeDataObject.h"
#include "StringTree.h"

#include <QCoreApplication>
#include <QDrag>
#include <QLabel>
#include <QPainter>
#include <QtEndian>

#include <cmath>
#include <mutex>
#include <unordered_map>

namespace vq {

// ---- formats ---------------------------------------------------------------------------------

TClipboardFormatList::TClipboardFormatList()
{
    // An entry names the most general class that offers its format. EnumerateFormats tests with
    // inherits, so a class derived from TCustomStringTree gets the text formats as well as the
    // node stream.
    const QMetaObject *anyTree = &TBaseTree::staticMetaObject;
    const QMetaObject *stringTree = &TCustomStringTree::staticMetaObject;
    Add(QStringLiteral("Node Tree Data"), anyTree, 50, NodeTreeDataFormat());
    Add(QStringLiteral("HTML Format"), stringTree, 80, QStringLiteral("text/html"));
    Add(QStringLiteral("Rich Text Format Without Objects"), stringTree, 84, QStringLiteral("application/rtf"));
    Add(QStringLiteral("Rich Text Format"), stringTree, 85, QStringLiteral("text/rtf"));
    Add(QStringLiteral("CSV"), stringTree, 90, QStringLiteral("text/csv"));
    Add(QStringLiteral("Unicode text"), stringTree, 95, QStringLiteral("text/plain;charset=utf-8"));
    Add(QStringLiteral("Plain text"), stringTree, 100, QStringLiteral("text/plain"));
}

TClipboardFormatList &TClipboardFormatList::Instance()
{
    static TClipboardFormatList list;
    return list;
}

void TClipboardFormatList::Add(const QString &description, const QMetaObject *treeClass, uint32_t priority,
                               const QString &mimeType)
{
    FList.push_back({description, treeClass, priority, mimeType});
    // Sorting after each addition lets a late entry land among the built-in ones: one added with
    // priority 92 comes after CSV (90) and before Unicode text (95).
    std::stable_sort(FList.begin(), FList.end(),
                     [](const TClipboardFormatEntry &a, const TClipboardFormatEntry &b) {
                         return a.Priority < b.Priority;
                     });
}

QStringList TClipboardFormatList::EnumerateFormats(const QMetaObject *treeClass, const QStringList *allowed) const
{
    QStringList result;
    for (const TClipboardFormatEntry &e : FList) {
        // treeClass must not be null. A class counts as inheriting from itself, so TBaseTree gets
        // its own entries but none registered for a descendant.
        if (!treeClass->inherits(e.TreeClass))
            continue;
        // A null allowed list means no filter, while an empty one lets nothing through.
        if (allowed && !allowed->contains(e.Description, Qt::CaseInsensitive))
            continue;
        // When two entries share a MIME type it is listed once, at the place of the entry with the
        // lower priority value.
        if (!result.contains(e.MimeType))
            result << e.MimeType;
    }
    return result;
}

const QMetaObject *TClipboardFormatList::FindFormat(const QString &description, QString *mimeType) const
{
    // Searching from the back makes the highest priority value win among equal descriptions, and
    // the latest registration among equal priorities. If nothing matches, *mimeType stays as the
    // caller left it.
    for (auto it = FList.rbegin(); it != FList.rend(); ++it) {
        if (it->Description.compare(description, Qt::CaseInsensitive) == 0) {
            if (mimeType)
                *mimeType = it->MimeType;
            return it->TreeClass;
        }
    }
    return nullptr;
}

// ---- registry of live trees ----------------------------------------------------------------

namespace {

struct TreeRegistryData
{
    // Guards both Trees and LastId, so choosing an identifier and entering the tree under it
    // happen as one step.
    std::mutex Lock;
    std::unordered_map<uint32_t, TBaseTree *> Trees;
    uint32_t LastId = 0;
};

TreeRegistryData &registry()
{
    static TreeRegistryData data;
    return data;
}

} // namespace

uint32_t TTreeRegistry::Register(TBaseTree *tree)
{
    TreeRegistryData &r = registry();
    std::lock_guard guard(r.Lock);
    // 0 stays free: it names no tree.
    do
        ++r.LastId;
    while (r.LastId == 0 || r.Trees.count(r.LastId));
    // LastId is now nonzero and not in the map, so no live tree is overwritten. After 4294967295
    // the counter wraps to 0, which the loop skips, and goes on at 1.
    r.Trees[r.LastId] = tree;
    return r.LastId;
}

void TTreeRegistry::Unregister(uint32_t id)
{
    TreeRegistryData &r = registry();
    std::lock_guard guard(r.Lock);
    r.Trees.erase(id);
}

TBaseTree *TTreeRegistry::Find(uint32_t id)
{
    TreeRegistryData &r = registry();
    // The lock covers the lookup only and does not keep the tree alive. The caller must use the
    // pointer where the tree cannot be destroyed in the meantime.
    std::lock_guard guard(r.Lock);
    const auto it = r.Trees.find(id);
    return it == r.Trees.end() ? nullptr : it->second;
}

QByteArray MakeTreeReference(uint32_t treeId)
{
    QByteArray bytes(8, '\0');
    // The process id is cut to 32 bits, and TreeFromReference cuts it the same way before
    // comparing. Process 4660 (0x1234) and tree 1 give the bytes 34 12 00 00 01 00 00 00.
    qToLittleEndian<uint32_t>(uint32_t(QCoreApplication::applicationPid()), bytes.data());
    qToLittleEndian<uint32_t>(treeId, bytes.data() + 4);
    return bytes;
}

TBaseTree *TreeFromReference(const QMimeData *data)
{
    if (!data || !data->hasFormat(NodeTreeReferenceFormat()))
        return nullptr;
    const QByteArray bytes = data->data(NodeTreeReferenceFormat());
    // The exact length is checked first because the reads below take four bytes at offset 0 and
    // four at offset 4.
    if (bytes.size() != 8)
        return nullptr;
    // Each process counts its trees from 1, so an identifier from another process could match an
    // unrelated tree here.
    if (qFromLittleEndian<uint32_t>(bytes.constData()) != uint32_t(QCoreApplication::applicationPid()))
        return nullptr;
    return TTreeRegistry::Find(qFromLittleEndian<uint32_t>(bytes.constData() + 4));
}

// ---- data object -----------------------------------------------------------------------------

TNtDataObject::TNtDataObject(TBaseTree *owner, bool forClipboard)
    : FOwnerId(owner->TreeId()), FForClipboard(forClipboard), FFormats(owner->GetNativeClipboardFormats())
{
}

TNtDataObject::~TNtDataObject()
{
    // A clipboard object that goes (replaced or cleared) ends its tree's
    // pending cut or copy, unless the tree itself is handing the data over.
    if (!FForClipboard || FFlushed)
        return;
    if (TBaseTree *tree = Owner(); tree && !tree->TreeStates().contains(tsClipboardFlushing))
        tree->CancelCutOrCopy();
}

TBaseTree *TNtDataObject::Owner() const
{
    return FFlushed ? nullptr : TTreeRegistry::Find(FOwnerId);
}

void TNtDataObject::Flush()
{
    // Owner is null after a first Flush, so a second call does nothing. If the tree is already
    // gone, nothing is rendered and FFlushed stays false.
    TBaseTree *tree = Owner();
    if (!tree)
        return;
    // The check must ask QMimeData::formats(), which knows only stored data. The override lists
    // every entry of FFormats, so with it no format would ever be rendered. Data stored earlier is
    // kept.
    for (const QString &format : std::as_const(FFormats))
        if (!QMimeData::formats().contains(format))
            setData(format, tree->RenderOLEData(format, FForClipboard));
    // From here on Owner answers null, formats() drops the reference, and the destructor leaves
    // the tree's cut or copy alone.
    FFlushed = true;
}

QStringList TNtDataObject::formats() const
{
    QStringList result = FFormats;
    for (const QString &stored : QMimeData::formats())
        if (!result.contains(stored))
            result << stored;
    if (!FFlushed)
        result << NodeTreeReferenceFormat();
    return result;
}

bool TNtDataObject::hasFormat(const QString &mimeType) const
{
    // A format counts as present before it is rendered, so true does not promise data:
    // retrieveData still gives nothing when the tree is gone or rendering fails.
    return formats().contains(mimeType);
}

QVariant TNtDataObject::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType == NodeTreeReferenceFormat()) {
        TBaseTree *tree = Owner();
        // While the tree is flushing, FFlushed is not set yet and formats() still lists the
        // reference, but asking for it gives nothing.
        if (!tree || tree->TreeStates().contains(tsClipboardFlushing))
            return {};
        return MakeTreeReference(FOwnerId);
    }
    // Data stored into the object wins over rendering.
    if (QMimeData::formats().contains(mimeType))
        return QMimeData::retrieveData(mimeType, type);
    if (!FFormats.contains(mimeType))
        return {};
    TBaseTree *tree = Owner();
    if (!tree)
        return {};
    try {
        // The bytes are not kept in the object, so each request renders again from the tree's
        // state at that moment. Only Flush stores them.
        const QByteArray bytes = tree->RenderOLEData(mimeType, FForClipboard);
        if (bytes.isEmpty())
            return {};
        // The prefix matches both plain text types. A caller that asks for a QString gets the
        // bytes decoded as UTF-8; other requests get the raw bytes.
        if (mimeType.startsWith(QLatin1String("text/plain")) && type.id() == QMetaType::QString)
            return QString::fromUtf8(bytes);
        return bytes;
    } catch (...) {
        // A rendering failure gives nothing, never an exception in the
        // platform's clipboard code.
        return {};
    }
}

// ---- drag image ------------------------------------------------------------------------------

QImage TNtDragImage::ApplyAlphaFalloff(const QImage &image, const QColor &colorKey, const QImage *keySource)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    // The key picture is read with the coordinates of the image, so it must be at least as large.
    // RGB32 gives all three pictures four bytes per pixel, as the QRgb pointers below expect.
    const QImage keyed = (keySource ? *keySource : image).convertToFormat(QImage::Format_RGB32);
    const int w = result.width(), h = result.height();
    // One divisor for both axes keeps the falloff circular in a picture that is not square. A null
    // image gives 0 here, but then the loops do not run.
    const double m = std::max(w, h);
    const QRgb key = colorKey.isValid() ? (colorKey.rgb() & 0xFFFFFF) : 0;
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        const auto *src = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        const auto *keyLine = reinterpret_cast<const QRgb *>(keyed.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            int alpha = 0;
            if (!colorKey.isValid() || (keyLine[x] & 0xFFFFFF) != key) {
                const double dx = (x - w / 2) / m, dy = (y - h / 2) / m;
                // In a 200 x 100 image the centre (100, 50) gets 255. Pixel (75, 50) lies 0.125
                // away, giving 255 * exp(-1), rounded to 94, and pixel (0, 50) lies 0.5 away and
                // gets 5.
                alpha = int(std::lround(255.0 * std::exp(-8.0 * std::sqrt(dx * dx + dy * dy))));
            }
            line[x] = qRgba(qRed(src[x]), qGreen(src[x]), qBlue(src[x]), alpha);
        }
    }
    return result;
}

TNtDragImage::TNtDragImage() = default;

TNtDragImage::~TNtDragImage() = default;

void TNtDragImage::Prepare(const QImage &image)
{
    // Dropping the old window makes ShowDragImage build a new one with the new picture. This also
    // clears FImage, so image must not be the reference that Image() returns.
    EndDrag();
    QImage picture = image.convertToFormat(QImage::Format_RGB32);
    // The bias changes the colours, so a pixel of the key colour would no longer equal FColorKey
    // afterwards. That is why the falloff below gets both pictures.
    if (FPreBlendBias != 0) {
        QImage biased(picture.size(), QImage::Format_ARGB32);
        biased.fill(Qt::transparent);
        treegeom::BlendRect(&picture, biased, picture.rect(), QPoint(0, 0), treegeom::bmConstantAlpha, 255,
                            FPreBlendBias);
        picture = biased;
    }
    // The key is looked up in the picture as given, before any bias.
    FImage = ApplyAlphaFalloff(picture, FColorKey, &image);
}

void TNtDragImage::PrepareDrag(const QImage &image, const QPoint &hotSpot)
{
    Prepare(image);
    FHotSpot = hotSpot;
    // Without disInDrag and disPrepared, ShowDragImage returns at once and Visible stays false, so
    // no window of our own appears beside the platform's picture.
    FStates = {disSystemSupport};
}

void TNtDragImage::PrepareDrag(const QImage &image, const QPoint &imagePosition, const QPoint &hotSpot)
{
    Prepare(image);
    // Prepare has already ended the previous drag, so after this return the states lack
    // disPrepared and ShowDragImage does nothing.
    if (FImage.isNull())
        return;
    FImagePosition = imagePosition;
    FLastPosition = hotSpot;
    // With the picture at (300, 200) and the pointer at (310, 205) the hot spot is (10, 5).
    FHotSpot = hotSpot - imagePosition;
    FStates = {disHidden, disInDrag, disPrepared};
}

bool TNtDragImage::Visible() const
{
    constexpr TNtDragImageStates all{disHidden, disInDrag, disPrepared, disSystemSupport};
    // The comparison is exact, so a hidden picture and one shown by the platform both count as not
    // visible.
    return FStates * all == TNtDragImageStates{disInDrag, disPrepared};
}

void TNtDragImage::ShowDragImage()
{
    if (!(FStates == TNtDragImageStates{disHidden, disInDrag, disPrepared}))
        return;
    FStates.exclude(disHidden);
    if (!FWindow) {
        // A window of its own above everything, that neither takes the focus
        // nor the mouse: the pointer reaches what lies under the picture.
        auto *label = new QLabel;
        FWindow.reset(label);
        label->setObjectName(QStringLiteral("dragImage"));
        label->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput
                              | Qt::WindowDoesNotAcceptFocus);
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setAttribute(Qt::WA_ShowWithoutActivating);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setContentsMargins(0, 0, 0, 0);
        // The pixmap is made once per window. A transparency, fade or post bias set later shows
        // only after the picture has been prepared again.
        label->setPixmap(Pixmap());
        label->resize(FImage.size());
    }
    FWindow->move(FImagePosition);
    FWindow->show();
}

void TNtDragImage::HideDragImage()
{
    if (!Visible())
        return;
    FStates.include(disHidden);
    if (FWindow)
        FWindow->hide();
}

QPoint TNtDragImage::RestrictedDelta(const QPoint &p) const
{
    QPoint delta = p - FLastPosition;
    if (FRestriction == dmrVerticalOnly)
        delta.setX(0);
    else if (FRestriction == dmrHorizontalOnly)
        delta.setY(0);
    return delta;
}

bool TNtDragImage::DragTo(const QPoint &p, bool forceRepaint)
{
    const QPoint delta = RestrictedDelta(p);
    // FLastPosition may stay as it is here: the move along each free axis was zero, and the
    // blocked axis is ignored anyway.
    if (delta.isNull() && !forceRepaint)
        return false;
    // What lies under the picture repaints itself; only the window moves.
    if (Visible()) {
        // With dmrVerticalOnly, a pointer going from (100, 100) to (130, 112) moves the picture by
        // (0, 12).
        FImagePosition += delta;
        if (FWindow)
            FWindow->move(FImagePosition);
    }
    FLastPosition = p;
    return true;
}

bool TNtDragImage::WillMove(const QPoint &p) const
{
    return Visible() && !RestrictedDelta(p).isNull();
}

void TNtDragImage::EndDrag()
{
    // Hiding comes first because HideDragImage acts only while the states still say the picture is
    // visible. Colour key, biases, transparency and restriction are kept for the next drag.
    HideDragImage();
    FStates -= {disInDrag, disPrepared, disSystemSupport};
    FImage = QImage();
    FWindow.reset();
}

QRect TNtDragImage::GetDragImageRect() const
{
    return Visible() ? QRect(FImagePosition, FImage.size()) : QRect();
}

QPixmap TNtDragImage::Pixmap() const
{
    if (FImage.isNull())
        return {};
    // With the falloff or a colour key each pixel keeps its own share of the
    // transparency, otherwise all of it shows at the transparency alone.
    const bool ownAlpha = FFade || FColorKey.isValid();
    // Clamping keeps a channel from wrapping: 240 with a bias of 30 gives 255, and 20 with a bias
    // of -50 gives 0.
    const auto biased = [this](int c) { return std::clamp(c + int(FPostBlendBias), 0, 255); };
    // The copy shares its pixels until scanLine detaches it, so FImage keeps its falloff and
    // repeated calls do not add up the bias.
    QImage shown = FImage;
    for (int y = 0; y < shown.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(shown.scanLine(y));
        for (int x = 0; x < shown.width(); ++x) {
            // At the default transparency of 128, a falloff alpha of 255 becomes 128 and one of 94
            // becomes 47. Without fade or key the falloff stored in FImage is ignored.
            const int alpha = ownAlpha ? qAlpha(line[x]) * FTransparency / 255 : FTransparency;
            line[x] = qRgba(biased(qRed(line[x])), biased(qGreen(line[x])), biased(qBlue(line[x])), alpha);
        }
    }
    return QPixmap::fromImage(shown);
}

// ---- drag loop -------------------------------------------------------------------------------

TDragLoop::Runner &TDragLoop::Current()
{
    // An installed runner stays in force for the whole process until an empty one is assigned.
    static Runner runner;
    return runner;
}

QObject *&TDragLoop::SimulatedSource()
{
    // The pointer does not own the object, so whoever sets it must set it back to null before that
    // object goes.
    static QObject *source = nullptr;
    return source;
}

Qt::DropAction TDragLoop::Run(QObject *source, QMimeData *data, Qt::DropActions allowed,
                              Qt::DropAction preferred, const QPixmap &image, const QPoint &hotSpot)
{
    // No QDrag is created on this path, so none takes ownership of data.
    if (Current())
        return Current()(source, data, allowed, preferred, image, hotSpot);
    // The drag owns the data and is freed by Qt once the loop ends.
    auto *drag = new QDrag(source);
    drag->setMimeData(data);
    if (!image.isNull()) {
        drag->setPixmap(image);
        drag->setHotSpot(hotSpot);
    }
    // exec returns only after the drop or cancellation, and events are handled meanwhile. The
    // caller must not count on data, or on tree state read beforehand, once it returns.
    return drag->exec(allowed, preferred);
}

} // namespace vq
