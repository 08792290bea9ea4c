// SPDX-License-Identifier: GPL-3.0-or-later
#include "SkinData.h"
#include "SkinStore.h"

#include "SkinFixtures.h"
#include "TestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vq::skin;
using namespace vq::skin::test;
using namespace Qt::StringLiterals;

namespace {

// Forces alpha to 255, so that a pixel from an image with or without an alpha channel compares
// equal to qRgb(), which returns opaque values.
QRgb pixelAt(const QImage &image, int x, int y) { return image.pixel(x, y) | 0xFF000000u; }

// The INI of a skin that has most elements; every bitmap a strip of its own.
SkinBuilder fullSkin()
{
    // Returns the builder rather than the finished bytes, so that a test can choose the argument
    // of build() for itself.
    SkinBuilder b;
    // Odd entries are here on purpose. [BUTTONS], [Button], [Button.Radio] and [ButtonX] look like
    // caption buttons but must yield none, and missing.bmp is named without being added below.
    // Frame counts of 0, tile values such as 7 and 9, and colour parts such as 300 and -1 test how
    // values outside the usual range are read. Changing a value here shifts the numbers expected
    // in FullSkinDecodes.
    b.text(u"[TitlebarSkin]\r\nSkinName=测试皮肤\r\n"
           "[Personality]\r\nTop=top.bmp\r\nTopFrame=0\r\nTopTopHeight=5\r\nTopBotHeight=6\r\n"
           "Left=frames\\left.bmp\r\nLeftStretch=7\r\nTextBack=Title.BMP\r\nTextShift=4\r\n"
           "ActiveTextR=300\r\nActiveTextG=1\r\nActiveTextB=2\r\nInActiveTextR=1\r\nInActiveTextG=-1\r\n"
           "menuBar=menubar.bmp\r\nTileMenu=5\r\n"
           "[Colours]\r\nButtonFace=10,20,30\r\nWindowText=0x10\r\n"
           "[Colour.Blue]\r\ncolor=0 0 255\r\n[Colour2]\r\n[Customcolors]\r\nColor3=1,2,3\r\n"
           "[Buttons]\r\nBitmap=button.bmp\r\nNormalColour2=255,0,0\r\nMouseOverColour2=16711680\r\n"
           "CheckButton=check.bmp\r\nTile=3\r\n"
           "[Button1]\r\nAction=1\r\nVisibility=2\r\nXcoord=40\r\nYcoord=3\r\nButtonImage=cap90.bmp\r\n"
           "[BUTTONS]\r\nAction=1\r\n[Button]\r\nAction=1\r\n[Button.Radio]\r\n"
           "[ButtonX]\r\nAction=-1\r\n"
           "[ButtonWide]\r\nAction=2\r\nButtonImage=cap120.bmp\r\n"
           "[ButtonHelp]\r\nAction=3\r\nButtonImage=cap90.bmp\r\n"
           "[ButtonRestore]\r\nAction=4\r\nframe=2\r\nButtonImage=cap90.bmp\r\n"
           "[MDICONTROLS]\r\nImage=mdi.bmp\r\n"
           "[Tab.Pane]\r\nImage=pane.bmp\r\nLeftWidth=10\r\nTopHeight=2\r\n"
           "[ComboButton]\r\nImage=combo.bmp\r\nTrans=1\r\n"
           "[SunkEdge]\r\nImage=sunk.bmp\r\nLeftWidth=2\r\nTopHeight=2\r\nRightWidth=2\r\nBottomHeight=2\r\n"
           "[HorzScrollThumb]\r\nImage=thumb.bmp\r\nFrameCount=0\r\n"
           "[VertScrollThumb]\r\nImage=thumb.bmp\r\n"
           "[Headerbar]\r\nImage=header.bmp\r\nFrame=3\r\n"
           "[Progress]\r\nBitmap=progress.bmp\r\nTile=9\r\n"
           "[Scrollbar]\r\nImage=missing.bmp\r\n"
           "[Fonts]\r\nFontHeight=12\r\n"_s);
    // The arguments of frameStrip are a strip number, the frame count, and the width and height of
    // one frame. The strip number goes into the colours, so a pixel tells which bitmap and frame
    // it came from. LEFT.bmp and title.bmp differ in case from the names in the INI to test the
    // lookup.
    b.bitmap(u"top.bmp"_s, frameStrip(1, 2, 30, 24))
        .bitmap(u"LEFT.bmp"_s, frameStrip(2, 1, 4, 30))
        .bitmap(u"title.bmp"_s, frameStrip(3, 2, 10, 10))
        .bitmap(u"menubar.bmp"_s, frameStrip(4, 2, 10, 10))
        .bitmap(u"button.bmp"_s, frameStrip(5, 5, 20, 20))
        .bitmap(u"check.bmp"_s, frameStrip(6, 8, 13, 13)) // 104 wide, 13 high: 8 frames
        .bitmap(u"cap90.bmp"_s, frameStrip(7, 3, 30, 30))
        .bitmap(u"cap120.bmp"_s, frameStrip(8, 4, 30, 30))
        .bitmap(u"mdi.bmp"_s, frameStrip(9, 12, 10, 9))
        .bitmap(u"pane.bmp"_s, frameStrip(10, 1, 20, 20))
        .bitmap(u"combo.bmp"_s, frameStrip(11, 4, 18, 21))
        .bitmap(u"sunk.bmp"_s, frameStrip(12, 4, 10, 10, 2))
        .bitmap(u"thumb.bmp"_s, frameStrip(13, 3, 8, 8))
        .bitmap(u"header.bmp"_s, frameStrip(14, 3, 8, 8))
        .bitmap(u"progress.bmp"_s, frameStrip(15, 2, 8, 8));
    return b;
}

// Stands in for the real manager and records what TSkinData asks of it. Nothing is carried out: a
// queued action is just stored as a pair of action and delay, so a test can check the calls
// without waiting for a timer.
class FakeManager : public TSkinManagerLink
{
public:
    int st = 0;
    bool active = false;
    TSkinData *updateData = nullptr;
    QList<QPair<int, int>> actions;
    int dropped = 0;
    int state() const override { return st; }
    void setState(int s) override { st = s; }
    void setActive(bool a) override { active = a; }
    void SetUpdateData(TSkinData *d) override { updateData = d; }
    void DeleteSysbtn(TSkinData *) override { ++dropped; }
    void QueueAction(int action, int delayMs) override { actions.append({action, delayMs}); }
};

// Installs the fake for the length of a test. The manager pointer is shared by all TSkinData
// objects, so the destructor must clear it even when an ASSERT leaves the test early, or later
// tests would use a dead object. Declare it before the skins: locals are destroyed in reverse
// order, so the manager then outlives them.
class ManagerScope
{
public:
    FakeManager m;
    ManagerScope() { TSkinData::SetManager(&m); }
    ~ManagerScope() { TSkinData::SetManager(nullptr); }
};

} // namespace

