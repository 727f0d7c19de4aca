/*
 * Binds Qt controls to dataset fields. Each control holds a link whose onRefresh callback shows
 * the field's current value, and user changes are written back through the field only while the
 * link reports editing; otherwise the control shows the field's value again. An m_showing flag is
 * raised around every programmatic update, so signals fired by the control's own setText,
 * setChecked or setCurrentIndex are not taken as typing. Shared helpers put text in case, give
 * read-only inputs the window colour and report masked text with blanks as spaces. DBNavigator
 * turns button clicks into dataset calls and enables its buttons from the dataset's state and row.
 */
#include "ui/dbcontrols.h"

#include <QValidator>

#include "ui/messages.h"
#include "ui/pictures.h"
#include "ui/modal.h"

#include <QBuffer>
#include <algorithm>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace ui {

QString applyCase(const QString &text, CharCase c)
{
    // CharCase::Normal leaves the switch and returns the text unchanged.
    switch (c) {
    case CharCase::Upper: return text.toUpper();
    case CharCase::Lower: return text.toLower();
    case CharCase::Normal: break;
    }
    return text;
}

namespace {

// Puts edited text in case, keeping the cursor where it was.
// Half of a character outside the basic plane (what a length limit leaves
// when it cuts one in two) is no character: it goes, so that what is shown is
// what is stored.
QString wholeCharacters(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A high surrogate followed by a low one is copied as a pair; any surrogate left without
        // its partner is dropped, so "ab" plus a lone high surrogate becomes "ab".
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (!c.isSurrogate()) {
            out += c;
        }
    }
    return out;
}

void recase(QLineEdit *edit, const QString &text, CharCase c)
{
    const QString cased = wholeCharacters(applyCase(text, c));
    // The text is reset only when casing or surrogate cleanup changed it, so an unchanged edit
    // costs no setText and no extra change signal.
    if (cased != text) {
        const int at = edit->cursorPosition();
        edit->setText(cased);
        edit->setCursorPosition(at);
    }
}

// The masked text the classic controls report: empty positions are blanks.
QString classicText(const QLineEdit *edit, const db::EditMask &mask)
{
    // Without a mask there are no blank positions, so the plain text is returned.
    if (mask.isNull())
        return edit->text();
    // displayText shows unfilled mask positions with the mask's blank character; each one becomes
    // a space, so with '_' as blank "12/__" reads "12/  ".
    QString t = edit->displayText();
    t.replace(mask.blank(), u' ');
    return t;
}

} // namespace

QImage personSilhouette()
{
    // The body rectangle runs from y 180 to 340 on a 300-pixel-high image, so its rounded bottom
    // is cut off and only head and shoulders show.
    QImage image(240, 300, QImage::Format_RGB32);
    image.fill(QColor(235, 235, 235));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 150, 150));
    p.drawEllipse(QPointF(120, 105), 52, 60);
    p.drawRoundedRect(QRectF(30, 180, 180, 160), 80, 80);
    return image;
}

void applyReadOnlyLook(QWidget *input, bool readOnly)
{
    // Only the Base role changes, starting from the widget's own palette, so other colours already
    // set on it stay; read-only takes the style's Window colour as background.
    QPalette p = input->palette();
    const QPalette standard = input->style()->standardPalette();
    p.setColor(QPalette::Base, readOnly ? standard.color(QPalette::Window) : standard.color(QPalette::Base));
    input->setPalette(p);
}

void forceCase(QLineEdit *edit, CharCase c)
{
    // textEdited fires only for user edits, not for setText, so recase's own setText does not call
    // it again.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, c](const QString &text) { recase(edit, text, c); });
}

// ---------------------------------------------------------------- MaskEdit

MaskEdit::MaskEdit(QWidget *parent)
    : QLineEdit(parent)
{
}

void MaskEdit::setEditMask(const QString &classic)
{
    m_mask = db::EditMask(classic);
    // The classic mask is kept for classicText and the Qt form of it drives the line edit.
    setInputMask(m_mask.qtMask());
}

