#include "ui/pictures.h"

#include <QBuffer>
#include <QImageReader>
#include <QLocale>
#include <cmath>

namespace ui {

QSize pictureSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    return size.isValid() && !size.isEmpty() ? size : QSize();
}

QString pictureTooBig(const QByteArray &bytes, qint64 maxPixels)
{
    const QSize size = pictureSize(bytes);
    if (!size.isValid() || qint64(size.width()) * size.height() <= maxPixels)
        return {};
    const QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
    return QStringLiteral("A imagem tem %1×%2 pixels: o limite é de %3 megapixels.\rReduza a imagem e tente de novo.")
        .arg(size.width())
        .arg(size.height())
        .arg(brasil.toString(double(maxPixels) / 1e6, 'g', 2));
}

QImage decodePicture(const QByteArray &bytes, int maxSide)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    return reader.read();
}

QImage withinPixels(const QImage &image, qint64 maxPixels)
{
    const qint64 pixels = qint64(image.width()) * image.height();
    if (image.isNull() || pixels <= maxPixels)
        return image;
    const double f = std::sqrt(double(maxPixels) / double(pixels));
    return image.scaled(int(image.width() * f), int(image.height() * f), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace ui
