#include "db/dataset.h"

#include <QDateTime>
#include <QLocale>
#include <QThread>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <mysql.h>

namespace db {

namespace {

// The function the current thread registered with setDeferredRegistry, if any. Because it is
// thread_local, each worker thread sets its own. notify offers a dataset with fresh deferred
// changes to it first; when it is null or answers false, a queued call to releaseDeferred is
// posted instead.
thread_local Dataset::DeferredRegistry g_deferredHere = nullptr;

// The Brazilian Portuguese locale, built once on first use and shared by the money, number and
// date formatting and parsing below. Its decimal separator is a comma and its group separator a
// dot.
const QLocale &brazil()
{
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}

// Gives the field type when no declared type exists. Text columns whose server field type is one
// of the BLOB types (the client library reports TEXT columns with those types) become Memo. Other
// text becomes String, and Other falls back to String.
FieldType fieldTypeOf(const Column &c)
{
    switch (c.type) {
    case ColumnType::Integer: return FieldType::Integer;
    case ColumnType::Float: return FieldType::Float;
    case ColumnType::Date: return FieldType::Date;
    case ColumnType::DateTime: return FieldType::DateTime;
    case ColumnType::Time: return FieldType::Time;
    case ColumnType::Blob: return FieldType::Blob;
    case ColumnType::Text:
        switch (c.sqlType) {
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
        case MYSQL_TYPE_BLOB: return FieldType::Memo;
        default: return FieldType::String;
        }
    case ColumnType::Other: break;
    }
    return FieldType::String;
}

// String and Memo are the kinds that locate compares as strings and that asInteger parses from
// text.
bool isText(FieldType t) { return t == FieldType::String || t == FieldType::Memo; }

// Equality in which an invalid QVariant and a typed null both count as the same empty value, so
// QVariant() equals a null int. Two values that are both present are compared with QVariant's
// operator==.
bool sameValue(const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an && bn;
    return a == b;
}

// Order for client-side sorting: empty first, text by the locale's collation.
int compareValues(const QVariant &a, const QVariant &b)
{
    // Empty values sort before any present value and equal each other: (null, 5) gives -1, (null,
    // invalid) gives 0.
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    // Two strings use the platform's locale-aware comparison, so accented names sort by the user's
    // collation and not by code point.
    if (a.metaType().id() == QMetaType::QString && b.metaType().id() == QMetaType::QString)
        return QString::localeAwareCompare(a.toString(), b.toString());
    // Other pairs go through QVariant::compare. An Unordered answer (types that cannot be
    // compared) counts as equal, which lets stable_sort keep such rows in their existing order.
    const QPartialOrdering o = QVariant::compare(a, b);
    if (o == QPartialOrdering::Less)
        return -1;
    if (o == QPartialOrdering::Greater)
        return 1;
    return 0;
}

// Backticks around the name, with any backtick inside it doubled, so a`b becomes `a``b` and stays
// one identifier in the generated SQL.
QString quoteName(const QString &name)
{
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QLatin1String("``")) + QLatin1Char('`');
}

// dd/mm/yyyy (or yy); a date mask always gives two-digit days and months.
QDate parseDate(const QString &text, int yearDigits, bool past)
{
    // Day and month of one or two digits, for text that no date mask has laid out.
    static const QRegularExpression loose(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{2}|\\d{4})$"));
    static const QRegularExpression strict(QStringLiteral("^(\\d{2})/(\\d{2})/(\\d{2}|\\d{4})$"));
    // A yearDigits of 0 selects the loose pattern; any other value means a date mask fixed the
    // layout, so two-digit days and months are required.
    const QRegularExpression &re = yearDigits ? strict : loose;
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    // Example of the check that follows: with a four-digit mask, "05/03/24" passes and its year is
    // expanded; with a two-digit mask, "05/03/2024" is refused.
    const QString y = m.captured(3);
    // A four-digit year's mask takes two typed digits too (the rule of the
    // field's two-digit years); a two-digit mask has no room for four.
    if (yearDigits && y.size() != yearDigits && !(yearDigits == 4 && y.size() == 2))
        return {};
    // Two-digit years are widened by pastYear for fields that hold past dates (the latest such
    // year not after the current one), else by expandYear (a window around the current year).
    const int year = y.size() == 2 ? (past ? pastYear(y.toInt()) : expandYear(y.toInt())) : y.toInt();
    // QDate with an impossible day or month, such as 31/02, is invalid, and callers treat an
    // invalid date as text that did not parse.
    return QDate(year, m.captured(2).toInt(), m.captured(1).toInt());
}

} // namespace

// Rounds to cents before the sign test, so -0.004 gives -0.0, which is not below zero, and the
// result is "R$ 0,00" rather than a negative zero.
QString formatMoney(double value)
{
    const double cents = std::round(value * 100.0) / 100.0;
    // The absolute value is formatted so that the minus goes before the symbol: -1234.5 gives "-R$
    // 1.234,50", with the locale's dot grouping and two decimals.
    const QString number = brazil().toString(std::fabs(cents), 'f', 2);
    return (cents < 0 ? QStringLiteral("-R$ ") : QStringLiteral("R$ ")) + number;
}

// Puts the year in the current century, then moves it into the window from 50 years back to 49
// ahead. With a current year of 2040, "95" gives 2095, past 2089, so 1995; "60" gives 2060.
int expandYear(int twoDigitYear)
{
    const int now = QDate::currentDate().year();
    int year = now / 100 * 100 + twoDigitYear;
    // With a current year of 2070, "10" gives 2010, below 2020, so the else branch makes it 2110.
    if (year > now + 49)
        year -= 100;
    else if (year < now - 50)
        year += 100;
    return year;
}

// Takes the latest year ending in these digits that is not after the current one. With a current
// year of 2040, "41" gives 1941 and "40" gives 2040.
int pastYear(int twoDigitYear)
{
    const int now = QDate::currentDate().year();
    const int year = now / 100 * 100 + twoDigitYear;
    return year > now ? year - 100 : year;
}

// ---------------------------------------------------------------- Field

QString Field::name() const { return def().name; }
FieldType Field::type() const { return def().type; }
int Field::size() const { return def().size; }
// Field keeps only a dataset pointer and an index, so def and mask read the dataset's m_fields as
// they are now. A Field made before the dataset was opened again reads whatever field now has that
// index, and at() throws std::out_of_range when the index is gone.
const FieldDef &Field::def() const { return m_dataset->m_fields.at(size_t(m_index)).def; }
const EditMask &Field::mask() const { return m_dataset->m_fields.at(size_t(m_index)).mask; }
bool Field::readOnly() const { return def().readOnly; }

// With no current row (browse on an empty view) this returns the field type's typed null, so
// callers can still tell its type. In Insert or Edit it reads the buffer, and currentValue reads
// an unread picture from the server.
QVariant Field::value() const
{
    return m_dataset->hasCurrentRow() ? m_dataset->currentValue(size_t(m_index)) : m_dataset->nullOf(m_index);
}

// Like value, but a deferred picture is returned as its stored placeholder, with nothing read from
// the server.
QVariant Field::storedValue() const
{
    return m_dataset->hasCurrentRow() ? m_dataset->storedCurrent(size_t(m_index)) : m_dataset->nullOf(m_index);
}

// Works only in Insert or Edit and only on a field that is not read-only. coerce converts the
// value to the field's type first and throws DbError on a value it cannot convert, leaving the
// buffer as it was.
void Field::setValue(const QVariant &value)
{
    Dataset *ds = m_dataset;
    if (ds->m_state != Dataset::State::Insert && ds->m_state != Dataset::State::Edit)
        throw DbError(QStringLiteral("%1: o conjunto de dados não está em modo de edição ou inclusão").arg(ds->name()));
    if (readOnly())
        throw DbError(QStringLiteral("O campo '%1' não pode ser modificado").arg(name()));
    QVariant v = ds->coerce(m_index, value);
    QVariant &slot = ds->m_buffer.at(size_t(m_index));
    // Both value and type must match to skip the write. An int 5 replacing a qlonglong 5 is still
    // stored, so the buffer keeps the type coerce produced, but no fieldChanged is sent for an
    // unchanged value.
    if (sameValue(slot, v) && slot.metaType() == v.metaType())
        return;
    slot = std::move(v);
    ds->notifyField(m_index);
}

bool Field::isNull() const
{
    const QVariant v = value();
    return !v.isValid() || v.isNull();
}

// Unlike displayText, a Blob gives its bytes as Latin-1 text and money gets no R$. Floats use up
// to 15 significant digits, a comma and no grouping, so 1234.5 gives "1234,5".
QString Field::asString() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return {};
    switch (type()) {
    case FieldType::Date: return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case FieldType::DateTime: return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case FieldType::Float: {
        QLocale l = brazil();
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l.toString(v.toDouble(), 'g', 15);
    }
    case FieldType::Blob: return QString::fromLatin1(v.toByteArray());
    default: return v.toString();
    }
}

// An empty value gives 0. Text must parse as a whole integer after trimming: " 42 " gives 42 and
// "4,2" throws. A Float is rounded half away from zero by llround, so 2.5 gives 3.
qlonglong Field::asInteger() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return 0;
    if (isText(type())) {
        bool ok = false;
        const qlonglong n = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            throw DbError(QStringLiteral("'%1' não é um valor inteiro válido").arg(v.toString()));
        return n;
    }
    return type() == FieldType::Float ? qlonglong(std::llround(v.toDouble())) : v.toLongLong();
}

double Field::asFloat() const
{
    const QVariant v = value();
    return (!v.isValid() || v.isNull()) ? 0.0 : v.toDouble();
}

// A DateTime field gives its date part; the time of day is dropped.
QDate Field::asDate() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return {};
    if (type() == FieldType::DateTime)
        return v.toDateTime().date();
    return v.toDate();
}

// A string value becomes its UTF-8 bytes; any other goes through toByteArray.
QByteArray Field::asBytes() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return {};
    return v.metaType().id() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
}

QString Field::displayText() const { return displayTextOf(value()); }
QString Field::editText() const { return editTextOf(value()); }

// The text shown in grids and labels. Money is formatted by formatMoney, a Blob shows only a
// marker in place of its bytes, and an empty value shows as an empty string.
QString Field::displayTextOf(const QVariant &v) const
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (type()) {
    case FieldType::Date: return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case FieldType::DateTime: return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case FieldType::Time: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case FieldType::Float: {
        if (def().currency)
            return formatMoney(v.toDouble());
        QLocale l = brazil();
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l.toString(v.toDouble(), 'g', 15);
    }
    case FieldType::Blob: return QStringLiteral("(BLOB)");
    case FieldType::Memo: return v.toString();
    default: return v.toString();
    }
}

