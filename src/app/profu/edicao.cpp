/*
 * Holds the editing helpers shared by the record screens. A Picture keeps a picture's bytes beside
 * its decoded image. The record functions switch the first six menu items between browsing and
 * editing and drive a dataset through edit, post, apply, commit, cancel and delete, the table and
 * query variants differing only in a second apply or a refresh. Also here are read-only or cleared
 * screen fields, dd/MM/yyyy date checks, photo display and size limits, and login names built from
 * a person's name.
 */
#include "app/profu/profu.h"
#include "ui/pictures.h"

#include "db/dataset.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QBuffer>
#include <QFile>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <stdexcept>

namespace profu {

// ---------------------------------------------------------------- Picture

Picture::Picture(QWidget *parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
}

// Returns false when the file cannot be opened or decoded, leaving the picture as it was.
bool Picture::loadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (!ui::pictureTooBig(bytes, ui::photoPixels).isEmpty()) {
        // A picture, but too big to be a photo: not decoded at all (loadImagem
        // refuses it by its pixels); what is shown stays.
        m_bytes = bytes;
        return true;
    }
    const QImage image = ui::decodePicture(bytes);
    if (image.isNull())
        return false;
    m_bytes = bytes;
    m_image = image;
    paint();
    return true;
}

// Undecodable bytes are still kept; the image goes null and the label is cleared.
void Picture::setBytes(const QByteArray &bytes)
{
    m_bytes = bytes;
    m_image = ui::decodePicture(bytes);
    paint();
}

