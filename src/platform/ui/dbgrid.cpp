/*
 * Shows a dataset as a table and keeps the view's current row and the dataset's cursor in step.
 * DatasetModel follows a DataSource: each time the source reports a new dataset, rebind drops the
 * old dataset's connections, listens for row resets, field changes and state changes on the new
 * one, and resets the model so the shown columns are worked out again. DBGrid owns that model,
 * paints cells through a delegate that lets a hook recolour them, moves the dataset when the user
 * picks a row and moves the selection when the dataset moves, with m_syncing stopping each
 * direction from echoing back into the other. Typed cell text reaches the dataset's field through
 * setData, only while the dataset edits or inserts that row.
 */
#include "ui/dbgrid.h"

#include "ui/messages.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace ui {

// ---------------------------------------------------------------- DatasetModel

DatasetModel::DatasetModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

// Every connection from the old source to this model is removed, so a source no longer used cannot
// rebind it later. rebind still runs with a null source, which leaves the model empty.
void DatasetModel::setDataSource(db::DataSource *source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source)
        connect(source, &db::DataSource::datasetChanged, this, &DatasetModel::rebind);
    rebind();
}

// The reset makes the new list take effect at once, whether or not a dataset is active.
void DatasetModel::setColumns(const QList<GridColumn> &columns)
{
    m_columns = columns;
    reset();
}

// Connections are kept as handles so those to the previous dataset can be dropped even though
// m_dataset is about to point at another one.
void DatasetModel::rebind()
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_dataset = dataset();
    if (db::Dataset *ds = m_dataset) {
        m_connections << connect(ds, &db::Dataset::rowsReset, this, &DatasetModel::reset)
                      << connect(ds, &db::Dataset::fieldChanged, this, [this] {
                             // The row being edited shows what is typed.
                             if (const db::Dataset *d = m_dataset; d && d->row() >= 0 && d->row() < rowCount())
                                 Q_EMIT dataChanged(index(d->row(), 0), index(d->row(), columnCount() - 1));
                         })
                      << connect(ds, &db::Dataset::stateChanged, this, [this] {
                             // data shows the edit buffer or the stored record depending on the
                             // state, so entering or leaving Edit must repaint the cursor's row.
                             if (const db::Dataset *d = m_dataset; d && d->row() >= 0 && d->row() < rowCount())
                                 Q_EMIT dataChanged(index(d->row(), 0), index(d->row(), columnCount() - 1));
                         });
    }
    reset();
}

// Falls back in this order: configured columns when there is no active dataset, configured columns
// when any are set, and otherwise one untitled, left-aligned column per field in fieldNames order,
// so the header shows the field's name.
QList<GridColumn> DatasetModel::effectiveColumns() const
{
    const db::Dataset *ds = m_dataset;
    if (!ds || !ds->active())
        return m_columns;
    if (!m_columns.isEmpty())
        return m_columns;
    QList<GridColumn> all;
    for (const QString &name : ds->fieldNames())
        all << GridColumn{name, {}, 0, Qt::AlignLeft | Qt::AlignVCenter};
    return all;
}

// m_shown only changes between begin and end of the reset, so attached views never see a column
// count that differs from the one they were last told.
void DatasetModel::reset()
{
    beginResetModel();
    m_shown = effectiveColumns();
    endResetModel();
}

// Out-of-range columns and a missing dataset give -1 here; otherwise the result is whatever the
// dataset returns for the column's field name.
int DatasetModel::fieldIndex(int column) const
{
    const db::Dataset *ds = m_dataset;
    if (!ds || column < 0 || column >= m_shown.size())
        return -1;
    return ds->fieldIndex(m_shown.at(column).field);
}

// An inactive dataset reads as an empty table, whatever its record count.
int DatasetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    const db::Dataset *ds = m_dataset;
    return ds && ds->active() ? ds->recordCount() : 0;
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    db::Dataset *ds = m_dataset;
    if (!index.isValid() || !ds || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const int f = fieldIndex(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        if (f < 0)
            return {};
        const db::Field field = ds->field(f);
        const bool editingRow = index.row() == ds->row() && ds->state() == db::Dataset::State::Edit;
        // Only in Edit state, and only on the cursor's row, the text comes from the field's
        // storedValue, so what is typed shows before it is posted; every other cell reads the
        // stored record at its row.
        return field.displayTextOf(editingRow ? field.storedValue() : ds->storedAt(index.row(), f));
    }
    case Qt::EditRole:
        // The row is not consulted here: the field's edit text belongs to the dataset's current
        // record, which is the only row flags lets be edited.
        return f < 0 ? QVariant() : QVariant(ds->field(f).editText());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_shown.at(index.column()).alignment);
    default:
        return {};
    }
}

