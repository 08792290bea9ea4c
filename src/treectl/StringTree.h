// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TreeControl.h"
#include "TreeTextWidths.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <memory>

namespace vq {

enum TVSTTextType : uint8_t { ttNormal, ttStatic };
enum TVSTTextSourceType : uint8_t {
    tstAll,
    tstInitialized,
    tstSelected,
    tstCutCopySet,
    tstVisible,
    tstChecked
};

class TCustomStringTree;

using TVSTGetTextEvent =
    std::function<void(TCustomStringTree *, PNode, TColumnIndex, TVSTTextType, QString &)>;
using TVSTNewTextEvent = std::function<void(TCustomStringTree *, PNode, TColumnIndex, const QString &)>;
using TVSTPaintTextEvent =
    std::function<void(TCustomStringTree *, QPainter *, PNode, TColumnIndex, TVSTTextType)>;
// The measured extent of a cell's text (width or height) may be changed.
using TVSTMeasureTextEvent =
    std::function<void(TCustomStringTree *, QPainter *, PNode, TColumnIndex, const QString &, int &extent)>;
// Draws a cell's text itself, or leaves defaultDraw set for the tree to.
using TVSTDrawTextEvent = std::function<void(TCustomStringTree *, QPainter *, PNode, TColumnIndex,
                                             const QString &, const QRect &cellRect, bool &defaultDraw)>;
using TVSTShortenStringEvent = std::function<void(TCustomStringTree *, QPainter *, PNode, TColumnIndex,
                                                  const QString &, int width, QString &result,
                                                  bool &done)>;

// The tree that shows text. Texts are never stored: every cell asks
// OnGetText; the only cached value is each node's width in the main column.
class TCustomStringTree : public TBaseTree
{
    Q_OBJECT

public:
    explicit TCustomStringTree(QWidget *parent = nullptr);
    ~TCustomStringTree() override;

    QString Text(PNode node, TColumnIndex column = NoColumn);
    void SetText(PNode node, TColumnIndex column, const QString &text);
    QString DefaultText() const { return FDefaultText; }
    void SetDefaultText(const QString &value);
    TCustomStringTreeOptions &TreeOptions() const;

    void ReinitNode(PNode node, bool recursive) override;
    // The cached widths were the old main column's.
    void MainColumnChanged() override;
    void InvalidateNode(PNode node) override;

    // The main column's text width cached in the node (0: not measured).
    uint32_t CachedWidth(PNode node) const;
    void SetCachedWidth(PNode node, uint32_t width);

    // The font the texts are measured in (set by the view with its own).
    const QFont &Font() const { return FFont; }
    void SetFont(const QFont &font);
    int TextHeight() const { return FTextHeight; }
    int EllipsisWidth() const { return FEllipsisWidth; }
    // 2 x TextMargin plus the width of a non-empty text.
    virtual int CalculateTextWidth(PNode node, const QString &text, TColumnIndex column);
    // 0 when the node's text in the focused column begins with text (same
    // letter case), else 1.
    virtual int DoIncrementalSearch(PNode node, const QString &text);

    // Exports of the visible (or all) nodes: plain text with tabs, quoted
    // Unicode text, HTML and RTF.
    QString ContentToText(TVSTTextSourceType source, const QString &separator);
    QString ContentToUnicode(TVSTTextSourceType source, const QString &separator);
    QByteArray ContentToHTML(TVSTTextSourceType source, const QString &caption = {});
    QByteArray ContentToRTF(TVSTTextSourceType source);
    // The text formats of the clipboard and of drags, from the exports.
    QByteArray RenderOLEData(const QString &mimeType, bool forClipboard) override;

    TVSTGetTextEvent OnGetText;
    TVSTNewTextEvent OnNewText;
    TVSTPaintTextEvent OnPaintText;
    TNtGetHintEvent OnGetHint;
    TVSTShortenStringEvent OnShortenString;
    TVSTMeasureTextEvent OnMeasureTextWidth;
    TVSTMeasureTextEvent OnMeasureTextHeight;
    TVSTDrawTextEvent OnDrawText;

    // What a hint or tooltip shows of a cell: the font after OnPaintText,
    // the text, and its rectangle (text only, client coordinates) centred
    // on one line's height.
    void GetTextInfo(PNode node, TColumnIndex column, QFont &font, QRect &r, QString &text);
    // The text's extent in the font OnPaintText gives the cell (multi-line
    // rows wrapped in their single-line width), after OnMeasureTextWidth and
    // OnMeasureTextHeight.
    QSize MeasureText(PNode node, TColumnIndex column, const QString &text);

protected:
    TCustomStringTree(OptionsFactory factory, QWidget *parent);

