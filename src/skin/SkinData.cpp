// SPDX-License-Identifier: GPL-3.0-or-later
#include "SkinData.h"

#include "SkinStore.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMetaProperty>
#include <QPainter>

namespace vq::skin {

using namespace Qt::StringLiterals;

namespace {

// A skin component keeps the raw bytes of a skin, parses them into its own settings and images,
// and asks one shared manager to apply them to windows. The load methods store the bytes, run
// ReadSkinData and, where a reload is wanted, call RequestReload. Window work is mostly queued by
// number: 1 puts the skin on and 2 takes it off. The manager pointer is not owned and may be null,
// so each use checks it first.
TSkinManagerLink *g_manager = nullptr;

const QStringList &defaultSkin3rd()
{
    static const QStringList lines = {
        u"TStringTree=scrollbar"_s,     u"TDrawTree=scrollbar"_s,      u"TEcGroup=panel"_s,
        u"TEcDateTimeEdit=combobox"_s,  u"TEcColorEdit=combobox"_s,    u"TEcDateTimePicker=combobox"_s,
        u"TEcButton=button"_s,          u"TEcBitbtn=bitbtn"_s,         u"TEcMenuButton=menubtn"_s,
        u"TEcCheckGroup=checkgroup"_s,  u"TEcRadioGroup=radiogroup"_s, u"TEcButtonEdit=edit"_s,
    };
    return lines;
}

} // namespace

TSkinData::TSkinData()
    : SkinControls(SetOf({xcMainMenu, xcPopupMenu, xcToolbar, xcControlbar, xcCombo, xcCheckBox,
                          xcRadioButton, xcProgress, xcScrollbar, xcEdit, xcButton, xcBitBtn, xcSpeedButton,
                          xcSpin, xcPanel, xcGroupBox, xcStatusBar, xcTab, xcTrackBar, xcSystemMenu})),
      Skin3rd(defaultSkin3rd())
{
    Button = std::make_unique<TDataSkinButton>(u"Buttons"_s);
    static const char16_t *const names[] = {u"Left", u"Right", u"Top", u"Bottom"};
    // Borders are numbered from 1: left, right, top, bottom. Index 0 gets no object here, and
    // GetCaptionColor relies on 3 being the top.
    for (int i = 1; i <= 4; ++i)
        border[size_t(i)] = std::make_unique<TDataSkinBorder>(QString::fromUtf16(names[i - 1]));
    Title = std::make_unique<TDataSkinTitle>(u"Title"_s);
    SysIcon = QImage(16, 16, QImage::Format_RGB32);
    SysIcon.fill(ToQRgb(clFuchsia));
}

TSkinData::~TSkinData()
{
    // No window or action may go on using a component that is gone.
    if (g_manager)
        g_manager->RemoveSkinData(this);
}

TSkinManagerLink *TSkinData::Manager() { return g_manager; }
void TSkinData::SetManager(TSkinManagerLink *manager) { g_manager = manager; }

void TSkinData::LoadFromFile(const QString &value)
{
    // Set before the file is looked at, so a blank or missing path leaves the component without a
    // usable skin. That case returns without an error text and without a reload.
    Empty = true;
    fskinfile = value;
    QFile f(value);
    if (value.isEmpty() || !f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly)) {
        FLastError = u"无法读取皮肤文件："_s + QFileInfo(value).fileName();
        return;
    }
    data = f.readAll();
    // The manager is asked to reload either way: after a refused load Empty
    // stays set, so it skins nothing with this component.
    if (!ReadSkinData() && FLastError == TSkinReader::DamagedSkinText())
        FLastError += u"："_s + QFileInfo(value).fileName();
    RequestReload();
}

void TSkinData::LoadFromStream(const QByteArray &bytes)
{
    Empty = true;
    data = bytes;
    ReadSkinData();
    // Only a main-form component asks for a reload here; the other kinds just hold the parsed
    // skin.
    if (SkinFormtype == sfMainform)
        RequestReload();
}

void TSkinData::LoadFromCollection(TSkinStore *store, int index)
{
    // A bad index returns before Empty is set, so the skin loaded earlier stays in use.
    if (!store || index < 0 || index >= store->Store().Count())
        return;
    Empty = true;
    data = store->Store().Items(index)->Data();
    ReadSkinData();
    RequestReload();
}

QByteArray TSkinData::WriteSkinStream() const
{
    QByteArray out;
    const uint32_t n = uint32_t(data.size());
    // The length goes first, as four bytes with the lowest first: 300 is written as 2C 01 00 00.
    // ReadSkinStream expects the same layout.
    for (int i = 0; i < 4; ++i)
        out.append(char((n >> (8 * i)) & 0xFF));
    return out + data;
}

