/*
 * Turns an HTML template with mustache tags into printed or PDF pages. loadFromFile resets the
 * report and reads the template; setVariable, setImage and addDataset supply what prepare renders
 * into a QTextDocument, reading only the datasets the template names. paint lays that document out
 * again for the device's page body, paints it one page-height slice at a time with a numbered
 * footer, and closes rows that a page break left stretched. A report given a PageDrawer skips the
 * template and paints through the drawer. showPreview and exportPdf both go through paint.
 */
#include "report/report.h"

#include "ui/messages.h"
#include "ui/modal.h"
#include "ui/pictures.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QBuffer>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>
#include <cmath>
#include <QDir>
#include <QFile>
#include <QDate>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextTable>
#include <limits>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTextBlock>
#include <QToolBar>
#include <QUrl>
#include <kainjow/mustache.hpp>

namespace report {

namespace {

// Pixels per inch of the document's layout; paint scales by the device's DPI over this.
constexpr double screenDpi = 96.0;
// The strip under each page body for the page number and mark, in those pixels.
constexpr double footerHeight = 28.0; // at screenDpi

// A4 portrait with 12 mm margins; pageLayout starts from this.
QPageLayout defaultLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12),
                       QPageLayout::Millimeter);
}

// The body of a page (without the footer) in screen pixels.
QSizeF bodySize(const QPageLayout &layout)
{
    // Example: A4 with 12 mm margins leaves 186 × 273 mm, about 703 × 1032 pixels at 96 DPI, so
    // the body is about 703 × 1004 after the footer.
    const QRectF points = layout.paintRect(QPageLayout::Point);
    return {points.width() * screenDpi / 72.0, points.height() * screenDpi / 72.0 - footerHeight};
}

QByteArray pdfText(const QString &text)
{
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 128 && c != u'(' && c != u')' && c != u'\\';
    if (ascii)
        return '(' + text.toLatin1() + ')';
    QByteArray hex = "<FEFF";
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex + '>';
}

// Qt writes PDF 1.6 without author or subject: the version is raised in the
// header and an incremental update adds the document information.
void stampPdf(QByteArray &data, const PdfExport &settings)
{
    // Byte 7 is the minor version digit of "%PDF-1.6".
    if (data.startsWith("%PDF-1.6"))
        data[7] = '7';
    // The last trailer gives the next free object number (/Size), the catalogue reference (/Root)
    // and the offset of the current cross-reference section (startxref).
    const qsizetype trailerAt = data.lastIndexOf("trailer");
    const QRegularExpression sizeRe(QStringLiteral("/Size\\s+(\\d+)"));
    const QRegularExpression rootRe(QStringLiteral("/Root\\s+(\\d+\\s+\\d+\\s+R)"));
    const QRegularExpression startRe(QStringLiteral("startxref\\s+(\\d+)"));
    const QString tail = QString::fromLatin1(data.mid(trailerAt));
    const auto size = sizeRe.match(tail);
    const auto root = rootRe.match(tail);
    const auto start = startRe.match(tail);
    if (trailerAt < 0 || !size.hasMatch() || !root.hasMatch() || !start.hasMatch())
        throw ReportError("PDF sem trailer reconhecível");
    const int object = size.captured(1).toInt();
    QByteArray add;
    if (!data.endsWith('\n'))
        add += '\n';
    // Where the new Info object starts, recorded in the new cross-reference entry.
    const qsizetype objectAt = data.size() + add.size();
    add += QByteArray::number(object) + " 0 obj\n<<\n/Title " + pdfText(settings.title) + "\n/Author "
        + pdfText(settings.author) + "\n/Subject " + pdfText(settings.subject) + "\n/Creator " + pdfText(settings.author)
        + "\n/Producer " + pdfText(settings.author) + "\n>>\nendobj\n";
    const qsizetype xrefAt = data.size() + add.size();
    // A cross-reference section with the free entry 0 and the one new object; each entry is 20
    // bytes, with the offset padded to 10 digits.
    add += "xref\n0 1\n0000000000 65535 f \n" + QByteArray::number(object) + " 1\n"
        + QByteArray::number(objectAt).rightJustified(10, '0') + " 00000 n \n";
    // The new trailer keeps the catalogue, points /Info at the new object and /Prev at the old
    // section, so readers still find every earlier object. Example: with /Size 12 the Info is
    // object 12 and the new /Size is 13. Creator and Producer carry the author as well.
    add += "trailer\n<<\n/Size " + QByteArray::number(object + 1) + "\n/Root " + root.captured(1).toLatin1()
        + "\n/Info " + QByteArray::number(object) + " 0 R\n/Prev " + start.captured(1).toLatin1() + "\n>>\nstartxref\n"
        + QByteArray::number(xrefAt) + "\n%%EOF\n";
    data += add;
}

} // namespace