// The text placed in an editor, which setEditText reads back. Money has exactly two decimals with
// no symbol, so 1234.5 gives "1234,50"; other floats use up to 15 significant digits. Types
// without their own case use the display text.
QString Field::editTextOf(const QVariant &v) const
{
    const bool null = !v.isValid() || v.isNull();
    switch (type()) {
    case FieldType::Date: {
        if (null)
            return {};
        // A date mask with two-digit years gets a two-digit year here too, so the editor text fits
        // the mask.
        const bool shortYear = mask().isDateMask() && mask().yearDigits() == 2;
        return v.toDate().toString(shortYear ? QStringLiteral("dd/MM/yy") : QStringLiteral("dd/MM/yyyy"));
    }
    case FieldType::Float: {
        if (null)
            return {};
        QLocale l = brazil();
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return def().currency ? l.toString(v.toDouble(), 'f', 2) : l.toString(v.toDouble(), 'g', 15);
    }
    case FieldType::String:
        // A mask that does not save its literals stores only the raw characters, so they are laid
        // out through the mask again for editing.
        if (!mask().isNull() && !mask().savesLiterals())
            return null ? QString() : mask().textFromValue(v.toString());
        return null ? QString() : v.toString();
    default:
        return displayTextOf(v);
    }
}

// Reads editor text back into the field. Text that is empty once its blanks are removed sets the
// typed null, and text that does not parse throws DbError before anything is set, so the buffer
// keeps its old value.
void Field::setEditText(const QString &text)
{
    const QString t = text.trimmed();
    auto invalid = [&](const char *what) {
        return DbError(QStringLiteral("'%1' não é %2").arg(t, QString::fromUtf8(what)));
    };
    switch (type()) {
    case FieldType::Date:
    case FieldType::DateTime: {
        QString digits = t;
        // The mask's blank character, slashes and spaces are removed to tell a cleared field from
        // a partly typed date: an untouched "__/__/____" leaves nothing and becomes null.
        digits.remove(mask().blank()).remove(u'/').remove(u' ');
        if (digits.isEmpty()) {
            setValue({});
            return;
        }
        QString cleaned = t;
        // Here the slashes stay, because parseDate splits the day, month and year on them.
        cleaned.remove(mask().blank()).remove(u' ');
        // The mask's year digits are passed only for a date mask; 0 selects the loose pattern. A
        // DateTime field gets the parsed date, which coerce turns into midnight of that day.
        const QDate d = parseDate(cleaned, mask().isDateMask() ? mask().yearDigits() : 0, def().pastDates);
        if (!d.isValid())
            throw invalid("uma data válida");
        setValue(d);
        return;
    }
    case FieldType::Integer: {
        if (t.isEmpty()) {
            setValue({});
            return;
        }
        bool ok = false;
        // Read in the C locale, so "1.000" is refused and not taken as a thousand.
        const qlonglong n = t.toLongLong(&ok);
        if (!ok)
            throw invalid("um valor inteiro válido");
        setValue(n);
        return;
    }
    case FieldType::Float: {
        QString n = t;
        // The currency symbol, spaces and non-breaking spaces (U+00A0) are removed, so text copied
        // from a formatted money value can be read back.
        n.remove(QStringLiteral("R$")).remove(u' ').remove(QChar(0xa0));
        if (n.isEmpty()) {
            setValue({});
            return;
        }
        bool ok = false;
        // The Brazilian reading is tried first; text that it refuses is read once more in the C
        // locale, which takes a dot as the decimal separator.
        double d = brazil().toDouble(n, &ok);
        if (!ok)
            d = QLocale::c().toDouble(n, &ok);
        if (!ok)
            throw invalid("um valor numérico válido");
        // Money is reais and centavos: a third decimal is a typing slip, never kept.
        if (def().currency && std::fabs(d * 100.0 - std::round(d * 100.0)) > 1e-6)
            throw DbError(QStringLiteral("'%1' tem mais de duas casas decimais: informe o valor em reais e centavos.").arg(t));
        // Reached, for example, by "12,50", where d*100 is 1250 within the 1e-6 margin allowed for
        // binary rounding; "12,505" gives 1250.5 and was refused just above.
        setValue(d);
        return;
    }
    case FieldType::String: {
        // The untrimmed text is used, so leading and trailing spaces are kept. A mask strips its
        // literals through valueFromText, and an empty result stores null.
        const QString v = mask().isNull() ? text : mask().valueFromText(text);
        setValue(v.isEmpty() ? QVariant() : QVariant(v));
        return;
    }
    default:
        // Memo, Time, Blob and other types take the text as typed, and coerce converts it to the
        // field's type.
        setValue(text.isEmpty() ? QVariant() : QVariant(text));
    }
}

// ---------------------------------------------------------------- Dataset

Dataset::Dataset(const QString &name, Connection *connection, QObject *parent)
    : QObject(parent), m_connection(connection)
{
    // The dataset's name is held as the QObject's objectName.
    setObjectName(name);
}

Dataset::~Dataset() = default;

// Only stored: it is used by sqlText, the master link and updateTableName, and the rows are read
// again only at the next open or fetch.
void Dataset::setTableName(const QString &table)
{
    m_table = table;
}

// A table name with no SQL text gives a SELECT of every column from the quoted table. Otherwise
// the SQL lines are joined with newlines, which is empty when neither is set, and fetch refuses
// that.
QString Dataset::sqlText() const
{
    if (!m_table.isEmpty() && m_sql.isEmpty())
        return QStringLiteral("SELECT * FROM %1").arg(quoteName(m_table));
    return m_sql.join(u'\n');
}

// The declared list picks and orders the visible fields at the next fetch; the columns it leaves
// out stay as hidden fields.
void Dataset::setFieldDefs(const QList<FieldDef> &defs)
{
    m_declared = defs;
}

// Every connection from the old master source and from its dataset to this one is removed before
// the new link is made.
void Dataset::setMasterLink(DataSource *master, const QString &masterFields, const QString &detailFields)
{
    if (m_master)
        disconnect(m_master, nullptr, this, nullptr);
    if (m_master && m_master->dataset())
        disconnect(m_master->dataset(), nullptr, this, nullptr);
    m_master = master;
    // The field lists are separated by semicolons, with empty parts dropped; masterFilters
    // requires the two lists to have the same, non-zero size.
    m_masterFields = masterFields.split(u';', Qt::SkipEmptyParts);
    m_detailFields = detailFields.split(u';', Qt::SkipEmptyParts);
    if (master) {
        // Links the master dataset's cursor moves, row resets and state changes to
        // onMasterChanged. It runs now and again whenever the source switches to another dataset.
        auto hook = [this] {
            if (Dataset *m = m_master ? m_master->dataset() : nullptr) {
                connect(m, &Dataset::currentChanged, this, &Dataset::onMasterChanged);
                connect(m, &Dataset::rowsReset, this, &Dataset::onMasterChanged);
                connect(m, &Dataset::stateChanged, this, &Dataset::onMasterChanged);
            }
        };
        hook();
        // The lambda's context object is this dataset, so Qt drops the connection when this
        // dataset is destroyed.
        connect(master, &DataSource::datasetChanged, this, [this, hook] {
            hook();
            onMasterChanged();
        });
    }
    // An open dataset is read again and filtered at once. rebuildView(0) seeks no particular row,
    // so the previous position is kept, clamped to the new view.
    if (active()) {
        followMaster();
        rebuildView(0);
        notify(RowsChange | CurrentChange);
    }
}

// Drops any master and keeps only the detail names. Without a master, masterFilters is false, so
// no filtering happens; the names still mark fields whose change moves a row in post.
void Dataset::setLinkedFields(const QString &detailFields)
{
    setMasterLink(nullptr, {}, {});
    m_detailFields = detailFields.split(u';', Qt::SkipEmptyParts);
}

// The text is parsed and applied at once only while open; a closed dataset parses it at its next
// fetch.
void Dataset::setSort(const QString &sort)
{
    m_sort = sort;
    if (active()) {
        parseSort();
        rebuildView();
        notify(RowsChange | CurrentChange);
    }
}

// Nothing is emitted when the state does not change.
void Dataset::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    notify(StateChange);
}

// Controls hear of changes on their own thread, and only when they are not held:
// a worker (or a loop over many rows) changes the dataset quietly and the
// controls are told once, afterwards.
void Dataset::notify(int changes)
{
    // While held, or called from a thread other than the dataset's own, the change bits are
    // collected in m_deferred and no signal is emitted here.
    if (m_hold > 0 || QThread::currentThread() != thread()) {
        // Only the first change of a run arranges a release; later changes just add their bits to
        // the ones already waiting.
        const bool first = m_deferred == 0;
        m_deferred |= changes;
        // While held, enableControls releases the changes when the last hold ends, so nothing is
        // queued here.
        if (first && m_hold == 0) {
            // The thread's registry is offered the dataset first. Otherwise releaseDeferred is
            // queued to this object's thread, where it runs from the event loop and emits there.
            if (!(g_deferredHere && g_deferredHere(this)))
                QMetaObject::invokeMethod(this, [this] { releaseDeferred(); }, Qt::QueuedConnection);
        }
        return;
    }
    // Signals go out in a fixed order: state first, then the rows, then the current row.
    if (changes & StateChange)
        Q_EMIT stateChanged();
    if (changes & RowsChange)
        Q_EMIT rowsReset();
    if (changes & CurrentChange)
        Q_EMIT currentChanged();
}

// While held or off-thread, a single field's change becomes a CurrentChange bit, since the field
// index cannot be kept among the deferred bits.
void Dataset::notifyField(int index)
{
    if (m_hold > 0 || QThread::currentThread() != thread()) {
        notify(CurrentChange);
        return;
    }
    Q_EMIT fieldChanged(index);
}

// m_deferred is cleared before notify is called, so notify emits the collected changes rather than
// deferring them again. Called from the wrong thread, notify defers them once more.
void Dataset::releaseDeferred()
{
    if (m_hold > 0 || m_deferred == 0)
        return;
    const int changes = m_deferred;
    m_deferred = 0;
    notify(changes);
}

// Holds nest: each call needs a matching enableControls before signals flow again.
void Dataset::disableControls()
{
    ++m_hold;
}

void Dataset::enableControls()
{
    // A call with no hold active is ignored; the last release delivers what was deferred.
    if (m_hold > 0 && --m_hold == 0)
        releaseDeferred();
}

// Sets the registry for the calling thread only.
void Dataset::setDeferredRegistry(DeferredRegistry registry)
{
    g_deferredHere = registry;
}

void Dataset::requireActive() const
{
    if (m_state == State::Inactive)
        throw DbError(QStringLiteral("%1: operação não permitida com o conjunto de dados fechado").arg(name()));
}