void Picture::setImage(const QImage &image)
{
    m_image = image;
    // The bytes become the image re-encoded as PNG, whatever form it came from.
    m_bytes.clear();
    QBuffer buffer(&m_bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    paint();
}

void Picture::paint()
{
    // Scaled to the label's size at the moment of painting, keeping the aspect ratio.
    if (m_image.isNull())
        setPixmap(QPixmap());
    else
        setPixmap(QPixmap::fromImage(m_image).scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// ---------------------------------------------------------------- record editing

namespace {

void setItems(QMenuBar *menu, bool editing)
{
    const QList<QAction *> items = menu->actions();
    // Top items 2 and 4 open while editing, and 0, 1, 3 and 5 while browsing; a menu with fewer
    // than six items sets only those it has.
    const bool states[6] = {!editing, !editing, editing, !editing, editing, !editing};
    for (int i = 0; i < 6 && i < items.size(); ++i)
        habilita(items[i], states[i]);
}

bool editing(const db::Dataset *ds)
{
    return ds->state() == db::Dataset::State::Insert || ds->state() == db::Dataset::State::Edit;
}

void edit(QMenuBar *menu, db::Dataset *ds)
{
    // A row whose key is empty cannot be edited, and the menu stays as it is.
    if (ds->currentKeyEmpty()) {
        ui::showMessage(QStringLiteral("Operação Não Efetuada! Verifique sua Operação!"));
        return;
    }
    setItems(menu, true);
    ds->edit();
}

// A save that the server refuses keeps the row in editing with what was
// typed and shows the server's error; only a save with nothing changed says
// that something must change.
void save(QMenuBar *menu, db::Dataset *ds, bool table, const QString &errorPrefix = {})
{
    try {
        // A failed flush shows its error and leaves the dataset and the menu unchanged.
        ds->flush();
    } catch (const db::DbError &e) {
        ui::errorBox(e.message());
        return;
    }
    // Nothing to save means an edit that changed nothing, or no edit at all with no cached
    // changes; the edit is cancelled and the menu goes back to browsing.
    if ((ds->state() == db::Dataset::State::Edit && !ds->modified()) || (!editing(ds) && !ds->updatesPending())) {
        ds->cancel();
        ui::showMessage(QStringLiteral("Deve pelo menos alterar um dado!"));
        setItems(menu, false);
        return;
    }
    const bool inserting = ds->state() == db::Dataset::State::Insert;
    // Taken before post, which leaves the edit state, so a refusal at apply can put the row back
    // in editing with what was typed.
    const QVariantList typed = ds->editValues();
    try {
        ds->post();
        ds->applyUpdates();
    } catch (const db::DbError &e) {
        // A refusal at post leaves the dataset still editing, so nothing needs undoing.
        if (!editing(ds)) { // posted to the cache, refused when applied
            ds->cancelUpdates();
            ds->resumeEdit(inserting, typed);
        }
        ui::errorBox(errorPrefix + e.message());
        return;
    }
    setItems(menu, false);
    // After the commit, the table variant applies once more.
    ds->commitUpdates();
    if (table)
        ds->applyUpdates();
    // The screen stays on the saved row, also when the dataset's query (a
    // search result) would not bring it back.
    if (ds->rowsCompleteOnSave())
        return; // the saved row is in memory as the server has it
    // The row's values are taken before the refresh, and keepRow puts the screen back on that row.
    const QVariantList saved = ds->currentValues();
    ds->refresh();
    ds->keepRow(saved);
}

void remove(db::Dataset *ds, bool query)
{
    if (ds->currentKeyEmpty() || ds->isEmpty()) {
        ui::showMessage(QStringLiteral("Exlusão não pode ser Efetuada!\rAnalise sua Operação!"));
        return;
    }
    if (!ui::confirm(QStringLiteral("Confirma a exclusão PERMANETE desse Registro?"))) {
        ui::showMessage(QStringLiteral("Operação Abortada"));
        return;
    }
    try {
        ds->remove();
        ds->applyUpdates();
    } catch (...) {
        ds->cancelUpdates(); // the row stays, in the cache as on the server
        throw;
    }
    if (query && !ds->rowsCompleteOnSave())
        ds->refresh();
    ui::showMessage(QStringLiteral("Registro Excluído c/ Sucesso!!"));
}

void undo(QMenuBar *menu, db::Dataset *ds)
{
    // cancel ends the edit, and cancelUpdates drops what was posted to the cache but not yet
    // applied.
    ds->cancel();
    ds->cancelUpdates();
    setItems(menu, false);
}

} // namespace

void menuNavegacao(QMenuBar *menu) { setItems(menu, false); }
void menuEdicao(QMenuBar *menu) { setItems(menu, true); }

void ins(QMenuBar *menu, db::Dataset *table)
{
    setItems(menu, true);
    table->append();
}

void insQRY(QMenuBar *menu, db::Dataset *query) { ins(menu, query); }
void edt(QMenuBar *menu, db::Dataset *table) { edit(menu, table); }
void edtQRY(QMenuBar *menu, db::Dataset *query) { edit(menu, query); }
// The widget argument is not used.
void salva(QMenuBar *menu, db::Dataset *table, QWidget *) { save(menu, table, true); }
void salvaQRY(QMenuBar *menu, db::Dataset *query, QWidget *) { save(menu, query, false); }
void salvaQRY(QMenuBar *menu, db::Dataset *query, QWidget *, const QString &prefixoErro)
{
    save(menu, query, false, prefixoErro);
}
void cancel(QMenuBar *menu, db::Dataset *table) { undo(menu, table); }
void cancelQRY(QMenuBar *menu, db::Dataset *query) { undo(menu, query); }
void del(db::Dataset *table) { remove(table, false); }
void delQRY(db::Dataset *query) { remove(query, true); }
bool tbl_vazia(db::Dataset *table) { return table->currentKeyEmpty(); }
bool qry_vazia(db::Dataset *query) { return query->currentKeyEmpty(); }

// valor true makes the screen read-only, false editable. Line edits and memos are set in a first
// pass over all children, then combo boxes, lookup lists, check boxes, grids and radio buttons in
// a second.
void campos(QWidget *screen, bool valor)
{
    const QList<QWidget *> all = screen->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            // The edit inside a date picker, spin box or list belongs to that control, not to the screen.
            const QWidget *owner = e->parentWidget();
            if (qobject_cast<const QAbstractSpinBox *>(owner) || qobject_cast<const QComboBox *>(owner))
                continue;
            e->setReadOnly(valor);
        } else if (auto *m = qobject_cast<ui::DBMemo *>(w)) {
            m->setReadOnly(valor);
        }
    }
    for (QWidget *w : all) {
        if (auto *c = qobject_cast<ui::DBComboBox *>(w)) {
            c->setReadOnly(valor);
            // Combo and lookup lists are also disabled while read-only, whereas check boxes only
            // turn read-only.
            c->setEnabled(!valor);
        } else if (auto *l = qobject_cast<ui::DBLookupComboBox *>(w)) {
            l->setReadOnly(valor);
            l->setEnabled(!valor);
        } else if (auto *k = qobject_cast<ui::DBCheckBox *>(w)) {
            k->setReadOnly(valor);
        } else if (qobject_cast<ui::DBGrid *>(w) || qobject_cast<QRadioButton *>(w)) {
            w->setEnabled(!valor);
        }
    }
}

void limpaCampos(QWidget *screen)
{
    // Unlike campos, this also clears the edits inside spin boxes and combo boxes.
    for (QLineEdit *e : screen->findChildren<QLineEdit *>())
        e->clear();
}

// ---------------------------------------------------------------- dates

bool dataValida(const QString &text)
{
    // Expects dd/MM/yyyy in exactly 10 characters after trimming; the separators are not checked.
    // A blank mask such as '  /  /    ' trims to 4 characters and gives false.
    const QString t = text.trimmed();
    if (t.size() != 10)
        return false;
    bool ok = false;
    // A day or month that does not parse becomes 0 and so fails the switch or the range.
    int day = t.mid(0, 2).toInt(&ok);
    if (!ok)
        day = 0;
    int month = t.mid(3, 2).toInt(&ok);
    if (!ok)
        month = 0;
    const QString yearText = t.mid(6, 4);
    const int year = yearText.toInt(&ok);
    // A year that fails to parse or holds blanks throws std::invalid_argument instead of returning
    // false, and the exception reaches callers of DTOk, DataOk and compara_data.
    if (!ok || yearText.trimmed() != yearText)
        throw std::invalid_argument(QStringLiteral("'%1' não é um valor inteiro válido").arg(yearText).toStdString());
    // 29/02/2024 is valid; 29/02/1900 is not, since 1900 divides by 100 but not by 400; 29/02/2000
    // is valid.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return day >= 1 && day <= 31;
    case 4: case 6: case 9: case 11: return day >= 1 && day <= 30;
    case 2: return day >= 1 && day <= (leap ? 29 : 28);
    default: return false;
    }
}

