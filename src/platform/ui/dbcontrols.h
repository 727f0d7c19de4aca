#pragma once

#include "db/dataset.h"
#include "db/editmask.h"
#include "ui/datalink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <functional>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

namespace ui {

enum class CharCase { Normal, Upper, Lower };

// Text in the given case.
QString applyCase(const QString &text, CharCase c);
// A grey silhouette of a person: the picture of someone without a photo.
QImage personSilhouette();

// Gives an input the platform's read-only look (the window's colour, not the
// white of a field one can type into) while it is read-only.
void applyReadOnlyLook(QWidget *input, bool readOnly);
// Keeps what is typed into a plain edit in the given case (the cursor stays).
void forceCase(QLineEdit *edit, CharCase c);

// An edit with an input mask in the classic notation ("!99/99/9999;1;_").
class MaskEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit MaskEdit(QWidget *parent = nullptr);
    void setEditMask(const QString &classic);
    const db::EditMask &editMask() const { return m_mask; }
    // The text as the classic control reports it: literals in place, empty
    // positions as blanks ("  /  /    " when nothing was typed).
    QString maskText() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    db::EditMask m_mask;
};

// The edit of one field: shows it, and while the dataset is inserting or
// editing writes what is typed into it.
class DBEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DBEdit(QWidget *parent = nullptr);
    void setDataSource(db::DataSource *source) { m_link.setDataSource(source); }
    void setDataField(const QString &field) { m_link.setDataField(field); }
    db::DataSource *dataSource() const { return m_link.dataSource(); }
    QString dataField() const { return m_link.dataField(); }
    db::Field field() const { return m_link.field(); }
    void setCharCase(CharCase c) { m_case = c; }
    CharCase charCase() const { return m_case; }
    // At most this many characters, and never more than the field's column holds.
    void setLengthLimit(int characters) { m_limit = characters; }
    // Classic-style text (see MaskEdit::maskText).
    QString maskText() const;

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showField();
    void typed(const QString &text);
    bool write(bool force);

    DataLink m_link;
    CharCase m_case = CharCase::Normal;
    db::EditMask m_mask;
    int m_limit = 0;
    bool m_pending = false;
    bool m_showing = false;
};

// A read-only text of one field.
class DBText : public QLabel
{
    Q_OBJECT
public:
    explicit DBText(QWidget *parent = nullptr);
    void setDataSource(db::DataSource *source) { m_link.setDataSource(source); }
    void setDataField(const QString &field) { m_link.setDataField(field); }

private:
    DataLink m_link;
};

// A multi-line edit of one (long) text field.
class DBMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit DBMemo(QWidget *parent = nullptr);
    void setDataSource(db::DataSource *source) { m_link.setDataSource(source); }
    void setDataField(const QString &field) { m_link.setDataField(field); }
    db::Field field() const { return m_link.field(); }
    void setCharCase(CharCase c) { m_case = c; }

protected:
    void changeEvent(QEvent *event) override;

private:
    DataLink m_link;
    CharCase m_case = CharCase::Normal;
    bool m_showing = false;
};

// A drop-down list of texts for one field: list-only or free text.
class DBComboBox : public QComboBox
{
    Q_OBJECT
public:
    enum class Style { DropDown, DropDownList };
    explicit DBComboBox(QWidget *parent = nullptr);
    void setDataSource(db::DataSource *source) { m_link.setDataSource(source); }
    void setDataField(const QString &field) { m_link.setDataField(field); }
    void setStyle(Style style);
    void setItems(const QStringList &items);
    void setCharCase(CharCase c) { m_case = c; }
    // Typed text: at most this many characters, and never more than the column holds.
    void setLengthLimit(int characters) { m_limit = characters; }
    // A read-only combo box shows its value but refuses changes.
    void setReadOnly(bool on) { m_readOnly = on; }
    bool isReadOnly() const { return m_readOnly; }

private:
    void showField();
    void chosen(const QString &text);

    DataLink m_link;
    Style m_style = Style::DropDown;
    CharCase m_case = CharCase::Normal;
    int m_limit = 0;
    bool m_readOnly = false;
    bool m_showing = false;
};

