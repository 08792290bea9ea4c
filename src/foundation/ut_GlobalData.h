// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The shared image lists of tool bars and lists.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QStringList>

// A list of equally sized images. Each image is kept at the list's size with
// its transparent colour already turned into transparency.
class TImageList
{
public:
    TImageList(int width = 16, int height = 16) : Width(width), Height(height) {}

    int Width;
    int Height;

    int Count() const { return int(m_images.size()); }
    // Fits the bitmap into one cell (shrinking it when it is both wider and
    // higher than the cell, else cutting it at the cell) and makes every pixel
    // of `transparent` clear. Returns the new index.
    int AddMasked(const QImage &bitmap, const QColor &transparent);
    void ReplaceMasked(int index, const QImage &bitmap, const QColor &transparent);
    // A fully transparent cell: holds the place of a picture that is missing.
    int AddBlank();
    void Clear() { m_images.clear(); }

    QImage Image(int index) const { return m_images.value(index); }
    QPixmap Pixmap(int index) const { return QPixmap::fromImage(Image(index)); }
    QIcon Icon(int index) const { return QIcon(Pixmap(index)); }

private:
    QImage fit(const QImage &bitmap, const QColor &transparent) const;
    QList<QImage> m_images;
};

class TGlobalData : public QObject
{
public:
    explicit TGlobalData(QObject *owner = nullptr);

    TImageList il_ListIcons{16, 16};    // group tree: closed group, selected group, contact
    TImageList il_ListStates{16, 16};   // empty
    TImageList il_ToolbarIcons3{32, 32};
    TImageList il_ToolIcons{32, 32};
    TImageList il_CardListTool{100, 26};
    TImageList il_CardSelect{64, 26};
    TImageList il_ListTool{100, 26};

    // Fills the list from AppPath + "images/" + each name, position by
    // position; a missing or unreadable file leaves a blank image, so the
    // pictures after it keep their indexes.
    static void LoadImagesFromFile(TImageList &list, const QStringList &names);
    // The same from the program's bitmap resources; a missing one throws
    // vq::ResourceNotFound.
    static void LoadImagesFromRes(TImageList &list, const QStringList &names);

    // The file names of the code-made lists, in list order.
    static const QStringList ToolbarIcons3Files;
    static const QStringList ToolIconsFiles;
    static const QStringList CardListToolFiles;
    static const QStringList CardSelectFiles;
    static const QStringList ListToolFiles;
};

// The one instance, made by the main routine before the main window.
extern TGlobalData *GlobalData;
