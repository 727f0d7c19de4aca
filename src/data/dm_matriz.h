/*
 * Declares Tdm1, the main data module. Each table gets a public dataset and its data source, built
 * in the constructor through the private table() with the module as their QObject parent. Screens
 * reach them through the global dm1, which the destructor clears only when it still points at that
 * instance. Next to the tables sit a plain query of married members, two datasets that call stored
 * procedures on the member connection zConn, and a data source bound to no dataset.
 */
#pragma once

#include "db/connection.h"
#include "db/dataset.h"

#include <QObject>

// The main data module: one table dataset per table, each with its data source.
class Tdm1 : public QObject
{
    Q_OBJECT
public:
    explicit Tdm1(db::Connection *connection, QObject *parent = nullptr);
    ~Tdm1() override;

    // A second connection for the stored procedures; no operation opens it.
    db::Connection zConn;

    db::Dataset *tb_membros;
    db::DataSource *ds_membros;
    db::Dataset *tb_dep;
    db::DataSource *ds_dep;
    db::Dataset *tb_historico;
    db::DataSource *ds_historico;
    db::Dataset *tb_filiacao;
    db::DataSource *ds_filiacao;
    db::Dataset *tb_users;
    db::DataSource *ds_users;
    db::Dataset *tb_dizimo;
    db::DataSource *ds_dizimo;
    db::Dataset *tb_ofertas;
    db::DataSource *ds_ofertas;
    db::Dataset *tb_conjuge;
    db::DataSource *ds_conjuge;
    db::Dataset *tb_despesa;
    db::DataSource *ds_despesa;
    db::Dataset *tb_balanco;
    db::DataSource *ds_balanco;
    db::Dataset *tb_tpGastos;
    db::DataSource *ds_tpGastos;
    db::Dataset *tb_tempBal;
    db::DataSource *ds_tempBal;
    db::Dataset *tb_foto;
    db::DataSource *ds_tb_foto;
    db::Dataset *tb_repasse;
    db::DataSource *dt_repasse;
    db::Dataset *tb_transicao;
    db::DataSource *ds_transicao;
    db::Dataset *tb_empresa;
    db::DataSource *ds_empresa;
    db::Dataset *tb_departamentos;
    db::DataSource *ds_departamentos;
    db::Dataset *tb_professores;
    db::DataSource *ds_professores;
    db::Dataset *tb_turmas;
    db::DataSource *ds_turmas;
    db::Dataset *tb_membroTurma;
    db::DataSource *ds_membroTurma;
    db::Dataset *tb_diarioEBD;
    db::DataSource *ds_diarioEBD;
    db::Dataset *tb_aconselhamento;
    db::DataSource *ds_aconselhamento;
    db::Dataset *tb_patrimonio;
    db::DataSource *ds_patrimonio;
    db::Dataset *tb_visitaPastor;
    db::DataSource *ds_visitaPastor;
    db::Dataset *tbBalancetesMensais;
    db::DataSource *dsBalanceteMensais;
    db::Dataset *tbAvisos;
    db::DataSource *dsAvisos;
    db::Dataset *tbConfig;
    db::DataSource *dsConfig;

    // A fixed SELECT over membros with its own data source, built without table() and so without a
    // table name or field list.
    db::Dataset *q_conj;
    db::DataSource *ds_q_conj;
    // Each of these runs a CALL on zConn; neither has a data source.
    db::Dataset *zq_procedure;
    db::Dataset *zqProcLcTimeNames;
    db::DataSource *dsReabMes; // bound to no dataset

private:
    db::Dataset *table(const char *name, const char *tableName, const QList<db::FieldDef> &fields,
                       const char *source, db::DataSource *&sourceOut);
    // Every table() dataset and q_conj use this connection; the destructor does not delete it.
    db::Connection *m_connection;
};

extern Tdm1 *dm1;