QString MaskEdit::maskText() const
{
    return classicText(this, m_mask);
}

void MaskEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    // ReadOnlyChange arrives on every setReadOnly toggle, keeping the background in step.
    if (event->type() == QEvent::ReadOnlyChange)
        applyReadOnlyLook(this, isReadOnly());
}

// ---------------------------------------------------------------- DBEdit

namespace {

// Money is typed in reais and centavos: a third digit after the comma (or
// after a point that cannot be a thousands point) does not go in.
class CentsValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        // Only the last comma and the last point decide which separator is the decimal one.
        const qsizetype comma = input.lastIndexOf(u',');
        const qsizetype point = input.lastIndexOf(u'.');
        auto digitsAfter = [&](qsizetype at) {
            qsizetype n = 0;
            for (qsizetype i = at + 1; i < input.size() && input.at(i).isDigit(); ++i)
                ++n;
            return n;
        };
        // Comma is the decimal mark when it comes after any point: "1.234,56" is acceptable and
        // "10,505" is refused at its third decimal.
        if (comma >= 0 && comma > point)
            return digitsAfter(comma) > 2 ? Invalid : Acceptable;
        // A point alone may be a thousands point, so up to three digits may follow it: "1.234"
        // passes and "1.2345" is refused.
        if (comma < 0 && point >= 0)
            return digitsAfter(point) > 3 ? Invalid : Acceptable;
        // No separator, or a point after a comma, is accepted as typed.
        return Acceptable;
    }
};

} // namespace

DBEdit::DBEdit(QWidget *parent)
    : QLineEdit(parent), m_link(this)
{
    m_link.onRefresh = [this] { showField(); };
    // Before the dataset records the row, pending text is written forced, so a value that does not
    // convert throws out of the update.
    m_link.onUpdateRecord = [this] { write(true); };
    // Typed or set from code alike: both reach the field (but not the field's own text shown here).
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        // While m_showing is set the text change comes from showField or a write, not from typing.
        if (!m_showing)
            typed(text);
    });
}

void DBEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::ReadOnlyChange)
        applyReadOnlyLook(this, isReadOnly());
}

QString DBEdit::maskText() const
{
    return classicText(this, m_mask);
}

void DBEdit::showField()
{
    // Guards against re-entry when setting the text makes the field notify and refresh again.
    if (m_showing)
        return;
    m_showing = true;
    const db::Field f = m_link.field();
    db::EditMask mask = f.isValid() ? f.mask() : db::EditMask();
    // A date typed with two digits of year is shown with four while it is not
    // being typed into ("24/09/1952"): the mask only while the row is edited.
    if (mask.isDateMask() && mask.yearDigits() == 2 && !m_link.editing())
        mask = db::EditMask();
    // The Qt mask is replaced only when the classic mask text differs.
    if (mask.classic() != m_mask.classic()) {
        m_mask = mask;
        setInputMask(m_mask.qtMask());
    }
    // The cents validator is present exactly when the field is a valid, unmasked Float marked as
    // currency; the comparison adds or removes it only on a change.
    const bool money = f.isValid() && m_mask.isNull() && f.type() == db::FieldType::Float && f.def().currency;
    if (money != (validator() != nullptr))
        setValidator(money ? new CentsValidator(this) : nullptr);
    if (!f.isValid()) {
        clear();
    } else {
        // An unmasked string field gets the smaller of the control's limit and the field size:
        // limit 10 on a 40-character field gives 10, no limit gives 40.
        if (m_mask.isNull() && f.size() > 0 && (f.type() == db::FieldType::String))
            setMaxLength(m_limit > 0 ? std::min(m_limit, f.size()) : f.size());
        else if (m_mask.isNull() && m_limit > 0)
            setMaxLength(m_limit);
        const bool edit = m_link.editing();
        // While editing, or under a mask, the edit form of the value is shown; otherwise its
        // display form.
        setText(edit || !m_mask.isNull() ? f.editText() : f.displayText());
    }
    // What is shown now matches the field, so nothing waits to be written.
    m_pending = false;
    m_showing = false;
}