    virtual void DoGetText(PNode node, TColumnIndex column, TVSTTextType textType, QString &text);
    virtual void DoNewText(PNode node, TColumnIndex column, const QString &text);
    bool ColumnIsEmpty(PNode node, TColumnIndex column) override;
    int DoGetNodeWidth(PNode node, TColumnIndex column, QPainter *canvas = nullptr) override;
    virtual int DoTextMeasuring(PNode node, TColumnIndex column, const QString &text);
    // OnDrawText, then (unless it drew) the text into r with flags; whole:
    // the cell's text when `text` may be it or its cut, drawn then from the
    // layout its measuring or cut made, when there is one.
    void DoTextDrawing(QPainter &p, PNode node, TColumnIndex column, const QString &text, const QRect &r,
                       int flags, const QString *whole = nullptr);
    // The font the cell's text is drawn in: the tree's, as OnPaintText leaves it.
    QFont CellFont(PNode node, TColumnIndex column);
    void DoPaintNode(TPaintInfo &info) override;
    // Takes the cell's text font and colour from OnPaintText once, for the
    // cell's measuring and its text, then measures the cell.
    int MeasureCell(TPaintInfo &info) override;
    // A font given to the widget becomes the font texts are measured in.
    void changeEvent(QEvent *event) override;
    QString DoGetNodeHint(PNode node, TColumnIndex column, TNtTooltipLineBreakStyle &lineBreakStyle) override;
    QString DoGetNodeTooltip(PNode node, TColumnIndex column, TNtTooltipLineBreakStyle &lineBreakStyle) override;
    void AdjustPaintCellRect(TPaintInfo &info, TColumnIndex &nextNonEmpty) override;
    int DoIncrementalSearchStep(PNode node, const QString &text) override;
    // Whether the node's text takes the selection text colour: a marked
    // drop target, or a selected node while the tree is active.
    bool TakesSelectionText(PNode node) const;
    // Font and colour of a cell's text before the handler may change them.
    void ApplyTextProperties(const TPaintInfo &info, QPainter &painter);
    virtual void PaintNormalText(TPaintInfo &info, int textOutFlags, const QString &text);
    virtual void PaintStaticText(TPaintInfo &info, const QString &text);
    virtual void DoPaintText(PNode node, QPainter &painter, TColumnIndex column, TVSTTextType type);
    virtual QString DoShortenString(QPainter &painter, PNode node, TColumnIndex column,
                                    const QString &text, int width);
    // Rows of the export: the nodes the mode admits, in tree order.
    std::vector<PNode> ExportNodes(TVSTTextSourceType source, bool filtered);
    std::vector<TColumnIndex> ExportColumns() const;
    bool ExportNode(TNtExportType type, PNode node);
    void NodeExported(TNtExportType type, PNode node);
    void ExportStep(const TNtTreeExportEvent &event, TNtExportType type);
    QString DelimitedText(TVSTTextSourceType source, const QString &separator, bool unicode);
    void WriteChunks(QIODevice &stream, PNode node) override;
    bool ReadChunk(QIODevice &stream, int version, PNode node, int chunkType, int chunkSize) override;

    QString FDefaultText = QStringLiteral("Node");
    QFont FFont;
    int FTextHeight = 0;
    int FEllipsisWidth = 0;
    uint32_t FInternalDataOffset = 0;
    // Measuring and shortening without shaping most names, and with one
    // shaping for the others.
    TTextWidths FTextWidths;

private:
    // The cell being painted, from MeasureCell to its text: the font and
    // colour OnPaintText gave its text (taken before the cell's background,
    // used up by the text) and the width its text is cut to.
    struct TCellText
    {
        const TPaintInfo *Info = nullptr;
        PNode Node = nullptr;
        TColumnIndex Column = NoColumn;
        QFont Before; // the text properties' font
        QFont Font;
        QPen Pen;
        bool Taken = false;
        // Wider than the cell's room a text is cut (negative: never).
        int Room = -1;
        // While the cell is measured, CellFont answers with Font and the
        // measuring knows the room.
        bool Measuring = false;
    };
    TCellText FCellText;
    // Where OnPaintText sets a font for measuring outside the painting.
    std::unique_ptr<QImage> FScratchImage;
    std::unique_ptr<QPainter> FScratchPainter;
};

class TStringTree : public TCustomStringTree
{
    Q_OBJECT

public:
    // The parent lets forms place the tree like any other widget.
    explicit TStringTree(QWidget *parent = nullptr);
    TStringTreeOptions &TreeOptions() const;
    // Takes over the sets of the given options (the tree keeps its own object).
    void SetTreeOptions(const TCustomTreeOptions &value);
};

} // namespace vq
