/*
 * Helpers shared by the program's screens: menu bars with record and close items, keyboard
 * shortcuts for them, captioned grid controls, date and year pickers, sizing and centring of a
 * dialog, and reloading of datasets. The menu helpers attach their bar through a layout, so they
 * are called after that layout exists. fixAndCentre measures the bar and controls, so it comes
 * last. The dataset helpers close and clear a query before giving it new SQL.
 */
#include "app/telas.h"
#include "ui/dateedit.h"
#include "ui/datascreen.h"

#include <QDateEdit>
#include <QSpinBox>

#include "app/profu/profu.h"
#include "db/dataset.h"
#include "ui/messages.h"

#include <QAction>
#include <QKeyEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <algorithm>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>

namespace telas {

// Salvar and Cancelar start disabled and the rest enabled, through profu::habilita. deleteName
// lets each screen give its delete item its own object name. The bar goes into the layout only
// when the screen already has one. A ui::DataScreen also receives the insert, save and cancel
// items.
RecordMenu recordMenu(QDialog *screen, const QString &deleteName)
{
    RecordMenu m{};
    m.bar = new QMenuBar(screen);
    m.bar->setObjectName(QStringLiteral("MainMenu1"));
    m.bar->setNativeMenuBar(false);
    auto item = [&](const QString &name, const QString &caption, bool enabled) {
        QAction *a = m.bar->addAction(caption);
        a->setObjectName(name);
        profu::habilita(a, enabled);
        return a;
    };
    // The items show the keys that do the same (the screen takes them).
    m.inserir = item(QStringLiteral("Inserir1"), QStringLiteral("Inserir (Ins)"), true);
    m.editar = item(QStringLiteral("Editar1"), QStringLiteral("Editar"), true);
    m.salvar = item(QStringLiteral("Salvar1"), QStringLiteral("Salvar (Ctrl+S)"), false);
    m.excluir = item(deleteName, QStringLiteral("Excluir"), true);
    m.cancelar = item(QStringLiteral("Cancelar1"), QStringLiteral("Cancelar (Esc)"), false);
    m.fechar = item(QStringLiteral("Fechar1"), QStringLiteral("Fechar"), true);
    if (screen->layout())
        screen->layout()->setMenuBar(m.bar);
    if (auto *record = qobject_cast<ui::DataScreen *>(screen))
        record->setRecordActions(m.inserir, m.salvar, m.cancelar);
    return m;
}

// Unlike recordMenu, the caller passes the layout, which must not be null; fechar is returned
// through the reference.
QMenuBar *menuFechar(QDialog *screen, QLayout *layout, QAction *&fechar)
{
    auto *bar = new QMenuBar(screen);
    bar->setObjectName(QStringLiteral("MainMenu1"));
    bar->setNativeMenuBar(false);
    fechar = bar->addAction(QStringLiteral("Fechar"));
    fechar->setObjectName(QStringLiteral("Fechar1"));
    layout->setMenuBar(bar);
    return bar;
}

// esvazia runs first, so no SQL or preparation from the earlier query is kept. Parameters are
// bound before prepare and open.
void reabre(db::Dataset *query, const QStringList &linhas, const QVariantMap &params)
{
    esvazia(query);
    query->sql() << linhas;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query->setParam(it.key(), it.value());
    query->prepare();
    query->open();
}

void esvazia(db::Dataset *query)
{
    query->close();
    query->sql().clear();
    query->unprepare();
}

QAction *itemAposSeparador(QMenuBar *bar, const QString &name, const QString &caption)
{
    // A disabled "||" item stands in for a separator, since a menu bar shows its actions side by
    // side.
    QAction *separador = bar->addAction(QStringLiteral("||"));
    separador->setObjectName(QStringLiteral("N1"));
    separador->setEnabled(false);
    QAction *item = bar->addAction(caption);
    item->setObjectName(name);
    return item;
}

// Escapes the LIKE wildcards with a backslash and wraps the text in % for a contains search. The
// backslash is doubled first so the escapes added afterwards are not doubled again: 50%_a becomes
// %50\%\_a%.
QString contemTexto(const QString &text)
{
    QString t = text;
    t.replace(u'\\', QLatin1String("\\\\")).replace(u'%', QLatin1String("\\%")).replace(u'_', QLatin1String("\\_"));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

bool atalhoDoMenu(const QKeyEvent *event, QAction *inserir, QAction *salvar)
{
    // Only plain Ctrl counts, so Ctrl+Shift+S is not taken. Ctrl+A fires inserir and Ctrl+S fires
    // salvar, only while profu::habilitado says the item is enabled. A true result tells the
    // caller the key was used.
    if (event->modifiers() != Qt::ControlModifier)
        return false;
    QAction *item = event->key() == Qt::Key_A ? inserir : event->key() == Qt::Key_S ? salvar : nullptr;
    if (!item || !profu::habilitado(item))
        return false;
    item->trigger();
    return true;
}

QLabel *captioned(QGridLayout *grid, int row, int column, const QString &caption, QWidget *control, int span)
{
    // The label goes on row and the control on row+1, both across span columns. As the label's
    // buddy, the control gets focus from the label's mnemonic.
    auto *label = new QLabel(caption);
    label->setBuddy(control);
    grid->addWidget(label, row, column, 1, span);
    grid->addWidget(control, row + 1, column, 1, span);
    return label;
}

QDateEdit *seletorDeData(const char *name, const QString &accessible)
{
    auto *d = new ui::DateEdit;
    d->setObjectName(QLatin1String(name));
    d->setAccessibleName(accessible);
    d->setMinimumWidth(130);
    return d;
}

QSpinBox *seletorDeAno(const char *name, int adiante)
{
    const QDate hoje = QDate::currentDate();
    auto *s = new QSpinBox;
    s->setObjectName(QLatin1String(name));
    s->setAccessibleName(QStringLiteral("Ano"));
    s->setRange(2000, hoje.year() + adiante);
    // The default is the previous year through March: in month 3 of year N it shows N-1, and from
    // April it shows N. The range ends adiante years after the current one.
    s->setValue(hoje.month() <= 3 ? hoje.year() - 1 : hoje.year());
    return s;
}

void fixAndCentre(QDialog *screen)
{
    screen->adjustSize();
    QSize size = screen->sizeHint();
    // Wide enough for every item of its menu (none hidden behind the bar's arrow).
    for (QMenuBar *bar : screen->findChildren<QMenuBar *>(Qt::FindDirectChildrenOnly)) {
        // Laid out with room to spare, the bar tells where its last item ends.
        const QSize antes = bar->size();
        // A very wide bar lets every item be laid out instead of folding behind the overflow
        // arrow; the old size is put back after measuring. The height is kept at least 1 for a bar
        // not yet shown.
        bar->resize(10000, std::max(antes.height(), 1));
        int fim = 0;
        for (QAction *a : bar->actions())
            if (a->isVisible())
                fim = std::max(fim, bar->actionGeometry(a).right());
        bar->resize(antes);
        const QMargins m = screen->layout() ? screen->layout()->contentsMargins() : QMargins();
        // Example: a last item ending at x 399, a bar margin of 2 and layout margins of 9 and 9
        // give 399+1+4+18+4 = 426. That width is used only when it exceeds the size hint.
        size.setWidth(std::max(size.width(), fim + 1 + 2 * bar->style()->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, bar)
                                                 + m.left() + m.right() + 4));
    }
    // A fixed size stops the user from resizing; the dialog is centred on the primary screen when
    // there is one.
    screen->setFixedSize(size);
    if (const QScreen *s = QGuiApplication::primaryScreen())
        screen->move(s->geometry().center() - screen->rect().center());
}

void onClick(QAction *item, const std::function<void()> &handler)
{
    // The handler is copied into the lambda and run through ui::guarded. With item as the context
    // object, the connection ends when the action is destroyed.
    QObject::connect(item, &QAction::triggered, item, [handler] { ui::guarded(handler); });
}

} // namespace telas