QString resolvePath(const QString &path)
{
    // An empty path, or one that exists, comes back unchanged. Otherwise each segment is matched
    // case-insensitively against its directory's entries, with backslashes taken as separators, so
    // "Modelos\Vendas.HTML" can resolve to modelos/vendas.html when those are the names on disk. A
    // segment with no match returns the original path, not a partial one.
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    QString normal = path;
    normal.replace(u'\\', u'/');
    const QStringList parts = normal.split(u'/', Qt::SkipEmptyParts);
    // Relative paths are walked from the working directory.
    QString current = normal.startsWith(u'/') ? QStringLiteral("/") : QStringLiteral(".");
    for (const QString &part : parts) {
        const QString exact = QDir(current).filePath(part);
        if (QFileInfo::exists(exact)) {
            current = exact;
            continue;
        }
        QString found;
        for (const QString &entry : QDir(current).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                found = entry;
                break;
            }
        if (found.isEmpty())
            return path;
        current = QDir(current).filePath(found);
    }
    return current;
}

// ---------------------------------------------------------------- ReportDataset

ReportDataset::ReportDataset(const QString &name, std::function<db::DataSource *()> source, QObject *parent)
    : QObject(parent), m_source(std::move(source))
{
    setObjectName(name);
}

// Reads rows of the source's dataset as records of aliases and cells: every row, or only the
// current one. Pictures are decoded only where decode allows; override images replace a column's
// pictures, and placeholders fill decoded cells that come out empty.
QList<ReportDataset::Record> ReportDataset::read(const std::function<bool(const QString &)> &wantImage) const
{
    db::DataSource *source = m_source ? m_source() : nullptr;
    db::Dataset *ds = source ? source->dataset() : nullptr;
    if (!ds)
        throw ReportError(QStringLiteral("%1: sem conjunto de dados").arg(name()).toStdString());
    if (!ds->active())
        ds->open(); // with the SQL it holds; it stays open
    QList<FieldAlias> fields = m_fields;
    // With no aliases set, every column is used under its own name.
    if (fields.isEmpty())
        for (const QString &f : ds->columnNames())
            fields.append({f, f});
    QList<int> indexes;
    QList<bool> decode;
    for (const FieldAlias &f : std::as_const(fields)) {
        const int i = ds->columnIndex(f.field);
        if (i < 0)
            throw ReportError(QStringLiteral("%1: campo '%2' não encontrado").arg(name(), f.field).toStdString());
        indexes << i;
        // A picture is decoded when no filter is given or the filter wants its alias, and no
        // override stands for it; otherwise its cell keeps a null image unless an override fills
        // it.
        decode << ((!wantImage || wantImage(f.alias)) && !m_overrides.contains(f.alias));
    }
    auto record = [&](const std::function<QVariant(int)> &valueOf) {
        Record rec;
        for (int k = 0; k < fields.size(); ++k) {
            const db::Field field = ds->field(indexes[k]);
            Cell cell;
            if (field.type() == db::FieldType::Blob) {
                cell.isImage = true;
                if (const auto o = m_overrides.constFind(fields[k].alias); o != m_overrides.constEnd()) {
                    cell.image = *o;
                } else if (decode[k]) {
                    const QVariant v = valueOf(indexes[k]);
                    if (v.isValid() && !v.isNull())
                        cell.image = ui::decodePicture(v.toByteArray()); // never larger than it prints
                    if (cell.image.isNull())
                        cell.image = m_placeholders.value(fields[k].alias);
                }
            } else {
                const QVariant v = valueOf(indexes[k]);
                cell.value = v;
                // The display text is what the template prints; the value is kept for sums.
                cell.text = field.displayTextOf(v);
                cell.isNumber = field.type() == db::FieldType::Integer || field.type() == db::FieldType::Float;
                cell.isMoney = field.def().currency;
            }
            rec.append({fields[k].alias, cell});
        }
        return rec;
    };
    QList<Record> rows;
    // A cursor on no row gives no record, except while a new record is being inserted.
    if (m_currentOnly) {
        // The record the cursor stands on; the cursor is never moved.
        if (ds->row() >= 0 || ds->state() == db::Dataset::State::Insert)
            rows.append(record([&](int i) { return ds->field(i).value(); }));
    } else {
        // Pictures not read yet are read in a few statements, not one a row.
        QHash<int, QHash<int, QVariant>> pictures;
        // One readDeferred call per picture column that is decoded and still deferred, giving a
        // map from row to value; rows missing from it fall back to valueAt.
        for (int k = 0; k < indexes.size(); ++k)
            if (decode[k] && ds->isDeferred(indexes[k]) && !pictures.contains(indexes[k]))
                pictures.insert(indexes[k], ds->readDeferred(indexes[k]));
        for (int r = 0; r < ds->recordCount(); ++r)
            rows.append(record([&](int i) {
                const auto read = pictures.constFind(i);
                if (read != pictures.constEnd()) {
                    const auto v = read->constFind(r);
                    if (v != read->constEnd())
                        return *v;
                }
                return ds->valueAt(r, i);
            }));
    }
    return rows;
}

