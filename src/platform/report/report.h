#pragma once

#include "db/dataset.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QStringList>
#include <QTextDocument>
#include <functional>
#include <memory>
#include <stdexcept>

class QPagedPaintDevice;
class QPainter;

namespace report {

class ReportError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A path whose folders and file are matched without regard to case
// (".../Report/X.FR3" reaches ".../report/x.fr3"); the path itself when
// nothing matches.
QString resolvePath(const QString &path);

// A data source as templates see it: under a name, with all its fields or a
// subset (each under its own name or an alias), every row or only the current one.
class ReportDataset : public QObject
{
    Q_OBJECT
public:
    struct FieldAlias
    {
        QString field;
        QString alias;
    };
    // The source is looked up when the report reads it (the modules that own
    // the data sources may be made after the report module).
    ReportDataset(const QString &name, std::function<db::DataSource *()> source, QObject *parent = nullptr);
    QString name() const { return objectName(); }
    db::DataSource *dataSource() const { return m_source(); }
    void setFields(const QList<FieldAlias> &fields) { m_fields = fields; }
    void setCurrentRecordOnly(bool on) { m_currentOnly = on; }
    bool currentRecordOnly() const { return m_currentOnly; }
    // What a picture field shows when it holds no picture.
    void setPlaceholderImage(const QString &alias, const QImage &image) { m_placeholders.insert(alias, image); }
    // A picture printed in place of the field's own, whatever it holds (a
    // person's photo they did not allow to be printed); until cleared.
    void setImageOverride(const QString &alias, const QImage &image) { m_overrides.insert(alias, image); }
    void clearImageOverrides() { m_overrides.clear(); }

    struct Cell
    {
        QString text;   // the field's display text
        QImage image;   // for picture fields
        QVariant value; // the value itself (sums)
        bool isImage = false;
        bool isNumber = false;
        bool isMoney = false;
    };
    using Record = QList<QPair<QString, Cell>>;
    // Opens a closed source with the SQL it holds (and leaves it open), then
    // yields its rows in the source's order without moving its cursor. Every
    // column of the source is there (also those its screens do not declare),
    // unless a field subset was set. Pictures are decoded only for the aliases
    // wantImage accepts (all when it is empty).
    QList<Record> read(const std::function<bool(const QString &)> &wantImage = {}) const;

private:
    std::function<db::DataSource *()> m_source;
    QList<FieldAlias> m_fields;
    QHash<QString, QImage> m_placeholders;
    QHash<QString, QImage> m_overrides;
    bool m_currentOnly = false;
};

// PDF export settings.
struct PdfExport
{
    QString defaultFileName;
    QString author;
    QString subject;
    QString title;
    bool openAfterExport = false;
    bool overwritePrompt = false;
    bool showProgress = true;
};

// The report object: one template at a time (HTML with mustache tags, our
// own format), named text variables, the report datasets it may read, pages
// with "Página N de M", a modal preview that prints and exports to PDF.
//
// Besides each dataset D's rows ({{#D}}...{{/D}}), a template can use
// {{D_count}}, {{D_sum.FIELD}} (money fields as "R$ 1.234,50") and groups of
// consecutive rows with the same FIELD: {{#D_by_FIELD}} {{FIELD}} {{count}}
// {{sum.X}} {{#rows}}...{{/rows}} {{/D_by_FIELD}}. The root element may carry
// data-page-size="A4|A5|Letter|Legal" and data-orientation="portrait|landscape".
class Report : public QObject
{
    Q_OBJECT
public:
    explicit Report(QObject *parent = nullptr);
    ~Report() override;

    // Clears everything (template, variables, pages), then reads the file.
    // A missing file leaves an empty report and is no error.
    void loadFromFile(const QString &path);
    QString fileName() const { return m_file; }
    bool hasTemplate() const { return !m_template.isEmpty(); }
    void setVariable(const QString &name, const QString &text);
    QString variable(const QString &name) const { return m_variables.value(name); }
    // A picture the template shows as <img src="{{name}}"/> ({{#name}}…{{/name}}
    // holds only when it is not empty). Cleared by loadFromFile.
    void setImage(const QString &name, const QImage &image);
    QStringList variableNames() const { return m_variables.keys(); }

    // The datasets every template may read.
    void addDataset(ReportDataset *dataset);
    ReportDataset *dataset(const QString &name) const;

    // Builds the pages; throws ReportError for a template it cannot read.
    void prepare();
    int pageCount() const;
    QString text() const; // the prepared pages' text, for checks
    QTextDocument *document() const { return m_doc.get(); }

    // Modal preview (through ui::showModal) with printing and PDF export.
    int showPreview();
    // Writes the whole file or nothing (a full disk leaves no cut file); throws ReportError.
    void exportPdf(const QString &file, const std::function<void(int, int)> &progress = {});
    // The page as the template asks for it.
    QPageLayout pageLayout() const;
    PdfExport &pdfSettings() { return m_pdf; }
    // The name the PDF export proposes for this print: its kind and subject,
    // for example "ficha_ANA CAROLINA_2026-12-13" (".pdf" added; blanks and
    // characters a file name cannot hold become "_"). Cleared by loadFromFile;
    // without it, the template's name and today's date.
    void setPdfName(const QString &name);
    QString proposedPdfName() const;
    // A short text printed at the foot of every page, left of the page
    // number, in red ("PROVISÓRIO: ..."). Cleared by loadFromFile.
    void setPageMark(const QString &text) { m_pageMark = text; }
    QString pageMark() const { return m_pageMark; }

    // A report whose pages are drawn by code (cards, labels) instead of a
    // template, on a sheet of this layout: page n of pages is drawn by draw on
    // a painter in device pixels whose origin is the sheet's top-left corner
    // (pxPerMm converts). Preview, printing and PDF export as for a template.
    // loadFromFile clears it.
    using PageDrawer = std::function<void(QPainter &painter, int page, double pxPerMm)>;
    void setDrawnPages(const QPageLayout &layout, int pages, PageDrawer draw);

    // Paints the prepared pages on a printer or PDF writer in the device's own
    // page layout (the person may have changed it in the preview), telling
    // progress (pages done, pages in all) as it goes.
    void paint(QPagedPaintDevice *device, const std::function<void(int, int)> &progress = {});

private:
    QString m_file;
    QString m_template;
    QHash<QString, QString> m_variables;
    QHash<QString, QImage> m_images;
    QList<QPointer<ReportDataset>> m_datasets;
    std::unique_ptr<QTextDocument> m_doc;
    PdfExport m_pdf;
    QString m_pdfName;
    QString m_pageMark;
    PageDrawer m_drawer;
    int m_drawnPages = 0;
    QPageLayout m_drawnLayout;
};

} // namespace report