bool TSkinData::ReadSkinStream(const QByteArray &stream)
{
    if (stream.size() < 4)
        return false;
    uint32_t raw = 0;
    for (int i = 0; i < 4; ++i)
        raw |= uint32_t(uint8_t(stream[i])) << (8 * i);
    const int32_t count = int32_t(raw);
    // A length of zero is a valid stream without a skin and leaves the current data alone. A value
    // with the top bit set turns negative and is refused.
    if (count <= 0)
        return count == 0;
    // The length must fit in what follows the four-byte prefix; bytes beyond it are ignored.
    if (count > stream.size() - 4)
        return false;
    data = stream.mid(4, count);
    return ReadSkinData();
}

bool TSkinData::ReadSkinData()
{
    Empty = true;
    TSkinReader r;
    if (!r.Loadfromstream(data)) {
        FLastError = r.ErrorText;
        return false;
    }
    FLastError.clear();
    TQuickIni q;
    QString fname;
    q.LoadFromBytes(r.readIni(u".ini"_s, fname)); // the reader made sure there is one
    // Both pointers refer to locals and are valid only while ReadSkinIni runs. They are cleared
    // before returning, so Readbmp gives a null image at any other time instead of using a dead
    // reader.
    reader = &r;
    ini = &q;
    ReadSkinIni();
    reader = nullptr;
    ini = nullptr;
    return true;
}

void TSkinData::RequestReload()
{
    TSkinManagerLink *m = Manager();
    if (!m)
        return;
    // The manager must know which component supplies the data before the action is queued. In any
    // state but 1 the component is only noted and no reload is queued.
    m->SetUpdateData(this);
    m->DeleteSysbtn(this);
    if (m->state() == 1)
        m->QueueAction(3, ActionDelay);
}

void TSkinData::SetActive(bool value)
{
    // An unchanged value does nothing, so setting true twice does not queue the skinning twice.
    if (value == FActive)
        return;
    FActive = value;
    TSkinManagerLink *m = Manager();
    if (!m)
        return;
    switch (SkinFormtype) {
    case sfOnlyThisForm:
        m->SetUpdateData(this);
        // FActive is already true at this point, but with no skin loaded there is nothing to
        // apply, so no action is queued.
        if (value && Empty)
            return;
        m->QueueAction(value ? 1 : 2, ActionDelay);
        return;
    case sfDialog:
    case sfDLL:
        return;
    case sfMainform:
        if (value) {
            if (Empty)
                return;
            m->SetUpdateData(this);
            m->QueueAction(1, ActionDelay);
            // State 1 is what RequestReload tests, so skins loaded from now on are applied through
            // the queue.
            m->setState(1);
        } else {
            m->SetUpdateData(this);
            m->QueueAction(2, ActionDelay);
        }
        return;
    }
}

void TSkinData::Loaded()
{
    TSkinManagerLink *m = Manager();
    if (m)
        m->AddSkinData(this);
    // Components other than the main form's switch the manager on and skin their owner at once
    // instead of queueing. They skip the menu and icon set-up below.
    if (SkinFormtype != sfMainform) {
        if (m) {
            m->setActive(true);
            // running from now on; never past it, where a reload would no
            // longer be queued
            if (m->state() == 0)
                m->setState(1);
            if (FActive && FOwner)
                m->SkinOwnerNow(FOwner);
        }
        return;
    }
    if (FActive) {
        // Clearing the flag matters: were it left true, a later SetActive(true) after loading a
        // skin would return early as unchanged.
        if (Empty)
            FActive = false;
        else if (m)
            m->QueueAction(1, ActionDelay);
    }
    // The set keeps either main menu or system menu skinning: with xcMainMenu the menu item flag
    // is dropped, without it the system menu flag.
    if (InSet(SkinControls, xcMainMenu))
        SkinControls &= ~SetOf({xcMenuItem});
    else
        SkinControls &= ~SetOf({xcSystemMenu});
    GetAppIcon();
}

void TSkinData::Install()
{
    // Queues the action directly and leaves FActive as it is, unlike SetActive; Uninstall does the
    // same.
    if (TSkinManagerLink *m = Manager())
        m->QueueAction(1, ActionDelay);
}

void TSkinData::Uninstall()
{
    if (TSkinManagerLink *m = Manager())
        m->QueueAction(2, ActionDelay);
}

void TSkinData::EnableSkin(bool b)
{
    if (TSkinManagerLink *m = Manager())
        m->setActive(b);
}