// ---------------------------------------------------------------- Report

Report::Report(QObject *parent)
    : QObject(parent), m_doc(std::make_unique<QTextDocument>())
{
}

Report::~Report() = default;

// Example: "Vendas  (março)" becomes "Vendas___março_", then with runs collapsed "Vendas_março_".
void Report::setPdfName(const QString &name)
{
    QString clean;
    for (const QChar c : name.trimmed())
        clean += c.isLetterOrNumber() || c == u'-' || c == u'.' ? c : u'_';
    static const QRegularExpression runs(QStringLiteral("_+"));
    m_pdfName = clean.replace(runs, QStringLiteral("_"));
}

QString Report::proposedPdfName() const
{
    // An explicit name wins, then the configured default file name, then the template's base name
    // with today's date as yyyy-MM-dd.
    if (!m_pdfName.isEmpty())
        return m_pdfName + QStringLiteral(".pdf");
    if (!m_pdf.defaultFileName.isEmpty())
        return m_pdf.defaultFileName;
    return QFileInfo(m_file).completeBaseName() + QLatin1Char('_')
        + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".pdf");
}

// Switches to drawn pages: prepare, pageLayout, pageCount and paint use these in place of the
// template until loadFromFile clears the drawer.
void Report::setDrawnPages(const QPageLayout &layout, int pages, PageDrawer draw)
{
    m_drawnLayout = layout;
    m_drawnPages = pages;
    m_drawer = std::move(draw);
}

void Report::loadFromFile(const QString &path)
{
    // Clears the previous report's name, mark, drawer, variables and images and starts an empty
    // document; datasets added earlier stay. A file that cannot be opened leaves the template
    // empty.
    m_pdfName.clear();
    m_pageMark.clear();
    m_drawer = nullptr;
    m_drawnPages = 0;
    m_file = resolvePath(path);
    m_template.clear();
    m_variables.clear();
    m_images.clear();
    m_doc = std::make_unique<QTextDocument>();
    if (m_file.isEmpty())
        return; // a report of drawn pages has no template
    QFile f(m_file);
    if (f.open(QIODevice::ReadOnly))
        m_template = QString::fromUtf8(f.readAll());
}

void Report::setVariable(const QString &name, const QString &text)
{
    // The same name replaces the earlier text.
    m_variables.insert(name, text);
}

void Report::setImage(const QString &name, const QImage &image)
{
    // A null image makes its tag false in prepare, so a {{#name}} section is skipped.
    m_images.insert(name, image);
}

void Report::addDataset(ReportDataset *dataset)
{
    m_datasets.append(dataset);
}

ReportDataset *Report::dataset(const QString &name) const
{
    // The first dataset with this object name; null entries are skipped.
    for (const auto &d : m_datasets)
        if (d && d->name() == name)
            return d;
    return nullptr;
}