// A TColor holds blue, green and red from the high byte down, so 255,128,0 becomes 0x0080FF. The
// table covers separators, brackets, too few and too many numbers, and text that is no number.
TEST(ParseColor, Texts)
{
    const struct
    {
        const char16_t *text;
        TColor expected;
    } cases[] = {
        {u"255,128,0", 0x0080FF}, {u"255 128 0", 0x0080FF}, {u"(255;128;0)", 0x0080FF}, {u" 1,2,3 ", 0x030201},
        {u"255,128", 0x0000FF},   {u"16711680", 0},         {u"abc", 0},                {u"255,0,0", 0x0000FF},
        {u"1,2,3,4,5", 0x030201}, {u"256,0,0", 0},          {u"99999999999999,1,2", 0x0201FF & 0x0201FF},
    };
    // The mask keeps green and blue and drops the red byte from both sides. The default 0x123456
    // masks to 0x123400, which no row expects, so a row that fell back to the default would fail.
    for (const auto &c : cases)
        EXPECT_EQ(ParseColor(QString::fromUtf16(c.text), 0x123456) & 0x00FFFF00,
                  c.expected & 0x00FFFF00)
            << QString::fromUtf16(c.text).toStdString();
    EXPECT_EQ(ParseColor(u"255,128,0"_s, 7), 0x0080FFu);
    // Blank text is the case that returns the default, unlike "abc" above, which does not.
    EXPECT_EQ(ParseColor(u"  "_s, 0x123456), 0x123456u);
}