// Vertical sections and out-of-range ones fall back to the base class; a horizontal section shows
// its title, or the field's name when the title is empty.
QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical || section < 0 || section >= m_shown.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) {
        const GridColumn &c = m_shown.at(section);
        return c.title.isEmpty() ? c.field : c.title;
    }
    return {};
}

// All three must hold: the column's field is listed as editable, the cell is on the cursor's row,
// and the dataset is editing or inserting. With "price" editable and the dataset in Edit at row 3,
// the price cell of row 3 is editable and that of row 4 is not.
Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const db::Dataset *ds = m_dataset;
    if (index.isValid() && ds && index.column() < m_shown.size() && m_editable.contains(m_shown.at(index.column()).field)
        && index.row() == ds->row()
        && (ds->state() == db::Dataset::State::Edit || ds->state() == db::Dataset::State::Insert))
        f |= Qt::ItemIsEditable;
    return f;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    db::Dataset *ds = m_dataset;
    // flags is checked again so a value arriving after the row stopped being edited is refused.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) || !ds)
        return false;
    const int f = fieldIndex(index.column());
    if (f < 0)
        return false;
    try {
        ds->field(f).setEditText(value.toString());
    } catch (const db::DbError &e) {
        ui::errorBox(e.message());
        return false;
    }
    Q_EMIT dataChanged(index, index);
    return true;
}

// ---------------------------------------------------------------- DBGrid

namespace {

// Without a hook, cells are painted as usual. With one, the hook gets colours that already reflect
// selection, may change them, and the result is forced into the palette.
class HookDelegate : public QStyledItemDelegate
{
public:
    explicit HookDelegate(DBGrid *grid)
        : QStyledItemDelegate(grid), m_grid(grid)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!m_grid->paintHook()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const bool selected = opt.state & QStyle::State_Selected;
        CellStyle style{selected ? opt.palette.highlight().color() : opt.palette.base().color(),
                        selected ? opt.palette.highlightedText().color() : opt.palette.text().color(), opt.font};
        const DatasetModel *model = m_grid->datasetModel();
        const int f = model->fieldIndex(index.column());
        // The name comes from the configured columns; with none configured it is empty, so the
        // header text is passed instead. With no columns set and fields "id" and "name", column
        // 1's hook call receives "name".
        const QString field = f >= 0 ? model->columns().value(index.column()).field : QString();
        m_grid->paintHook()(style, index.row(), field.isEmpty() ? model->headerData(index.column(), Qt::Horizontal).toString() : field,
                            selected);
        // Highlight and HighlightedText are overwritten too, or a selected cell would be drawn in
        // the palette's highlight over the hook's background.
        painter->fillRect(opt.rect, style.background);
        opt.palette.setColor(QPalette::Text, style.text);
        opt.palette.setColor(QPalette::HighlightedText, style.text);
        opt.palette.setBrush(QPalette::Highlight, style.background);
        opt.backgroundBrush = style.background;
        opt.font = style.font;
        QStyledItemDelegate::paint(painter, opt, index);
    }

private:
    DBGrid *m_grid;
};

} // namespace

// The grid starts read-only: no edit triggers, one whole row selected at a time.
DBGrid::DBGrid(QWidget *parent)
    : QTableView(parent), m_model(new DatasetModel(this))
{
    setModel(m_model);
    setItemDelegate(new HookDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setStretchLastSection(true);

    // A row picked in the view moves the dataset. m_syncing makes followCursor, reached when the
    // dataset reports its move, return early instead of selecting again. If moveTo throws, the
    // flag is cleared, the selection is put back on the dataset's row and the exception goes on to
    // the caller.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        if (m_syncing || !current.isValid())
            return;
        if (db::Dataset *ds = dataset(); ds && ds->active() && ds->row() != current.row()) {
            m_syncing = true;
            try {
                ds->moveTo(current.row());
            } catch (...) {
                m_syncing = false;
                followCursor();
                throw;
            }
            m_syncing = false;
        }
    });
    // A reset loses column widths and the current index, so both are restored.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyWidths();
        followCursor();
    });
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex &) { Q_EMIT rowDoubleClicked(); });
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The hit test runs before the base handler, which on a row emits doubleClicked and so
    // rowDoubleClicked through the constructor's connection; emitting here only off the rows
    // avoids telling one double-click twice.
    const bool onRow = indexAt(event->pos()).isValid();
    QTableView::mouseDoubleClickEvent(event);
    if (!onRow)
        Q_EMIT rowDoubleClicked();
}

