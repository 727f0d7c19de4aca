#pragma once

#include "db/dataset.h"

#include <QObject>
#include <QPointer>
#include <functional>

namespace ui {

// Ties a control to one field of the dataset behind a data source and tells
// the control when to show the field again and when to write what it holds.
class DataLink : public QObject
{
    Q_OBJECT
public:
    explicit DataLink(QObject *owner);

    void setDataSource(db::DataSource *source);
    db::DataSource *dataSource() const { return m_source; }
    void setDataField(const QString &field);
    QString dataField() const { return m_field; }

    db::Dataset *dataset() const { return m_source ? m_source->dataset() : nullptr; }
    bool active() const;  // the dataset is open
    bool editing() const; // inserting or editing
    // The bound field, invalid when the dataset is closed or has no such field.
    db::Field field() const;

    std::function<void()> onRefresh;      // show the field again
    std::function<void()> onUpdateRecord; // write what the control still holds (may throw)

private:
    void rebind();
    void refresh();

    QPointer<db::DataSource> m_source;
    QPointer<db::Dataset> m_dataset;
    QString m_field;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace ui