TEST(TSkinDataLoad, FullSkinDecodes)
{
    TSkinData skin;
    skin.LoadFromStream(fullSkin().build(60000));
    // Must be an ASSERT, since the lines below dereference elements that exist only after a
    // successful load.
    ASSERT_FALSE(skin.Empty) << skin.LastError().toStdString();
    EXPECT_EQ(skin.SkinName, u"测试皮肤"_s);

    // Borders: Top with a frame count of 0 counts one frame; Left from a folder path.
    const TDataSkinBorder &top = *skin.border[3];
    EXPECT_EQ(top.frame, 1);
    // TopTopHeight=5 and TopBotHeight=6 land in the first and third fields, the ones that hold
    // left and right in the other elements.
    EXPECT_EQ(top.r, (TSkinRect{5, 0, 6, 0}));
    // The INI says frames\left.bmp and the bitmap is stored as LEFT.bmp, so this size shows that
    // the folder is dropped and the case of the base name ignored.
    EXPECT_EQ(skin.border[1]->Map.size(), QSize(4, 30));
    // LeftStretch=7 reads back as 1, as do TileMenu=5 and the progress bar's Tile=9 below. Tile=3
    // under [Buttons] gives 0 instead.
    EXPECT_EQ(skin.border[1]->Tile, 1);
    EXPECT_EQ(skin.border[1]->trans, 1);
    EXPECT_TRUE(skin.border[2]->Map.isNull());
    // The caption colour is the Top bitmap's pixel at (w / 3, h / frames / 3).
    EXPECT_EQ(skin.Colors[17], FromQRgb(frameColour(1, 1)));

    // Colours: given, defaults, Menubar following ButtonFace.
    EXPECT_EQ(skin.Colors[3], RGBColor(10, 20, 30));
    EXPECT_EQ(skin.Colors[13], RGBColor(10, 20, 30));
    EXPECT_EQ(skin.Colors[0], 0u); // one number alone gives 0
    EXPECT_TRUE(skin.hasColors[3]);
    EXPECT_FALSE(skin.hasColors[4]);
    EXPECT_EQ(skin.Colors[4], SysColor(18));
    // [Colour2] has no color line but still takes a place in the list, filled with a system
    // colour. Indexes therefore run from 0 to 1, and GetPrecolor refuses 2.
    EXPECT_EQ(skin.ColorPreset, (std::vector<TColor>{RGBColor(0, 0, 255), SysColor(8)}));
    EXPECT_EQ(skin.PresetColors[3], RGBColor(1, 2, 3));
    EXPECT_EQ(skin.PresetColors[0], 0xFFFFFFu);
    TColor preset = 0;
    EXPECT_TRUE(skin.GetPrecolor(preset, 1));
    EXPECT_FALSE(skin.GetPrecolor(preset, 2));

    // Caption buttons in file order, then the three MDI buttons.
    ASSERT_EQ(skin.SysBtn.size(), 4u + 3u);
    EXPECT_EQ(skin.SysBtn[0]->IDName, u"BUTTON1"_s);
    EXPECT_EQ(skin.SysBtn[0]->frame, 3); // 90 x 30
    EXPECT_EQ(skin.SysBtn[1]->IDName, u"BUTTONWIDE"_s);
    // The frame count is not simply width over height: 120 x 30 is read as 6 frames of 20 pixels,
    // though the fixture drew four squares.
    EXPECT_EQ(skin.SysBtn[1]->frame, 6); // 120 x 30
    EXPECT_EQ(skin.SysBtn[2]->Action, 3);
    // ButtonHelp names cap90.bmp, which exists, yet a button with Action 3 keeps no image.
    EXPECT_TRUE(skin.SysBtn[2]->Map.isNull());
    // ButtonRestore uses the same 90 x 30 bitmap as Button1, so its frame=2 line overrides the
    // count of 3 taken from the size.
    EXPECT_EQ(skin.SysBtn[3]->frame, 2);
    EXPECT_EQ(skin.SysBtn[3]->XCoord, 40); // Action 4 takes Button1's place
    EXPECT_EQ(skin.SysBtn[3]->YCoord, 3);
    EXPECT_EQ(skin.SysBtn[0]->Visibility1, 0);
    EXPECT_EQ(skin.SysBtn[0]->CombineOp, -1);
    for (int i = 0; i < 3; ++i) {
        // The MDI strip is 120 x 9 with 12 frames, cut into three images of four frames, 40 x 9
        // each. Their XCoord values are 42, 28 and 14.
        const TDataSkinSysButton &mdi = *skin.SysBtn[size_t(4 + i)];
        EXPECT_EQ(mdi.Action, 7 + i);
        EXPECT_EQ(mdi.frame, 4);
        EXPECT_EQ(mdi.Visibility1, 100);
        EXPECT_EQ(mdi.Map.size(), QSize(40, 9));
        EXPECT_EQ(mdi.XCoord, 14 * (3 - i));
        // Its first frame is frame 4i + 1 of the MDI strip.
        EXPECT_EQ(pixelAt(mdi.Map, 0, 0), frameColour(9, 4 * i + 1));
    }

    // Buttons: fixed five frames, check frames from the bitmap.
    EXPECT_EQ(skin.Button->frame, 5);
    EXPECT_EQ(skin.Button->Tile, 0);
    EXPECT_EQ(skin.Button->checkframe, 8);
    EXPECT_EQ(skin.Button->radioframe, 4); // no bitmap: at least 4
    EXPECT_TRUE(skin.Button->newnormal);
    EXPECT_EQ(skin.Button->Normalcolor2, 0x0000FFu);
    // MouseOverColour2 is the single number 16711680, which gives 0 and not the default.
    // DownColour2 is absent and does get a default.
    EXPECT_EQ(skin.Button->Overcolor2, 0u);
    EXPECT_EQ(skin.Button->Downcolor2, SysColor(18));
    // FrameRect counts frames from 1, so frame 3 of these 20-pixel frames starts at x = 40.
    EXPECT_EQ(pixelAt(skin.Button->Map, skin.Button->FrameRect(3).x(), 0), frameColour(5, 3));

    // Title: a name in upper-case extension is not loaded.
    EXPECT_TRUE(skin.Title->Map.isNull());
    EXPECT_EQ(skin.Title->frame, 2);
    EXPECT_EQ(skin.Title->FontHeight, 12);
    EXPECT_EQ(skin.Title->r.Left, 4);
    // A part above 255 wraps: 300 becomes 44. The inactive colour has a green of -1 and no blue
    // line, and reads as clNone.
    EXPECT_EQ(skin.Title->activetext, RGBColor(300 % 256, 1, 2));
    EXPECT_EQ(skin.Title->inactivetext, clNone);

    ASSERT_TRUE(skin.Menubar);
    EXPECT_EQ(skin.Menubar->Tile, 1);
    EXPECT_EQ(skin.Menubar->r, (TSkinRect{1, 0, 1, 0}));
    ASSERT_TRUE(skin.progress);
    EXPECT_EQ(skin.progress->Tile, 1);
    EXPECT_EQ(skin.progress->frame, 2);

    // Tab.Pane margins are cut to 4.
    ASSERT_TRUE(skin.TabSheet);
    EXPECT_EQ(skin.TabSheet->r, (TSkinRect{4, 2, 0, 0}));

    // Scroll thumbs: a frame count of 0 counts one; the default is 3.
    EXPECT_EQ(skin.HSlider->frame, 1);
    EXPECT_EQ(skin.VSlider->frame, 3);
    EXPECT_EQ(skin.Header->frame, 3);
    // The element is created even though its bitmap is not in the skin, so code that uses it must
    // test Map and not just the pointer.
    ASSERT_TRUE(skin.SArrow);
    EXPECT_TRUE(skin.SArrow->Map.isNull());

    // No Track: the built-in images.
    ASSERT_TRUE(skin.TrackBar);
    EXPECT_EQ(skin.TrackBar->IDName, u"TRACK"_s);
    EXPECT_EQ(skin.TrackBar->Map.size(), QSize(16, 4));
    EXPECT_EQ(skin.TrackBar->r, (TSkinRect{3, 3, 3, 3}));
    EXPECT_EQ(pixelAt(skin.TrackBar->Map, 5, 0), qRgb(128, 128, 128));
    EXPECT_EQ(pixelAt(skin.TrackBar->Map, 0, 2), qRgb(128, 128, 128));
    EXPECT_EQ(pixelAt(skin.TrackBar->Map, 15, 0), qRgb(255, 255, 255));
    EXPECT_EQ(skin.TrackBarVert->Map.size(), QSize(4, 16));
    EXPECT_EQ(pixelAt(skin.TrackBarVert->Map, 2, 0), qRgb(128, 128, 128));
    EXPECT_EQ(pixelAt(skin.TrackBarVert->Map, 0, 13), qRgb(128, 128, 128));
    EXPECT_EQ(pixelAt(skin.TrackBarVert->Map, 0, 14), qRgb(255, 255, 255));

    // Combo images: four 50 x 21 cells, the button on the right, the inside magenta.
    ASSERT_TRUE(skin.combox);
    EXPECT_EQ(skin.combox->style, 2);
    EXPECT_EQ(skin.combox->Map.size(), QSize(200, 21));
    const int bw = TSkinData::ScrollArrowWidth + 2;
    EXPECT_EQ(skin.combox->r, (TSkinRect{2, 2, bw + 2, 2})); // the sunk edge's, cut for the button
    for (int k = 1; k <= 4; ++k) {
        const int x0 = 50 * (k - 1);
        EXPECT_EQ(pixelAt(skin.combox->Map, x0 + 10, 10), qRgb(255, 0, 255)) << k;
        // The sunk edge is strip 12 with red 192 and the combo button strip 11 with red 176. Red
        // thus tells which bitmap was drawn, and green, 40 * k, which of its frames.
        EXPECT_EQ(pixelAt(skin.combox->Map, x0 + 0, 10), qRgb(192, 40 * k, 99)) << k; // sunk edge, frame k
        EXPECT_EQ(qRed(skin.combox->Map.pixel(x0 + 50 - bw / 2, 10)), 176) << k; // combo strip 11
        EXPECT_EQ(qGreen(skin.combox->Map.pixel(x0 + 50 - bw / 2, 10)), 40 * k) << k;
    }
    // The whole 200-pixel strip is mirrored, not cell by cell. The button moves to the left of its
    // cell, the cells run in reverse order, and the left and right margins swap.
    EXPECT_EQ(skin.Comboxborder->Map, skin.combox->Map.mirrored(true, false));
    EXPECT_EQ(skin.Comboxborder->r.Left, bw + 2);
    EXPECT_EQ(skin.Comboxborder->r.Right, 2);
    ASSERT_TRUE(skin.comboxarrow);
    EXPECT_EQ(skin.comboxarrow->frame, 4);
    EXPECT_EQ(skin.comboxarrow->Map.size(), QSize(68, 17));
    // The third arrow cell starts at x = 34 and is compared at its centre. Its source starts 19
    // pixels before the right edge of the third combo cell and 2 below the top, so the point there
    // is (139, 10).
    EXPECT_EQ(pixelAt(skin.comboxarrow->Map, 17 * 2 + 8, 8), pixelAt(skin.combox->Map, 50 * 3 - 19 + 8, 2 + 8));

    // The tool-bar background: a light-to-dark gradient 10 x 40.
    ASSERT_TRUE(skin.Toolbar);
    EXPECT_EQ(skin.Toolbar->Map.size(), QSize(10, 40));
    EXPECT_EQ(FromQRgb(skin.Toolbar->Map.pixel(0, 0)), BlendColor(skin.Colors[3], clWhite, 150));
    EXPECT_EQ(skin.BGBrush.color(), QColor(10, 20, 30));
    EXPECT_FALSE(skin.MinCaption);
}