namespace {

// Where a row's content starts and ends on the laid-out document.
struct RowExtent
{
    // Starts at the largest value so the first cell's top replaces it.
    qreal top = std::numeric_limits<qreal>::max();
    qreal bottom = 0;
};

RowExtent rowExtent(QAbstractTextDocumentLayout *layout, const QTextTable *table, int row)
{
    RowExtent e;
    for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(row, c);
        // Skips positions covered by a cell spanning from another row or column, so each cell is
        // measured once, at its own origin.
        if (cell.row() != row || cell.column() != c)
            continue;
        e.top = std::min(e.top, layout->blockBoundingRect(cell.firstCursorPosition().block()).top());
        e.bottom = std::max(e.bottom, layout->blockBoundingRect(cell.lastCursorPosition().block()).bottom());
    }
    return e;
}

// A row whose content does not fit at a page's foot goes whole to the next
// page, and the row before it is stretched down to the foot: an empty
// bordered strip under the page's last row. Where that happens, the strip
// is painted over and the row closed with its own bottom edge.
struct StretchedFoot
{
    int page = 0;
    qreal y = 0; // where the row's bottom edge belongs
    qreal left = 0, right = 0;
    qreal border = 1;
    QBrush brush;
};

// Finds, in a bordered table, each body row that starts on a later page than the previous row
// ends. Example: with 1000-pixel pages, a row ending at 980 followed by one starting at 1004 gives
// a foot on page 0 at 980 plus the cell padding and half the border.
QList<StretchedFoot> stretchedFeet(QAbstractTextDocumentLayout *layout, const QTextTable *table, qreal page)
{
    QList<StretchedFoot> feet;
    const QTextTableFormat format = table->format();
    const int header = std::max(0, format.headerRowCount());
    // There must be a border to draw and at least two rows after the header; header rows are never
    // compared.
    if (format.border() <= 0 || table->rows() <= header + 1)
        return feet;
    RowExtent before = rowExtent(layout, table, header);
    for (int r = header + 1; r < table->rows(); ++r) {
        const RowExtent here = rowExtent(layout, table, r);
        const int pageBefore = int(before.bottom / page);
        if (int(here.top / page) > pageBefore) {
            StretchedFoot f;
            f.page = pageBefore;
            f.border = format.border();
            f.y = before.bottom + format.cellPadding() + f.border / 2;
            // The row's outer edges: its first and last cells' text, their padding and border.
            const qreal edge = format.cellPadding() + f.border;
            f.left = layout->blockBoundingRect(table->cellAt(r - 1, 0).firstCursorPosition().block()).left() - edge;
            f.right = layout->blockBoundingRect(table->cellAt(r - 1, table->columns() - 1).firstCursorPosition().block()).right() + edge;
            f.brush = format.borderBrush().style() == Qt::NoBrush ? QBrush(Qt::darkGray) : format.borderBrush();
            // Kept only when the edge still lies inside that page.
            if (f.y + f.border < (pageBefore + 1) * page)
                feet << f;
        }
        before = here;
    }
    return feet;
}

// The document laid out on pages of this body (again only when the size
// changed: a layout of a long listing is most of its cost). A listing's table
// with its header repeated on every page whose last row ends at a page's foot
// leaves the table's own bottom edge for a page of its own, with nothing on it
// but the repeated header over an empty row: such a table has its borders
// collapsed, which keeps the edge with the row. Only then: collapsed borders
// make a long table's layout several times slower.
// Returns where rows were stretched to a page's foot, to be closed when painted.
QList<StretchedFoot> layOut(QTextDocument &doc, const QSizeF &body)
{
    if (doc.pageSize() != body)
        doc.setPageSize(body);
    const qreal page = body.height();
    // A body with no height has no pages to split into.
    if (page <= 0)
        return {};
    QAbstractTextDocumentLayout *layout = doc.documentLayout();
    // Only tables directly in the root frame are looked at.
    for (QTextFrame *frame : doc.rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table || table->rows() == 0)
            continue;
        QTextTableFormat format = table->format();
        if (format.headerRowCount() <= 0 || format.borderCollapse())
            continue;
        const QTextBlock last = table->cellAt(table->rows() - 1, 0).firstCursorPosition().block();
        const qreal lastRow = layout->blockBoundingRect(last).top();
        const qreal end = layout->frameBoundingRect(table).bottom();
        // The table's bottom lands on a later page than its last row's top, so the edge would sit
        // alone on the next page; collapsing the borders lays the document out again.
        if (int(end / page) != int(lastRow / page)) {
            format.setBorderCollapse(true);
            table->setFormat(format);
        }
    }
    QList<StretchedFoot> feet;
    // Feet are gathered after any collapsing, from the final layout.
    for (QTextFrame *frame : doc.rootFrame()->childFrames())
        if (auto *table = qobject_cast<QTextTable *>(frame))
            feet << stretchedFeet(layout, table, page);
    return feet;
}

} // namespace