void DBEdit::typed(const QString &text)
{
    // recase may call setText; the flag keeps that from coming back here as another edit.
    m_showing = true; // putting the text in case is not another change
    recase(this, text, m_case);
    m_showing = false;
    // Outside editing the typed text only stays on screen; nothing is marked pending.
    if (!m_link.editing() || !m_link.field().isValid())
        return;
    m_pending = true;
    write(false);
}

// Writes the typed text into the field. Unforced, an incomplete masked text
// or a text that is not a value yet waits; forced (before a post), a bad
// value is an error of the post.
bool DBEdit::write(bool force)
{
    // Nothing pending or not editing counts as success without touching the field.
    if (!m_pending || !m_link.editing())
        return true;
    db::Field f = m_link.field();
    if (!f.isValid())
        return true;
    // A masked text is read with its blanks so isComplete can see unfilled positions.
    const QString text = m_mask.isNull() ? QLineEdit::text() : displayText();
    // An unforced write of a partly filled mask waits, returning false with m_pending still set; a
    // mask left entirely blank has no value and goes through, so clearing reaches the field.
    if (!force && !m_mask.isNull() && !m_mask.isComplete(text) && !m_mask.valueFromText(text).isEmpty())
        return false;
    // The field's change notice refreshes this control; with the flag set showField returns at
    // once, leaving the cursor and typing undisturbed.
    m_showing = true; // the field's change notice must not rewrite what is being typed
    try {
        f.setEditText(text);
    } catch (const db::DbError &) {
        // An unforced failure keeps m_pending set so a later write retries; a forced one rethrows
        // to fail the post.
        m_showing = false;
        if (force)
            throw;
        return false;
    }
    m_showing = false;
    m_pending = false;
    return true;
}

void DBEdit::focusOutEvent(QFocusEvent *event)
{
    // Leaving the control writes a complete value; an incomplete masked one still waits for the
    // forced write.
    write(false);
    QLineEdit::focusOutEvent(event);
}

// ---------------------------------------------------------------- DBText

DBText::DBText(QWidget *parent)
    : QLabel(parent), m_link(this)
{
    m_link.onRefresh = [this] {
        const db::Field f = m_link.field();
        // An invalid field shows an empty label.
        setText(f.isValid() ? f.displayText() : QString());
        setAccessibleName(text()); // what a screen reader says is the value shown
    };
}

// ---------------------------------------------------------------- DBMemo

DBMemo::DBMemo(QWidget *parent)
    : QPlainTextEdit(parent), m_link(this)
{
    m_link.onRefresh = [this] {
        // setPlainText below emits textChanged; the flag makes that pass skip writing.
        if (m_showing)
            return;
        m_showing = true;
        const db::Field f = m_link.field();
        setPlainText(f.isValid() ? f.asString() : QString());
        m_showing = false;
    };
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // Read-only, non-editing or self-caused text changes are not written to the field.
        if (m_showing || isReadOnly() || !m_link.editing())
            return;
        db::Field f = m_link.field();
        if (!f.isValid())
            return;
        m_showing = true;
        const QString text = applyCase(toPlainText(), m_case);
        // The whole text is recased; when that changes it the text is replaced and the cursor put
        // back at its old offset.
        if (text != toPlainText()) {
            QTextCursor cursor = textCursor();
            const int at = cursor.position();
            setPlainText(text);
            cursor.setPosition(at);
            setTextCursor(cursor);
        }
        // An empty memo stores a null value, not an empty string.
        f.setValue(text.isEmpty() ? QVariant() : QVariant(text));
        m_showing = false;
    });
}

void DBMemo::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::ReadOnlyChange)
        applyReadOnlyLook(this, isReadOnly());
}

// ---------------------------------------------------------------- DBComboBox

