#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>
#include <functional>

class QAction;
class QDateEdit;
class QSpinBox;
class QKeyEvent;
class QGridLayout;
class QLabel;
class QLayout;
class QMenuBar;
class QWidget;
namespace db {
class Dataset;
}

// Pieces the record screens share.
namespace telas {

// The record-screen menu: its first six items are, in this order, insert,
// edit, save (off), delete, cancel (off) and close.
struct RecordMenu
{
    QMenuBar *bar;
    QAction *inserir, *editar, *salvar, *excluir, *cancelar, *fechar;
};
RecordMenu recordMenu(QDialog *screen, const QString &deleteName = QStringLiteral("Excluir1"));

// A caption above its control, the caption being the control's buddy.
QLabel *captioned(QGridLayout *grid, int row, int column, const QString &caption, QWidget *control, int span = 1);

// A date chooser shown as dd/mm/yyyy with a calendar, named for tests and
// screen readers.
QDateEdit *seletorDeData(const char *name, const QString &accessible);

// A year chooser (2000 to this year plus `adiante`), on the year of the
// accounts people work on: the one just ended until March (when its accounts
// are approved and its statements given), this year after.
QSpinBox *seletorDeAno(const char *name, int adiante = 0);

// Fixed size, centred on the screen.
void fixAndCentre(QDialog *screen);

// A query with a new statement (and its parameters), open.
void reabre(db::Dataset *query, const QStringList &linhas, const QVariantMap &params = {});
// A query closed and left without a statement.
void esvazia(db::Dataset *query);

// After a record menu: the disabled separator item "||" (N1) and one item more.
QAction *itemAposSeparador(QMenuBar *bar, const QString &name, const QString &caption);

// The typed text inside a LIKE pattern that contains it ("%text%"): its \\,
// % and _ are found as typed.
QString contemTexto(const QString &text);

// The money screens' menu keys: Ctrl+A runs "Inserir", Ctrl+S "Salvar", when
// the item is on. True when the key was taken.
bool atalhoDoMenu(const QKeyEvent *event, QAction *inserir, QAction *salvar);

// A menu bar with the one item "Fechar" (Fechar1), set on the screen's layout.
QMenuBar *menuFechar(QDialog *screen, QLayout *layout, QAction *&fechar);

// Connects a menu item to a handler; an error reaches the general error report.
void onClick(QAction *item, const std::function<void()> &handler);

// What a pick in a search does for each screen that may have opened it: every
// caller registers its step while it exists; the steps run in the order of
// their place.
template<typename... Args> class Escolhas
{
public:
    void registra(QObject *caller, int place, std::function<void(Args...)> step)
    {
        m_steps.removeIf([](const Step &s) { return s.caller.isNull(); });
        m_steps.append({caller, place, std::move(step)});
        std::stable_sort(m_steps.begin(), m_steps.end(), [](const Step &a, const Step &b) { return a.place < b.place; });
    }
    void executa(Args... args) const
    {
        const QList<Step> steps = m_steps; // a step may register or go
        for (const Step &s : steps)
            if (!s.caller.isNull())
                s.step(args...);
    }

private:
    struct Step
    {
        QPointer<QObject> caller;
        int place;
        std::function<void(Args...)> step;
    };
    QList<Step> m_steps;
};

} // namespace telas

namespace db {
class Dataset;
}

namespace ui {
class DBEdit;
}
namespace db {
class DataSource;
}

namespace telas {
// A data-bound edit, read-only until the screen starts editing.
ui::DBEdit *dbEdit(db::DataSource *source, const char *name, const char *field, bool upper);

// The record menu of a screen whose six items are named Inserir1 .. Fechar1
// and whose handlers are named after them.
template<typename Screen> void wireMenu(Screen *s, QDialog *dialog)
{
    const RecordMenu m = recordMenu(dialog);
    s->MainMenu1 = m.bar;
    s->Inserir1 = m.inserir;
    s->Editar1 = m.editar;
    s->Salvar1 = m.salvar;
    s->Excluir1 = m.excluir;
    s->Cancelar1 = m.cancelar;
    s->Fechar1 = m.fechar;
    onClick(s->Inserir1, [s] { s->Inserir1Click(); });
    onClick(s->Editar1, [s] { s->Editar1Click(); });
    onClick(s->Salvar1, [s] { s->Salvar1Click(); });
    onClick(s->Excluir1, [s] { s->Excluir1Click(); });
    onClick(s->Cancelar1, [s] { s->Cancelar1Click(); });
    onClick(s->Fechar1, [dialog] { dialog->close(); });
}

// As recarregaDoMembro, telling "Erro na Pesquisa!" when it fails.
void recarregaOuAvisa(db::Dataset *query, const QString &table);

// Reloads a member's rows: "select * from TABLE" / "where cod_mem = N", N the
// current member of dmQ->zqMembros (0 when there is none).
void recarregaDoMembro(db::Dataset *query, const QString &table);
} // namespace telas