void Report::prepare()
{
    namespace mu = kainjow::mustache;
    // The new document replaces m_doc only at the end, so a failed render leaves the previous one
    // in place.
    auto doc = std::make_unique<QTextDocument>();
    if (m_drawer) { // nothing to render: the pages are drawn as they are painted
        m_doc = std::move(doc);
        return;
    }
    // The document's own font and no margin: the page margins come from the page layout.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    doc->setDefaultFont(font);
    doc->setDocumentMargin(0);
    const QSizeF body = bodySize(pageLayout());
    doc->setPageSize(body);

    mu::data context{mu::data::type::object};
    for (auto it = m_variables.cbegin(); it != m_variables.cend(); ++it)
        context.set(it.key().toStdString(), mu::data(it.value().toStdString()));
    for (auto it = m_images.cbegin(); it != m_images.cend(); ++it) {
        if (it.value().isNull()) {
            context.set(it.key().toStdString(), mu::data(false));
            continue;
        }
        const QString url = QStringLiteral("img://var/%1").arg(it.key());
        doc->addResource(QTextDocument::ImageResource, QUrl(url), it.value());
        context.set(it.key().toStdString(), mu::data(url.toStdString()));
    }
    auto tagged = [this](const QString &name) {
        // Matches the name right after {{, optionally after {, #, ^, / or &, as in {{logo}} or
        // {{#logo}}; read uses it to decide which picture columns to decode.
        const QRegularExpression re(QStringLiteral("\\{\\{[{#^/&]?\\s*%1\\s*\\}").arg(QRegularExpression::escape(name)));
        return re.match(m_template).hasMatch();
    };
    // Only the datasets the template names are read (reading opens their sources).
    for (const auto &d : std::as_const(m_datasets)) {
        if (!d)
            continue;
        const QString base = d->name();
        // A dataset counts as used when the template opens {{name}}, {{#name}} or {{^name}}, or
        // refers to name_count, name_sum. or name_by_.
        const QRegularExpression used(
            QStringLiteral("\\{\\{\\s*[#^]?\\s*%1(_count|_sum\\.|_by_|\\s*\\})").arg(QRegularExpression::escape(base)));
        if (!used.match(m_template).hasMatch())
            continue;
        const QList<ReportDataset::Record> records = d->read(tagged);
        int r = 0;
        auto rowData = [&](const ReportDataset::Record &rec) {
            mu::data row{mu::data::type::object};
            for (const auto &[alias, cell] : rec) {
                if (cell.isImage) {
                    if (cell.image.isNull()) {
                        row.set(alias.toStdString(), mu::data(false));
                    } else {
                        const QString url = QStringLiteral("img://%1/%2/%3").arg(base).arg(r).arg(alias);
                        doc->addResource(QTextDocument::ImageResource, QUrl(url), cell.image);
                        row.set(alias.toStdString(), mu::data(url.toStdString()));
                    }
                } else if (cell.text.isEmpty()) {
                    row.set(alias.toStdString(), mu::data(false)); // shows nothing, and {{^field}} holds
                } else {
                    row.set(alias.toStdString(), mu::data(cell.text.toStdString()));
                }
            }
            ++r;
            return row;
        };
        // Sums of the numeric fields of some rows, money shown as money.
        auto sums = [](const QList<const ReportDataset::Record *> &rows) {
            mu::data out{mu::data::type::object};
            if (rows.isEmpty())
                return out;
            // The columns come from the first record: those marked numeric are summed over all the
            // rows by position and keyed by alias.
            for (int k = 0; k < rows.first()->size(); ++k) {
                const ReportDataset::Cell &first = rows.first()->at(k).second;
                if (!first.isNumber)
                    continue;
                double total = 0;
                for (const ReportDataset::Record *rec : rows)
                    total += rec->at(k).second.value.toDouble();
                // Plain numbers show no decimals when whole and two otherwise: 15 stays 15, while
                // 15.5 shows as 15.50 in the locale's notation.
                const QString text = first.isMoney ? db::formatMoney(total)
                                                   : QLocale().toString(total, 'f', std::fmod(total, 1.0) == 0 ? 0 : 2);
                out.set(rows.first()->at(k).first.toStdString(), mu::data(text.toStdString()));
            }
            return out;
        };
        mu::data rows{mu::data::type::list};
        QList<const ReportDataset::Record *> all;
        for (const ReportDataset::Record &rec : records) {
            rows.push_back(rowData(rec));
            all << &rec;
        }
        // Each dataset gives three names: the row list, name_count as text and name_sum.
        context.set(base.toStdString(), rows);
        context.set((base + QStringLiteral("_count")).toStdString(), mu::data(std::to_string(records.size())));
        context.set((base + QStringLiteral("_sum")).toStdString(), sums(all));
        // Groups of consecutive rows, for each field the template groups by.
        const QRegularExpression byRe(QStringLiteral("\\{\\{#\\s*%1_by_(\\w+)\\s*\\}\\}").arg(QRegularExpression::escape(base)));
        // Each {{#name_by_field}} opening in the template builds name_by_field, a list of groups
        // with the field's value, rows, count and sum.
        for (auto m = byRe.globalMatch(m_template); m.hasNext();) {
            const QString field = m.next().captured(1);
            mu::data groups{mu::data::type::list};
            // r restarts so each record's pictures get the same URLs as in the plain list; the
            // resources are added again under those URLs.
            r = 0;
            // Rows are not sorted: a group ends when the field's display text changes, so keys A,
            // A, B, A give three groups of 2, 1 and 1 rows.
            for (qsizetype i = 0; i < records.size();) {
                auto keyOf = [&](qsizetype at) {
                    for (const auto &[alias, cell] : records[at])
                        if (alias == field)
                            return cell.text;
                    // A field the dataset does not have stops the whole report.
                    throw ReportError(QStringLiteral("%1: campo '%2' não encontrado").arg(base, field).toStdString());
                };
                const QString key = keyOf(i);
                QList<const ReportDataset::Record *> members;
                mu::data groupRows{mu::data::type::list};
                for (; i < records.size() && keyOf(i) == key; ++i) {
                    members << &records[i];
                    groupRows.push_back(rowData(records[i]));
                }
                mu::data group{mu::data::type::object};
                group.set(field.toStdString(), mu::data(key.toStdString()));
                group.set("rows", groupRows);
                group.set("count", mu::data(std::to_string(members.size())));
                group.set("sum", sums(members));
                groups.push_back(group);
            }
            context.set((base + QStringLiteral("_by_") + field).toStdString(), groups);
        }
    }
    mu::mustache tmpl(m_template.toStdString());
    // A template that does not parse fails with the template file's name and the parser's message.
    if (!tmpl.is_valid())
        throw ReportError(QStringLiteral("Modelo de relatório inválido (%1): %2")
                              .arg(QFileInfo(m_file).fileName(), QString::fromStdString(tmpl.error_message()))
                              .toStdString());
    const std::string html = tmpl.render(context);
    if (!tmpl.error_message().empty())
        throw ReportError(QString::fromStdString(tmpl.error_message()).toStdString());
    doc->setHtml(QString::fromStdString(html));
    // Laid out here at the default body so the page count is known before painting; paint finds
    // the feet again.
    layOut(*doc, body);
    m_doc = std::move(doc);
}