// Fills rows and, only once the query has succeeded, replaces the field list, the loaded link and
// the picture cache, so a failed query leaves them as they were. The rows vector may be partly
// filled on failure, and callers pass a fresh one.
void Dataset::fetch(std::vector<Record> &rows)
{
    if (!m_connection)
        throw DbError(QStringLiteral("%1: sem conexão").arg(name()));
    QString text = sqlText();
    if (text.trimmed().isEmpty())
        throw DbError(QStringLiteral("%1: nenhum comando SQL").arg(name()));
    // A copy, so the link parameters added below never stay in m_params.
    Params params = m_params;
    std::optional<QVariantList> link;
    // A table dataset with an active master filters on the server. For example, detail field
    // cod_mem with master value 7 appends WHERE `cod_mem` = :ovlLink0, with ovlLink0 bound to 7.
    if (linksOnServer()) {
        link = masterValues();
        text = linkedSql(text);
        for (int i = 0; i < link->size(); ++i)
            params.insert(QStringLiteral("ovlLink%1").arg(i), link->at(i));
    }
    // A plan is made only when deferring is on and the text differs from the last text planned.
    if (m_deferBlobs && m_plannedSql != text) {
        // The columns depend only on the head: a search that changes only its
        // WHERE is planned again without asking the server.
        const QString head = statementHead(text);
        if (head != m_describedHead || m_described.empty()) {
            // Asks the server for the columns of the head only when the head changed or no
            // description is held yet.
            m_described = m_connection->describe(head, params);
            m_describedHead = head;
        }
        m_plan = planDeferredBlobs(text, m_described);
        m_plannedSql = text;
    }
    // Null when deferring is off or planning gave no plan; the plain text is then run as it is.
    const DeferredPlan *plan = m_deferBlobs && m_plan ? &*m_plan : nullptr;

    // Filled by the column callback: fields[i] describes field i, and map[i] is the result column
    // that field i takes.
    std::vector<FieldInfo> fields;
    std::vector<int> map;
    Row projected;
    m_connection->query(
        plan ? plan->sql : text, params,
        [&](const std::vector<Column> &fetched) {
            // Declared settings win. An Unknown type takes the server's type, and a text field
            // with size 0 takes the column's length in bytes divided by 4: a VARCHAR(50) reported
            // as 200 bytes gives 50.
            auto info = [](const Column &c, FieldDef def) {
                FieldInfo f;
                if (def.type == FieldType::Unknown)
                    def.type = fieldTypeOf(c);
                if (def.size == 0 && isText(def.type))
                    def.size = int(c.length / 4); // characters: the connection speaks utf8mb4
                f.def = std::move(def);
                f.mask = EditMask(f.def.mask);
                // The table's own column name when the server reports one, else the statement's
                // name, as for an expression.
                f.column = c.orgName.isEmpty() ? c.name : c.orgName;
                f.columnTable = c.orgTable;
                f.autoIncrement = c.autoIncrement;
                f.key = c.primaryKey;
                return f;
            };
            // A statement with no columns cannot fill a dataset.
            if (fetched.empty())
                throw DbError(QStringLiteral("%1: o comando não retorna registros").arg(name()));
            // A deferred picture comes empty: its column is the one the statement names.
            std::vector<Column> columns = fetched;
            if (plan) {
                // A column count other than the planned one means the statement's columns changed
                // since planning.
                if (plan->columns.size() != columns.size())
                    throw DbError(QStringLiteral("%1: as colunas do comando mudaram; abra-o de novo").arg(name()));
                for (const DeferredColumn &d : plan->deferred)
                    columns[size_t(d.column)] = plan->columns[size_t(d.column)];
            }
            // A name selected twice (membros.cod_mem, dizimo.cod_mem) gets _1, _2... on its repeats.
            std::vector<Column> named = columns;
            // Repeats are counted case-insensitively on the names as fetched: cod_mem, nome,
            // cod_mem, COD_MEM become cod_mem, nome, cod_mem_1, COD_MEM_2.
            for (size_t i = 0; i < named.size(); ++i) {
                int repeat = 0;
                for (size_t j = 0; j < i; ++j)
                    if (columns[j].name.compare(columns[i].name, Qt::CaseInsensitive) == 0)
                        ++repeat;
                if (repeat)
                    named[i].name = QStringLiteral("%1_%2").arg(columns[i].name).arg(repeat);
            }
            // Without a declared list, each column becomes a visible field, in result order.
            if (m_declared.isEmpty()) {
                for (size_t i = 0; i < named.size(); ++i) {
                    FieldDef def(named[i].name);
                    def.required = named[i].notNull; // mirrors NOT NULL, as a declared list would
                    fields.push_back(info(named[i], def));
                    map.push_back(int(i));
                }
            } else {
                // Each declared field takes the first column of its name, after renaming; a
                // missing name throws before any field is stored.
                for (const FieldDef &def : std::as_const(m_declared)) {
                    int found = -1;
                    for (size_t i = 0; i < named.size() && found < 0; ++i)
                        if (named[i].name.compare(def.name, Qt::CaseInsensitive) == 0)
                            found = int(i);
                    if (found < 0)
                        throw DbError(QStringLiteral("%1: campo '%2' não encontrado").arg(name(), def.name));
                    fields.push_back(info(named[size_t(found)], def));
                    map.push_back(found);
                }
                // The other columns stay, hidden: reports and the all-values check still see them.
                for (size_t i = 0; i < named.size(); ++i) {
                    if (std::find(map.begin(), map.end(), int(i)) != map.end())
                        continue;
                    FieldInfo f = info(named[i], FieldDef(named[i].name));
                    f.hidden = true;
                    fields.push_back(std::move(f));
                    map.push_back(int(i));
                }
            }
            if (plan) {
                // Every result column was mapped above, so this finds the field that holds a given
                // result column; a deferred picture's key columns become field indexes for
                // resolve.
                auto fieldAt = [&](int column) {
                    return int(std::find(map.begin(), map.end(), column) - map.begin());
                };
                for (const DeferredColumn &d : plan->deferred) {
                    FieldInfo &f = fields[size_t(fieldAt(d.column))];
                    for (const int k : d.keyColumns)
                        f.lazyKey.push_back(fieldAt(k));
                    f.lazyKeyColumns = d.keyNames;
                }
            }
        },
        [&](Row &&row) {
            // A picture whose key values are all present gets the DeferredBlob placeholder; a row
            // with a missing key part gets a typed null byte array.
            if (plan) {
                // A row without its key (an outer join's missing side) has no picture either.
                for (const DeferredColumn &d : plan->deferred) {
                    bool keyed = true;
                    for (const int k : d.keyColumns)
                        keyed = keyed && row[size_t(k)].isValid() && !row[size_t(k)].isNull();
                    row[size_t(d.column)] = keyed ? QVariant::fromValue(DeferredBlob{})
                                                  : QVariant(QMetaType::fromType<QByteArray>());
                }
            }
            // clear keeps the vector's capacity, so the rows reuse one allocation for reordering.
            projected.clear(); // one buffer for every row
            // Values are moved out of the fetched row in field order, following map.
            for (const int i : map)
                projected.push_back(std::move(row[size_t(i)]));
            // Each row gets a new local id from m_nextId, which only increases; ids tie pending
            // changes and cursor positions to records.
            rows.push_back({m_nextId++, PackedRow(projected)});
        });
    m_fields = std::move(fields);
    m_loadedLink = std::move(link);
    // Pictures cached from the rows read before are dropped.
    forgetBlobs();
    // Sort names are resolved again, since field indexes may differ after this fetch.
    parseSort();
}

// "data Desc, nomec" as field indexes and directions; unknown names are passed over.
void Dataset::parseSort()
{
    m_sortKeys.clear();
    for (const QString &part : m_sort.split(u',', Qt::SkipEmptyParts)) {
        // Split on single spaces after simplifying. A second word of "desc" in any case sorts
        // descending and anything else ascending, so "data Desc, nomec" gives data descending,
        // then nomec ascending.
        const QStringList words = part.simplified().split(u' ');
        const int i = fieldIndex(words.value(0));
        if (i >= 0)
            m_sortKeys.emplace_back(i, words.value(1).compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0);
    }
}

// Closing or rereading would drop cached changes not yet applied, so both are refused while any
// are pending.
void Dataset::refuseWhilePending(const QString &what) const
{
    if (!m_pending.empty())
        throw DbError(QStringLiteral("%1 tem alterações ainda não gravadas e não pode ser %2: grave-as ou "
                                     "cancele-as antes.")
                          .arg(name(), what));
}

// A dataset already open is left alone. A failed fetch throws before any state changes.
void Dataset::open()
{
    if (active())
        return;
    std::vector<Record> rows;
    fetch(rows);
    m_rows = std::move(rows);
    m_pending.clear();
    m_pendingIds.clear();
    // With m_cursor at -1, rebuildView(0) clamps the previous position to 0, so a non-empty result
    // opens on its first row.
    m_cursor = -1;
    setState(State::Browse);
    rebuildView(0);
    notify(RowsChange | CurrentChange);
}

// Refused while cached changes are pending. The vectors are shrunk too, so a closed dataset gives
// their memory back.
void Dataset::close()
{
    if (!active())
        return;
    refuseWhilePending(QStringLiteral("fechado"));
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_view.clear();
    m_view.shrink_to_fit();
    m_pending.clear();
    m_pendingIds.clear();
    m_buffer.clear();
    m_old.clear();
    m_cursor = -1;
    m_eof = m_bof = true;
    setState(State::Inactive);
    notify(RowsChange | CurrentChange);
}

// Drops any deferred bits and sends all three changes together, so controls reload everything at
// once.
void Dataset::announce()
{
    m_deferred = 0;
    notify(StateChange | RowsChange | CurrentChange);
}

// Runs the dataset's SQL as a statement without rows, with m_params but no master link, and
// returns the count of rows it matched or changed.
quint64 Dataset::execSql()
{
    if (!m_connection)
        throw DbError(QStringLiteral("%1: sem conexão").arg(name()));
    return m_connection->execute(sqlText(), m_params);
}

// Posts an open edit, refuses while cached changes are pending, and notes the current row's key
// values. After reading again it puts the cursor on the row with the same key; when none is found,
// the old position is kept, clamped to the new rows.
void Dataset::refresh()
{
    requireActive();
    checkBrowse();
    refuseWhilePending(QStringLiteral("relido"));
    const QList<int> keys = keyIndexes();
    QVariantList keyValues;
    if (hasCurrentRow())
        for (const int k : keys)
            keyValues << currentValue(size_t(k));
    const int oldCursor = m_cursor;

    std::vector<Record> rows;
    fetch(rows);
    m_rows = std::move(rows);
    m_pending.clear();
    m_pendingIds.clear();

    // Stays 0 when there are no key fields, no current row, or no fetched row with that key.
    quint64 keep = 0;
    if (!keyValues.isEmpty()) {
        for (const Record &r : m_rows) {
            bool same = true;
            for (int i = 0; i < keys.size() && same; ++i)
                same = sameValue(r.values.at(size_t(keys[i])), keyValues[i]);
            if (same) {
                keep = r.id;
                break;
            }
        }
    }
    m_cursor = oldCursor;
    rebuildView(keep);
    notify(RowsChange | CurrentChange);
}

// Filtering needs an open master dataset and detail and master field lists of the same, non-zero
// size.
bool Dataset::masterFilters() const
{
    const Dataset *m = m_master ? m_master->dataset() : nullptr;
    return m && m->active() && !m_detailFields.isEmpty() && m_detailFields.size() == m_masterFields.size();
}

