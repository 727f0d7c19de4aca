/*
 * Reads, checks and renders pictures and PDF proofs while keeping decoded sizes bounded. Picture
 * sizes come from the image header alone, so pictureTooBig can refuse a picture before it is
 * decoded, and decodePicture scales while reading. Document decides once, at construction, whether
 * the bytes are a PDF: a PDF is copied to a temporary file and loaded there, and any other bytes
 * are a one-page picture when their header is readable. page() then renders from whichever form
 * was chosen, and documentPages and documentPage build a Document for a single look.
 */
#include "ui/pictures.h"

#include <QBuffer>
#include <QImageReader>
#include <QLocale>
#include <QPainter>
#include <QPdfDocument>
#include <QTemporaryFile>
#include <cmath>
#include <memory>

namespace ui {

QSize pictureSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // A zero-width or zero-height header counts as no picture, so callers can test isValid()
    // alone.
    return size.isValid() && !size.isEmpty() ? size : QSize();
}

QString pictureTooBig(const QByteArray &bytes, qint64 maxPixels)
{
    const QSize size = pictureSize(bytes);
    // The product is taken in qint64 because a header of 50000×50000 gives 2.5e9 pixels, more than
    // an int holds; an unreadable picture gives an empty text here and is not reported as too big.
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
    // Only a picture larger than maxSide on either side is scaled, and only downwards: a 4000×3000
    // photo with maxSide 2048 is read directly as 2048×1536, while a small one is read at its own
    // size.
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    return reader.read();
}

QImage withinPixels(const QImage &image, qint64 maxPixels)
{
    const qint64 pixels = qint64(image.width()) * image.height();
    if (image.isNull() || pixels <= maxPixels)
        return image;
    // Both sides are scaled by the square root of the pixel ratio, so the area meets the limit:
    // 4000×2000 (8e6 pixels) with a limit of 2e6 gives f = 0.5 and 2000×1000.
    const double f = std::sqrt(double(maxPixels) / double(pixels));
    return image.scaled(int(image.width() * f), int(image.height() * f), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

bool isPdf(const QByteArray &bytes)
{
    // The header may follow a few bytes of anything (PDF readers look in the first kilobyte).
    return bytes.left(1024).contains("%PDF-");
}

// The PDF opened from a file of its own: loading from a file is synchronous
// and says at once whether the bytes are a PDF.
struct Document::Pdf
{
    QTemporaryFile file;
    QPdfDocument document;
    bool open(const QByteArray &bytes)
    {
        // The flush makes sure every byte is in the file before the PDF library opens it by name.
        if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
            return false;
        // A PDF that loads but has no pages is treated as unreadable.
        return document.load(file.fileName()) == QPdfDocument::Error::None && document.pageCount() > 0;
    }
};

Document::Document(const QByteArray &bytes)
    : m_bytes(bytes)
{
    if (bytes.isEmpty())
        return;
    if (!ui::isPdf(bytes)) {
        // Bytes with no readable picture header get 0 pages, so page() returns null for them.
        m_pages = pictureSize(bytes).isValid() ? 1 : 0;
        return;
    }
    m_pdf = std::make_unique<Pdf>();
    if (m_pdf->open(bytes))
        m_pages = m_pdf->document.pageCount();
    else
        m_pdf.reset();
}

Document::~Document() = default;

QImage Document::page(int page, const QSize &box) const
{
    // This check also covers every unreadable document, because those have 0 pages.
    if (box.isEmpty() || page < 0 || page >= m_pages)
        return {};
    if (!m_pdf) {
        // Decoding at the box's longer side bounds memory, and the picture is then fitted inside
        // the box without being enlarged past its own size.
        const QImage image = decodePicture(m_bytes, std::max(box.width(), box.height()));
        return image.isNull() ? image : image.scaled(box.boundedTo(image.size()), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    const QSizeF points = m_pdf->document.pagePointSize(page);
    if (points.isEmpty())
        return {};
    // The page's point size is scaled to the box's proportions, with at least 1×1 so that a tiny
    // box still asks for a real image.
    const QImage image = m_pdf->document.render(page, points.scaled(QSizeF(box), Qt::KeepAspectRatio).toSize().expandedTo({1, 1}));
    if (image.isNull())
        return image;
    // Pages are drawn on transparency: a receipt is read on white paper.
    QImage white(image.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    {
        QPainter painter(&white);
        painter.drawImage(0, 0, image);
    }
    return white;
}

int documentPages(const QByteArray &bytes)
{
    return Document(bytes).pages();
}

QImage documentPage(const QByteArray &bytes, int page, const QSize &box)
{
    return Document(bytes).page(page, box);
}

} // namespace ui