QPageLayout Report::pageLayout() const
{
    if (m_drawer)
        return m_drawnLayout;
    // Reads data-page-size and data-orientation from the first <html> or <body> tag. Example:
    // <body data-page-size="A5" data-orientation="landscape"> gives A5 landscape with the default
    // margins; an unknown size, or a value not in double quotes, keeps A4 portrait.
    QPageLayout layout = defaultLayout();
    static const QRegularExpression root(QStringLiteral("<\\s*(html|body)\\b([^>]*)>"), QRegularExpression::CaseInsensitiveOption);
    const QString attributes = root.match(m_template).captured(2);
    auto attribute = [&](const char *name) {
        const QRegularExpression re(QStringLiteral("\\b%1\\s*=\\s*\"([^\"]*)\"").arg(QLatin1String(name)),
                                    QRegularExpression::CaseInsensitiveOption);
        return re.match(attributes).captured(1).trimmed().toLower();
    };
    static const QHash<QString, QPageSize::PageSizeId> sizes = {
        {QStringLiteral("a4"), QPageSize::A4}, {QStringLiteral("a5"), QPageSize::A5},
        {QStringLiteral("a3"), QPageSize::A3}, {QStringLiteral("letter"), QPageSize::Letter},
        {QStringLiteral("legal"), QPageSize::Legal}};
    const QString size = attribute("data-page-size");
    if (sizes.contains(size))
        layout.setPageSize(QPageSize(sizes.value(size)));
    if (attribute("data-orientation") == QLatin1String("landscape"))
        layout.setOrientation(QPageLayout::Landscape);
    return layout;
}

