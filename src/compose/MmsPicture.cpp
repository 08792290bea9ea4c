// SPDX-License-Identifier: GPL-3.0-or-later
#include "MmsPicture.h"

#include "MmsFolders.h"
#include "TmsPackage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

using namespace Qt::StringLiterals;

namespace vq::mms {

namespace {

// Prepares pictures for MMS frames and loads them for display. PicDeal copies a file unchanged
// when it is a GIF or already fits, and otherwise decodes, stretches and encodes it. Both encoders
// fill memory first, and the finished bytes are then written in one step, with failure reported as
// an empty name or false.
bool fits(QSize picture, QSize size)
{
    return picture.width() <= size.width() && picture.height() <= size.height();
}

} // namespace

namespace {

struct JpegError
{
    // Must stay the first member: jpegErrorExit gets a pointer to this part and casts it to the
    // whole struct.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so control jumps back to the setjmp in
// encodeJpeg.
[[noreturn]] void jpegErrorExit(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<JpegError *>(cinfo->err)->jump, 1);
}

// The encoder works in memory, so a failing disk never reaches libjpeg
// (whose default reaction to an error is to end the process).
QByteArray encodeJpeg(const QImage &rgb, int quality)
{
    jpeg_compress_struct cinfo{};
    JpegError jerr{};
    cinfo.err = jpeg_std_error(&jerr.mgr);
    jerr.mgr.error_exit = jpegErrorExit;
    unsigned char *buffer = nullptr;
    unsigned long length = 0;
    // Set before the first libjpeg call that can fail; a jump without it would be undefined. The
    // empty result tells the caller that encoding failed.
    if (setjmp(jerr.jump)) {
        jpeg_destroy_compress(&cinfo);
        free(buffer);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &length);
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality follows because the
    // defaults would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows are fetched one by one because QImage pads each to four bytes: a width of 5 has 15
        // bytes of pixels in a 16-byte row.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(length));
    jpeg_destroy_compress(&cinfo);
    // libjpeg leaves the memory destination's buffer to the caller, so it is freed here, after the
    // copy into bytes.
    free(buffer);
    return bytes;
}

} // namespace

namespace {
bool saveWhole(const QString &path, const QByteArray &bytes)
{
    // Empty bytes are encodeJpeg's failure sign and must not replace an existing picture.
    if (bytes.isEmpty())
        return false;
    try {
        tms::SaveWholeFile(path, bytes);
        return true;
    } catch (const tms::ETmsError &) {
        return false;
    }
}
} // namespace

bool SaveJpeg(const QImage &image, const QString &path, int quality)
{
    if (image.isNull())
        return false;
    // RGB888 matches the three components in red, green, blue order that encodeJpeg declares.
    return saveWhole(path, encodeJpeg(image.convertToFormat(QImage::Format_RGB888), quality));
}

QImage LoadPicture(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.read(); // the first frame of an animation
}

bool IsFramePictureName(const QString &fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    return ext == u"jpg"_s || ext == u"jpeg"_s || ext == u"gif"_s || ext == u"bmp"_s;
}

QString PicDeal(const QString &source, const QString &folder, int frame, QSize size)
{
    const QString ext = u'.' + QFileInfo(source).suffix().toLower();
    if (!QDir().mkpath(folder))
        throw tms::ETmsError(u"创建目录失败！"_s);
    const QString name = QString::number(frame) + ext;
    const QString target = QDir(folder).filePath(name);

    if (ext == u".gif"_s)
        return CopyReplacing(source, target) ? name : QString();

    if (!IsFramePictureName(source))
        return {};
    const bool jpeg = ext == u".jpg"_s || ext == u".jpeg"_s;
    QImageReader reader(source);
    reader.setDecideFormatFromContent(true);
    const QSize picture = reader.size();
    // With a limit of 220x160, a 220x160 picture is copied, while 221x100 is stretched to 220x160
    // and loses its proportions. An unknown size goes on to the full read.
    if (picture.isValid() && fits(picture, size))
        return CopyReplacing(source, target) ? name : QString();
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    const QImage stretched = image.convertToFormat(QImage::Format_RGB32)
                                 .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (jpeg)
        return SaveJpeg(stretched, target, JpegQuality) ? name : QString();
    QByteArray bitmap;
    QBuffer buffer(&bitmap);
    buffer.open(QIODevice::WriteOnly);
    return stretched.save(&buffer, "BMP") && saveWhole(target, bitmap) ? name : QString();
}

} // namespace vq::mms
