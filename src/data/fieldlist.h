#pragma once

#include "db/dataset.h"

#include <QList>
#include <QSet>

// A dataset's declared field list, written the short way:
//   FieldList("cod_mem nomec dt_nasc").required("cod_mem").mask("dt_nasc", "!99/99/9999;1;_")
// Amount columns are shown as money wherever they appear.
class FieldList
{
public:
    explicit FieldList(const char *names)
    {
        static const QSet<QString> money = {"receita", "despesa", "saldo", "valorUn", "valorUnit",
                                            "valorTotal", "valorAtual", "MEAN", "MEAR", "Dizimo", "saldo_inicial"};
        for (const QString &name : QString::fromLatin1(names).split(u' ', Qt::SkipEmptyParts)) {
            db::FieldDef def(name);
            def.currency = money.contains(name);
            m_defs << def;
        }
    }

    FieldList &mask(const char *name, const char *classic)
    {
        def(name).mask = QString::fromLatin1(classic);
        return *this;
    }
    // The same mask on several fields ("data dt_nasc").
    FieldList &masks(const char *names, const char *classic)
    {
        for (const QString &n : QString::fromLatin1(names).split(u' ', Qt::SkipEmptyParts))
            mask(n.toLatin1().constData(), classic);
        return *this;
    }
    // Dates that lie in the past (births, arrivals, history): a two-digit year
    // is the latest such year not after today.
    FieldList &past(const char *names)
    {
        for (const QString &n : QString::fromLatin1(names).split(u' ', Qt::SkipEmptyParts))
            def(n.toLatin1().constData()).pastDates = true;
        return *this;
    }
    // Amounts shown as money that the names above do not make so.
    FieldList &money(const char *names)
    {
        for (const QString &n : QString::fromLatin1(names).split(u' ', Qt::SkipEmptyParts))
            def(n.toLatin1().constData()).currency = true;
        return *this;
    }
    FieldList &required(const char *name)
    {
        def(name).required = true;
        return *this;
    }
    FieldList &readOnly(const char *name)
    {
        def(name).readOnly = true;
        return *this;
    }
    FieldList &size(const char *name, int characters)
    {
        def(name).size = characters;
        return *this;
    }

    operator QList<db::FieldDef>() const { return m_defs; } // NOLINT: used where a list is expected

private:
    db::FieldDef &def(const char *name)
    {
        for (db::FieldDef &d : m_defs)
            if (d.name == QLatin1String(name))
                return d;
        Q_ASSERT_X(false, "FieldList", name);
        return m_defs.first();
    }

    QList<db::FieldDef> m_defs;
};