void TSkinData::ChangeForm(QWidget *form)
{
    if (TSkinManagerLink *m = Manager()) {
        // The target window and the data source are set before action 7 is queued, because the
        // action itself carries only a number and a delay.
        m->SetTargetWindow(form);
        m->SetUpdateData(this);
        m->QueueAction(7, ActionDelay);
    }
}

bool TSkinData::SkinForm(QWidget *window)
{
    TSkinManagerLink *m = Manager();
    return m && m->SkinWindowNow(window);
}

void TSkinData::InstallThread(quint64 threadId)
{
    if (TSkinManagerLink *m = Manager())
        m->InstallThread(threadId);
}

void TSkinData::UnInstallThread(quint64 threadId)
{
    if (TSkinManagerLink *m = Manager())
        m->UnInstallThread(threadId);
}

void TSkinData::AddNestForm(QWidget *parent, QWidget *nested)
{
    if (TSkinManagerLink *m = Manager(); m && nested)
        m->AddNestForm(parent, nested);
}

void TSkinData::UpdateSkinControl(QWidget *parent, QWidget *control)
{
    if (TSkinManagerLink *m = Manager())
        m->UpdateSkinControl(parent, control);
}

void TSkinData::DeleteGraphicControl(QWidget *parent, QWidget *control)
{
    if (TSkinManagerLink *m = Manager())
        m->DeleteGraphicControl(parent, control);
}

void TSkinData::UpdateMenu(QWidget *parent)
{
    if (TSkinManagerLink *m = Manager())
        m->UpdateMenu(parent);
}

void TSkinData::UpdateMainMenu(bool done)
{
    // The flag is recorded even without a manager; the menus are updated only when done is true.
    MenuMsg = done;
    if (TSkinManagerLink *m = Manager(); m && done)
        m->UpdateMainMenus(this);
}

void TSkinData::ActivateHint(const QRect &aRect, const QString &AHint)
{
    // hashint lets one hint through at a time; further calls are ignored until HideHint clears it.
    if (!InSet(Options, xoCaptionButtonHint) || hashint)
        return;
    if (TSkinManagerLink *m = Manager())
        m->ShowHint(aRect.topLeft(), AHint);
    hashint = true;
}

void TSkinData::HideHint()
{
    if (TSkinManagerLink *m = Manager())
        m->HideHint();
    hashint = false;
}

bool TSkinData::ChangeProperty(QObject *control, const QString &aprop, const QString &value)
{
    if (!control)
        return false;
    const QMetaObject *mo = control->metaObject();
    const int index = mo->indexOfProperty(aprop.toLatin1().constData());
    if (index < 0)
        return false;
    const QMetaProperty prop = mo->property(index);
    // Only writable plain enumerations are accepted; flag sets, numbers and strings return false.
    // The value is the key's name, and an unknown name leaves the property unchanged.
    if (!prop.isEnumType() || prop.isFlagType() || !prop.isWritable())
        return false;
    bool ok = false;
    const int v = prop.enumerator().keyToValue(value.toLatin1().constData(), &ok);
    return ok && prop.write(control, v);
}

void TSkinData::GetAppIcon()
{
    const QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull())
        return;
    constexpr int small = 16;
    QImage image(small, small, QImage::Format_RGB32);
    // The format has no alpha, so the key colour is laid down first and still shows wherever the
    // icon is transparent. With no application icon, the earlier SysIcon is kept.
    image.fill(ToQRgb(clFuchsia));
    QPainter p(&image);
    icon.paint(&p, QRect(0, 0, small, small));
    p.end();
    SysIcon = image;
}

bool TSkinData::DoFormSkin(const QString &aName, bool &DoSkin)
{
    // A handler has the whole say, and the built-in exclusions below are skipped. Those can only
    // turn skinning off; otherwise the caller's DoSkin comes back unchanged.
    if (OnFormSkin) {
        OnFormSkin(this, aName, DoSkin);
        return DoSkin;
    }
    if (aName == u"SysMonthCal32"_s)
        DoSkin = false;
    else if (InSet(SkinControls, xcReportDesigner) && aName.startsWith(u"Tfr"_s))
        DoSkin = false;
    return DoSkin;
}

void TSkinData::DoSkinChanged()
{
    if (OnSkinChanged)
        OnSkinChanged(this);
}

void TSkinData::DoDebug(const QString &s)
{
    if (DebugList)
        DebugList->append(s);
}

bool TSkinData::GetPrecolor(TColor &acolor, int n) const
{
    if (n < 0 || n >= int(ColorPreset.size()))
        return false;
    acolor = ColorPreset[size_t(n)];
    return true;
}