DBComboBox::DBComboBox(QWidget *parent)
    : QComboBox(parent), m_link(this)
{
    setEditable(true);
    // NoInsert keeps typed text out of the item list; it reaches the field through chosen instead.
    setInsertPolicy(QComboBox::NoInsert);
    m_link.onRefresh = [this] { showField(); };
    // textActivated covers picks from the list and textEdited covers typing, both feeding chosen.
    connect(this, &QComboBox::textActivated, this, &DBComboBox::chosen);
    connect(lineEdit(), &QLineEdit::textEdited, this, &DBComboBox::chosen);
}

void DBComboBox::setStyle(Style style)
{
    m_style = style;
    const bool free = style == Style::DropDown;
    // Editability follows DropDown; the line edit created when it becomes editable needs its
    // textEdited connection again.
    if (free != isEditable()) {
        setEditable(free);
        if (free) {
            setInsertPolicy(QComboBox::NoInsert);
            connect(lineEdit(), &QLineEdit::textEdited, this, &DBComboBox::chosen);
        }
    }
    showField();
}

void DBComboBox::setItems(const QStringList &items)
{
    // Rebuilding the items is not a choice; showField then reselects the field's value among the
    // new items.
    m_showing = true;
    clear();
    addItems(items);
    m_showing = false;
    showField();
}

void DBComboBox::showField()
{
    m_showing = true;
    const db::Field f = m_link.field();
    const QString value = f.isValid() ? f.asString() : QString();
    if (isEditable()) {
        // Without a limit of its own the line edit takes 32767, QLineEdit's default; a string
        // field's size lowers it.
        int limit = m_limit > 0 ? m_limit : 32767;
        if (f.isValid() && f.size() > 0 && f.type() == db::FieldType::String)
            limit = std::min(limit, f.size());
        lineEdit()->setMaxLength(limit);
        // The matching item, or none, is selected first; setEditText then shows the value even
        // when no item matches it.
        setCurrentIndex(findText(value));
        setEditText(value);
    } else {
        // A list-only box shows no selection for an empty or unmatched value.
        setCurrentIndex(value.isEmpty() ? -1 : findText(value));
    }
    m_showing = false;
}

void DBComboBox::chosen(const QString &text)
{
    if (m_showing)
        return;
    if (!m_link.dataset())
        return;
    db::Field f = m_link.field();
    if (m_readOnly || !m_link.editing() || !f.isValid()) {
        // Outside editing or when read-only, the user's pick is undone by showing the field's
        // value again.
        showField(); // not editing: the field's value stands
        return;
    }
    const QString value = applyCase(text, m_case);
    if (isEditable()) {
        m_showing = true;
        // Only an editable box has a line edit to recase; the list entry itself is left as it is.
        recase(lineEdit(), text, m_case);
        m_showing = false;
    }
    m_showing = true;
    // An empty choice stores null; the flag keeps the field's refresh from resetting the box
    // mid-choice.
    f.setValue(value.isEmpty() ? QVariant() : QVariant(value));
    m_showing = false;
}

// ---------------------------------------------------------------- DBCheckBox

DBCheckBox::DBCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent), m_link(this)
{
    m_link.onRefresh = [this] { showField(); };
    // toggled also fires for setChecked in showField, which m_showing filters out.
    connect(this, &QCheckBox::toggled, this, &DBCheckBox::toggledByUser);
}

void DBCheckBox::setReadOnly(bool on)
{
    m_readOnly = on;
    // Read-only is shown by disabling the box, which also stops clicks.
    setEnabled(!on);
}

void DBCheckBox::showField()
{
    m_showing = true;
    const db::Field f = m_link.field();
    // Null, invalid or zero fields show unchecked; any nonzero integer shows checked.
    setChecked(f.isValid() && !f.isNull() && f.asInteger() != 0);
    m_showing = false;
}

void DBCheckBox::toggledByUser(bool on)
{
    if (m_showing)
        return;
    db::Field f = m_link.field();
    if (m_readOnly || !m_link.editing() || !f.isValid()) {
        showField(); // not editing: the field's value stands
        return;
    }
    m_showing = true;
    // The check state is stored as the integers 1 and 0.
    f.setValue(on ? 1 : 0);
    m_showing = false;
}