// A master field name that does not exist gives an invalid value, which rebuildView matches
// against no row.
QVariant Dataset::masterValue(int i) const
{
    Dataset *m = m_master->dataset();
    const int index = m->fieldIndex(m_masterFields.at(i));
    return index < 0 ? QVariant() : Field(m, index).value();
}

// Only a plain table dataset filters on the server; one with SQL text filters its rows locally in
// rebuildView.
bool Dataset::linksOnServer() const
{
    return !m_table.isEmpty() && m_sql.isEmpty() && masterFilters();
}

QVariantList Dataset::masterValues() const
{
    QVariantList values;
    for (int i = 0; i < m_masterFields.size(); ++i)
        values << masterValue(i);
    return values;
}

// Appends the WHERE clause to the plain table SELECT that linksOnServer requires, with one
// ovlLinkN parameter for each link field.
QString Dataset::linkedSql(const QString &base) const
{
    QStringList terms;
    for (int i = 0; i < m_detailFields.size(); ++i)
        terms << QStringLiteral("%1 = :ovlLink%2").arg(quoteName(m_detailFields[i])).arg(i);
    return base + QStringLiteral("\nWHERE ") + terms.join(QStringLiteral(" AND "));
}

// A table dataset reads again when its master moved to another key (or
// opened, or closed). Rows with changes not yet applied stay as they are, in
// place of the server's copy: the view hides those of another master.
void Dataset::followMaster()
{
    // Only a plain table dataset follows its master by reading again.
    if (m_table.isEmpty() || !m_sql.isEmpty())
        return;
    // Left empty when no filter applies; the comparison with m_loadedLink then avoids reading
    // again between two unfiltered states.
    std::optional<QVariantList> want;
    if (masterFilters())
        want = masterValues();
    if (want == m_loadedLink)
        return;
    const QList<int> keys = keyIndexes();
    // Pending rows with no key cannot be matched against the server's rows, so nothing is read.
    if (!m_pending.empty() && keys.isEmpty())
        return; // nothing to tell the server's rows from the changed ones: keep what is here
    std::vector<Record> fetched;
    fetch(fetched);
    // With no pending change, the server's rows replace the local ones outright.
    if (m_pending.empty()) {
        m_rows = std::move(fetched);
        return;
    }
    // The key's values as SQL literals, each followed by the 0x1f separator, so keys (1, 23) and
    // (12, 3) give different strings.
    auto keyOf = [&](const auto &values) {
        QString k;
        for (const int i : keys)
            k += m_connection->valueLiteral(values.at(size_t(i))) + u'\x1f';
        return k;
    };
    // Keyed by the values a changed row had when read, so the server's copy is recognised even
    // after its key was edited locally.
    QHash<QString, quint64> changed; // key -> the changed row (0: deleted)
    for (const Pending &p : m_pending) {
        if (p.kind == Pending::Delete)
            changed.insert(keyOf(p.old), 0);
        else if (p.kind == Pending::Update)
            changed.insert(keyOf(p.old), p.id);
    }
    std::vector<Record> rows;
    std::unordered_set<quint64> placed;
    // A fetched row with no pending change is kept; a locally deleted one is left out; a locally
    // updated one is replaced by the local record.
    for (Record &r : fetched) {
        const auto it = changed.constFind(keyOf(r.values));
        if (it == changed.constEnd()) {
            rows.push_back(std::move(r));
        } else if (it.value() != 0) {
            if (Record *mine = recordById(it.value())) {
                rows.push_back(*mine);
                placed.insert(mine->id);
            }
        }
    }
    // Pending rows not yet placed (inserts, and updates the fetch did not return) are added at the
    // end; rebuildView hides those that belong to another master.
    for (const Record &r : m_rows)
        if (m_pendingIds.count(r.id) && !placed.count(r.id))
            rows.push_back(r);
    m_rows = std::move(rows);
}

void Dataset::onMasterChanged()
{
    if (!active() || m_detailFields.isEmpty())
        return;
    // A row being inserted or edited keeps the link values it has until it is posted.
    if (m_state == State::Insert || m_state == State::Edit)
        return; // the row being edited keeps its link until it is posted
    // After a master move, the cursor goes to the first row.
    m_cursor = 0;
    followMaster();
    rebuildView(0);
    notify(RowsChange | CurrentChange);
}

// Rebuilds the visible positions from m_rows. keepId 0 seeks no row; otherwise the cursor goes to
// the record with that id, and failing that to the previous position clamped to the new view.
void Dataset::rebuildView(quint64 keepId)
{
    const int previous = m_cursor;
    m_view.clear();
    m_view.reserve(m_rows.size());
    if (masterFilters()) {
        std::vector<std::pair<int, QVariant>> link;
        for (int i = 0; i < m_detailFields.size(); ++i)
            link.emplace_back(fieldIndex(m_detailFields[i]), masterValue(i));
        for (size_t r = 0; r < m_rows.size(); ++r) {
            bool match = true;
            for (const auto &[index, value] : link) {
                const QVariant v = index >= 0 ? m_rows[r].values.at(size_t(index)) : QVariant();
                // A null on either side matches nothing, so a master with an empty link field
                // shows no detail rows.
                if (!v.isValid() || v.isNull() || !value.isValid() || value.isNull() || !(v == value)) {
                    match = false;
                    break;
                }
            }
            if (match)
                m_view.push_back(int(r));
        }
    } else {
        for (size_t r = 0; r < m_rows.size(); ++r)
            m_view.push_back(int(r));
    }
    if (!m_sortKeys.empty()) {
        // The sort keys read out once, not at every comparison.
        const size_t nk = m_sortKeys.size();
        // One slot per row of m_rows for each sort key, indexed by the row's place in m_rows; only
        // the visible rows' slots are filled.
        std::vector<QVariant> keys(m_rows.size() * nk);
        for (const int r : m_view)
            for (size_t k = 0; k < nk; ++k)
                keys[size_t(r) * nk + k] = m_rows[size_t(r)].values.at(size_t(m_sortKeys[k].first));
        // stable_sort keeps fetch order among rows that compare equal on every key; a descending
        // key inverts the result of compareValues.
        std::stable_sort(m_view.begin(), m_view.end(), [&](int a, int b) {
            for (size_t k = 0; k < nk; ++k) {
                const int c = compareValues(keys[size_t(a) * nk + k], keys[size_t(b) * nk + k]);
                if (c != 0)
                    return m_sortKeys[k].second ? c > 0 : c < 0;
            }
            return false;
        });
    }
    m_cursor = -1;
    if (keepId) {
        for (size_t i = 0; i < m_view.size(); ++i)
            if (m_rows[size_t(m_view[i])].id == keepId) {
                m_cursor = int(i);
                break;
            }
    }
    if (m_cursor < 0 && !m_view.empty())
        m_cursor = std::clamp(previous, 0, int(m_view.size()) - 1);
    m_eof = m_view.empty();
    m_bof = m_cursor <= 0;
}

// 0, which no record gets, when there is no current row.
quint64 Dataset::currentId() const
{
    return m_cursor >= 0 && size_t(m_cursor) < m_view.size() ? m_rows[size_t(m_view[size_t(m_cursor)])].id : 0;
}

// Stored values: deferred pictures come back as placeholders, and no picture is read.
QVariantList Dataset::currentValues() const
{
    QVariantList values;
    if (hasCurrentRow())
        for (size_t i = 0; i < m_fields.size(); ++i)
            values << storedCurrent(i);
    return values;
}

// Brings a row into view by its key values. When a visible row has the same key, the cursor moves
// there; otherwise the values are added as a new local record, neither written nor pending. It
// does nothing unless open, in Browse, with a value for each field and with key fields.
void Dataset::keepRow(const QVariantList &values)
{
    if (!active() || size_t(values.size()) != m_fields.size() || m_state != State::Browse)
        return;
    const QList<int> keys = keyIndexes();
    if (keys.isEmpty())
        return;
    for (size_t v = 0; v < m_view.size(); ++v) {
        const PackedRow &r = m_rows[size_t(m_view[v])].values;
        bool same = true;
        for (const int k : keys)
            same = same && sameValue(r.at(size_t(k)), values[k]);
        if (same) {
            if (int(v) != m_cursor) {
                m_cursor = int(v);
                m_bof = m_cursor == 0;
                m_eof = false;
                notify(CurrentChange);
            }
            return;
        }
    }
    m_rows.push_back({m_nextId++, PackedRow(Row(values.begin(), values.end()))});
    rebuildView(m_rows.back().id);
    notify(RowsChange | CurrentChange);
}

// In Insert or Edit the buffer counts as the current row, even when the view is empty.
bool Dataset::hasCurrentRow() const
{
    return m_state == State::Insert || m_state == State::Edit || (m_cursor >= 0 && size_t(m_cursor) < m_view.size());
}

QVariant Dataset::currentValue(size_t index) const
{
    const QVariant v = storedCurrent(index);
    if (!isDeferredBlob(v))
        return v;
    // An unread picture is read through resolve, with the key values taken from the current row.
    return resolve(index, v, [this](size_t k) { return storedCurrent(k); });
}

QVariant Dataset::storedCurrent(size_t index) const
{
    // The buffer in Insert or Edit; an index past its end gives an invalid value.
    if (m_state == State::Insert || m_state == State::Edit)
        return index < m_buffer.size() ? m_buffer[index] : QVariant();
    if (m_cursor >= 0 && size_t(m_cursor) < m_view.size())
        return m_rows[size_t(m_view[size_t(m_cursor)])].values.at(index);
    return {};
}

// A linear search over m_rows; null when the record is gone.
Dataset::Record *Dataset::recordById(quint64 id)
{
    for (Record &r : m_rows)
        if (r.id == id)
            return &r;
    return nullptr;
}

// Moves post an open edit first, and a post that throws stops the move.
void Dataset::checkBrowse()
{
    if (m_state == State::Insert || m_state == State::Edit)
        post();
}

void Dataset::first()
{
    requireActive();
    checkBrowse();
    m_cursor = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    notify(CurrentChange);
}

void Dataset::next()
{
    requireActive();
    checkBrowse();
    // At the last row, eof is set without moving or notifying, which ends a loop that calls next
    // until eof.
    if (m_cursor + 1 < int(m_view.size())) {
        ++m_cursor;
        m_bof = m_eof = false;
        notify(CurrentChange);
    } else {
        m_eof = true;
    }
}

void Dataset::prior()
{
    requireActive();
    checkBrowse();
    if (m_cursor > 0) {
        --m_cursor;
        m_bof = m_eof = false;
        notify(CurrentChange);
    } else {
        m_bof = true;
    }
}

void Dataset::last()
{
    requireActive();
    checkBrowse();
    // An empty view leaves the cursor at -1.
    m_cursor = int(m_view.size()) - 1;
    m_eof = true;
    m_bof = m_view.empty();
    notify(CurrentChange);
}

