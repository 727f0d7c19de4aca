/*
 * Declares the query module TdmQ: public pairs of a dataset and its data source, one pair per
 * query, that screens reach through the global dmQ. The private query() takes a name, the SQL as a
 * list of lines, the field definitions and a data-source name, and hands the data source back
 * through its reference parameter. The balance screen, for instance, lists, processes and closes a
 * month through zqBalanco together with zqBalancetesMensais.
 */
#pragma once

#include "db/connection.h"
#include "db/dataset.h"

#include <QObject>

// The query module: datasets whose SQL the screens rewrite (close, clear the
// SQL, add the lines, open).
class TdmQ : public QObject
{
    Q_OBJECT
public:
    explicit TdmQ(db::Connection *connection, QObject *parent = nullptr);
    ~TdmQ() override;

    db::Dataset *zqMembros;
    db::DataSource *dsZqMembros;
    db::Dataset *zqDependentes;
    db::DataSource *dsZqDependentes;
    db::Dataset *zqFiliacao;
    db::DataSource *dsZqFiliacao;
    db::Dataset *zqHistorico;
    db::DataSource *dsZqHistorico;
    db::Dataset *zqDizimos;
    db::DataSource *dsZqDizimos;
    db::Dataset *zqOfertas;
    db::DataSource *dsZqOfertas;
    db::Dataset *zqDespesas;
    db::DataSource *dsZqDespesas;
    // Filled by fechamento::processa with a month's entries; Tfm_bal shows it in its grid, hides
    // rows by payment method and cancels its cached updates when the month or year changes or the
    // screen closes.
    db::Dataset *zqBalanco;
    db::DataSource *dsZqBalanco;
    // The church's accounts, funds and payment methods, as the entry screens' lists show them.
    db::Dataset *zqContas;
    db::DataSource *dsZqContas;
    db::Dataset *zqFundos;
    db::DataSource *dsZqFundos;
    db::Dataset *zqFormas;
    db::DataSource *dsZqFormas;
    db::Dataset *zqExtratoDizimo;
    db::DataSource *dsZqExtratoDizimo;
    db::Dataset *zqEmpresas;
    db::DataSource *dsZqEmpresas;
    // Handed to fechamento::processa and profu::verficaMesFechado alongside zqBalanco whenever
    // Tfm_bal processes a month.
    db::Dataset *zqBalancetesMensais;
    db::DataSource *dsZqBalancetesMensais;
    db::Dataset *zqAuditoria; // the audit trail of the books, as the audit screen lists it
    db::DataSource *dsZqAuditoria;
    db::Dataset *zqPatrimonio;
    db::DataSource *dsZqPatrimonio;
    db::Dataset *zqVisitaPastor;
    db::DataSource *dsZqVisitaPastor;
    db::Dataset *zqUsers;
    db::DataSource *dsZqUsers;
    db::Dataset *zqConfig;
    db::DataSource *dsConfig;
    db::Dataset *zqMesAnterior;
    db::DataSource *dsZqMesAnterior;
    db::Dataset *zqRelaDOD;
    db::DataSource *dsZqRelaDOD;
    db::Dataset *zqCasados;
    db::DataSource *dsZqCasados;
    db::Dataset *zqNiver;
    db::DataSource *dsZqNiver;
    db::Dataset *zqProfessores;
    db::DataSource *dsZqProfessores;
    db::Dataset *zqTurmas;
    db::DataSource *dsZqTurmas;
    db::Dataset *zqProfTurmas;
    db::DataSource *dsProfTurmas;
    db::Dataset *zqTemp;
    db::DataSource *dsTemp;
    db::Dataset *zqBuscaPatrimonio;
    db::DataSource *dsZqBuscaPatrimonio;

private:
    // The SQL arrives as a list of lines, and the data source comes back through sourceOut, which
    // is a reference to the member field.
    db::Dataset *query(const char *name, const QStringList &sql, const QList<db::FieldDef> &fields,
                       const char *source, db::DataSource *&sourceOut);
    db::Connection *m_connection;
};

// The global instance the screens read; Tfm_bal reaches zqBalanco and zqBalancetesMensais only
// through it.
extern TdmQ *dmQ;
