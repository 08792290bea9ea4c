// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EcBorders.h"
#include "EcFrameClient.h"
#include "EcFrameController.h"

#include <QPointer>
#include <QWidget>

namespace vq::ec {

enum TAlignmentVertical : std::uint8_t { avTop, avCenter, avBottom };
enum TEcVisualStyle : std::uint8_t { vsClassic, vsWinXP, vsGradient };
enum TEcGridStyle : std::uint8_t { gsDots, gsDottedLines, gsSolidLines };
// The edge of its parent a panel keeps to; its parent's layout places it,
// the dock manager chooses its grabbers by it.
enum TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TEcPanelDockManager;

// The library's panel: configurable outer and inner borders with a band
// between them, a solid or gradient fill, an optional grid, an aligned
// caption and a transparent mode. Children are laid out inside the borders
// (the contents margins follow the border widths).
class TEcCustomPanel : public QWidget, public IEcFrameControllerClient
{
    Q_OBJECT
    Q_PROPERTY(uint Color READ Color WRITE setColor)
    Q_PROPERTY(bool ParentColor READ ParentColor WRITE setParentColor)
    Q_PROPERTY(int FrameControllerNotifications READ FrameControllerNotifications WRITE
                   setFrameControllerNotifications)
    Q_PROPERTY(bool Transparent READ Transparent WRITE setTransparent)

public:
    explicit TEcCustomPanel(QWidget *parent = nullptr);
    ~TEcCustomPanel() override;

    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption);
    TAlignment Alignment() const { return FAlignment; }
    void setAlignment(TAlignment a);
    TAlignmentVertical AlignmentVertical() const { return FAlignmentVertical; }
    void setAlignmentVertical(TAlignmentVertical a);

    TFrameStyleEx BorderInner() const { return FBorderInner; }
    void setBorderInner(TFrameStyleEx s);
    TFrameStyleEx BorderOuter() const { return FBorderOuter; }
    void setBorderOuter(TFrameStyleEx s);
    TSides BorderSides() const { return FBorderSides; }
    void setBorderSides(TSides s);
    int BorderWidth() const { return FBorderWidth; }
    void setBorderWidth(int w);
    int BevelWidth() const { return FBevelWidth; }
    void setBevelWidth(int w);
    TColor BorderColor() const { return FBorderColor; }
    void setBorderColor(TColor c);
    TColor BorderHighlight() const { return FBorderHighlight; }
    void setBorderHighlight(TColor c);
    TColor BorderShadow() const { return FBorderShadow; }
    void setBorderShadow(TColor c);
    TColor FlatColor() const { return FFlatColor; }
    void setFlatColor(TColor c);
    int FlatColorAdjustment() const { return FFlatColorAdjustment; }
    void setFlatColorAdjustment(int a);

    TColor Color() const { return FColor; }
    void setColor(TColor c);
    bool ParentColor() const { return FParentColor; }
    void setParentColor(bool on);
    // The colour the panel paints with: its own or its parent's.
    TColor EffectiveColor() const;

    bool PaintClientArea() const { return FPaintClientArea; }
    void setPaintClientArea(bool on);
    TEcVisualStyle VisualStyle() const { return FVisualStyle; }
    void setVisualStyle(TEcVisualStyle s);
    TEcGradientColorStyle GradientColorStyle() const { return FGradientColorStyle; }
    void setGradientColorStyle(TEcGradientColorStyle s);
    TColor GradientColorStart() const { return FGradientColorStart; }
    void setGradientColorStart(TColor c);
    TColor GradientColorStop() const { return FGradientColorStop; }
    void setGradientColorStop(TColor c);
    TGradientDirection GradientDirection() const { return FGradientDirection; }
    void setGradientDirection(TGradientDirection d);

    TColor GridColor() const { return FGridColor; }
    void setGridColor(TColor c);
    TEcGridStyle GridStyle() const { return FGridStyle; }
    void setGridStyle(TEcGridStyle s);
    int GridXSize() const { return FGridXSize; }
    int GridYSize() const { return FGridYSize; }
    void setGridXSize(int s);
    void setGridYSize(int s);
    void SetGridSize(int x, int y);
    bool ShowGrid() const { return FShowGrid; }
    void setShowGrid(bool on);