TEST(TSkinDataLoad, MarginsPastAnyBitmapStillDecode)
{
    // The combo images are drawn while loading, from the skin's own margins.
    SkinBuilder b;
    // The values sit at or near the limits of a 32-bit int. The sunk edge's left and right margins
    // add up to 4000000000, which does not fit, so they cannot be summed as they stand. The image
    // sizes must come out the same as with ordinary margins.
    b.text(u"[ComboButton]\r\nImage=combo.bmp\r\nLeftWidth=-2000000000\r\nRightWidth=2147483647\r\n"
           "[SunkEdge]\r\nImage=sunk.bmp\r\nLeftWidth=2000000000\r\nRightWidth=2000000000\r\n"
           "TopHeight=-2147483648\r\nBottomHeight=0x7FFFFFFF\r\n"_s)
        .bitmap(u"combo.bmp"_s, frameStrip(11, 4, 18, 21))
        .bitmap(u"sunk.bmp"_s, frameStrip(12, 4, 10, 10, 2));
    TSkinData skin;
    skin.LoadFromStream(b.build());
    ASSERT_FALSE(skin.Empty) << skin.LastError().toStdString();
    ASSERT_TRUE(skin.combox);
    EXPECT_EQ(skin.combox->Map.size(), QSize(200, 21));
    ASSERT_TRUE(skin.comboxarrow);
    EXPECT_EQ(skin.comboxarrow->Map.size(), QSize(68, 17));
}