// ---------------------------------------------------------------- DBLookupComboBox

DBLookupComboBox::DBLookupComboBox(QWidget *parent)
    : QComboBox(parent), m_link(this), m_list(this)
{
    m_link.onRefresh = [this] { showField(); };
    // m_link carries the field that holds the key; m_list supplies the rows offered to pick from.
    m_list.onRefresh = [this] { reloadList(); };
    connect(this, &QComboBox::activated, this, &DBLookupComboBox::chosen);
}

void DBLookupComboBox::setListSource(db::DataSource *source)
{
    m_list.setDataSource(source);
}

void DBLookupComboBox::setKeyField(const QString &field)
{
    m_keyField = field;
    reloadList();
}

void DBLookupComboBox::setListField(const QString &field)
{
    m_listField = field;
    reloadList();
}

void DBLookupComboBox::reloadList()
{
    m_showing = true;
    // The current key is read before clear empties the items.
    const QVariant picked = keyValue(); // an unbound list keeps the person's pick
    clear();
    db::Dataset *list = m_list.dataset();
    if (list && list->active() && !m_keyField.isEmpty() && !m_listField.isEmpty()) {
        const int key = list->fieldIndex(m_keyField);
        const int text = list->fieldIndex(m_listField);
        if (key >= 0 && text >= 0) {
            const db::Field textField = list->field(text);
            // Each row of the list dataset becomes one item: the list field's display text shown,
            // the key field's value kept as item data.
            for (int r = 0; r < list->recordCount(); ++r)
                addItem(textField.displayTextOf(list->valueAt(r, text)), list->valueAt(r, key));
        }
    }
    if (!m_link.dataset()) {
        // Unbound, the earlier pick is found again by its key; a key no longer listed leaves no
        // selection.
        setCurrentIndex(picked.isValid() ? findData(picked) : -1);
        m_showing = false;
        return;
    }
    m_showing = false;
    showField();
}

void DBLookupComboBox::showField()
{
    if (!m_link.dataset())
        return; // unbound: a plain list to pick from
    m_showing = true;
    const db::Field f = m_link.field();
    const QVariant key = f.isValid() ? f.value() : QVariant();
    int found = -1;
    // Items are compared by their key data; a null or unmatched key selects nothing and shows a
    // blank box.
    if (key.isValid() && !key.isNull())
        for (int i = 0; i < count() && found < 0; ++i)
            if (itemData(i) == key)
                found = i;
    setCurrentIndex(found);
    m_showing = false;
}

void DBLookupComboBox::chosen(int index)
{
    if (m_showing)
        return;
    if (!m_link.dataset())
        return;
    db::Field f = m_link.field();
    if (m_readOnly || !m_link.editing() || !f.isValid()) {
        showField();
        return;
    }
    m_showing = true;
    // The item's key, not its text, is what the field stores.
    f.setValue(itemData(index));
    m_showing = false;
}

QVariant DBLookupComboBox::keyValue() const
{
    return currentIndex() >= 0 ? itemData(currentIndex()) : QVariant();
}

// ---------------------------------------------------------------- DBImage

DBImage::DBImage(QWidget *parent)
    : QLabel(parent), m_link(this)
{
    setAlignment(Qt::AlignCenter);
    setMinimumSize(16, 16);
    m_link.onRefresh = [this] { showField(); };
}

void DBImage::setStretch(bool on)
{
    m_stretch = on;
    paintImage();
}

void DBImage::loadBytes(const QByteArray &bytes)
{
    db::Field f = m_link.field();
    // Without a bound field there is nowhere to store the picture, so it is an error.
    if (!f.isValid())
        throw db::DbError(QStringLiteral("Imagem sem campo ligado"));
    // Empty bytes clear the field to null.
    f.setValue(bytes.isEmpty() ? QVariant() : QVariant(bytes));
}

