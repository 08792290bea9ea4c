// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Pictures of MMS frames: the preparation that fits a chosen picture to the
// configured size, the JPEG encoder it uses, and the reading for display.

#include <QImage>
#include <QSize>
#include <QString>

namespace vq::mms {

inline constexpr int JpegQuality = 60;

// Copies or converts `source` into `folder` as frame `frame`'s picture,
// named the frame number and the source's extension in lower case ("1.jpg").
// A JPEG or bitmap larger than `size` in either direction is stretched to
// exactly that size (JPEG at quality 60, bitmap as bitmap); one within it is
// copied byte for byte, and a GIF always is. Returns the picture's name, or
// an empty string when the extension is none of ".jpg", ".jpeg", ".gif",
// ".bmp" or the picture can't be read or written. The folder is created
// when missing; throws vq::tms::ETmsError "创建目录失败！" when it can't be.
QString PicDeal(const QString &source, const QString &folder, int frame, QSize size);

// Whether PicDeal takes a file of this name: its extension, in any case, is
// one of ".jpg", ".jpeg", ".gif" or ".bmp".
bool IsFramePictureName(const QString &fileName);

// Encodes with libjpeg (baseline, 4:2:0, the standard tables scaled to the
// quality); false when the file can't be written.
bool SaveJpeg(const QImage &image, const QString &path, int quality);

// The picture of a file as shown: a GIF's first frame, anything else by its
// content. A null image when it can't be read.
QImage LoadPicture(const QString &path);

} // namespace vq::mms