TEST(TSkinDataLoad, BareSkinKeepsTheSystemLook)
{
    TSkinData skin;
    skin.LoadFromStream(SkinBuilder().text(u"[Buttons]\r\nNormalColour2=255,0,0\r\n"_s).build());
    ASSERT_FALSE(skin.Empty);
    EXPECT_EQ(skin.Colors[3], SysColor(15));
    EXPECT_EQ(skin.Colors[13], SysColor(15));
    EXPECT_EQ(skin.Colors[18], SysColor(0));
    EXPECT_EQ(skin.Colors[2], SysColor(19));
    EXPECT_EQ(skin.Button->Normalcolor2, 0x0000FFu);
    // The MDI buttons are created without an [MDICONTROLS] section, but have no image.
    EXPECT_EQ(skin.SysBtn.size(), 3u); // MDI buttons only
    EXPECT_TRUE(skin.SysBtn[0]->Map.isNull());
    EXPECT_FALSE(skin.progress || skin.Menubar || skin.tab || skin.combox || skin.comboxarrow);
    EXPECT_EQ(skin.Colors[17], SysColor(15)); // no Top bitmap: the button face
    ASSERT_TRUE(skin.Toolbar);
    // Grey caption colour: dark is 15 % grey blended into it.
    const QRgb bottom = skin.Toolbar->Map.pixel(0, 39);
    EXPECT_EQ(FromQRgb(bottom), BlendColor(RGBColor(128, 128, 128), SysColor(15), 150));
}

