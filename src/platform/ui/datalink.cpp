/*
 * Binds a control's callbacks to the dataset behind a data source: a new source or a swapped
 * dataset leads to rebind, which reconnects the dataset's signals, and changes there call refresh,
 * which runs onRefresh when set. The field is found by name on each call.
 */
#include "ui/datalink.h"

namespace ui {

DataLink::DataLink(QObject *owner)
    : QObject(owner)
{
}

void DataLink::setDataSource(db::DataSource *source)
{
    // Drops the old source's connections so that its dataset swaps no longer rebind this link.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source)
        connect(source, &db::DataSource::datasetChanged, this, &DataLink::rebind);
    rebind();
}

void DataLink::setDataField(const QString &field)
{
    m_field = field;
    refresh();
}

void DataLink::rebind()
{
    // Old connections go first; otherwise the old dataset, or the same one twice, would keep
    // calling refresh.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_dataset = dataset();
    if (db::Dataset *ds = m_dataset) {
        m_connections << connect(ds, &db::Dataset::currentChanged, this, &DataLink::refresh)
                      << connect(ds, &db::Dataset::rowsReset, this, &DataLink::refresh)
                      << connect(ds, &db::Dataset::stateChanged, this, &DataLink::refresh)
                      << connect(ds, &db::Dataset::fieldChanged, this, [this](int index) {
                             // Only a change in the bound field's column shows it again.
                             if (field().index() == index)
                                 refresh();
                         })
                      << connect(ds, &db::Dataset::updateRecord, this, [this] {
                             // Without a bound field, there is nothing to write.
                             if (onUpdateRecord && field().isValid())
                                 onUpdateRecord();
                         });
    }
    refresh();
}

void DataLink::refresh()
{
    if (onRefresh)
        onRefresh();
}

bool DataLink::active() const
{
    const db::Dataset *ds = dataset();
    return ds && ds->active();
}

bool DataLink::editing() const
{
    const db::Dataset *ds = dataset();
    return ds && (ds->state() == db::Dataset::State::Insert || ds->state() == db::Dataset::State::Edit);
}

db::Field DataLink::field() const
{
    db::Dataset *ds = dataset();
    if (!ds || !ds->active() || m_field.isEmpty())
        return {};
    return ds->findField(m_field);
}

} // namespace ui
