#pragma once

#include "app/profu/profu.h"
#include "finance/balancete.h"
#include "finance/corrigirLancamentos.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// A church on the private server with the application connected: what the
// money screens' tests stand on.
class FinanceTest : public testsupport::ConnectedScreenTest
{
protected:
    static void typeInto(QLineEdit *w, const QString &text) { testsupport::typeInto(w, text); }

    // Closes a month as the closing does, from another workstation: its closing
    // row first (with these totals), then every entry up to the month's end marked "F".
    void closeMonth(int year, int month, double receita = 0, double despesa = 0, double saldo = 0)
    {
        db::Connection other;
        other.connect(m_settings.connectParams(m_settings.churchDatabase(m_flag)));
        const QString from = QStringLiteral("%1-%2-01").arg(year).arg(month, 2, 10, QLatin1Char('0'));
        other.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef, MEAN, MEAR) "
                                     "VALUES (:mes, :ano, :receita, :despesa, :saldo, :dtRef, 0, 0)"),
                      {{QStringLiteral("mes"), month}, {QStringLiteral("ano"), year}, {QStringLiteral("receita"), receita},
                       {QStringLiteral("despesa"), despesa}, {QStringLiteral("saldo"), saldo},
                       {QStringLiteral("dtRef"), QDate(year, month, 1)}});
        for (const char *table : {"ofertas", "dizimo", "despesa"})
            other.execute(QStringLiteral("UPDATE %1 SET sit = 'F' WHERE data <= LAST_DAY('%2') AND sit = 'A'")
                              .arg(QLatin1String(table), from));
    }

    static QString today() { return QDate::currentDate().toString(QStringLiteral("ddMMyyyy")); }
    static QString tomorrow() { return QDate::currentDate().addDays(1).toString(QStringLiteral("ddMMyyyy")); }
};

// The balance and reopening screens driven as a treasurer drives them.
class BalancoTest : public FinanceTest
{
protected:
    void TearDown() override
    {
        delete fm_bal;
        delete fmCorrigirLancamentos;
        FinanceTest::TearDown();
    }

    // The month (or "TODOS") of the year chosen and processed, on the balance screen.
    Tfm_bal *processa(int ano, const char *mes)
    {
        if (!fm_bal) {
            fm_bal = new Tfm_bal;
            fm_bal->show();
        }
        fm_bal->ComboBox2->setCurrentText(QString::number(ano));
        fm_bal->ComboBox1->setCurrentText(QString::fromUtf8(mes));
        fm_bal->ComboBox1Change(); // the same period again: a change of month enables Processar
        fm_bal->btProcessar->click();
        return fm_bal;
    }

    // "Fechar o Mês", its question answered.
    void fecha(bool sim = true)
    {
        messages->answers << sim;
        fm_bal->btFechamentoMes->click();
    }

    // "Reabrir Mês" from that month, its question answered: the screen's log.
    QString reabre(const char *mes, const char *ano, bool sim = true)
    {
        fmCorrigirLancamentos = new TfmCorrigirLancamentos;
        fmCorrigirLancamentos->show();
        fmCorrigirLancamentos->ComboBox2->setCurrentText(QString::fromUtf8(mes));
        fmCorrigirLancamentos->ComboBox1->setCurrentText(QString::fromLatin1(ano));
        messages->records.clear();
        messages->answers << sim;
        fmCorrigirLancamentos->BitBtn1->click();
        const QString log = fmCorrigirLancamentos->statusMemo->toPlainText();
        delete fmCorrigirLancamentos;
        return log;
    }
};