void DBGrid::pickFrom(QWidget *search)
{
    m_search = search;
    // Only keys of the latest m_search are handled; a widget passed earlier stays filtered but its
    // keys go on unhandled.
    search->installEventFilter(this);
}

bool DBGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const db::Dataset *ds = dataset();
        // Down or Tab with no modifiers moves focus into a non-empty list; the current index
        // becomes the dataset's row, or row 0 when the cursor is at -1. The key is consumed so the
        // search widget does not also act on it.
        if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Tab) && key->modifiers() == Qt::NoModifier && ds
            && ds->active() && ds->recordCount() > 0) {
            setFocus(Qt::TabFocusReason);
            if (!currentIndex().isValid())
                setCurrentIndex(m_model->index(std::max(ds->row(), 0), 0));
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    // Enter is left alone while a cell is open so it closes the editor. Enter with no current row
    // is consumed without a signal.
    if (m_search && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState) {
        if (currentIndex().isValid())
            Q_EMIT rowDoubleClicked();
        event->accept();
        return;
    }
    // Up on the first row goes back to the text.
    if (m_search && event->key() == Qt::Key_Up && event->modifiers() == Qt::NoModifier && currentIndex().row() <= 0) {
        m_search->setFocus(Qt::BacktabFocusReason);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DBGrid::setReadOnly(bool on)
{
    m_readOnly = on;
    // Triggers only let the view try to open a cell; flags still decides whether one opens.
    setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                       : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
}

void DBGrid::setEditableFields(const QStringList &fields)
{
    m_model->setEditableFields(fields);
}

void DBGrid::editField(const QString &field)
{
    const db::Dataset *ds = dataset();
    if (!ds || ds->row() < 0)
        return;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        // Fields are matched against the configured columns, so a grid showing the dataset's own
        // fields without configured ones opens nothing.
        if (m_model->columns().value(c).field != field)
            continue;
        const QModelIndex index = m_model->index(ds->row(), c);
        m_positioning = true; // arriving at the cell is no leaving of another
        setCurrentIndex(index);
        m_positioning = false;
        // The view opens no editor unless flags marks the cell editable.
        edit(index);
        return;
    }
}

void DBGrid::commitEdit()
{
    // Nothing is done unless a cell is being edited.
    if (state() != QAbstractItemView::EditingState)
        return;
    // The open cell's editor is the viewport's visible child.
    for (QWidget *w : viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (w->isVisible()) {
            commitData(w);
            closeEditor(w, QAbstractItemDelegate::NoHint);
            return;
        }
    }
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Moving within one column, say down a row, emits nothing; the field named is that of the
    // configured column left.
    if (!m_positioning && previous.isValid() && current.column() != previous.column())
        Q_EMIT columnLeft(m_model->columns().value(previous.column()).field);
}

void DBGrid::setDataSource(db::DataSource *source)
{
    m_model->setDataSource(source);
    if (db::Dataset *ds = dataset())
        connect(ds, &db::Dataset::currentChanged, this, &DBGrid::followCursor, Qt::UniqueConnection);
    followCursor();
}

void DBGrid::setColumns(const QList<GridColumn> &columns)
{
    m_model->setColumns(columns);
}

void DBGrid::applyWidths()
{
    const QList<GridColumn> &columns = m_model->columns();
    // A width of 0 leaves the column to the view, and only columns actually shown are sized.
    for (int i = 0; i < columns.size() && i < m_model->columnCount(); ++i)
        if (columns[i].width > 0)
            setColumnWidth(i, columns[i].width);
}

void DBGrid::followCursor()
{
    // m_syncing is set around the selection change so the row-change handler does not move the
    // dataset back. With the current cell in column 2 and the dataset moving to row 5, cell (5, 2)
    // becomes current and its whole row selected; an inactive dataset or a cursor outside the rows
    // clears the selection.
    if (m_syncing)
        return;
    const db::Dataset *ds = dataset();
    m_syncing = true;
    if (ds && ds->active() && ds->row() >= 0 && ds->row() < m_model->rowCount()) {
        const QModelIndex index = m_model->index(ds->row(), std::max(0, currentIndex().column()));
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    } else {
        selectionModel()->clearSelection();
    }
    m_syncing = false;
}

} // namespace ui
