#pragma once

#include "db/dataset.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QTableView>
#include <functional>

namespace ui {

struct GridColumn
{
    QString field;
    QString title; // the field's name when empty
    int width = 0; // pixels; 0 leaves it to the view
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// The rows of a dataset as a table model: one row per visible record, one
// column per grid column, texts as the fields display them.
class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DatasetModel(QObject *parent = nullptr);
    void setDataSource(db::DataSource *source);
    db::Dataset *dataset() const { return m_source ? m_source->dataset() : nullptr; }
    void setColumns(const QList<GridColumn> &columns);
    const QList<GridColumn> &columns() const { return m_columns; }
    // The field index in the dataset of a model column; -1 when it has none.
    int fieldIndex(int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Cells of these fields take typed text while their row is being edited;
    // a value the field refuses is told and not written.
    void setEditableFields(const QStringList &fields) { m_editable = fields; }
    const QStringList &editableFields() const { return m_editable; }
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    void rebind();
    void reset();
    QList<GridColumn> effectiveColumns() const;

    QPointer<db::DataSource> m_source;
    QPointer<db::Dataset> m_dataset;
    QList<GridColumn> m_columns;   // as configured
    QList<GridColumn> m_shown;     // what the model shows now
    QStringList m_editable;
    QList<QMetaObject::Connection> m_connections;
};

// How a cell is painted; a grid's paint hook may change it.
struct CellStyle
{
    QColor background;
    QColor text;
    QFont font;
};

// A grid over a dataset. The selected row and the dataset's cursor move together.
class DBGrid : public QTableView
{
    Q_OBJECT
public:
    using PaintHook = std::function<void(CellStyle &style, int row, const QString &field, bool selected)>;

    explicit DBGrid(QWidget *parent = nullptr);
    void setDataSource(db::DataSource *source);
    db::Dataset *dataset() const { return m_model->dataset(); }
    void setColumns(const QList<GridColumn> &columns);
    DatasetModel *datasetModel() const { return m_model; }
    // A grid that is not read-only lets the editable fields' cells be typed
    // into (double-click, F2 or typing) while the dataset edits their row.
    void setReadOnly(bool on);
    bool isReadOnly() const { return m_readOnly; }
    // Called for every cell before it is painted.
    void setPaintHook(PaintHook hook) { m_hook = std::move(hook); }
    const PaintHook &paintHook() const { return m_hook; }
    void setEditableFields(const QStringList &fields);
    // Opens the cell of that field on the current row for typing.
    void editField(const QString &field);
    // An open cell gives what it holds to its row and closes (nothing when none is open).
    void commitEdit();
    // A search's result list: Down or Tab in `search` moves into the list (its
    // first row when none is current), the arrows move, and Enter on a row is
    // told as rowDoubleClicked, the same pick as the mouse's.
    void pickFrom(QWidget *search);

Q_SIGNALS:
    void rowDoubleClicked();
    // The current cell moved off a column (the field it showed).
    void columnLeft(const QString &field);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    // A double-click anywhere on the grid, on a row or not, is told.
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyWidths();
    void followCursor();

    DatasetModel *m_model;
    PaintHook m_hook;
    bool m_readOnly = true;
    bool m_syncing = false;
    bool m_positioning = false;
    QPointer<QWidget> m_search; // pickFrom's search field
};

} // namespace ui