    bool Transparent() const { return FTransparent; }
    void setTransparent(bool on);
    int TextMargin() const { return FTextMargin; }
    void setTextMargin(int m);
    int TextMarginVertical() const { return FTextMarginVertical; }
    void setTextMarginVertical(int m);
    bool WordWrap() const { return FWordWrap; }
    void setWordWrap(bool on);

    TAlign Align() const { return FAlign; }
    void setAlign(TAlign a);
    // Moves and sizes the panel. A bottom-aligned panel whose height changes
    // keeps its bottom edge, a right-aligned one whose width changes its
    // right edge: the given top or left gives way.
    void SetBounds(int left, int top, int width, int height);
    // A dock site has a dock manager, which places and frames the clients
    // docked into it (TEcPanelDockManager::InsertControl).
    bool DockSite() const { return FDockManager != nullptr; }
    void setDockSite(bool on);
    TEcPanelDockManager *DockManager() const { return FDockManager; }
    bool ShowDockClientCaptions() const { return FShowDockClientCaptions; }
    void setShowDockClientCaptions(bool on);

    TEcFrameController *FrameController() const { return FFrameController; }
    void setFrameController(TEcFrameController *c);
    int FrameControllerNotifications() const { return FFrameControllerNotifications; }
    void setFrameControllerNotifications(int n) { FFrameControllerNotifications = n; }
    void ApplyFrameController() override;

    // The rectangle inside the borders (and the border width when asked).
    virtual void InsetBorders(TRect &r, bool withBorderWidth) const;
    void GradientColors(TColor &start, TColor &stop) const;
    void FlatBorderColors(TColor &color, int &adjustment) const;
    // Paints the whole panel into the painter, as on screen.
    void PaintTo(QPainter &p);

Q_SIGNALS:
    void OnPaint();

protected:
    void paintEvent(QPaintEvent *e) override;
    void changeEvent(QEvent *e) override;
    virtual void Paint(QPainter &p);
    virtual void PaintPanelCaption(QPainter &p, TRect r);
    virtual void PaintGrid(QPainter &p, TRect r);
    // The client area changed: children move inside the new borders.
    void updateClientArea();
    void changed();
    void gradientChanged();
    // The docked clients' zones follow the alignment.
    void dockZonesChanged();

    TAlignment FAlignment = taCenter;
    TAlignmentVertical FAlignmentVertical = avCenter;
    TFrameStyleEx FBorderInner = fsNone;
    TFrameStyleEx FBorderOuter = fsRaised;
    TSides FBorderSides = allSides;
    int FBorderWidth = 0;
    int FBevelWidth = 1;
    TColor FBorderColor = clBtnFace;
    TColor FBorderHighlight = clBtnHighlight;
    TColor FBorderShadow = clBtnShadow;
    TColor FFlatColor = clBtnShadow;
    int FFlatColorAdjustment = 30;
    TColor FColor = clBtnFace;
    bool FParentColor = false;
    bool FPaintClientArea = true;
    TEcVisualStyle FVisualStyle = vsWinXP;
    TEcGradientColorStyle FGradientColorStyle = gcsSystem;
    TColor FGradientColorStart = clWhite;
    TColor FGradientColorStop = clBtnFace;
    TGradientDirection FGradientDirection = gdHorizontalEnd;
    TColor FGridColor = clBtnShadow;
    TEcGridStyle FGridStyle = gsDots;
    int FGridXSize = 8;
    int FGridYSize = 8;
    bool FShowGrid = false;
    bool FTransparent = false;
    int FTextMargin = 0;
    int FTextMarginVertical = 0;
    bool FWordWrap = true;
    QPointer<TEcFrameController> FFrameController;
    int FFrameControllerNotifications = 0xFFFF;
    TAlign FAlign = alNone;
    bool FShowDockClientCaptions = true;
    TEcPanelDockManager *FDockManager = nullptr;

private:
    QString m_caption;
};

// The panel with everything published.
class TEcPanel : public TEcCustomPanel
{
    Q_OBJECT
public:
    using TEcCustomPanel::TEcCustomPanel;
};

} // namespace vq::ec