void Dataset::moveTo(int row)
{
    requireActive();
    // The current row in Browse is left alone, with nothing posted or sent.
    if (row == m_cursor && m_state == State::Browse)
        return;
    checkBrowse();
    if (m_view.empty())
        return;
    // Out-of-range positions are clamped: -3 gives 0 and 99 in a 10-row view gives 9.
    m_cursor = std::clamp(row, 0, int(m_view.size()) - 1);
    m_bof = m_eof = false;
    notify(CurrentChange);
}

// Names are separated by semicolons, and field() throws for an unknown or hidden one. Rows are
// searched in view order, and the first match is made current, after posting any open edit. The
// answer is false when no row matches, with the cursor unchanged.
bool Dataset::locate(const QString &fields, const QVariantList &values, LocateOptions options)
{
    requireActive();
    const QStringList names = fields.split(u';', Qt::SkipEmptyParts);
    if (names.size() != values.size())
        throw DbError(QStringLiteral("%1: locate com %2 campos e %3 valores").arg(name()).arg(names.size()).arg(values.size()));
    std::vector<std::pair<int, QVariant>> wanted;
    for (int i = 0; i < names.size(); ++i) {
        const int index = field(names[i]).index();
        QVariant v = values[i];
        // Values for fields that are not text are converted to the field's type, so "5" finds an
        // int 5; nulls are left for sameValue.
        if (!isText(m_fields[size_t(index)].def.type) && v.isValid() && !v.isNull())
            v = coerce(index, v);
        wanted.emplace_back(index, v);
    }
    const Qt::CaseSensitivity cs = options.testFlag(CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (size_t pos = 0; pos < m_view.size(); ++pos) {
        const PackedRow &row = m_rows[size_t(m_view[pos])].values;
        bool match = true;
        for (const auto &[index, v] : wanted) {
            const QVariant have = row.at(size_t(index));
            if (isText(m_fields[size_t(index)].def.type) && v.isValid() && !v.isNull()) {
                if (!have.isValid() || have.isNull()) {
                    match = false;
                } else {
                    const QString h = have.toString();
                    const QString w = v.toString();
                    // Text is matched as a whole or, with PartialKey, as a prefix, in the case
                    // sensitivity the options ask for.
                    match = options.testFlag(PartialKey) ? h.startsWith(w, cs) : h.compare(w, cs) == 0;
                }
            } else {
                match = sameValue(have, v);
            }
            if (!match)
                break;
        }
        if (match) {
            checkBrowse();
            m_cursor = int(pos);
            m_bof = m_eof = false;
            notify(CurrentChange);
            return true;
        }
    }
    return false;
}

// The first field is taken as the key: it counts as empty when null or when its numeric value is 0
// or less, so text that does not read as a number counts as empty.
bool Dataset::currentKeyEmpty() const
{
    if (!active() || m_fields.empty())
        return true;
    if (!hasCurrentRow())
        return true;
    const QVariant v = currentValue(0);
    return !v.isValid() || v.isNull() || v.toDouble() <= 0;
}

// Hidden fields are skipped, so only visible fields are found by name.
int Dataset::fieldIndex(const QString &name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (!m_fields[i].hidden && m_fields[i].def.name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Hidden fields are found too.
int Dataset::columnIndex(const QString &name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].def.name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QStringList Dataset::columnNames() const
{
    QStringList names;
    for (const FieldInfo &f : m_fields)
        names << f.def.name;
    return names;
}

// Counts visible fields only; field(int) still accepts the index of a hidden one.
int Dataset::fieldCount() const
{
    return int(std::count_if(m_fields.begin(), m_fields.end(), [](const FieldInfo &f) { return !f.hidden; }));
}

Field Dataset::field(const QString &name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("%1: campo '%2' não encontrado").arg(this->name(), name));
    return {this, i};
}

Field Dataset::field(int index)
{
    if (index < 0 || size_t(index) >= m_fields.size())
        throw DbError(QStringLiteral("%1: campo %2 não existe").arg(name()).arg(index));
    return {this, index};
}

QStringList Dataset::fieldNames() const
{
    QStringList names;
    for (const FieldInfo &f : m_fields)
        if (!f.hidden)
            names << f.def.name;
    return names;
}

// row is a position in the view. A placeholder is read by resolve, with the key values taken from
// that same row.
QVariant Dataset::valueAt(int row, int fieldIndex) const
{
    const QVariant v = storedAt(row, fieldIndex);
    if (!isDeferredBlob(v))
        return v;
    const PackedRow &r = m_rows[size_t(m_view[size_t(row)])].values;
    return resolve(size_t(fieldIndex), v, [&r](size_t k) { return r.at(k); });
}

QStringList Dataset::keyFieldNames() const
{
    QStringList names;
    for (const int k : keyIndexes())
        names << m_fields[size_t(k)].def.name;
    return names;
}

QString Dataset::columnName(int fieldIndex) const
{
    return m_fields.at(size_t(fieldIndex)).column;
}

// These accessors read the packed row directly; out-of-range arguments give 0, true or an invalid
// date.
double Dataset::numberAt(int row, int fieldIndex) const
{
    if (row < 0 || size_t(row) >= m_view.size() || fieldIndex < 0 || size_t(fieldIndex) >= m_fields.size())
        return 0;
    return m_rows[size_t(m_view[size_t(row)])].values.number(size_t(fieldIndex));
}

bool Dataset::isNullAt(int row, int fieldIndex) const
{
    if (row < 0 || size_t(row) >= m_view.size() || fieldIndex < 0 || size_t(fieldIndex) >= m_fields.size())
        return true;
    return m_rows[size_t(m_view[size_t(row)])].values.isNull(size_t(fieldIndex));
}

QDate Dataset::dateAt(int row, int fieldIndex) const
{
    if (row < 0 || size_t(row) >= m_view.size() || fieldIndex < 0 || size_t(fieldIndex) >= m_fields.size())
        return {};
    return m_rows[size_t(m_view[size_t(row)])].values.date(size_t(fieldIndex));
}

QVariant Dataset::storedAt(int row, int fieldIndex) const
{
    if (row < 0 || size_t(row) >= m_view.size() || fieldIndex < 0 || size_t(fieldIndex) >= m_fields.size())
        return {};
    return m_rows[size_t(m_view[size_t(row)])].values.at(size_t(fieldIndex));
}

// A field is deferred when fetch gave it key fields for reading its picture later.
bool Dataset::isDeferred(int fieldIndex) const
{
    return fieldIndex >= 0 && size_t(fieldIndex) < m_fields.size() && !m_fields[size_t(fieldIndex)].lazyKey.empty();
}

namespace {
// At most 16 pictures are kept.
constexpr size_t blobCacheEntries = 16;
// The cache also keeps within about 32 MiB of bytes in total.
constexpr qsizetype blobCacheBytes = 32 * 1024 * 1024;
} // namespace

// An unread picture read by its row's key (cell gives the row's values);
// the last few read are kept. A row gone from the server meanwhile has none.
template <typename Cell>
QVariant Dataset::resolve(size_t index, const QVariant &stored, const Cell &cell) const
{
    if (!isDeferredBlob(stored))
        return stored;
    const FieldInfo &f = m_fields.at(index);
    if (f.lazyKey.empty() || !m_connection)
        return nullOf(int(index));
    // The cache key is the field index followed by the key values as literals, each after a 0x1f,
    // so the same key in another field is a separate entry.
    QString cacheKey = QString::number(index);
    QStringList where;
    Params params;
    for (size_t k = 0; k < f.lazyKey.size(); ++k) {
        const QVariant v = cell(size_t(f.lazyKey[k]));
        cacheKey += u'\x1f' + m_connection->valueLiteral(v);
        where << QStringLiteral("%1 = :k%2").arg(quoteName(f.lazyKeyColumns.at(qsizetype(k)))).arg(k);
        params.insert(QStringLiteral("k%1").arg(k), v);
    }
    // A hit is moved to the front, so the least recently read picture is at the back and is
    // evicted first.
    for (auto it = m_blobCache.begin(); it != m_blobCache.end(); ++it) {
        if (it->first == cacheKey) {
            m_blobCache.splice(m_blobCache.begin(), m_blobCache, it);
            return m_blobCache.front().second;
        }
    }
    // The picture is read from its own table and column, looked up by the key column names
    // recorded at fetch.
    const Result r = m_connection->query(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                             .arg(quoteName(f.column), quoteName(f.columnTable),
                                                  where.join(QStringLiteral(" AND "))),
                                         params);
    // Exactly one row is needed; none (the row deleted meanwhile) or more gives the field's typed
    // null.
    const QVariant value = r.rows.size() == 1 ? coerce(int(index), r.rows[0][0]) : nullOf(int(index));
    m_blobCache.emplace_front(cacheKey, value);
    m_blobCacheBytes += value.toByteArray().size();
    // Pictures are evicted from the back until both limits hold, but the newest stays even when it
    // alone is over 32 MiB.
    while (m_blobCache.size() > 1 && (m_blobCache.size() > blobCacheEntries || m_blobCacheBytes > blobCacheBytes)) {
        m_blobCacheBytes -= m_blobCache.back().second.toByteArray().size();
        m_blobCache.pop_back();
    }
    return value;
}

// Returns the picture for each view row whose picture is still unread, keyed by view position.
// With a key of several fields, rows go one by one through valueAt and its cache.
QHash<int, QVariant> Dataset::readDeferred(int fieldIndex) const
{
    QHash<int, QVariant> values;
    if (!isDeferred(fieldIndex))
        return values;
    const FieldInfo &f = m_fields[size_t(fieldIndex)];
    std::vector<int> rows;
    for (int r = 0; r < recordCount(); ++r)
        if (isDeferredBlob(storedAt(r, fieldIndex)))
            rows.push_back(r);
    if (f.lazyKey.size() != 1) {
        for (const int r : rows)
            values.insert(r, valueAt(r, fieldIndex));
        return values;
    }
    // A single key: a few hundred rows a statement.
    const int key = f.lazyKey.front();
    // Each statement covers up to 200 rows, with each distinct key literal listed once in the IN
    // list; rows sharing a key share its picture.
    constexpr size_t chunk = 200;
    for (size_t start = 0; start < rows.size(); start += chunk) {
        QStringList literals;
        QHash<QString, QList<int>> rowsOf;
        for (size_t i = start; i < std::min(rows.size(), start + chunk); ++i) {
            const QString lit = m_connection->valueLiteral(storedAt(rows[i], key));
            if (!rowsOf.contains(lit))
                literals << lit;
            rowsOf[lit] << rows[i];
        }
        m_connection->query(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IN (%4)")
                                .arg(quoteName(f.lazyKeyColumns.front()), quoteName(f.column), quoteName(f.columnTable),
                                     literals.join(QStringLiteral(", "))),
                            {}, [](const std::vector<Column> &) {},
                            [&](Row &&row) {
                                // The returned key is converted to the key field's type before it
                                // becomes a literal, so it matches the literal built from the
                                // stored value.
                                const QString lit = m_connection->valueLiteral(coerce(key, row[0]));
                                for (const int r : rowsOf.value(lit))
                                    values.insert(r, coerce(fieldIndex, row[1]));
                            });
        // Rows whose key did not come back get the field's typed null.
        for (const auto &list : std::as_const(rowsOf))
            for (const int r : list)
                if (!values.contains(r))
                    values.insert(r, nullOf(fieldIndex)); // gone meanwhile
    }
    return values;
}

// Changes only the local copy of a visible row, in Browse. The change is neither pending nor
// written, so it lasts until the rows are read again.
void Dataset::setClientValue(int row, int fieldIndex, const QVariant &value)
{
    if (m_state != State::Browse)
        throw DbError(QStringLiteral("%1: valores só mudam na cópia local enquanto se navega").arg(name()));
    if (row < 0 || size_t(row) >= m_view.size() || fieldIndex < 0 || size_t(fieldIndex) >= m_fields.size())
        throw DbError(QStringLiteral("%1: linha ou campo inexistente").arg(name()));
    m_rows[size_t(m_view[size_t(row)])].values.set(size_t(fieldIndex), coerce(fieldIndex, value));
    notify(row == m_cursor ? (RowsChange | CurrentChange) : RowsChange);
}

// A null carrying the field's type, so editors and comparisons still know what kind of value it
// is.
QVariant Dataset::nullOf(int index) const
{
    switch (m_fields.at(size_t(index)).def.type) {
    case FieldType::Integer: return QVariant(QMetaType::fromType<int>());
    case FieldType::Float: return QVariant(QMetaType::fromType<double>());
    case FieldType::Date: return QVariant(QMetaType::fromType<QDate>());
    case FieldType::DateTime: return QVariant(QMetaType::fromType<QDateTime>());
    case FieldType::Time: return QVariant(QMetaType::fromType<QTime>());
    case FieldType::Blob: return QVariant(QMetaType::fromType<QByteArray>());
    default: return QVariant(QMetaType::fromType<QString>());
    }
}

// Converts a value to the field's type. An empty value gives the typed null, and a value that
// cannot be converted throws DbError naming the field.
QVariant Dataset::coerce(int index, const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return nullOf(index);
    if (isDeferredBlob(value)) {
        // A placeholder may only go into a deferred field, so an unread picture cannot be copied
        // into another field.
        if (!isDeferred(index))
            throw DbError(QStringLiteral("%1: uma imagem ainda não lida não pode ir para o campo '%2'")
                              .arg(name(), m_fields.at(size_t(index)).def.name));
        return value;
    }
    const FieldInfo &f = m_fields.at(size_t(index));
    auto invalid = [&] {
        return DbError(QStringLiteral("'%1' não é um valor válido para o campo '%2'").arg(value.toString(), f.def.name));
    };
    switch (f.def.type) {
    case FieldType::Integer: {
        bool ok = false;
        // A double is rounded half away from zero (2.5 gives 3); any other type must read as an
        // integer ("12" gives 12 and "abc" throws).
        const qlonglong n = value.metaType().id() == QMetaType::Double ? qlonglong(std::llround(value.toDouble()))
                                                                       : value.toLongLong(&ok);
        if (value.metaType().id() != QMetaType::Double && !ok)
            throw invalid();
        // A value that fits in an int is stored as int; 3000000000 stays a qlonglong.
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            return int(n);
        return n;
    }
    case FieldType::Float: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            throw invalid();
        return d;
    }
    case FieldType::Date: {
        if (value.metaType().id() == QMetaType::QDate)
            return value;
        if (value.metaType().id() == QMetaType::QDateTime)
            return value.toDateTime().date();
        // ISO text is tried first, then dd/mm/yyyy with the loose pattern, so both "2024-03-05"
        // and "5/3/2024" give the same day.
        QDate d = QDate::fromString(value.toString(), Qt::ISODate);
        if (!d.isValid())
            d = parseDate(value.toString().trimmed(), 0, m_fields.at(size_t(index)).def.pastDates);
        if (!d.isValid())
            throw invalid();
        return d;
    }
    case FieldType::DateTime: {
        // A date given to a DateTime field becomes midnight of that day.
        if (value.metaType().id() == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0));
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            throw invalid();
        return dt;
    }
    // No check here: text that is not a time gives an invalid QTime without an error.
    case FieldType::Time: return value.toTime();
    case FieldType::Blob: return value.toByteArray();
    default: return value.toString();
    }
}