bool DTOk(const ui::DBEdit *edit) { return dataValida(edit->maskText()); }
bool DataOk(const ui::MaskEdit *edit) { return dataValida(edit->maskText()); }

bool compara_data(const ui::MaskEdit *first, const ui::MaskEdit *second)
{
    if (!DataOk(first) || !DataOk(second))
        return false;
    const QString format = QStringLiteral("dd/MM/yyyy");
    const QDate a = QDate::fromString(first->maskText().trimmed(), format);
    const QDate b = QDate::fromString(second->maskText().trimmed(), format);
    // True only when the second date is strictly later; equal dates give false.
    return b > a;
}

// ---------------------------------------------------------------- pictures

QImage silhueta()
{
    return ui::personSilhouette();
}

void ExibeFoto(db::Dataset *query, QLabel *picture)
{
    const db::Field foto = query->findField(QStringLiteral("foto"));
    QImage image;
    // Falls back to the silhouette when the field is absent, null or undecodable.
    if (foto.isValid() && !foto.isNull())
        image = ui::decodePicture(foto.asBytes());
    if (image.isNull())
        image = silhueta();
    // A Picture takes the image through setImage, so its bytes become PNG, the silhouette
    // included.
    if (auto *pic = dynamic_cast<Picture *>(picture))
        pic->setImage(image);
    else
        picture->setPixmap(QPixmap::fromImage(image).scaled(picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

bool limiteImagem(const QByteArray &stream)
{
    // The limit is 100000 bytes.
    if (stream.size() > 100000) {
        ui::showMessage(QStringLiteral("O arquivo não pode ser maior que 100KB!"));
        return false;
    }
    // A photo is judged by its pixels too: a small file may hold a huge image.
    const QString grande = ui::pictureTooBig(stream, ui::photoPixels);
    if (!grande.isEmpty()) {
        ui::showMessage(grande);
        return false;
    }
    return true;
}

bool loadImagem(const Picture *picture)
{
    // After loadFile these are the file's own bytes, even when the file is too big to be shown.
    return limiteImagem(picture->bytes());
}

// ---------------------------------------------------------------- login names

QString retornaIniciais(const QString &texto)
{
    QString t = texto.trimmed();
    if (t.isEmpty())
        return {};
    QString out(t.at(0));
    qsizetype blank;
    // Each pass appends the character after the first blank and removes that blank. 'joao da
    // silva' gives 'JDS'; 'ana  maria' gives 'A M', the second blank taking the place of an
    // initial.
    while ((blank = t.indexOf(u' ')) >= 0) {
        if (blank + 1 < t.size())
            out += t.at(blank + 1);
        t.remove(blank, 1);
    }
    // Only ASCII a to z are upper-cased; accented letters stay as typed.
    for (QChar &c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

QString nomeLogin(const QString &nome)
{
    const qsizetype blank = nome.indexOf(u' ');
    // First word plus initials, blanks removed: 'joao da silva' gives 'joaoJDS', and the single
    // word 'maria' gives 'M' because with no blank there is no first word. The name is not trimmed
    // here, so a leading blank also leaves the first word empty.
    QString login = (blank < 0 ? QString() : nome.left(blank)) + retornaIniciais(nome);
    login.remove(u' ');
    return login;
}

} // namespace profu