QString TSkinData::GetFileName(const QString &s)
{
    // Cuts at the first dot, so "a.b.bmp" gives "a"; a name without a dot gives an empty string.
    const qsizetype dot = s.indexOf(u'.');
    return dot < 0 ? QString() : s.left(dot);
}

TColor TSkinData::GetCaptionColor() const
{
    const TDataSkinBorder *top = border[3].get();
    if (!top || top->Map.isNull())
        return Colors[3];
    // Frames are stacked vertically and the sample comes from the first one. A map 90 wide and 60
    // high with 2 frames is read at x = 30, y = 30 / 3 = 10. The lower bound of 1 avoids dividing
    // by zero.
    const int frames = qMax(1, top->frame);
    const int x = top->Map.width() / 3;
    const int y = (top->Map.height() / frames) / 3;
    return FromQRgb(top->Map.pixel(x, y));
}

QString TSkinData::Skin3rdKind(const QString &className) const
{
    // Including the equals sign makes the whole name match, so "TEcButton" finds "button" and not
    // the "TEcButtonEdit" line. The first match wins, and case is ignored.
    const QString prefix = className.toLower() + u'=';
    for (const QString &line : Skin3rd)
        if (line.toLower().startsWith(prefix))
            return line.mid(prefix.size()).toLower();
    return {};
}

QImage TSkinData::Readbmp(const QString &name) const
{
    if (!reader)
        return {};
    QString file = name;
    // Any folder part, with either kind of slash, is dropped before the lookup. The ".bmp" test is
    // case-sensitive, so "A.BMP" gives a null image.
    const qsizetype cut = std::max(file.lastIndexOf(u'\\'), file.lastIndexOf(u'/'));
    if (cut >= 0)
        file = file.mid(cut + 1);
    if (file.isEmpty() || !file.endsWith(u".bmp"_s))
        return {};
    return LoadBmp(reader->readfile(file));
}

QImage TSkinData::BuiltinTrack()
{
    const QRgb light = qRgb(192, 192, 192), grey = qRgb(128, 128, 128), white = qRgb(255, 255, 255);
    QImage image(16, 4, QImage::Format_RGB32);
    image.fill(white);
    for (int x = 0; x < 16; ++x)
        image.setPixel(x, 0, x < 2 ? light : x < 14 ? grey : white);
    image.setPixel(0, 1, light);
    image.setPixel(1, 1, light);
    image.setPixel(0, 2, grey);
    image.setPixel(1, 2, light);
    image.setPixel(0, 3, light);
    image.setPixel(1, 3, light);
    return image;
}

QImage TSkinData::BuiltinTrackVert()
{
    const QRgb light = qRgb(192, 192, 192), grey = qRgb(128, 128, 128), white = qRgb(255, 255, 255);
    QImage image(4, 16, QImage::Format_RGB32);
    image.fill(white);
    // This image is BuiltinTrack with x and y swapped, pixel for pixel, so a change to one needs
    // the same change in the other.
    const QRgb first[4] = {light, light, grey, light};
    for (int x = 0; x < 4; ++x) {
        image.setPixel(x, 0, first[x]);
        image.setPixel(x, 1, light);
    }
    for (int y = 2; y < 14; ++y)
        image.setPixel(0, y, grey);
    return image;
}

QImage TSkinData::MenuGlyphs()
{
    // Four cells of 16 by 16 lie side by side, starting at x = 0, 16, 32 and 48; the added offsets
    // below pick the cell.
    QImage image(64, 16, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    image.fill(0);
    QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    {
        // The inner block ends the painter before the image is converted below.
        QPainter p(&rgb);
        p.setPen(Qt::black);
        // restore: two overlapping window outlines
        p.drawRect(6, 2, 7, 6);
        p.drawLine(6, 3, 13, 3);
        // White covers the part of the rear window that lies behind the front one.
        p.fillRect(3, 6, 8, 7, Qt::white);
        p.drawRect(3, 6, 7, 6);
        p.drawLine(3, 7, 10, 7);
        // maximize: one outline with a thick top edge
        p.drawRect(16 + 3, 3, 9, 9);
        p.drawLine(16 + 3, 4, 16 + 12, 4);
        // minimize: a short bar near the bottom
        p.fillRect(32 + 4, 11, 7, 2, Qt::black);
        // close: a diagonal cross
        p.drawLine(48 + 4, 4, 48 + 11, 11);
        p.drawLine(48 + 5, 4, 48 + 12, 11);
        p.drawLine(48 + 11, 4, 48 + 4, 11);
        p.drawLine(48 + 12, 4, 48 + 5, 11);
    }
    // Threshold conversion turns each pixel to plain black or white, without a dither pattern.
    return rgb.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
}

} // namespace vq::skin