// A yes/no field (1 or 0): shown checked when the field is not zero, and
// written while the dataset is inserting or editing.
class DBCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit DBCheckBox(const QString &text = {}, QWidget *parent = nullptr);
    void setDataSource(db::DataSource *source) { m_link.setDataSource(source); }
    void setDataField(const QString &field) { m_link.setDataField(field); }
    void setReadOnly(bool on);
    bool isReadOnly() const { return m_readOnly; }

private:
    void showField();
    void toggledByUser(bool on);

    DataLink m_link;
    bool m_readOnly = false;
    bool m_showing = false;
};

// A list-only drop-down whose items come from another dataset: it shows
// listField and stores keyField in the bound field. Without a bound field it
// is a plain list to pick from (keyValue), the pick kept when the list reloads.
class DBLookupComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget *parent = nullptr);
    void setDataSource(db::DataSource *source) { m_link.setDataSource(source); }
    void setDataField(const QString &field) { m_link.setDataField(field); }
    void setListSource(db::DataSource *source);
    void setKeyField(const QString &field);
    void setListField(const QString &field);
    void setReadOnly(bool on) { m_readOnly = on; }
    bool isReadOnly() const { return m_readOnly; }
    QVariant keyValue() const;

private:
    void reloadList();
    void showField();
    void chosen(int index);

    DataLink m_link;
    DataLink m_list;
    QString m_keyField;
    QString m_listField;
    bool m_readOnly = false;
    bool m_showing = false;
};

// The picture held in a blob field. A double-click is told (doubleClicked); a
// right click opens a menu with "Colar imagem" and "Ver em tamanho real", to
// which a screen may add its own items (setMenuHook).
class DBImage : public QLabel
{
    Q_OBJECT
public:
    explicit DBImage(QWidget *parent = nullptr);
    void setDataSource(db::DataSource *source) { m_link.setDataSource(source); }
    void setDataField(const QString &field) { m_link.setDataField(field); }
    db::Field field() const { return m_link.field(); }
    void setStretch(bool on);
    // Shown when the field holds no picture (a silhouette, say).
    void setPlaceholder(const QImage &image);
    // Puts picture bytes (JPEG, PNG, BMP...) into the field; the dataset must be editing.
    void loadBytes(const QByteArray &bytes);
    // The clipboard's picture as PNG, refused (DbError) when there is none or
    // when it takes more than maxBytes. Nothing is written then.
    QByteArray clipboardPng(qsizetype maxBytes) const;
    // Pastes the clipboard's picture into the field (the dataset must be editing).
    void pasteImage(qsizetype maxBytes);
    void setMaxPasteBytes(qsizetype maxBytes) { m_maxPaste = maxBytes; }
    // The picture at full size, in a window of its own.
    void showFullSize();
    bool hasPicture() const { return !m_image.isNull(); }
    QImage image() const { return m_image; }
    void setMenuHook(std::function<void(QMenu *)> hook) { m_menuHook = std::move(hook); }
    // Without them, the menu holds only what the hook adds.
    void setStandardMenuItems(bool on) { m_standardItems = on; }
    // The context menu as it would open now (for the hook and the tests).
    QMenu *buildMenu(QWidget *parent);

Q_SIGNALS:
    void doubleClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void showField();
    void paintImage();

    DataLink m_link;
    QImage m_image;
    QImage m_placeholder;
    bool m_stretch = true;
    qsizetype m_maxPaste = 100000;
    bool m_standardItems = true;
    std::function<void(QMenu *)> m_menuHook;
};

// Buttons that move the cursor of a dataset (and edit it, if shown).
class DBNavigator : public QWidget
{
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    explicit DBNavigator(QWidget *parent = nullptr);
    void setDataSource(db::DataSource *source) { m_link.setDataSource(source); }
    void setVisibleButtons(const QList<Button> &buttons);
    QToolButton *button(Button b) const { return m_buttons.at(b); }
    void click(Button b);

Q_SIGNALS:
    void clicked(int button);

private:
    void updateButtons();

    DataLink m_link;
    QList<QToolButton *> m_buttons;
};

} // namespace ui