void DBImage::setPlaceholder(const QImage &image)
{
    m_placeholder = image;
    paintImage();
}

QByteArray DBImage::clipboardPng(qsizetype maxBytes) const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // A pasted picture is brought within a document's pixels before it is stored.
    const QImage image = withinPixels(data && data->hasImage() ? qvariant_cast<QImage>(data->imageData()) : QImage(),
                                      documentPixels);
    // An empty clipboard, or one holding no picture, yields a null image and is reported.
    if (image.isNull())
        throw db::DbError(QStringLiteral("A área de transferência não tem uma imagem."));
    // The picture is encoded to PNG in memory so its stored size can be checked.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The shown size rounds up in units of 1024 bytes while the limit divides by 1000: a
    // 300000-byte PNG against 204800 reports 293 and 204.
    if (png.size() > maxBytes)
        throw db::DbError(QStringLiteral("A imagem colada tem %1 KB; o limite é %2 KB.")
                              .arg((png.size() + 1023) / 1024)
                              .arg(maxBytes / 1000));
    return png;
}

void DBImage::pasteImage(qsizetype maxBytes)
{
    // A paste needs the row in insert or edit state, since it writes the field.
    if (!m_link.editing())
        throw db::DbError(QStringLiteral("Inicie a inclusão ou a edição antes de colar a imagem."));
    loadBytes(clipboardPng(maxBytes));
}

void DBImage::showFullSize()
{
    // With no stored picture the placeholder is shown; with neither there is nothing to open.
    const QImage shown = m_image.isNull() ? m_placeholder : m_image;
    if (shown.isNull())
        return;
    QDialog view(window());
    view.setObjectName(QStringLiteral("dbImageFullSize"));
    view.setWindowTitle(accessibleName().isEmpty() ? QStringLiteral("Imagem") : accessibleName());
    auto *layout = new QVBoxLayout(&view);
    auto *area = new QScrollArea;
    auto *label = new QLabel;
    label->setPixmap(QPixmap::fromImage(shown));
    area->setWidget(label);
    layout->addWidget(area);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        view.resize(shown.size().boundedTo(screen->availableSize() * 0.9).expandedTo(QSize(200, 200)) + QSize(40, 40));
    showModal(&view);
}

QMenu *DBImage::buildMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // With the standard items turned off, the menu holds only what the hook adds.
    if (!m_standardItems) {
        if (m_menuHook)
            m_menuHook(menu);
        return menu;
    }
    QAction *paste = menu->addAction(QStringLiteral("Colar imagem"));
    paste->setObjectName(QStringLiteral("colarImagem"));
    // Paste is offered only while editing and while the clipboard holds a picture.
    paste->setEnabled(m_link.editing() && QGuiApplication::clipboard()->mimeData()
                      && QGuiApplication::clipboard()->mimeData()->hasImage());
    connect(paste, &QAction::triggered, this, [this] { guarded([this] { pasteImage(m_maxPaste); }); });
    QAction *full = menu->addAction(QStringLiteral("Ver em tamanho real"));
    full->setObjectName(QStringLiteral("verTamanhoReal"));
    // Full size is offered whenever a picture or placeholder can be shown.
    full->setEnabled(!m_image.isNull() || !m_placeholder.isNull());
    connect(full, &QAction::triggered, this, [this] { guarded([this] { showFullSize(); }); });
    if (m_menuHook)
        m_menuHook(menu);
    return menu;
}

void DBImage::mouseDoubleClickEvent(QMouseEvent *event)
{
    QLabel::mouseDoubleClickEvent(event);
    Q_EMIT doubleClicked();
}

void DBImage::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = buildMenu(this);
    // The menu is built afresh on each right click, so its enabled states are current, and is
    // deleted when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void DBImage::showField()
{
    const db::Field f = m_link.field();
    // Clearing first makes a null or invalid field fall back to the placeholder.
    m_image = QImage();
    if (f.isValid() && !f.isNull())
        m_image = decodePicture(f.asBytes());
    paintImage();
}

