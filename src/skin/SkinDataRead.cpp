// SPDX-License-Identifier: GPL-3.0-or-later
// The skin description reader: turns the INI entry of a skin into the element
// records and colour tables of TSkinData and derives the combo-box, combo
// arrow and tool-bar images.
#include "SkinData.h"

#include <QPainter>

namespace vq::skin {

using namespace Qt::StringLiterals;

namespace {

// One row of the colour table: which slot of Colors and hasColors a key of the Colours section
// fills, and the system colour used when the text gives none. Row order matters: the row with
// sysColor -1 takes its default from slot 3, so it has to stand after the ButtonFace row that
// fills that slot.
struct ColorKey
{
    // Indexes both 20-element arrays without a range check, so it must stay within 0 to 19.
    int index;
    const char16_t *key;
    int sysColor; // -1: the value of index 3 just read
};

// In the order the keys are read.
constexpr ColorKey ColorKeys[] = {
    {0, u"WindowText", 8},      {3, u"ButtonFace", 15},      {18, u"Scrollbar", 0},
    {11, u"HilightText", 14},   {12, u"Hilight", 13},        {13, u"Menubar", -1},
    {16, u"Menu", 4},           {15, u"MenuText", 7},        {4, u"ButtonText", 18},
    {5, u"ButtonHilight", 20},  {6, u"Buttonlight", 20},     {7, u"ButtonShadow", 16},
    {8, u"ButtonDkShadow", 21}, {14, u"MenuBarText", 7},     {1, u"TitleTextActive", 9},
    {2, u"TitleTextNoActive", 19},
};

// Folds values above 1 into a plain switch; 0, 1 and negative values pass unchanged. The caller
// picks what the larger values mean: tileSwitch(2, 0) gives 0 and tileSwitch(2, 1) gives 1.
int tileSwitch(int value, int above) { return value > 1 ? above : value; }

} // namespace

// Fills the fields that most element sections share. Colors[4] serves as the default for the
// second set of text colours, so ReadColors has to run first. With withFrame false the record
// keeps the frame count it was built with, until SetFrameCounts assigns one.
void TSkinData::ReadObjectFields(TDataSkinObject &o, const QString &s, bool withFrame)
{
    o.style = ini->ReadInteger(s, u"Style"_s, 0);
    o.r = {ini->ReadInteger(s, u"LeftWidth"_s, 0), ini->ReadInteger(s, u"TopHeight"_s, 0),
           ini->ReadInteger(s, u"RightWidth"_s, 0), ini->ReadInteger(s, u"BottomHeight"_s, 0)};
    if (withFrame)
        o.frame = ini->ReadInteger(s, u"Frame"_s, 0);
    o.trans = ini->ReadInteger(s, u"Trans"_s, 0);
    // A Tile above 1 counts as 0 here, whereas the borders, the progress bar and the menu bar turn
    // it into 1.
    o.Tile = tileSwitch(ini->ReadInteger(s, u"Tile"_s, 0), 0);
    o.Normalcolor = ini->ReadInteger(s, u"NormalColour"_s, -1);
    o.Overcolor = ini->ReadInteger(s, u"MouseOverColour"_s, -1);
    o.Downcolor = ini->ReadInteger(s, u"PressedColour"_s, -1);
    o.Normalcolor2 = ParseColor(ini->ReadString(s, u"NormalColour2"_s, {}), Colors[4]);
    o.Overcolor2 = ParseColor(ini->ReadString(s, u"MouseOverColour2"_s, {}), Colors[4]);
    o.Downcolor2 = ParseColor(ini->ReadString(s, u"PressedColour2"_s, {}), Colors[4]);
}

// Presence is decided by the text alone: without an Image value the result is null and the part
// keeps the system look. When an image is named the record exists whatever Readbmp returns, so
// users must also test Map.
std::unique_ptr<TDataSkinObject> TSkinData::ReadImageElement(const QString &section)
{
    const QString image = ini->ReadString(section, u"Image"_s, {});
    if (image.isEmpty())
        return nullptr;
    auto o = std::make_unique<TDataSkinObject>(section);
    o->Map = Readbmp(image);
    ReadObjectFields(*o, section, true);
    return o;
}

// Like ReadImageElement, but with a second bitmap whose key differs from section to section. No
// frame count is read, because SetFrameCounts gives each element made here a fixed one.
std::unique_ptr<TDataSkinBorder> TSkinData::ReadMaskedElement(const QString &section, const QString &maskKey)
{
    const QString image = ini->ReadString(section, u"Image"_s, {});
    if (image.isEmpty())
        return nullptr;
    auto o = std::make_unique<TDataSkinBorder>(section);
    o->Map = Readbmp(image);
    ReadObjectFields(*o, section, false);
    const QString mask = ini->ReadString(section, maskKey, {});
    if (!mask.isEmpty())
        o->MaskMap = Readbmp(mask);
    return o;
}

// Slots 1 to 4 always receive a record, even when the skin names no bitmap for that side; slot 0
// is never filled, so loops over border must expect a null there.
void TSkinData::ReadBorders()
{
    static const char16_t *const names[] = {u"Left", u"Right", u"Top", u"Bottom"};
    const QString s = u"Personality"_s;
    for (int i = 1; i <= 4; ++i) {
        const QString n = QString::fromUtf16(names[i - 1]);
        auto b = std::make_unique<TDataSkinBorder>(n);
        // The same two keys serve all four sides, but their meaning turns with the side. Values 20
        // and 5 become top and bottom margins {0, 20, 0, 5} for Left and Right, and left and right
        // margins {20, 0, 5, 0} for Top and Bottom.
        const int first = ini->ReadInteger(s, n + u"TopHeight"_s, 0);
        const int second = ini->ReadInteger(s, n + u"BotHeight"_s, 0);
        if (i <= 2)
            b->r = {0, first, 0, second};
        else
            b->r = {first, 0, second, 0};
        b->frame = ini->ReadInteger(s, n + u"Frame"_s, 1);
        b->Tile = tileSwitch(ini->ReadInteger(s, n + u"Stretch"_s, 1), 1);
        b->trans = ini->ReadInteger(s, n + u"Trans"_s, 1);
        b->Map = Readbmp(ini->ReadString(s, n, {}));
        border[size_t(i)] = std::move(b);
    }
}

// Fills the colour slots named in ColorKeys and both preset lists. It needs sectionlist, and must
// run before the element readers, which use Colors[4] as a default.
void TSkinData::ReadColors()
{
    const QString s = u"Colours"_s;
    for (const ColorKey &k : ColorKeys) {
        const QString text = ini->ReadString(s, QString::fromUtf16(k.key), {});
        // Slot 3 already holds this skin's own value here, because ButtonFace is the second row
        // and the only row with -1 comes later.
        const TColor def = k.sysColor < 0 ? Colors[3] : SysColor(k.sysColor);
        Colors[size_t(k.index)] = ParseColor(text, def);
        // Remembers whether the skin itself gave the colour, which can no longer be told from
        // Colors once a default has been filled in. Text of blanks alone counts as not given.
        hasColors[size_t(k.index)] = !TrimText(text).isEmpty();
    }
    // A second load appends to the same vector, so the presets of the previous skin have to go
    // first.
    ColorPreset.clear();
    for (const QString &name : sectionlist) {
        const QString upper = name.toUpper();
        if (upper.startsWith(u"COLOUR"_s) && upper != u"COLOURS"_s)
            ColorPreset.push_back(ParseColor(ini->ReadString(name, u"color"_s, {}), SysColor(8)));
    }
    // These ten slots are always written, with white where the skin has no entry, so nothing is
    // left over from an earlier skin.
    for (int i = 0; i < 10; ++i)
        PresetColors[size_t(i)] =
            ParseColor(ini->ReadString(u"Customcolors"_s, u"Color"_s + QString::number(i), {}), 0xFFFFFF);
}

// Builds the caption buttons from the sections whose names begin with BUTTON, apart from the four
// that describe ordinary controls, and then appends three MDI buttons. Section order is kept in
// SysBtn, and it also decides which position an Action 4 button inherits.
void TSkinData::ReadSysButtons()
{
    SysBtn.clear();
    int lastX = 0, lastY = 0;
    for (const QString &name : sectionlist) {
        const QString u = name.toUpper();
        if (!u.startsWith(u"BUTTON"_s) || u == u"BUTTONS"_s || u == u"BUTTON.RADIO"_s ||
            u == u"BUTTON.CHECKBOX"_s || u == u"BUTTON"_s)
            continue;
        const int action = ini->ReadInteger(name, u"Action"_s, 0);
        // A button with Action -1 is kept only when its section states Visibility 0. A missing key
        // reads as -1 here and therefore drops the button too, although the same key defaults to 0
        // for the record below.
        if (action == -1 && ini->ReadInteger(name, u"Visibility"_s, -1) != 0)
            continue;
        auto b = std::make_unique<TDataSkinSysButton>(u);
        b->Action = action;
        b->Align = ini->ReadInteger(name, u"Align"_s, 0);
        b->XCoord = ini->ReadInteger(name, u"Xcoord"_s, 0);
        b->YCoord = ini->ReadInteger(name, u"Ycoord"_s, 0);
        b->Visibility = ini->ReadInteger(name, u"Visibility"_s, 0);
        b->Visibility1 = ini->ReadInteger(name, u"Visibility1"_s, action == -1 ? -1 : 0);
        b->CombineOp = ini->ReadInteger(name, u"CombineOp"_s, -1);
        b->frame = ini->ReadInteger(name, u"frame"_s, 0);
        b->Map = Readbmp(ini->ReadString(name, u"ButtonImage"_s, {}));
        // The latest Action 1 button with Visibility 2 lends its place to the Action 4 buttons
        // after it. If it stands at 40, 5 and the Action 4 section says 60, 5, the latter still
        // ends up at 40, 5.
        if (b->Action == 1 && b->Visibility == 2) {
            lastX = b->XCoord;
            lastY = b->YCoord;
        } else if (b->Action == 4) {
            // Without an earlier such button the place is 0, 0.
            b->XCoord = lastX;
            b->YCoord = lastY;
        }
        // Zero means the skin gave no count, so it is guessed from the shape of the strip; a
        // stated count skips this whole block, including the removal of the image.
        if (b->frame == 0) {
            b->frame = 6;
            // The division is done in double so that the limit of 3.8 works: a 54 by 18 strip has
            // ratio 3 and gets 3 frames, while 70 by 18 has about 3.89 and gets 6, which
            // whole-number division would have turned into 3.
            if (!b->Map.isNull() && b->Map.height() > 0)
                b->frame = double(b->Map.width()) / b->Map.height() <= 3.8 ? 3 : 6;
            if (b->Action < 0)
                b->frame = 6;
            // Applies only without a stated frame count: a skin that wants its own picture for
            // these two actions has to give one.
            if (b->Action == 3 || b->Action == 11)
                b->Map = QImage();
        }
        SysBtn.push_back(std::move(b));
    }
    const QImage mdi = Readbmp(ini->ReadString(u"MDICONTROLS"_s, u"Image"_s, {}));
    // The three records are added even when the skin has no MDI image; they then have a null Map
    // and keep the XCoord they were built with.
    for (int i = 0; i < 3; ++i) {
        auto b = std::make_unique<TDataSkinSysButton>(u"MDI"_s + QString::number(i + 1));
        b->Action = 7 + i;
        b->Align = b->Visibility = b->Visibility1 = 100;
        b->frame = 4;
        if (!mdi.isNull()) {
            // The strip holds three buttons of four frames each, so one frame is a twelfth of the
            // width and any remainder is cut off. For a width of 240, w is 20: the buttons start
            // at 0, 80 and 160 in the strip, and their XCoord values are 72, 48 and 24.
            const int w = mdi.width() / 12, h = mdi.height();
            b->Map = mdi.copy(4 * w * i, 0, 4 * w, h);
            b->XCoord = (w + 4) * (3 - i);
        }
        SysBtn.push_back(std::move(b));
    }
}

// Always leaves a Button record, with or without bitmaps. SetFrameCounts and DropUndrawable use
// Button without a null test and rely on this.
void TSkinData::ReadButtons()
{
    const QString s = u"Buttons"_s;
    auto b = std::make_unique<TDataSkinButton>(s);
    b->r = {ini->ReadInteger(s, u"LeftWidth"_s, 0), ini->ReadInteger(s, u"TopHeight"_s, 0),
            ini->ReadInteger(s, u"RightWidth"_s, 0), ini->ReadInteger(s, u"BottomHeight"_s, 0)};
    b->trans = ini->ReadInteger(s, u"Trans"_s, 0);
    b->Map = Readbmp(ini->ReadString(s, u"Bitmap"_s, {}));
    b->Tile = tileSwitch(ini->ReadInteger(s, u"Tile"_s, 0), 0);
    b->CheckMap = Readbmp(ini->ReadString(s, u"CheckButton"_s, {}));
    b->RadioMap = Readbmp(ini->ReadString(s, u"RadioButton"_s, {}));
    b->Normalcolor = ini->ReadInteger(s, u"NormalColour"_s, -1);
    b->Overcolor = ini->ReadInteger(s, u"MouseOverColour"_s, -1);
    b->Downcolor = ini->ReadInteger(s, u"PressedColour"_s, -1);
    // A count of 0 is kept for now; SetFrameCounts later works it out from the size of the mark
    // strip.
    b->radioframe = ini->ReadInteger(s, u"RadioButtonFrame"_s, 0);
    b->checkframe = ini->ReadInteger(s, u"CheckButtonFrame"_s, 0);
    const QString n2 = ini->ReadString(s, u"NormalColour2"_s, {});
    const QString o2 = ini->ReadString(s, u"MouseOverColour2"_s, {});
    const QString d2 = ini->ReadString(s, u"PressedColour2"_s, {});
    // The three flags keep the difference between a colour given by the skin and the default from
    // Colors[4], which look alike after ParseColor.
    b->newnormal = !n2.isEmpty();
    b->newover = !o2.isEmpty();
    b->newdown = !d2.isEmpty();
    b->Normalcolor2 = ParseColor(n2, Colors[4]);
    b->Overcolor2 = ParseColor(o2, Colors[4]);
    b->Downcolor2 = ParseColor(d2, Colors[4]);
    Button = std::move(b);
}

void TSkinData::ReadTitle()
{
    const QString s = u"Personality"_s;
    auto t = std::make_unique<TDataSkinTitle>(u"Title"_s);
    t->Map = Readbmp(ini->ReadString(s, u"TextBack"_s, {}));
    t->r = {ini->ReadInteger(s, u"TextShift"_s, 0), ini->ReadInteger(s, u"TextShiftVert"_s, 0),
            ini->ReadInteger(s, u"TextRightClip"_s, 0), 0};
    t->Aligment = ini->ReadInteger(s, u"TextAlignment"_s, 0);
    t->BackGround = ini->ReadInteger(s, u"Textbackground"_s, 0);
    // Any number may stand there; what a title bar can hold is far less.
    t->FontHeight = qBound(1, ini->ReadInteger(u"Fonts"_s, u"FontHeight"_s, 14), TDataSkinTitle::MaxFontHeight);
    t->backleft = ini->ReadInteger(s, u"TXTBackleft"_s, 0);
    t->backright = ini->ReadInteger(s, u"TXTBackRight"_s, 0);
    // Joins three separate keys into one colour, or gives clNone when one of them is missing or
    // negative, so a partly given colour counts as not given.
    auto rgb = [&](const QString &prefix) -> TColor {
        const int r = ini->ReadInteger(s, prefix + u'R', -1);
        const int g = ini->ReadInteger(s, prefix + u'G', -1);
        const int b = ini->ReadInteger(s, prefix + u'B', -1);
        if (r < 0 || g < 0 || b < 0)
            return clNone;
        // Red is the lowest byte: 255, 128, 0 gives 255 + 128 * 256 = 33023. Components above 255
        // wrap, so 300 becomes 44.
        return TColor(r % 256) + TColor(g % 256) * 256 + TColor(b % 256) * 65536;
    };
    t->activetext = rgb(u"ActiveText"_s);
    t->inactivetext = rgb(u"InActiveText"_s);
    Title = std::move(t);
}

void TSkinData::ReadProgress()
{
    const QString s = u"Progress"_s;
    // Cleared before the early return, so that a skin without a progress bitmap does not keep the
    // bar of the previous one.
    progress.reset();
    const QString bitmap = ini->ReadString(s, u"Bitmap"_s, {});
    if (bitmap.isEmpty())
        return;
    auto p = std::make_unique<TDataSkinBorder>(s);
    p->Map = Readbmp(bitmap);
    p->style = ini->ReadInteger(s, u"Style"_s, 0);
    p->r = {ini->ReadInteger(s, u"LeftWidth"_s, 0), ini->ReadInteger(s, u"TopHeight"_s, 0),
            ini->ReadInteger(s, u"RightWidth"_s, 0), ini->ReadInteger(s, u"BottomHeight"_s, 0)};
    p->trans = ini->ReadInteger(s, u"Trans"_s, 0);
    p->Tile = tileSwitch(ini->ReadInteger(s, u"Tile"_s, 0), 1);
    progress = std::move(p);
}

void TSkinData::ReadMenubar()
{
    const QString s = u"Personality"_s;
    Menubar.reset();
    const QString bitmap = ini->ReadString(s, u"menuBar"_s, {});
    if (bitmap.isEmpty())
        return;
    auto m = std::make_unique<TDataSkinObject>(s);
    m->Map = Readbmp(bitmap);
    // Only the left and right margins come from the skin, each 1 when not given; the top and
    // bottom ones are always 0.
    m->r = {ini->ReadInteger(s, u"TileLeftMenu"_s, 1), 0, ini->ReadInteger(s, u"TileRightMenu"_s, 1), 0};
    m->Tile = tileSwitch(ini->ReadInteger(s, u"TileMenu"_s, 1), 1);
    Menubar = std::move(m);
}

void TSkinData::ReadBoxLabel()
{
    const QString s = u"GroupBox"_s;
    boxlabel.reset();
    const QString image = ini->ReadString(s, u"Image"_s, {});
    if (image.isEmpty())
        return;
    auto b = std::make_unique<TDataSkinBoxLabel>(s);
    b->Map = Readbmp(image);
    ReadObjectFields(*b, s, false);
    b->Alignment = ini->ReadInteger(s, u"BackgroundAlignment"_s, 0);
    b->LeftShift = ini->ReadInteger(s, u"BackgroundLeftShift"_s, 0);
    b->RightShift = ini->ReadInteger(s, u"BackgroundRightShift"_s, 0);
    boxlabel = std::move(b);
}

// Fixes the number of frames in each strip. For most elements this replaces whatever Frame the
// text gave; only a few keep a count from the skin. It still reads from ini, and it must come
// before DropUndrawable and the combo images, which divide strips by these counts.
void TSkinData::SetFrameCounts()
{
    auto set = [](auto &element, int count) {
        if (element)
            element->frame = count;
    };
    set(Button, 5);
    // Without a stated count, marks are taken to be 13 wide in strips lower than 16 and 16 wide
    // otherwise, with at least four frames. A 78 by 13 strip gives 6, a 26 by 13 strip gives 4
    // instead of 2, and a null image gives 4 as well.
    auto choiceFrames = [](int frames, const QImage &map) {
        if (frames != 0)
            return frames;
        return qMax(4, map.width() / (map.height() < 16 ? 13 : 16));
    };
    Button->radioframe = choiceFrames(Button->radioframe, Button->RadioMap);
    Button->checkframe = choiceFrames(Button->checkframe, Button->CheckMap);
    set(Title, 2);
    set(progress, progress && progress->style == 0 ? 2 : 1);
    set(Menubar, 2);
    set(Box, 2);
    set(Toolbar, 1);
    set(Toolbarbtn, 5);
    set(tab, 5);
    set(TabSheet, 1);
    set(StatusBar, 3);
    set(boxlabel, 1);
    set(combox, 4);
    set(Comboxborder, 4);
    set(ExtraImages, 5);
    // Only an exact 0 becomes 5; a negative count stays and is raised to 1 further down.
    if (Header && Header->frame == 0)
        Header->frame = 5;
    set(MenuItem, 5);
    set(MenuitemBG, 1);
    set(SArrow, 23);
    set(HBar, 4);
    set(VBar, 4);
    set(VSpin, 8);
    set(HSpin, 8);
    // Goes through the addresses because the unique_ptr members cannot be copied into the list.
    for (auto *thumb : {&TrackHorz, &TrackVert, &TrackLeft, &Trackright, &Tracktop, &Trackbottom})
        set(*thumb, 5);
    set(HSlider, ini->ReadInteger(u"HorzScrollThumb"_s, u"FrameCount"_s, 3));
    set(VSlider, ini->ReadInteger(u"VertScrollThumb"_s, u"FrameCount"_s, 3));
    // A count of 0 (or less) from the text would divide by zero when drawn.
    auto atLeastOne = [](TDataSkinObject *o) {
        if (o && o->frame < 1)
            o->frame = 1;
    };
    for (auto &b : border)
        atLeastOne(b.get());
    for (auto &b : SysBtn)
        atLeastOne(b.get());
    // These are the single elements whose count can still come straight from the skin text at this
    // point; the others were given fixed counts above.
    for (TDataSkinObject *o :
         {static_cast<TDataSkinObject *>(progresschunk.get()), Header.get(), HSlider.get(), VSlider.get(),
          TrackBar.get(), TrackBarVert.get()})
        atLeastOne(o);
}

void TSkinData::DropUndrawable()
{
    // A control element whose bitmap is narrower than its frames has nothing
    // to draw: it counts as absent, so every control skinner leaves its
    // control the look it has without the element instead of painting it
    // black or not at all. Only the menu bar's frames are stacked.
    auto drop = [](TDataSkinObject *o, bool vertical = false) {
        // Only the image goes, the record stays. Later code therefore has to look at Map as well
        // as the pointer, as MakeComboImages does.
        if (o && !FramesDrawable(o->Map, vertical, o->frame))
            o->Map = QImage();
    };
    drop(Menubar.get(), true);
    const std::initializer_list<TDataSkinObject *> sideBySide = {
        Button.get(), progress.get(), progresschunk.get(), Box.get(), boxlabel.get(), tab.get(), StatusBar.get(),
        TabSheet.get(), Toolbarbtn.get(), combox.get(), Comboxborder.get(), ExtraImages.get(), Header.get(),
        MenuItem.get(), MenuitemBG.get(), SArrow.get(), HBar.get(), VBar.get(), HSlider.get(), VSlider.get(),
        TrackHorz.get(), TrackVert.get(), TrackLeft.get(), Trackright.get(), Tracktop.get(), Trackbottom.get(),
        HSpin.get(), VSpin.get(), TrackBar.get(), TrackBarVert.get()};
    for (TDataSkinObject *o : sideBySide)
        drop(o);
    // A check or radio strip whose chosen mark cannot be told from the
    // unchosen one (frames too small for a mark, or the same picture) would
    // hide the choice: the controls keep their own marks instead.
    const int checks = Button->checkframe, radios = Button->radioframe;
    if (!MarksShowChoice(Button->CheckMap, checks, CheckFrame(1, true, checks), CheckFrame(2, true, checks)))
        Button->CheckMap = QImage();
    if (!MarksShowChoice(Button->RadioMap, radios, RadioFrame(false, true, radios), RadioFrame(true, true, radios)))
        Button->RadioMap = QImage();
}

// Paints edge, button and glyph of the combo box into one strip of 50 by 21 cells, one cell per
// frame, and puts it in place of the source images in combox and Comboxborder. It may run only
// once per load, since a second run would take its own result as the source.
void TSkinData::MakeComboImages()
{
    if (!Comboxborder || !combox || combox->Map.isNull() || Comboxborder->Map.isNull())
        return;
    const int bw = ScrollArrowWidth + 2;
    const int n = Comboxborder->frame;
    const QRgb magenta = ToQRgb(clFuchsia);
    QImage result(50 * n, 21, QImage::Format_RGB32);
    result.fill(magenta);
    QImage cell(50, 21, QImage::Format_RGB32);
    for (int k = 1; k <= n; ++k) {
        // The cell is reused, so it is cleared each time; otherwise parts that the drawing leaves
        // open would show the previous frame.
        cell.fill(magenta);
        {
            // The inner block ends this painter before the finished cell is copied into the strip.
            QPainter p(&cell);
            DrawSkinElement(p, QRect(0, 0, 50, 21), Comboxborder->Map, false, Comboxborder->Tile != 0,
                            Comboxborder->trans != 0, Comboxborder->frame, k, Comboxborder->r);
            // With an arrow width of 16, bw is 18, so the button covers columns 32 to 49 of the
            // cell.
            const QRect right(50 - bw, 0, bw, 21);
            DrawSkinElement(p, right, combox->Map, false, combox->Tile != 0, true, combox->frame, k, combox->r);
            if (ExtraImages)
                DrawFrameCentred(p, right, ExtraImages->Map, true, ExtraImages->frame, k);
            // Clears the edit area back to magenta, columns 2 to 30 and rows 2 to 17, leaving the
            // edge and the button around it.
            p.fillRect(QRect(2, 2, 47 - bw, 16), QColor(magenta));
        }
        QPainter p(&result);
        p.drawImage(50 * (k - 1), 0, cell);
    }
    const TSkinRect sunk = Comboxborder->r;
    // Tells MakeComboArrow that Map is now the composed strip with 50-pixel cells.
    combox->style = 2;
    // The right margin of 20 covers the 18-pixel button and 2 pixels more.
    combox->r = {2, sunk.Top, bw + 2, sunk.Bottom};
    combox->Map = result;
    // Puts the button on the left, which is why the side margins are swapped below. The whole
    // strip is mirrored, so the cell order turns round too: with four frames, frame 1 lies in the
    // last cell.
    Comboxborder->Map = result.mirrored(true, false);
    Comboxborder->r.Left = bw + 2;
    Comboxborder->r.Right = 2;
}

void TSkinData::MakeComboArrow()
{
    if (comboxarrow)
        return;
    if (Comboxborder) {
        // With a sunk edge the arrow can only be cut from the composed strip; without that strip
        // comboxarrow stays null.
        if (!combox || combox->style != 2)
            return;
        const int n = combox->frame;
        auto a = std::make_unique<TDataSkinObject>(u"ComboxArrow"_s);
        a->Map = QImage(17 * n, 17, QImage::Format_RGB32);
        a->Map.fill(ToQRgb(clFuchsia));
        // Cuts 17 by 17 pixels from the button part of each cell: the source begins at column 31
        // for frame 1 and at column 81 for frame 2, always at row 2.
        for (int k = 1; k <= n; ++k)
            StretchCopy(a->Map, QRect(17 * (k - 1), 0, 17, 17), combox->Map, QRect(50 * k - 19, 2, 17, 17));
        a->frame = n;
        comboxarrow = std::move(a);
    } else if (combox) {
        // Without a sunk edge nothing was composed, so the button strip itself serves as the
        // arrow, with its key colour replaced by the button face colour and its frame count
        // unchanged.
        auto a = std::make_unique<TDataSkinObject>(u"ComboxArrow"_s);
        a->Map = combox->Map;
        ReplaceKeyColor(a->Map, Colors[3]);
        a->frame = combox->frame;
        comboxarrow = std::move(a);
    }
}

// Makes a 10 by 40 gradient from the caption and button face colours as the tool-bar background,
// unless a Toolbar record already exists.
void TSkinData::MakeToolbar()
{
    if (Toolbar)
        return;
    const TColor c = GetCaptionColor();
    TColor dark = BlendColor(RGBColor(128, 128, 128), c, 150);
    const TColor light = BlendColor(Colors[3], clWhite, 150);
    const int saturation = ColorSaturation(c);
    // For a strongly coloured caption the dark end is mixed from the caption colour instead of
    // grey. The weight falls as saturation rises: 111 gives 20 + 50 = 70, 150 gives 13 + 50 = 63,
    // and 225 gives 50.
    if (saturation > 110)
        dark = BlendColor(c, clWhite, ((225 - saturation) * 25) / 140 + 50);
    auto t = std::make_unique<TDataSkinObject>(u"Toolbar"_s);
    t->Map = QImage(10, 40, QImage::Format_RGB32);
    {
        QPainter p(&t->Map);
        FillGradient(p, QRect(0, 0, 10, 40), light, true, dark);
    }
    // Set by hand because SetFrameCounts ran while Toolbar was still null and passed over it.
    t->frame = 1;
    Toolbar = std::move(t);
}

// Runs the whole decoding in a fixed order: sections, colours, elements, frame counts, removal of
// unusable images, and last the derived images. ini must be set throughout. Each reader replaces
// its record, so elements of an earlier skin do not survive.
void TSkinData::ReadSkinIni()
{
    ini->ReadSections(sectionlist);
    SkinName = ini->ReadString(u"TitlebarSkin"_s, u"SkinName"_s, {});
    ReadBorders();
    ReadColors();
    ReadSysButtons();
    ReadButtons();
    ReadTitle();
    ReadProgress();
    progresschunk = ReadImageElement(u"Progress.Chunk"_s);
    ReadMenubar();
    Box = ReadImageElement(u"GroupBoxEdge"_s);
    ReadBoxLabel();
    tab = ReadMaskedElement(u"Tabs"_s, u"Border"_s);
    StatusBar = ReadImageElement(u"StatusBarEdges"_s);
    TabSheet = ReadImageElement(u"Tab.Pane"_s);
    if (TabSheet) {
        TSkinRect &r = TabSheet->r;
        // Caps each margin at 4, so {10, 3, 10, 6} becomes {4, 3, 4, 4}.
        r = {qMin(r.Left, 4), qMin(r.Top, 4), qMin(r.Right, 4), qMin(r.Bottom, 4)};
    }
    Toolbarbtn = ReadImageElement(u"ToolBars"_s);
    combox = ReadMaskedElement(u"ComboButton"_s, u"****"_s);
    // Replaces the mask by a mirrored copy of the button strip. It has to be taken here, before
    // MakeComboImages overwrites combox->Map.
    if (combox && !combox->Map.isNull())
        combox->MaskMap = ToSkinFormat(combox->Map).mirrored(true, false);
    Comboxborder = ReadImageElement(u"SunkEdge"_s);
    ExtraImages = ReadImageElement(u"ExtraImages"_s);
    Header = ReadImageElement(u"Headerbar"_s);
    MenuItem = ReadImageElement(u"MenuItem"_s);
    MenuitemBG = ReadImageElement(u"MenuBackground"_s);
    SArrow = ReadImageElement(u"Scrollbar"_s);
    HBar = ReadImageElement(u"HorzScroll"_s);
    VBar = ReadImageElement(u"VertScroll"_s);
    HSlider = ReadImageElement(u"HorzScrollThumb"_s);
    VSlider = ReadImageElement(u"VertScrollThumb"_s);
    TrackHorz = ReadImageElement(u"Trackbar.ThumbHorz"_s);
    TrackVert = ReadImageElement(u"Trackbar.ThumbVert"_s);
    TrackLeft = ReadImageElement(u"Trackbar.ThumbLeft"_s);
    Trackright = ReadImageElement(u"Trackbar.ThumbRight"_s);
    Tracktop = ReadImageElement(u"Trackbar.ThumbUp"_s);
    Trackbottom = ReadImageElement(u"Trackbar.ThumbDown"_s);
    HSpin = ReadMaskedElement(u"UpDown.Horz"_s, u"GlyphImage"_s);
    VSpin = ReadMaskedElement(u"UpDown.Vert"_s, u"GlyphImage"_s);
    TrackBar = ReadImageElement(u"Track"_s);
    TrackBarVert = ReadImageElement(u"TRACKVERT"_s);
    auto builtin = [](const QString &name, const QImage &image) {
        auto o = std::make_unique<TDataSkinObject>(name);
        o->Map = image;
        o->r = {3, 3, 3, 3};
        o->Tile = 0;
        o->frame = 1;
        return o;
    };
    // The built-in track is used only when the section names no image, so after this point both
    // track records exist.
    if (!TrackBar)
        TrackBar = builtin(u"TRACK"_s, BuiltinTrack());
    if (!TrackBarVert)
        TrackBarVert = builtin(u"TRACKVERT"_s, BuiltinTrackVert());
    // These are not replaced by a reader above, and MakeComboArrow and MakeToolbar return early
    // when their record exists, so without the reset the images of the previous skin would stay.
    comboxarrow.reset();
    Toolbar.reset();
    MinCaption.reset();
    // The next five calls depend on each other: images are checked against their frame counts, the
    // combo strip is composed only from images that passed, and the arrow is cut from that strip.
    SetFrameCounts();
    DropUndrawable();
    MakeComboImages();
    MakeComboArrow();
    MakeToolbar();
    // No key in ColorKeys fills slot 17; it is derived once the elements are ready.
    Colors[17] = GetCaptionColor();
    BGBrush = QBrush(QColor(ToQRgb(Colors[3])));
    sectionlist.clear();
    // Set last, so the skin counts as loaded only when all records and derived images are in
    // place.
    Empty = false;
}

} // namespace vq::skin