TEST(TSkinDataLoad, RefusedAndMissingSkinsLeaveTheOldElements)
{
    TSkinData skin;
    skin.LoadFromStream(fullSkin().build());
    ASSERT_FALSE(skin.Empty);
    ASSERT_TRUE(skin.Menubar);
    // The argument 10000 makes a stream that is refused as too old, while 60000 and 70000 load in
    // these tests.
    const QByteArray older = SkinBuilder().text(u"[Personality]\r\n"_s).build(10000);
    skin.LoadFromStream(older);
    EXPECT_TRUE(skin.Empty);
    EXPECT_EQ(skin.LastError(), u"This is Older Skin File\rPlease update to new version !"_s);
    // This INI has no menu bar, so finding one shows that the refusal came before the old elements
    // were replaced. Empty, not the element pointers, tells whether the last load worked.
    EXPECT_TRUE(skin.Menubar);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"另一个.skn"_s);
    skin.LoadFromFile(path); // missing
    EXPECT_TRUE(skin.Empty);
    // The path is kept even when the load fails. The file is then written to that same path, and
    // the same call succeeds.
    EXPECT_EQ(skin.SkinFile(), path);
    vq::test::writeFile(path, fullSkin().build(70000));
    skin.LoadFromFile(path);
    EXPECT_FALSE(skin.Empty);

    // The stored stream carries the container and decodes again.
    TSkinData copy;
    ASSERT_TRUE(copy.ReadSkinStream(skin.WriteSkinStream()));
    EXPECT_FALSE(copy.Empty);
    EXPECT_EQ(copy.SkinName, skin.SkinName);
    TSkinData none;
    // Four zero bytes are a count of zero: a valid stream that holds no skin, so reading succeeds
    // and Empty stays true.
    EXPECT_TRUE(none.ReadSkinStream(QByteArray(4, '\0')));
    EXPECT_TRUE(none.Empty);
    // The count is 16 in little-endian order but two bytes follow. The explicit length 6 is needed
    // because the zeros would otherwise end the string.
    EXPECT_FALSE(none.ReadSkinStream(QByteArray("\x10\0\0\0ab", 6))); // count past the bytes
}

