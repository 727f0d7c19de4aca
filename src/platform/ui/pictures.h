#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <memory>

// Pictures are judged by their pixels before they are decoded: a file of a
// few kilobytes may hold an image that takes gigabytes once decoded.
namespace ui {

// A person's or an item's photo: 1.3 megapixels (1280×1024 fits).
constexpr qint64 photoPixels = 1280 * 1024;
// A scanned invoice or receipt: 4 megapixels (an A4 page at 170 dpi fits).
constexpr qint64 documentPixels = 4'000'000;
// Pictures are shown and printed no larger than this on their longer side.
constexpr int shownSide = 2048;

// The size a picture's header gives, read without decoding (invalid: not a picture).
QSize pictureSize(const QByteArray &bytes);
// Empty when the picture fits in maxPixels; otherwise why not, in Portuguese.
QString pictureTooBig(const QByteArray &bytes, qint64 maxPixels);
// The picture decoded no larger than maxSide on its longer side (scaled while
// it is read, so a huge one never takes its full size in memory).
QImage decodePicture(const QByteArray &bytes, int maxSide = shownSide);
// A picture already in memory (the clipboard's) scaled down to maxPixels.
QImage withinPixels(const QImage &image, qint64 maxPixels);

// A proof a person attaches (a bank's receipt): a picture, or a PDF as banks
// send them, kept as it came. A PDF is shown by its pages rendered, never
// larger than asked, however large its pages say they are.
bool isPdf(const QByteArray &bytes);
// The document opened once, for reading several pages of it.
class Document
{
public:
    explicit Document(const QByteArray &bytes);
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;
    bool isPdf() const { return m_pdf != nullptr; }
    // How many pages it has: 1 for a picture, 0 when it is neither a
    // picture nor a PDF that can be read.
    int pages() const { return m_pages; }
    // Page page (from 0) rendered to fit in box; null when there is none.
    QImage page(int page, const QSize &box) const;

private:
    struct Pdf;
    QByteArray m_bytes;
    std::unique_ptr<Pdf> m_pdf;
    int m_pages = 0;
};
// The same, for one look:
int documentPages(const QByteArray &bytes);
QImage documentPage(const QByteArray &bytes, int page, const QSize &box);

} // namespace ui