#include "data/dmQry.h"

namespace telas {

void recarregaDoMembro(db::Dataset *query, const QString &table)
{
    // The member comes from the current row of dmQ->zqMembros. Without a cod_mem field it is 0,
    // which selects the rows whose cod_mem is 0. The number goes into the SQL text, and table is
    // inserted as given.
    const db::Field code = dmQ->zqMembros->findField(QStringLiteral("cod_mem"));
    const qlonglong member = code.isValid() ? code.asInteger() : 0;
    query->close();
    query->sql().clear();
    query->sql() << QStringLiteral("select * from ") + table;
    query->sql() << QStringLiteral("where cod_mem = ") + QString::number(member);
    query->open();
}

} // namespace telas

#include "ui/dbcontrols.h"

namespace telas {

ui::DBEdit *dbEdit(db::DataSource *source, const char *name, const char *field, bool upper)
{
    auto *e = new ui::DBEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setDataSource(source);
    e->setDataField(QString::fromLatin1(field));
    e->setCharCase(upper ? ui::CharCase::Upper : ui::CharCase::Normal);
    // Read-only: the field shows data but cannot be typed into; upper only sets how its text is
    // cased.
    e->setReadOnly(true);
    return e;
}

void recarregaOuAvisa(db::Dataset *query, const QString &table)
{
    // Any std::exception from the reload shows "Erro na Pesquisa!" and is not passed on to the
    // caller.
    try {
        recarregaDoMembro(query, table);
    } catch (const std::exception &) {
        ui::showMessage(QStringLiteral("Erro na Pesquisa!"));
    }
}

} // namespace telas