TEST(TSkinDataProps, DefaultsAndHelpers)
{
    TSkinData skin;
    EXPECT_EQ(skin.DisableTag, 99);
    EXPECT_EQ(skin.Version(), u"5.60.03.29"_s);
    EXPECT_EQ(TSkinData::ActionDelay, 250);
    EXPECT_EQ(skin.SkinStore(), u"(none)"_s);
    EXPECT_FALSE(InSet(skin.SkinControls, xcMenuItem));
    EXPECT_FALSE(InSet(skin.SkinControls, xcReportDesigner));
    EXPECT_TRUE(InSet(skin.SkinControls, xcSystemMenu));
    EXPECT_EQ(skin.Options, SetOf({xoPreview, xoToolbarBK, xoCaptionButtonHint}));
    EXPECT_TRUE(skin.Empty);
    EXPECT_TRUE(skin.MenuUpdate);
    EXPECT_FALSE(skin.MenuMerge);

    // The name is cut at the first dot, not the last, and a name with no dot gives an empty
    // string.
    EXPECT_EQ(TSkinData::GetFileName(u"a.b.skn"_s), u"a"_s);
    EXPECT_EQ(TSkinData::GetFileName(u"skin"_s), QString());

    EXPECT_EQ(skin.Skin3rdKind(u"tstringtree"_s), u"scrollbar"_s);
    EXPECT_EQ(skin.Skin3rdKind(u"TEcDateTimePicker"_s), u"combobox"_s);
    // The whole class name must match: a mere prefix of TEcDateTimePicker finds nothing.
    EXPECT_EQ(skin.Skin3rdKind(u"TEcDateTime"_s), QString());
    skin.SetSkin3rd({u"TMine=PANEL"_s, u"tmine=edit"_s});
    // The two entries differ only in case, so they name the same class. The first one wins, and
    // its kind comes back in lower case.
    EXPECT_EQ(skin.Skin3rdKind(u"TMINE"_s), u"panel"_s);

    bool doSkin = true;
    EXPECT_FALSE(skin.DoFormSkin(u"SysMonthCal32"_s, doSkin));
    // The flag is passed by reference, so it is set to true again to keep one call's result out of
    // the next.
    doSkin = true;
    EXPECT_TRUE(skin.DoFormSkin(u"TfrReport"_s, doSkin));
    // With xcReportDesigner in the set, the form class that was skinned a moment ago is refused.
    skin.SkinControls |= SetOf({xcReportDesigner});
    EXPECT_FALSE(skin.DoFormSkin(u"TfrReport"_s, doSkin));
    doSkin = true;
    // The handler receives the flag by reference, and what it stores there becomes the result.
    skin.OnFormSkin = [](TSkinData *, const QString &, bool &d) { d = false; };
    EXPECT_FALSE(skin.DoFormSkin(u"TForm1"_s, doSkin));

    EXPECT_EQ(TSkinData::MenuGlyphs().size(), QSize(64, 16));
}

