#pragma once

#include "db/connection.h"
#include "db/deferredblobs.h"
#include "db/editmask.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QHash>
#include <QSet>
#include <QVariant>
#include <list>
#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

namespace db {

class Dataset;
class DataSource;

enum class FieldType { Unknown, Integer, Float, String, Memo, Date, DateTime, Time, Blob };

// A declared field. Type and size come from the result when left unset.
struct FieldDef
{
    QString name;
    QString mask;          // classic edit mask, e.g. "!99/99/9999;1;_"
    bool required = false; // mirrors NOT NULL; not checked here, the server refuses
    bool readOnly = false;
    bool currency = false; // shown as "R$ 1.234,50"
    bool pastDates = false; // a date typed with two year digits is the latest such year not after today
    FieldType type = FieldType::Unknown;
    int size = 0;

    FieldDef(QString n = {}) // NOLINT: a bare name is a field with defaults
        : name(std::move(n))
    {
    }
    FieldDef &withMask(const QString &m) { mask = m; return *this; }
    FieldDef &asRequired() { required = true; return *this; }
    FieldDef &asReadOnly() { readOnly = true; return *this; }
    FieldDef &asCurrency() { currency = true; return *this; }
    FieldDef &inPast() { pastDates = true; return *this; }
    FieldDef &ofType(FieldType t, int s = 0) { type = t; size = s; return *this; }
};

// A handle on one field of a dataset; reads and writes the current row (or
// the row being edited).
class Field
{
public:
    Field() = default;
    Field(Dataset *dataset, int index)
        : m_dataset(dataset), m_index(index)
    {
    }

    bool isValid() const { return m_dataset && m_index >= 0; }
    int index() const { return m_index; }
    Dataset *dataset() const { return m_dataset; }
    QString name() const;
    FieldType type() const;
    int size() const;
    const FieldDef &def() const;
    const EditMask &mask() const;
    bool readOnly() const;

    QVariant value() const;
    // As value(), but a picture not read yet stays unread (a DeferredBlob):
    // for what only needs to know that there is one.
    QVariant storedValue() const;
    void setValue(const QVariant &value);
    void clear() { setValue({}); }
    bool isNull() const;

    QString asString() const;
    qlonglong asInteger() const;
    double asFloat() const;
    QDate asDate() const;
    QByteArray asBytes() const;

    // What a grid or a label shows: dates dd/mm/yyyy, money "R$ 1.234,50".
    QString displayText() const;
    // What an edit control holds while editing (fitted to the mask).
    QString editText() const;
    // Parses typed text by the field's type and mask; throws DbError when it
    // is not a valid value. Empty text (or a mask with nothing filled) is null.
    void setEditText(const QString &text);

    // The same texts for any value of this field.
    QString displayTextOf(const QVariant &value) const;
    QString editTextOf(const QVariant &value) const;

private:
    Dataset *m_dataset = nullptr;
    int m_index = -1;
};

// One named, shared, in-memory result with a cursor: a table (all rows of one
// table) or a query (the rows of its SQL). Writes go to one update table, at
// once or when applied (cached updates).
class Dataset : public QObject
{
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Insert, Edit };
    enum class UpdateMode { ByKey, AllValues };
    enum LocateOption { NoLocateOptions = 0, CaseInsensitive = 1, PartialKey = 2 };
    Q_DECLARE_FLAGS(LocateOptions, LocateOption)

    Dataset(const QString &name, Connection *connection, QObject *parent = nullptr);
    ~Dataset() override;

