#pragma once

#include "db/dataset.h"

#include <QDialog>
#include <QPointer>

class QAction;
class QKeyEvent;

namespace ui {

// What every record screen does alike:
// - it sees keys before its controls (a focused edit never swallows Ctrl+A,
//   Ctrl+S or F2): override previewKey;
// - F2 (a search) does nothing while its row is being inserted or edited (the
//   focused control gets the key instead: Ctrl+A, a search key elsewhere, selects all);
// - closing it (Esc, the window's button, close()) while its row is being
//   inserted or edited asks "Deseja salvar as alterações?": Sim saves through
//   the screen's own save, Não cancels, Cancelar keeps the screen open; it
//   never closes with its dataset left in insert or edit mode (a row put in
//   edit mode and left unchanged is let go without a question);
// - the keyboard all the way, once the screen has told its record actions
//   (setRecordActions): Insert or Ctrl+N starts a new row, Ctrl+S saves,
//   Enter moves to the next field and in the last one saves; Esc while a row
//   is typed asks "Deseja salvar as alterações?" and stays on the screen (Sim
//   saves, Não drops, Cancelar keeps typing); Esc with nothing typed closes it;
// - its opening work (formShow) runs once per opening, not on every show
//   event (a window restored by the window manager is shown again), and its
//   closing work (formClose) once it has closed, however it closed.
class DataScreen : public QDialog
{
    Q_OBJECT
public:
    explicit DataScreen(QWidget *parent = nullptr,
                        Qt::WindowFlags flags = Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    ~DataScreen() override;

    // The row being inserted or edited on this screen, if any.
    bool editing() const;
    // The record menu's insert, save and cancel items, for the keys above.
    void setRecordActions(QAction *insert, QAction *save, QAction *cancel);

    void reject() override;
    void done(int result) override;

protected:
    // The dataset whose insert or edit guards closing and F2.
    void setEditedDataset(db::Dataset *dataset) { m_edited = dataset; }
    db::Dataset *editedDataset() const { return m_edited; }
    // Work typed on a screen that edits no dataset row (a sheet kept in the
    // screen until saved): guards closing and F2 as a row being edited does.
    virtual bool unsavedWork() const { return false; }
    // Closing while editing: Sim runs saveEdits, Não cancelEdits.
    virtual void saveEdits() {}
    virtual void cancelEdits() {}
    // A key before any control has it; true when the screen took it.
    virtual bool previewKey(QKeyEvent *) { return false; }
    // Keys that open a search (F2 unless told otherwise): ignored while editing.
    virtual bool isSearchKey(const QKeyEvent *event) const;
    // Once per opening.
    virtual void formShow() {}
    // Once the screen has closed.
    virtual void formClose() {}

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool mayLeave();
    bool recordKey(QKeyEvent *key, QWidget *focused);
    void escape();
    bool lastField(QWidget *focused) const;

    QPointer<db::Dataset> m_edited;
    QPointer<QAction> m_insert, m_save, m_cancel;
    bool m_opened = false;
    bool m_filtering = false;
};

} // namespace ui