// Records the current row's id so that post places the new record before it in m_rows; append
// itself clears the id, so appended rows go to the end.
void Dataset::insert()
{
    requireActive();
    checkBrowse();
    const quint64 before = currentId();
    append();
    m_insertBefore = before;
}

void Dataset::append()
{
    requireActive();
    checkBrowse();
    m_insertBefore = 0;
    m_buffer.clear();
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_buffer.push_back(nullOf(int(i)));
    // Under an active master, the link fields start with the master's values, so the new row
    // belongs to the master's current row.
    if (masterFilters()) {
        for (int i = 0; i < m_detailFields.size(); ++i) {
            const int index = fieldIndex(m_detailFields[i]);
            if (index >= 0)
                m_buffer[size_t(index)] = coerce(index, masterValue(i));
        }
    }
    m_old.clear();
    setState(State::Insert);
    notify(CurrentChange);
}

void Dataset::edit()
{
    requireActive();
    if (m_state == State::Insert || m_state == State::Edit)
        return;
    // An empty view, or no current row, starts a new row instead.
    if (m_cursor < 0) {
        append(); // an empty dataset takes a new row instead
        return;
    }
    // The buffer is an unpacked copy; m_old keeps the values as read, for modified, the change set
    // and the WHERE of the update.
    m_buffer = m_rows[size_t(m_view[size_t(m_cursor)])].values.unpack();
    m_old = m_buffer;
    setState(State::Edit);
    notify(CurrentChange);
}

bool Dataset::modified() const
{
    // A row being inserted always counts as modified.
    if (m_state == State::Insert)
        return true;
    if (m_state != State::Edit)
        return false;
    for (size_t i = 0; i < m_buffer.size(); ++i)
        if (!sameValue(m_buffer[i], m_old[i]))
            return true;
    return false;
}

QVariantList Dataset::editValues() const
{
    return QVariantList(m_buffer.begin(), m_buffer.end());
}

// Takes up an edit again from values saved by editValues, after cancelling any edit in progress.
// Editing becomes an insert when asked or when there is no current row; the values are padded with
// invalid values, or cut, to the field count.
void Dataset::resumeEdit(bool inserting, const QVariantList &values)
{
    requireActive();
    cancel();
    if (inserting || m_cursor < 0) {
        m_old.clear();
        setState(State::Insert);
    } else {
        m_old = m_rows[size_t(m_view[size_t(m_cursor)])].values.unpack();
        setState(State::Edit);
    }
    m_buffer.assign(values.begin(), values.end());
    m_buffer.resize(m_fields.size());
    notify(CurrentChange);
}

void Dataset::post()
{
    if (m_state != State::Insert && m_state != State::Edit)
        return;
    // Lets controls copy an editor's text into the buffer before it is read; a check set in
    // m_postCheck may throw to refuse the row, leaving the dataset in Insert or Edit.
    Q_EMIT updateRecord();
    if (m_postCheck)
        m_postCheck();
    if (m_state == State::Insert) {
        Record record{m_nextId++, PackedRow(m_buffer)};
        // When cached, the new row waits as a pending insert that carries the proposed-key flag;
        // otherwise it is written now, and a failed write throws with the state unchanged.
        if (m_cached) {
            m_pending.push_back({Pending::Insert, record.id, {}, m_keyProposed});
            m_pendingIds.insert(record.id);
        }
        else
            writeInsert(record);
        const quint64 id = record.id;
        // A new row goes before the row that was current when insert was called, or at the end
        // when that row is gone or append was used.
        auto at = m_insertBefore ? std::find_if(m_rows.begin(), m_rows.end(),
                                                [this](const Record &r) { return r.id == m_insertBefore; })
                                 : m_rows.end();
        m_rows.insert(at, std::move(record));
        m_insertBefore = 0;
        m_keyProposed = false;
        m_buffer.clear();
        setState(State::Browse);
        // The view is rebuilt so that the new row takes its sorted and filtered place, with the
        // cursor on it.
        rebuildView(id);
    } else {
        const quint64 id = currentId();
        // The view changes only when a sort or link field changed (walking and
        // editing thousands of rows must not rebuild it every time).
        bool moves = false;
        if (modified()) {
            if (m_cached) {
                // Only a row's first change is queued, with the values it had before that change,
                // so later edits still compare against the server's copy.
                if (m_pendingIds.insert(id).second)
                    m_pending.push_back({Pending::Update, id, m_old});
            } else {
                writeUpdate(m_old, m_buffer);
            }
            // The view is rebuilt only when a changed field is a sort key or a link field; other
            // edits leave every row in place.
            for (size_t i = 0; i < m_buffer.size() && !moves; ++i) {
                if (sameValue(m_old[i], m_buffer[i]))
                    continue;
                moves = std::any_of(m_sortKeys.begin(), m_sortKeys.end(), [i](const auto &k) { return size_t(k.first) == i; })
                    || m_detailFields.contains(m_fields[i].def.name, Qt::CaseInsensitive);
            }
            // The cursor still points at the edited row, because the view has not been rebuilt
            // yet.
            m_rows[size_t(m_view[size_t(m_cursor)])].values = PackedRow(m_buffer);
        }
        m_buffer.clear();
        m_old.clear();
        setState(State::Browse);
        if (moves)
            rebuildView(id);
    }
    // A master move ignored during the edit is acted on now.
    catchUpWithMaster();
    notify(RowsChange | CurrentChange);
}

// The master may have moved while a row was edited here: read its rows now.
// The row was written already, so a failure to read only marks the rows as
// out of date (the next move of the master reads them again).
void Dataset::catchUpWithMaster()
{
    // Only a dataset with a master can fall behind one.
    if (!m_master)
        return;
    const std::optional<QVariantList> before = m_loadedLink;
    try {
        followMaster();
    } catch (const DbError &) {
        // An empty list differs from any link followMaster can want, so the next master move reads
        // again.
        m_loadedLink = QVariantList{};
        return;
    }
    // The view is rebuilt only when the rows were read again.
    if (before != m_loadedLink)
        rebuildView();
}

void Dataset::cancel()
{
    if (m_state != State::Insert && m_state != State::Edit)
        return;
    m_keyProposed = false;
    m_buffer.clear();
    m_old.clear();
    setState(State::Browse);
    const std::optional<QVariantList> before = m_loadedLink;
    catchUpWithMaster();
    // Rows are announced as changed only when catching up with the master read them again.
    notify(before != m_loadedLink ? (RowsChange | CurrentChange) : CurrentChange);
}