void DBImage::paintImage()
{
    const QImage &shown = m_image.isNull() ? m_placeholder : m_image;
    if (shown.isNull()) {
        setPixmap(QPixmap());
        return;
    }
    const QPixmap pixmap = QPixmap::fromImage(shown);
    // Stretching fits the picture to the label's size keeping its proportions; otherwise it shows
    // at natural size.
    setPixmap(m_stretch ? pixmap.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation) : pixmap);
}

void DBImage::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // A stretched picture must be rescaled to each new size.
    paintImage();
}

// ---------------------------------------------------------------- DBNavigator

DBNavigator::DBNavigator(QWidget *parent)
    : QWidget(parent), m_link(this)
{
    // The rows follow the Button values in order: button i is clicked as Button(i), and
    // updateButtons indexes m_buttons by those values.
    static const struct
    {
        const char *glyph;
        const char *name;
    } looks[] = {{"|◀", "Primeiro"}, {"◀", "Anterior"},  {"▶", "Próximo"},  {"▶|", "Último"},
                 {"+", "Inserir"},   {"−", "Excluir"},   {"✎", "Editar"},   {"✔", "Gravar"},
                 {"✖", "Cancelar"},  {"⟳", "Atualizar"}};
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (int i = 0; i < 10; ++i) {
        auto *b = new QToolButton(this);
        b->setText(QString::fromUtf8(looks[i].glyph));
        b->setToolTip(QString::fromUtf8(looks[i].name));
        b->setAccessibleName(QString::fromUtf8(looks[i].name));
        layout->addWidget(b);
        m_buttons << b;
        connect(b, &QToolButton::clicked, this, [this, i] { click(Button(i)); });
    }
    m_link.onRefresh = [this] { updateButtons(); };
    updateButtons();
}

void DBNavigator::setVisibleButtons(const QList<Button> &buttons)
{
    // A button is visible only when listed; an empty list hides them all.
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setVisible(buttons.contains(Button(i)));
}

void DBNavigator::click(Button b)
{
    db::Dataset *ds = m_link.dataset();
    // With no dataset, or an inactive one, a click does nothing and nothing is emitted.
    if (!ds || !ds->active())
        return;
    switch (b) {
    case First: ds->first(); break;
    case Prior: ds->prior(); break;
    case Next: ds->next(); break;
    case Last: ds->last(); break;
    case Insert: ds->append(); break;
    case Delete: ds->remove(); break;
    case Edit: ds->edit(); break;
    case Post: ds->post(); break;
    case Cancel: ds->cancel(); break;
    case Refresh: ds->refresh(); break;
    }
    // Emitted only after the dataset call has returned.
    Q_EMIT clicked(b);
}

void DBNavigator::updateButtons()
{
    const db::Dataset *ds = m_link.dataset();
    const bool active = ds && ds->active();
    // Moving, inserting, deleting, editing and refreshing need browse state; Post and Cancel need
    // editing. At row 0 of 5 in browse, First and Prior are off and Next and Last on; an empty
    // dataset leaves Delete and Edit off.
    const bool browse = active && ds->state() == db::Dataset::State::Browse;
    const bool editing = m_link.editing();
    const int row = active ? ds->row() : -1;
    const int count = active ? ds->recordCount() : 0;
    m_buttons[First]->setEnabled(browse && row > 0);
    m_buttons[Prior]->setEnabled(browse && row > 0);
    m_buttons[Next]->setEnabled(browse && row >= 0 && row < count - 1);
    m_buttons[Last]->setEnabled(browse && row >= 0 && row < count - 1);
    m_buttons[Insert]->setEnabled(browse);
    m_buttons[Delete]->setEnabled(browse && count > 0);
    m_buttons[Edit]->setEnabled(browse && count > 0);
    m_buttons[Post]->setEnabled(editing);
    m_buttons[Cancel]->setEnabled(editing);
    m_buttons[Refresh]->setEnabled(browse);
}

} // namespace ui