int Report::pageCount() const
{
    // For a template, the count of the last layout: prepare's, or paint's for the last device.
    return m_drawer ? m_drawnPages : m_doc->pageCount();
}

QString Report::text() const
{
    // Empty for drawn pages, whose document is never filled.
    return m_doc->toPlainText();
}

void Report::paint(QPagedPaintDevice *device, const std::function<void(int, int)> &progress)
{
    if (m_drawer) {
        // The painter's origin is the printable area's corner: moved back to
        // the sheet's, so that what is drawn in millimetres lands there
        // whatever margins the device keeps.
        const QPageLayout layout = device->pageLayout();
        // Example: at 300 DPI there are 11.81 pixels a millimetre, so 10 mm margins move the
        // painter back about 118 pixels on each axis.
        const double pxPerMm = device->logicalDpiX() / 25.4;
        const QPointF corner = layout.paintRect(QPageLayout::Millimeter).topLeft()
                               - layout.fullRect(QPageLayout::Millimeter).topLeft();
        QPainter painter(device);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int page = 0; page < m_drawnPages; ++page) {
            if (page > 0)
                device->newPage();
            // Each page gets a painter whose state is restored afterwards.
            painter.save();
            painter.translate(-corner * pxPerMm);
            m_drawer(painter, page, pxPerMm);
            painter.restore();
            if (progress)
                progress(page + 1, m_drawnPages);
        }
        return;
    }
    const QSizeF body = bodySize(device->pageLayout());
    // Laid out again for this device's body, which can differ from prepare's when the device's
    // page layout differs; the page count is taken after this.
    const QList<StretchedFoot> feet = layOut(*m_doc, body);
    // Example: a PDF writer at 300 DPI draws 3.125 device pixels for each layout pixel.
    const double scale = device->logicalDpiX() / screenDpi;
    const int pages = m_doc->pageCount();
    QPainter painter(device);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            device->newPage();
        painter.save();
        painter.scale(scale, scale);
        // Each page shows one body-height slice of the long document: shifted up by page × height
        // and clipped to that slice.
        painter.translate(0, -page * body.height());
        const QRectF clip(0, page * body.height(), body.width(), body.height());
        m_doc->drawContents(&painter, clip);
        for (const StretchedFoot &f : feet)
            if (f.page == page) {
                // A white band from just under the row's edge down to the foot hides the stretched
                // strip, reaching three border widths past each side to cover its vertical lines;
                // the row's bottom edge is then drawn at f.y.
                const qreal foot = (page + 1) * body.height();
                painter.fillRect(QRectF(f.left - 3 * f.border, f.y + f.border / 2, f.right - f.left + 6 * f.border, foot - f.y),
                                 Qt::white);
                painter.fillRect(QRectF(f.left, f.y - f.border / 2, f.right - f.left, f.border), f.brush);
            }
        painter.restore();
        painter.save();
        painter.scale(scale, scale);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(10);
        painter.setFont(font);
        // The page number, right-aligned in the strip 8 pixels below the body.
        painter.drawText(QRectF(0, body.height() + 8, body.width(), footerHeight - 8), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("Página %1 de %2").arg(page + 1).arg(pages));
        // An optional mark at the left of the same strip, in bold dark red.
        if (!m_pageMark.isEmpty()) {
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(QColor(0xb7, 0x1c, 0x1c));
            painter.drawText(QRectF(0, body.height() + 8, body.width(), footerHeight - 8), Qt::AlignLeft | Qt::AlignVCenter,
                             m_pageMark);
        }
        painter.restore();
        if (progress)
            progress(page + 1, pages);
    }
}