void Dataset::remove()
{
    requireActive();
    // A row being inserted is dropped with nothing written.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    // An edit in progress is dropped, and the row as last posted is the one deleted.
    cancel();
    if (m_cursor < 0)
        throw DbError(QStringLiteral("%1: não há registro para excluir").arg(name()));
    const size_t at = size_t(m_view[size_t(m_cursor)]);
    const quint64 id = m_rows[at].id;
    if (m_cached) {
        // A pending insert was never written, so it is just forgotten. A pending update becomes a
        // delete that keeps the values the server had, since those are what identify its copy.
        auto it = std::find_if(m_pending.begin(), m_pending.end(), [id](const Pending &p) { return p.id == id; });
        if (it != m_pending.end() && it->kind == Pending::Insert) {
            m_pending.erase(it); // never written: nothing to delete
            m_pendingIds.erase(id);
        } else if (it != m_pending.end()) {
            it->kind = Pending::Delete; // delete what the server still has
        } else {
            m_pending.push_back({Pending::Delete, id, m_rows[at].values.unpack()});
            m_pendingIds.insert(id);
        }
    } else {
        // Written now; a failed delete throws, and the local row stays.
        writeDelete(m_rows[at].values.unpack());
    }
    m_rows.erase(m_rows.begin() + qsizetype(at));
    rebuildView(0);
    notify(RowsChange | CurrentChange);
}

// Sends the pending changes. A single change with no outer transaction goes alone; otherwise all
// go in one transaction, retried once after a deadlock. A commit whose reply was lost is looked
// for on the server before anything is sent again.
void Dataset::applyUpdates()
{
    if (m_state == State::Insert || m_state == State::Edit)
        post();
    if (m_pending.empty())
        return;
    if (!m_connection)
        throw DbError(QStringLiteral("%1: sem conexão").arg(name()));
    // A batch whose commit went unanswered is looked for first: sent again
    // only when the server does not have it.
    if (m_inDoubt) {
        settleInDoubt();
        if (m_pending.empty())
            return;
    }
    // A single change, outside any transaction, may go as one statement without a transaction.
    if (m_pending.size() == 1 && m_connection->transactionDepth() == 0 && applyAlone())
        return;
    // All or nothing: a failure leaves the server and the cache as they were.
    std::vector<std::pair<quint64, PackedRow>> before;
    // Inserted rows are saved before writing, because writeInsert stores the keys the server gives
    // in their records; restore puts the values back, so a failed or retried batch starts from the
    // rows as they were.
    for (const Pending &p : m_pending)
        if (p.kind == Pending::Insert)
            if (Record *r = recordById(p.id))
                before.emplace_back(p.id, r->values);
    auto restore = [&] {
        for (auto &[id, values] : before)
            if (Record *r = recordById(id))
                r->values = values;
    };
    const bool outermost = m_connection->transactionDepth() == 0;
    bool committing = false;
    try {
        // A save of its own rolled back whole for a conflicting write (a
        // deadlock, or on a cluster another node's commit first) is sent once
        // more: nothing of the first try stayed, so nothing is doubled.
        for (int attempt = 0;; ++attempt) {
            try {
                Transaction transaction(*m_connection);
                for (const Pending &p : m_pending)
                    writePending(p);
                committing = true;
                transaction.commit();
                break;
            } catch (const DbError &e) {
                // Error 1213 is a deadlock. Only the first try of an outermost transaction is sent
                // again, since an inner one was not rolled back whole.
                if (!(e.code() == 1213 && outermost && attempt == 0))
                    throw;
                restore();
                committing = false;
            }
        }
    } catch (const DbError &e) {
        // Apart from a session lost during the outermost commit, the rollback means nothing was
        // applied, so the cache is restored and the error passed on.
        if (!(committing && outermost && isLostSession(e.code()))) {
            restore();
            throw;
        }
        // The link fell on the commit: the server may have done it all. What
        // was written (the inserted rows with their keys) is kept to look for.
        InDoubt doubt;
        doubt.batch = m_pending;
        for (const Pending &p : m_pending)
            if (p.kind != Pending::Delete)
                if (Record *r = recordById(p.id))
                    doubt.written.emplace(p.id, r->values.unpack());
        m_inDoubt = std::move(doubt);
        // The records get their earlier values back; settleInDoubt puts the written values in
        // again if it finds the batch applied.
        restore();
        if (settleInDoubt())
            return; // nothing was cached after the batch: all of it is applied
        // When the server has none of the batch, the doubt is cleared and the changes stay
        // pending, to be sent again by the next call.
        throw DbError(QStringLiteral("A conexão com o servidor caiu durante a gravação e nada foi gravado. "
                                     "Grave de novo."),
                      e.code(), e.sqlState());
    }
    // Success: nothing is pending any more.
    m_pending.clear();
    m_pendingIds.clear();
    notify(CurrentChange);
}

// Fills an empty single-field key of a row being inserted with a suggested value. A set key is
// kept, but the row is still marked as having a proposed key, which another workstation may take
// first.
void Dataset::proposeKey(const QVariant &value)
{
    if (m_state != State::Insert)
        return;
    const QList<int> keys = keyIndexes();
    if (keys.size() != 1)
        return;
    QVariant &key = m_buffer[size_t(keys[0])];
    if (!key.isValid() || key.isNull())
        key = coerce(keys[0], value);
    m_keyProposed = true;
}

// The key values' text joined with '|'; it names inserted rows whose write went unanswered.
QString Dataset::keyText(const Row &row) const
{
    QStringList parts;
    for (const int k : keyIndexes())
        parts << row[size_t(k)].toString();
    return parts.join(u'|');
}

// One row alone, named by its key: one statement, no transaction around it.
// False when it must go the usual way (a new row whose key the server gives,
// or a proposed key another workstation took first).
bool Dataset::applyAlone()
{
    // A copy, since the pending list may be changed below.
    const Pending p = m_pending.front();
    Record *r = p.kind == Pending::Delete ? nullptr : recordById(p.id);
    const QList<int> keys = keyIndexes();
    // Without key fields, or with the record gone, the change goes the usual way.
    if (keys.isEmpty() || (p.kind != Pending::Delete && !r))
        return false;
    if (p.kind == Pending::Insert) {
        // A key the server gives is known only from the reply: a lost reply
        // could not be told from a row never written.
        const Row row = r->values.unpack();
        for (const int k : keys)
            if (!row[size_t(k)].isValid() || row[size_t(k)].isNull())
                return false;
    }
    const PackedRow before = r ? r->values : PackedRow();
    auto doubtAbout = [&] {
        InDoubt doubt;
        doubt.batch = {p};
        if (r)
            doubt.written.emplace(p.id, r->values.unpack());
        m_inDoubt = std::move(doubt);
    };
    try {
        writePending(p);
    } catch (const DbError &e) {
        // Puts back values the write may have changed, such as a key the server gave.
        if (r)
            r->values = before;
        if (isLostSession(e.code())) {
            // The statement may have been done before the link fell.
            doubtAbout();
            // Remembers the key, so that a later duplicate-key refusal can be recognised as this
            // row's own earlier write.
            if (p.kind == Pending::Insert)
                m_keysInDoubt.insert(keyText(r->values.unpack()));
            if (settleInDoubt())
                return true;
            throw DbError(QStringLiteral("A conexão com o servidor caiu durante a gravação e nada foi gravado. "
                                         "Grave de novo."),
                          e.code(), e.sqlState());
        }
        // Undone whole by a conflicting write: returning false lets the transaction path try
        // again, unless this is an insert with a proposed key.
        if (e.code() == 1213 && !(p.kind == Pending::Insert && p.proposedKey))
            return false; // undone whole for a conflicting write: the usual way tries once more
        // Error 1062 is a duplicate key; only a proposed-key insert handles it, or a deadlock,
        // below.
        if (p.kind != Pending::Insert || !p.proposedKey || (e.code() != 1062 && e.code() != 1213))
            throw;
        // The key is taken: by this very row, when an earlier try of it went
        // unanswered and was done after all; else by another workstation.
        if (m_keysInDoubt.contains(keyText(r->values.unpack()))) {
            doubtAbout();
            if (settleInDoubt())
                return true;
        }
        // The proposed key is cleared, so the usual way writes the row without it and the server
        // gives the key.
        Row row = r->values.unpack();
        for (const int k : keys)
            row[size_t(k)] = nullOf(k);
        r->values = PackedRow(row);
        return false;
    }
    // Written: nothing is pending any more.
    m_pending.clear();
    m_pendingIds.clear();
    notify(CurrentChange);
    return true;
}

// Whether the server has the batch whose commit went unanswered: true when it
// has it all (the cache takes the batch as applied); false when it has none
// of it (sent again as usual). Neither, or the server still unreachable: an error,
// and the doubt stays, so that nothing is ever written twice.
bool Dataset::settleInDoubt()
{
    const QList<int> keys = keyIndexes();
    // Parameter names come from the current parameter count (k0, k1 and so on), so key terms and
    // value terms never share a name.
    auto keyTerms = [&](const Row &row, Params &params) {
        QStringList terms;
        for (const int k : keys) {
            const QString name = QStringLiteral("k%1").arg(params.size());
            terms << QStringLiteral("%1 = :%2").arg(quoteName(m_fields[size_t(k)].column), name);
            params.insert(name, row[size_t(k)]);
        }
        return terms;
    };
    int found = 0;
    int missing = 0;
    try {
        for (const Pending &p : m_inDoubt->batch) {
            Params params;
            QStringList terms;
            // A deleted row is looked for by the key it had; it counts as done when the server no
            // longer has it.
            if (p.kind == Pending::Delete) {
                terms = keyTerms(p.old, params);
            } else {
                const auto it = m_inDoubt->written.find(p.id);
                if (it == m_inDoubt->written.end())
                    continue;
                const Row &row = it->second;
                // A row written without a complete key was never inserted, so it counts as
                // missing.
                bool keyed = !keys.isEmpty();
                for (const int k : keys)
                    keyed = keyed && row[size_t(k)].isValid() && !row[size_t(k)].isNull();
                if (!keyed) {
                    ++missing; // never given a key: never inserted
                    continue;
                }
                terms = keyTerms(row, params);
                // The values written, too (an update applied shows them); an
                // empty one the server may have filled (a default, a trigger).
                const QString table = updateTableName();
                for (size_t i = 0; i < m_fields.size(); ++i) {
                    const FieldInfo &f = m_fields[i];
                    if (!belongsTo(f, table) || f.key || f.def.type == FieldType::Blob || f.def.type == FieldType::Memo
                        || isDeferredBlob(row[i]) || row[i].isNull())
                        continue;
                    const QString name = QStringLiteral("k%1").arg(params.size());
                    terms << QStringLiteral("%1 <=> :%2").arg(quoteName(f.column), name);
                    params.insert(name, row[i]);
                }
            }
            if (terms.isEmpty())
                throw DbError(QStringLiteral("%1: não há campos para identificar o registro").arg(name()));
            const Result r = m_connection->query(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
                                                     .arg(quoteName(updateTableName()), terms.join(QStringLiteral(" AND "))),
                                                 params);
            // A delete counts as found when the row is absent; an insert or update counts as found
            // when the row is present.
            const bool there = !r.rows.empty() && r.rows[0][0].toLongLong() > 0;
            ((p.kind == Pending::Delete) != there ? found : missing) += 1;
        }
    } catch (const DbError &e) {
        throw DbError(QStringLiteral("A conexão com o servidor caiu durante a gravação e ainda não se sabe se ela "
                                     "foi feita. Quando o servidor voltar, grave de novo: o que já estiver gravado "
                                     "não será gravado outra vez.\r%1")
                          .arg(e.message()),
                      e.code(), e.sqlState());
    }
    // Part of the batch is found and part is not, so rows changed meanwhile; the doubt stays and
    // nothing is sent.
    if (found > 0 && missing > 0)
        throw DbError(QStringLiteral("A conexão com o servidor caiu durante a gravação e os registros mudaram desde "
                                     "então: confira os lançamentos antes de gravar de novo."));
    // None of it is there: the doubt is cleared, and false tells the caller to send the batch
    // again.
    if (found == 0) {
        m_inDoubt.reset();
        return false;
    }
    // The server has it all: the cache takes it as applied, with the keys it got.
    for (const auto &[id, row] : m_inDoubt->written)
        if (Record *r = recordById(id))
            r->values = PackedRow(row);
    // Every change of the batch is now applied and is removed from the pending list.
    std::unordered_set<quint64> applied;
    for (const Pending &p : m_inDoubt->batch)
        applied.insert(p.id);
    m_inDoubt.reset();
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(), [&](const Pending &p) { return applied.count(p.id) > 0; }),
                    m_pending.end());
    for (const quint64 id : applied)
        m_pendingIds.erase(id);
    rebuildView();
    notify(RowsChange | CurrentChange);
    return true;
}

