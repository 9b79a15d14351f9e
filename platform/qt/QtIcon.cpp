/*
 * Decodes .ico bytes into one QIcon with a pixmap for each image that can be read, or returns null
 * when none can.
 */
#include "platform/qt/QtIcon.h"

#include <QBuffer>
#include <QImageReader>

HICON LoadQtIcon(const unsigned char* data, std::size_t size) {
    // Refers to the caller's bytes without a copy, so they must stay valid until the images are
    // decoded.
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    auto* icon = new HICON__;
    do {
        const QImage image = reader.read();
        if (!image.isNull()) {
            icon->icon.addPixmap(QPixmap::fromImage(image));
        }
    } while (reader.jumpToNextImage());
    if (icon->icon.isNull()) {
        delete icon;
        return nullptr;
    }
    return icon;
}