TEST(TSkinDataProps, ActiveAndReloadGoThroughTheManager)
{
    ManagerScope scope;
    FakeManager &m = scope.m;
    TSkinData skin;
    skin.SetActive(true); // nothing loaded: stays true, queues nothing
    EXPECT_TRUE(skin.Active());
    EXPECT_TRUE(m.actions.isEmpty());

    skin.LoadFromStream(fullSkin().build());
    EXPECT_EQ(m.updateData, &skin);
    EXPECT_EQ(m.dropped, 1);
    EXPECT_TRUE(m.actions.isEmpty()); // state is not 1 yet

    skin.SetActive(false);
    // The action codes seen here are 1 for switching on, 2 for switching off and 3 for a reload
    // while active. The delay is ActionDelay, 250.
    EXPECT_EQ(m.actions, (QList<QPair<int, int>>{{2, 250}}));
    skin.SetActive(true);
    EXPECT_EQ(m.actions.last(), (QPair<int, int>{1, 250}));
    EXPECT_EQ(m.st, 1);
    // Cleared so that the next comparison sees only what the reload queued.
    m.actions.clear();
    skin.LoadFromStream(fullSkin().build());
    EXPECT_EQ(m.actions, (QList<QPair<int, int>>{{3, 250}}));
    m.actions.clear();
    skin.LoadFromFile(u"/nonexistent/skin.skn"_s); // a missing file changes nothing else
    EXPECT_TRUE(m.actions.isEmpty());
    EXPECT_TRUE(skin.Empty);

    TSkinData dialog;
    // A skin of type sfDialog queues nothing when switched on or off, while EnableSkin still
    // reaches the manager's setActive.
    dialog.SkinFormtype = sfDialog;
    m.actions.clear();
    dialog.SetActive(true);
    dialog.SetActive(false);
    EXPECT_TRUE(m.actions.isEmpty());
    dialog.EnableSkin(true);
    EXPECT_TRUE(m.active);
}

TEST(TSkinStore, NamesAndCollectionLoads)
{
    TSkinStore store;
    TSkinCollectionItem *a = store.Store().Add();
    TSkinCollectionItem *b = store.Store().Add();
    EXPECT_EQ(a->Name(), u"SkinItem0"_s);
    EXPECT_EQ(b->Name(), u"SkinItem1"_s);
    QString error;
    // A duplicate name is refused, the message is filled in and the old name stays.
    EXPECT_FALSE(a->SetName(u"SkinItem1"_s, &error));
    EXPECT_EQ(error, u"The name SkinItem1 is already used."_s);
    EXPECT_EQ(a->Name(), u"SkinItem0"_s);
    EXPECT_TRUE(a->SetName(u"SkinItem0"_s));
    // Allowed although the other item is SkinItem1, because names are compared with case. Setting
    // an item's own name again is accepted too.
    EXPECT_TRUE(a->SetName(u"skinitem1"_s));
    EXPECT_EQ(a->DisplayName(), u"skinitem1"_s);
    EXPECT_EQ(a->SkinData(), u"Load Skin"_s);

    b->SetData(fullSkin().build());
    EXPECT_EQ(b->DataSize(), b->Data().size());
    TSkinData skin;
    skin.LoadFromCollection(&store, 2); // the item count: nothing
    EXPECT_TRUE(skin.Empty);
    skin.LoadFromCollection(&store, 1);
    EXPECT_FALSE(skin.Empty);

    TSkinCollection copy;
    ASSERT_TRUE(copy.Load(store.Store().Save()));
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Items(0)->Name(), u"skinitem1"_s);
    EXPECT_EQ(copy.Items(1)->Data(), b->Data());
    EXPECT_FALSE(copy.Load("\x05\0\0\0"));
    // A failed load leaves the items that were there before.
    EXPECT_EQ(copy.Count(), 2);
}