    // Definition.
    QString name() const { return objectName(); }
    Connection *connection() const { return m_connection; }
    void setConnection(Connection *c) { m_connection = c; }
    void setTableName(const QString &table); // a table dataset
    QString tableName() const { return m_table; }
    QStringList &sql() { return m_sql; }     // a query dataset: close, clear, add lines, open
    const QStringList &sql() const { return m_sql; }
    QString sqlText() const;
    Params &params() { return m_params; }
    void setParam(const QString &name, const QVariant &value) { m_params.insert(name, value); }
    void setFieldDefs(const QList<FieldDef> &defs);
    const QList<FieldDef> &fieldDefs() const { return m_declared; }
    void setUpdateTable(const QString &table) { m_updateTable = table; }
    void setKeyFields(const QString &fields) { m_keyFields = fields.split(u';', Qt::SkipEmptyParts); }
    void setUpdateMode(UpdateMode mode) { m_updateMode = mode; }
    UpdateMode updateMode() const { return m_updateMode; }
    void setCachedUpdates(bool on) { m_cached = on; }
    bool cachedUpdates() const { return m_cached; }
    // Rows whose detailFields equal the master's current masterFields ("a;b").
    void setMasterLink(DataSource *master, const QString &masterFields, const QString &detailFields);
    void setLinkedFields(const QString &detailFields); // a link without master: filters nothing
    DataSource *masterSource() const { return m_master; }
    QString linkedFields() const { return m_detailFields.join(u';'); }
    // Pictures (BLOB columns that can be read again by their row's key) are
    // left out of the fetch and read one at a time, the first time each is
    // asked for; the last few read are kept.
    void setDeferBlobs(bool on) { m_deferBlobs = on; }
    bool deferBlobs() const { return m_deferBlobs; }
    bool isDeferred(int fieldIndex) const;
    // A table dataset linked to an open master reads only the master's rows;
    // false while it holds the whole table (master closed, or a query dataset).
    bool linkedOnServer() const { return m_loadedLink.has_value(); }
    // Client-side order, e.g. "data Desc" or "nomec Asc, cod_mem".
    void setSort(const QString &sort);
    QString sort() const { return m_sort; }

    // Life.
    void open();
    void close();
    void setActive(bool on) { on ? open() : close(); }
    bool active() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    void refresh();                 // re-reads, keeping the cursor on the same key where it can
    quint64 execSql();              // runs the SQL as a statement; the rows it affected
    // Tells the controls everything may have changed.
    void announce();
    // Holds the controls while a loop walks or writes many rows: they hear of
    // it once, when the last hold is released. Nests.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_hold > 0; }
    // A dataset changed on another thread tells its controls later, on its
    // own thread. A worker can collect such datasets itself (to announce them
    // before it ends): a registry of the calling thread that returns true
    // when it took the dataset.
    using DeferredRegistry = bool (*)(Dataset *);
    static void setDeferredRegistry(DeferredRegistry registry); // for the calling thread
    // Announces what was deferred (on the dataset's own thread).
    void releaseDeferred();
    void prepare() { m_prepared = true; }
    void unprepare() { m_prepared = false; }
    bool prepared() const { return m_prepared; }

    // Cursor.
    void first();
    void next();
    void prior();
    void last();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    int recordCount() const { return int(m_view.size()); }
    bool isEmpty() const { return m_view.empty(); }
    int row() const { return m_cursor; } // 0-based, -1 when there is none
    int recNo() const { return m_cursor + 1; }
    void moveTo(int row);
    bool locate(const QString &fields, const QVariantList &values, LocateOptions options = NoLocateOptions);
    bool locate(const QString &field, const QVariant &value, LocateOptions options = NoLocateOptions)
    {
        return locate(field, QVariantList{value}, options);
    }
    // The key test of the record-editing routines: first field null or not above 0.
    bool currentKeyEmpty() const;

    // Fields.
    int fieldCount() const; // the declared fields (or every column, without a declaration)
    int fieldIndex(const QString &name) const; // -1 when absent
    // Every column the statement returned, declared or not (a declared list
    // keeps the others hidden from the screens but not from reports).
    int columnIndex(const QString &name) const;
    QStringList columnNames() const;
    Field field(const QString &name);          // throws DbError when absent
    Field field(int index);
    Field findField(const QString &name) { return {this, fieldIndex(name)}; }
    QStringList fieldNames() const;
    QVariant valueAt(int row, int fieldIndex) const; // without moving the cursor
    // As valueAt, without a QVariant, for loops over every row: a number (0
    // for null), whether the value is null, a date.
    double numberAt(int row, int fieldIndex) const;
    bool isNullAt(int row, int fieldIndex) const;
    QDate dateAt(int row, int fieldIndex) const;
    // Where writes go: the update table, its key fields, a field's own column.
    QString updateTable() const { return updateTableName(); }
    QStringList keyFieldNames() const;
    QString columnName(int fieldIndex) const;
    // As valueAt, with a picture not read yet left unread (see storedValue).
    QVariant storedAt(int row, int fieldIndex) const;
    // Every picture of this field the visible rows have and that was not read
    // yet, read in a few statements (a report of many rows), by row.
    QHash<int, QVariant> readDeferred(int fieldIndex) const;
    // Changes a value of the client-side copy only: no change is logged and
    // nothing is ever written (running balances, marks). Browsing only.
    void setClientValue(int row, int fieldIndex, const QVariant &value);

