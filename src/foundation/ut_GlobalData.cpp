// SPDX-License-Identifier: GPL-3.0-or-later
#include "ut_GlobalData.h"

#include "ProgramFolder.h"
#include "ut_Base.h"
#include "ut_Vorqline.h"

#include <QPainter>

using namespace Qt::StringLiterals;

// Turns bitmaps into equally sized cells with a cleared background and fills the lists of
// TGlobalData with them while it is constructed. Both loaders hand their pictures to putImage,
// which takes the top-left pixel as the transparent colour and then replaces the cell at that
// index or appends one. They part ways on failure: an unreadable picture file costs no more than
// its own cell, while a missing resource throws and ends that load. Pictures are found by
// position, so the order of the name lists below fixes the indexes.
TGlobalData *GlobalData = nullptr;

// ---------------------------------------------------------------------------
// Image list

QImage TImageList::fit(const QImage &bitmap, const QColor &transparent) const
{
    QImage source = bitmap.convertToFormat(QImage::Format_ARGB32);
    // With a 16x16 cell a 32x32 bitmap is shrunk, while a 32x16 one keeps its size and loses its
    // right half when drawn. The fast transformation takes existing pixels; a smooth one would
    // blend the transparent colour into its neighbours, and the exact match below would miss
    // those.
    if (source.width() > Width && source.height() > Height)
        source = source.scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Alpha is masked off on both sides, so the match goes by colour alone.
    const QRgb clear = transparent.rgb() & 0x00FFFFFF;
    for (int y = 0; y < source.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(source.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            if ((line[x] & 0x00FFFFFF) == clear)
                line[x] = 0;
        }
    }
    QImage cell(Width, Height, QImage::Format_ARGB32);
    cell.fill(Qt::transparent);
    QPainter p(&cell);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, source);
    return cell;
}

int TImageList::AddMasked(const QImage &bitmap, const QColor &transparent)
{
    m_images << fit(bitmap, transparent);
    return Count() - 1;
}

void TImageList::ReplaceMasked(int index, const QImage &bitmap, const QColor &transparent)
{
    // An index outside the list is ignored; the list does not grow here.
    if (index >= 0 && index < Count())
        m_images[index] = fit(bitmap, transparent);
}

int TImageList::AddBlank()
{
    QImage cell(Width, Height, QImage::Format_ARGB32);
    cell.fill(Qt::transparent);
    m_images << cell;
    return Count() - 1;
}

// ---------------------------------------------------------------------------
// Shared lists

const QStringList TGlobalData::ToolbarIcons3Files = {
    u"导入.bmp"_s, u"搜索.bmp"_s, u"历史.bmp"_s, u"缴费.bmp"_s, u"帮助.bmp"_s, u"新建.bmp"_s, u"上线.bmp"_s,
    u"收信.bmp"_s, u"升级.bmp"_s, u"收信1.bmp"_s, u"重发.bmp"_s, u"excel.bmp"_s, u"投诉.bmp"_s};
const QStringList TGlobalData::ToolIconsFiles = {u"导入2.bmp"_s, u"搜索2.bmp"_s, u"历史2.bmp"_s, u"缴费2.bmp"_s,
                                                 u"帮助2.bmp"_s, u"新建2.bmp"_s, u"上线2.bmp"_s};
const QStringList TGlobalData::CardListToolFiles = {u"设置显示属性.bmp"_s, u"自定义属性.bmp"_s,
                                                    u"cardlist_pick_btn.bmp"_s};
const QStringList TGlobalData::CardSelectFiles = {u"全选.bmp"_s, u"不选.bmp"_s, u"反选.bmp"_s};
const QStringList TGlobalData::ListToolFiles = {u"导出列表数据.bmp"_s, u"关闭列表.bmp"_s, u"重新发送.bmp"_s};

namespace {

void putImage(TImageList &list, int index, const QImage &bitmap)
{
    // An unreadable picture adds a blank only past the end of the list; a cell that is already
    // there keeps its picture.
    if (bitmap.isNull()) {
        if (index >= list.Count())
            list.AddBlank();
        return;
    }
    const QColor transparent = bitmap.pixelColor(0, 0);
    if (index < list.Count())
        list.ReplaceMasked(index, bitmap, transparent);
    else
        list.AddMasked(bitmap, transparent);
}

} // namespace

TGlobalData::TGlobalData(QObject *owner) : QObject(owner)
{
    // The group tree's pictures ship with the program.
    try {
        LoadImagesFromRes(il_ListIcons, {u"GROUPCLOSED"_s, u"GROUPSELECTED"_s, u"CONTACT"_s});
    } catch (const vq::ResourceNotFound &) {
        // Cells loaded before the throw stay. If the second picture is missing, cell 0 keeps its
        // image and cells 1 and 2 become blank.
        while (il_ListIcons.Count() < 3)
            il_ListIcons.AddBlank();
    }
    LoadImagesFromFile(il_ToolbarIcons3, ToolbarIcons3Files);
    LoadImagesFromFile(il_ToolIcons, ToolIconsFiles);
    LoadImagesFromFile(il_CardListTool, CardListToolFiles);
    LoadImagesFromFile(il_CardSelect, CardSelectFiles);
    LoadImagesFromFile(il_ListTool, ListToolFiles);
}

void TGlobalData::LoadImagesFromFile(TImageList &list, const QStringList &names)
{
    // "images/" is appended directly, so the folder has to end with a separator.
    const QString folder = AppPath.isEmpty() ? vq::platform::programFolder() : AppPath;
    for (int i = 0; i < names.size(); ++i)
        putImage(list, i, QImage(folder + u"images/"_s + names[i]));
}

void TGlobalData::LoadImagesFromRes(TImageList &list, const QStringList &names)
{
    for (int i = 0; i < names.size(); ++i) {
        const QString file = vq::ResourceFile(names[i]);
        const QImage bitmap(file);
        // Checked before putImage, which would quietly turn a null bitmap into a blank.
        if (file.isEmpty() || bitmap.isNull())
            throw vq::ResourceNotFound(names[i]);
        putImage(list, i, bitmap);
    }
}