int Report::showPreview()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(pageLayout());
    QPrintPreviewDialog preview(&printer);
    preview.setObjectName(QStringLiteral("frxPreview"));
    preview.setWindowTitle(QStringLiteral("Visualizar Impressão"));
    // The dialog calls paint whenever it needs the pages again.
    connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [this](QPrinter *p) { paint(p); });
    if (QToolBar *bar = preview.findChild<QToolBar *>()) {
        // Printing from the keyboard: Ctrl+P as everywhere, Esc closes.
        const QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
        for (QAction *a : bar->actions())
            if (a->text() == print) {
                a->setObjectName(QStringLiteral("print"));
                a->setShortcut(QKeySequence::Print);
                a->setToolTip(QStringLiteral("%1 (%2)").arg(print, QKeySequence(QKeySequence::Print).toString(QKeySequence::NativeText)));
            }
        bar->addSeparator();
        QAction *pdf = bar->addAction(QStringLiteral("Exportar PDF"));
        pdf->setObjectName(QStringLiteral("exportPdf"));
        pdf->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
        pdf->setToolTip(QStringLiteral("Exportar PDF (Ctrl+E)"));
        connect(pdf, &QAction::triggered, &preview, [this, &preview] {
            ui::guarded([this, &preview] {
                // The folder last exported to in this session; at first the person's
                // documents folder (their home when they have none).
                static QString lastFolder;
                // lastFolder is static, so every preview in the process shares it; a relative
                // suggested name is put in that folder.
                QString suggested = proposedPdfName();
                if (QFileInfo(suggested).isRelative()) {
                    QString folder = lastFolder;
                    // A remembered folder that no longer exists falls back to documents, then to
                    // home.
                    if (folder.isEmpty() || !QDir(folder).exists()) {
                        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
                        folder = !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
                    }
                    suggested = QDir(folder).filePath(suggested);
                }
                const QString file = ui::chooseSaveFile(&preview, QStringLiteral("Exportar PDF"), suggested,
                                                        QStringLiteral("PDF (*.pdf)"), m_pdf.overwritePrompt);
                if (file.isEmpty())
                    return;
                lastFolder = QFileInfo(file).absolutePath();
                std::unique_ptr<QProgressDialog> shown;
                // The dialog appears only when the settings ask for it; each progress call resets
                // its range.
                if (m_pdf.showProgress) {
                    shown = std::make_unique<QProgressDialog>(QStringLiteral("Exportando PDF..."), QString(), 0,
                                                              pageCount(), &preview);
                    shown->setWindowModality(Qt::WindowModal);
                    shown->setMinimumDuration(0);
                }
                exportPdf(file, [&shown](int done, int all) {
                    if (shown) {
                        shown->setMaximum(all);
                        shown->setValue(done);
                    }
                });
                // Closed before the message is shown.
                shown.reset();
                // Where the file went, said as the CSV export says it.
                ui::showMessage(QStringLiteral("PDF gravado em %1").arg(QDir::toNativeSeparators(file)));
            });
        });
    }
    preview.resize(900, 700);
    return ui::showModal(&preview);
}

void Report::exportPdf(const QString &file, const std::function<void(int, int)> &progress)
{
    QByteArray pdf;
    {
        // The writer lives in this block: destroying it finishes the PDF into the buffer before it
        // is stamped.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
        writer.setResolution(300);
        writer.setCreator(m_pdf.author);
        writer.setTitle(m_pdf.title.isEmpty() ? QFileInfo(m_file).completeBaseName() : m_pdf.title);
        writer.setPageLayout(pageLayout());
        paint(&writer, progress);
    }
    PdfExport settings = m_pdf;
    // The same fallback title as the writer's, for the Info dictionary.
    if (settings.title.isEmpty())
        settings.title = QFileInfo(m_file).completeBaseName();
    stampPdf(pdf, settings);
    // All or nothing: the file appears only when every byte was written.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size() || !out.commit())
        throw ReportError(
            QStringLiteral("Não foi possível gravar o PDF em %1: %2").arg(file, out.errorString()).toStdString());
}

} // namespace report