    // Editing.
    void append();
    void insert(); // a new row that takes its place before the current one
    void edit();
    void post();
    // Asked before every post, whatever asks for it (a save, a move to another
    // row, a loop over the rows): it throws DbError to refuse the row, which
    // then stays in editing with what was typed. Empty: none.
    void setPostCheck(std::function<void()> check) { m_postCheck = std::move(check); }
    void cancel();
    void remove();
    bool modified() const; // the row being edited differs from what it was
    // Has the controls write what they still hold (a bad value throws).
    void flush() { Q_EMIT updateRecord(); }
    // The values of the row being inserted or edited, and a way back to them:
    // after cancelUpdates, the same mode again with those values.
    QVariantList editValues() const;
    void resumeEdit(bool inserting, const QVariantList &values);
    // The current row's values (the row being edited, if any); pictures not
    // read yet stay unread.
    QVariantList currentValues() const;
    // Puts the cursor on the row with these values' key; when the rows no
    // longer hold it (a refreshed search), the row is kept as it was.
    void keepRow(const QVariantList &values);
    // Writes the cached changes in one transaction. When the link falls on
    // the commit itself, the server is asked whether it has them: had, they
    // count as applied; not had, an error and they stay pending; unknown (the
    // server still away), an error, and the next call asks again before it
    // writes anything.
    //
    // A batch of one row named by its key (an edit, a removal, or an insert
    // whose key is proposed) goes as its one statement, without a transaction
    // of its own: the server does it whole or not at all, and a reply lost on
    // it is looked for by that key like a lost commit.
    void applyUpdates();
    // The key of the row being inserted, proposed by the caller (the next
    // one after the table's greatest, read with the caller's own checks):
    // the insert is then known by its key even when its reply is lost. When
    // another workstation took that key first, the server gives the row one.
    // A key already in the row (a save tried again) is kept.
    void proposeKey(const QVariant &value);
    // After a save the rows in memory are what the server holds (no column
    // the server fills, no other table's): the save does not read them again.
    void setRowsCompleteOnSave(bool on) { m_rowsCompleteOnSave = on; }
    bool rowsCompleteOnSave() const { return m_rowsCompleteOnSave; }
    void cancelUpdates();
    void commitUpdates();
    bool updatesPending() const { return !m_pending.empty(); }

Q_SIGNALS:
    void stateChanged();
    void currentChanged();  // the cursor moved or the current row's values changed
    void rowsReset();       // the visible rows changed (open, close, filter, sort, post, delete)
    void fieldChanged(int index); // a value of the row being edited changed
    void updateRecord();    // before a post: controls write what they still hold

private:
    std::function<void()> m_postCheck;
    friend class Field;
    struct FieldInfo
    {
        FieldDef def;
        EditMask mask;
        QString column;      // the table's column name
        QString columnTable; // the table it comes from
        bool autoIncrement = false;
        bool key = false;
        bool hidden = false; // not declared: only reports read it
        std::vector<int> lazyKey; // a deferred picture: the fields of its row's key
        QStringList lazyKeyColumns;
    };
    struct Record
    {
        quint64 id = 0;
        PackedRow values;
    };
    struct Pending
    {
        enum Kind { Insert, Update, Delete } kind;
        quint64 id;
        Row old;
        bool proposedKey = false; // an insert whose key the caller proposed
    };