// An insert or update whose record is gone is passed over; a delete uses the values it kept.
void Dataset::writePending(const Pending &p)
{
    switch (p.kind) {
    case Pending::Insert:
        if (Record *r = recordById(p.id))
            writeInsert(*r);
        break;
    case Pending::Update:
        if (Record *r = recordById(p.id))
            writeUpdate(p.old, r->values.unpack());
        break;
    case Pending::Delete:
        writeDelete(p.old);
        break;
    }
}

// Drops an open edit and any doubt, then undoes each pending change in reverse order: inserts are
// removed, updates get their read values back, and deleted rows come back at the end of m_rows.
void Dataset::cancelUpdates()
{
    cancel();
    m_inDoubt.reset();
    for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it) {
        switch (it->kind) {
        case Pending::Insert: {
            const quint64 id = it->id;
            m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), [id](const Record &r) { return r.id == id; }),
                         m_rows.end());
            break;
        }
        case Pending::Update:
            if (Record *r = recordById(it->id))
                r->values = PackedRow(it->old);
            break;
        case Pending::Delete:
            m_rows.push_back({it->id, PackedRow(it->old)});
            break;
        }
    }
    const bool had = !m_pending.empty();
    m_pending.clear();
    m_pendingIds.clear();
    if (had && active()) {
        rebuildView();
        notify(RowsChange | CurrentChange);
    }
}

// Takes the local copy as it is: the pending changes and any doubt are forgotten, with nothing
// written or undone.
void Dataset::commitUpdates()
{
    m_inDoubt.reset();
    m_pending.clear();
    m_pendingIds.clear();
}

// An explicit update table comes first, then the dataset's table, then the first field's real
// table; with none of them it throws.
QString Dataset::updateTableName() const
{
    if (!m_updateTable.isEmpty())
        return m_updateTable;
    if (!m_table.isEmpty())
        return m_table;
    for (const FieldInfo &f : m_fields)
        if (!f.columnTable.isEmpty())
            return f.columnTable;
    throw DbError(QStringLiteral("%1: não foi possível identificar a tabela a atualizar").arg(name()));
}

// Columns of the update table; expressions and other tables' columns are never written.
bool Dataset::belongsTo(const FieldInfo &f, const QString &table)
{
    // A field with no table (an expression) belongs to none.
    return !f.columnTable.isEmpty() && f.columnTable.compare(table, Qt::CaseInsensitive) == 0;
}

// Names in m_keyFields come first, with unknown or hidden names dropped; without them, the fields
// the server reported as primary key are used.
QList<int> Dataset::keyIndexes() const
{
    QList<int> keys;
    if (!m_keyFields.isEmpty()) {
        for (const QString &k : m_keyFields) {
            const int i = fieldIndex(k);
            if (i >= 0)
                keys << i;
        }
        return keys;
    }
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].key)
            keys << int(i);
    return keys;
}

// By key, the row is named by its key values as read; otherwise by every column of the update
// table except pictures and memos, so a row that another user changed matches nothing.
QString Dataset::whereFor(const Row &old) const
{
    const QString table = updateTableName();
    QStringList terms;
    const QList<int> keys = keyIndexes();
    if (m_updateMode == UpdateMode::ByKey && !keys.isEmpty()) {
        for (const int k : keys)
            terms << QStringLiteral("%1 <=> %2").arg(quoteName(m_fields[size_t(k)].column),
                                                    m_connection->valueLiteral(old[size_t(k)]));
    } else {
        for (size_t i = 0; i < m_fields.size(); ++i) {
            const FieldInfo &f = m_fields[i];
            if (!belongsTo(f, table) || f.def.type == FieldType::Blob || f.def.type == FieldType::Memo)
                continue;
            const QVariant &v = old[i];
            if ((f.def.type == FieldType::Date || f.def.type == FieldType::DateTime) && (!v.isValid() || v.isNull())) {
                // Read as empty: a real NULL, or a zero or partial date (1990-05-00) filled outside.
                const QString c = quoteName(f.column);
                // A date read as empty may be NULL on the server, or a zero or partial date such
                // as 1990-05-00, so any of these matches.
                terms << QStringLiteral("(%1 IS NULL OR MONTH(%1) = 0 OR DAYOFMONTH(%1) = 0)").arg(c);
                continue;
            }
            terms << QStringLiteral("%1 <=> %2").arg(quoteName(f.column), m_connection->valueLiteral(v));
        }
    }
    if (terms.isEmpty())
        throw DbError(QStringLiteral("%1: não há campos para identificar o registro").arg(name()));
    return terms.join(QStringLiteral(" AND "));
}

// Lists only the update table's non-null values, so the server fills the rest with defaults; a row
// with no values gives an INSERT with empty lists, which takes every default.
void Dataset::writeInsert(Record &record)
{
    const QString table = updateTableName();
    QStringList columns;
    QStringList values;
    Row row = record.values.unpack();
    int autoKey = -1;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const FieldInfo &f = m_fields[i];
        if (!belongsTo(f, table))
            continue;
        const QVariant &v = row[i];
        // An empty auto-increment field is left to the server and filled afterwards from
        // lastInsertId.
        if (f.autoIncrement && (!v.isValid() || v.isNull())) {
            autoKey = int(i);
            continue;
        }
        if (!v.isValid() || v.isNull())
            continue;
        columns << quoteName(f.column);
        values << m_connection->valueLiteral(v);
    }
    try {
        m_connection->execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(quoteName(table), columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))));
    } catch (const DbError &e) {
        throw explained(e);
    }
    if (autoKey >= 0) {
        // coerce stores the new key as an int when it fits in one.
        row[size_t(autoKey)] = coerce(autoKey, QVariant(qulonglong(m_connection->lastInsertId())));
        record.values = PackedRow(row);
    }
}

// A value the server refused for its column, said in Portuguese with the
// field's name (the server's own text stays after it).
DbError Dataset::explained(const DbError &e) const
{
    // Takes the quoted column name from the server's message, when there is one, and turns it into
    // the field's name and size.
    static const QRegularExpression columnRe(QStringLiteral("column '([^']+)'"));
    const QRegularExpressionMatch m = columnRe.match(e.message());
    QString field = m.hasMatch() ? m.captured(1) : QString();
    int size = 0;
    for (const FieldInfo &f : m_fields)
        if (!field.isEmpty() && f.column.compare(field, Qt::CaseInsensitive) == 0) {
            field = f.def.name;
            size = f.def.size;
            break;
        }
    QString text;
    switch (e.code()) {
    case 1406: // too long
        text = size > 0 ? QStringLiteral("O texto do campo '%1' é maior do que ele comporta (até %2 caracteres).").arg(field).arg(size)
                        : QStringLiteral("O texto do campo '%1' é maior do que ele comporta.").arg(field);
        break;
    case 1264: // out of range
        text = QStringLiteral("O valor do campo '%1' está fora do que ele comporta.").arg(field);
        break;
    case 1366: // incorrect value
    case 1292:
        text = QStringLiteral("O valor do campo '%1' não é válido.").arg(field);
        break;
    case 1048: // cannot be null
        text = QStringLiteral("O campo '%1' precisa ser preenchido.").arg(field);
        break;
    default:
        return e;
    }
    // The Portuguese text comes first and the server's message follows in parentheses, after a
    // carriage return.
    return DbError(text + QStringLiteral("\r(") + e.message() + u')', e.code(), e.sqlState());
}

// Sets only the columns of the update table whose value changed. A count other than one means the
// row as read is no longer there, changed or deleted elsewhere, and that is an error; with no
// changed column, nothing is sent.
void Dataset::writeUpdate(const Row &old, const Row &now)
{
    forgetBlobs();
    const QString table = updateTableName();
    QStringList sets;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const FieldInfo &f = m_fields[i];
        if (!belongsTo(f, table))
            continue;
        if (sameValue(old[i], now[i]))
            continue;
        sets << QStringLiteral("%1 = %2").arg(quoteName(f.column), m_connection->valueLiteral(now[i]));
    }
    if (sets.isEmpty())
        return;
    quint64 matched = 0;
    try {
        matched = m_connection->execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 LIMIT 1")
                                            .arg(quoteName(table), sets.join(QStringLiteral(", ")), whereFor(old)));
    } catch (const DbError &e) {
        throw explained(e);
    }
    if (matched != 1)
        throw DbError(QStringLiteral("O registro não foi encontrado: foi alterado ou excluído por outro usuário."));
}

// Deletes one row, named by whereFor from the values as read; a count other than one is reported
// as the row changed or deleted by another user.
void Dataset::writeDelete(const Row &old)
{
    forgetBlobs();
    const QString table = updateTableName();
    const quint64 matched =
        m_connection->execute(QStringLiteral("DELETE FROM %1 WHERE %2 LIMIT 1").arg(quoteName(table), whereFor(old)));
    if (matched != 1)
        throw DbError(QStringLiteral("O registro não foi encontrado: foi alterado ou excluído por outro usuário."));
}

// ---------------------------------------------------------------- DataSource

DataSource::DataSource(const QString &name, Dataset *dataset, QObject *parent)
    : QObject(parent), m_dataset(dataset)
{
    setObjectName(name);
}

// Detail datasets linked to this source hear datasetChanged and reconnect to the new dataset.
void DataSource::setDataset(Dataset *dataset)
{
    if (m_dataset == dataset)
        return;
    m_dataset = dataset;
    Q_EMIT datasetChanged();
}

} // namespace db