    enum Change { StateChange = 1, RowsChange = 2, CurrentChange = 4 };
    void notify(int changes);
    void notifyField(int index);
    void setState(State s);
    void refuseWhilePending(const QString &what) const;
    void fetch(std::vector<Record> &rows);
    void parseSort();
    void rebuildView(quint64 keepId);
    void rebuildView() { rebuildView(currentId()); }
    quint64 currentId() const;
    // A value of the current row (the row being edited, if any); invalid with no row.
    bool hasCurrentRow() const;
    QVariant currentValue(size_t index) const; // pictures read
    QVariant storedCurrent(size_t index) const; // pictures as kept
    template <typename Cell>
    QVariant resolve(size_t index, const QVariant &stored, const Cell &cell) const;
    QString linkedSql(const QString &base) const;
    bool linksOnServer() const; // a table dataset whose master is open
    QVariantList masterValues() const;
    void followMaster();
    void catchUpWithMaster();
    void forgetBlobs() const { m_blobCache.clear(); m_blobCacheBytes = 0; }
    Record *recordById(quint64 id);
    void requireActive() const;
    void checkBrowse(); // posts a pending insert or edit before the cursor moves
    QVariant masterValue(int i) const;
    bool masterFilters() const;
    void onMasterChanged();
    QString updateTableName() const;
    QList<int> keyIndexes() const;
    static bool belongsTo(const FieldInfo &f, const QString &table);
    QString whereFor(const Row &old) const;
    void writeInsert(Record &record);
    void writeUpdate(const Row &old, const Row &now);
    void writeDelete(const Row &old);
    void writePending(const Pending &p);
    bool settleInDoubt();
    bool applyAlone();
    QString keyText(const Row &row) const;
    DbError explained(const DbError &e) const;
    QVariant nullOf(int index) const;
    QVariant coerce(int index, const QVariant &value) const;

    Connection *m_connection;
    QString m_table;
    QStringList m_sql;
    Params m_params;
    QList<FieldDef> m_declared;
    std::vector<FieldInfo> m_fields;
    QString m_updateTable;
    QStringList m_keyFields;
    UpdateMode m_updateMode = UpdateMode::ByKey;
    bool m_cached = false;
    bool m_prepared = false;
    QPointer<DataSource> m_master;
    QStringList m_masterFields;
    QStringList m_detailFields;
    QString m_sort;
    std::vector<std::pair<int, bool>> m_sortKeys; // field index, descending
    bool m_deferBlobs = false;
    QString m_plannedSql; // the statement last planned, and its plan
    std::optional<DeferredPlan> m_plan;
    QString m_describedHead; // the columns of the last statement head the server described
    std::vector<Column> m_described;
    mutable std::list<std::pair<QString, QVariant>> m_blobCache; // most recent first
    mutable qsizetype m_blobCacheBytes = 0;
    std::optional<QVariantList> m_loadedLink; // the master values the rows were read for

    State m_state = State::Inactive;
    std::vector<Record> m_rows;
    std::vector<int> m_view; // indexes into m_rows, filtered and sorted
    int m_cursor = -1;
    bool m_eof = true;
    bool m_bof = true;
    quint64 m_nextId = 1;
    Row m_buffer; // the row being inserted or edited
    Row m_old;    // and what it was
    std::vector<Pending> m_pending;
    struct InDoubt
    {
        std::vector<Pending> batch;     // what the unanswered commit held
        std::map<quint64, Row> written; // the rows as sent (inserts with the keys they got)
    };
    std::optional<InDoubt> m_inDoubt; // a commit that went unanswered
    bool m_keyProposed = false;       // the row being inserted has a proposed key
    QSet<QString> m_keysInDoubt;      // proposed keys whose insert went unanswered once
    bool m_rowsCompleteOnSave = false;
    std::unordered_set<quint64> m_pendingIds; // the rows m_pending holds
    quint64 m_insertBefore = 0; // where an inserted row goes (0: at the end)
    int m_hold = 0;     // disableControls depth
    int m_deferred = 0; // changes not yet told to the controls
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Dataset::LocateOptions)

// The named handle through which controls, master links and reports reach a dataset.
class DataSource : public QObject
{
    Q_OBJECT
public:
    DataSource(const QString &name, Dataset *dataset = nullptr, QObject *parent = nullptr);
    QString name() const { return objectName(); }
    Dataset *dataset() const { return m_dataset; }
    void setDataset(Dataset *dataset);

Q_SIGNALS:
    void datasetChanged();

private:
    QPointer<Dataset> m_dataset;
};

// Money as this program shows it: "R$ 1.234,50".
QString formatMoney(double value);
// A date typed with a two-digit year falls in the 50 years around today...
int expandYear(int twoDigitYear);
// ...or, for dates that are in the past (births, arrivals), in the 100 years up to this one.
int pastYear(int twoDigitYear);

} // namespace db
