#pragma once

#include "app/profu/profu.h"
#include "support/testsupport.h"

#include <QLineEdit>
#include <QTest>

// A church on the private server with the application connected: what the
// money screens' tests stand on.
class FinanceTest : public testsupport::ConnectedScreenTest
{
protected:
    static void typeInto(QLineEdit *w, const QString &text) { testsupport::typeInto(w, text); }

    // Closes a month as the closing does, from another workstation.
    void closeMonth(int year, int month)
    {
        db::Connection other;
        other.connect(m_settings.connectParams(m_settings.churchDatabase(m_flag)));
        const QString from = QStringLiteral("%1-%2-01").arg(year).arg(month, 2, 10, QLatin1Char('0'));
        // Its closing row first, then its entries marked closed.
        other.execute(QStringLiteral("INSERT INTO balancetesmensais (mes, ano, receita, despesa, saldo, dtRef, MEAN, MEAR) "
                                     "VALUES (%1, %2, 0, 0, 0, '%3', 0, 0)")
                          .arg(month)
                          .arg(year)
                          .arg(from));
        for (const char *table : {"ofertas", "dizimo", "despesa"})
            other.execute(QStringLiteral("UPDATE %1 SET sit = 'F' WHERE data BETWEEN '%2' AND LAST_DAY('%2')")
                              .arg(QLatin1String(table), from));
    }

    static QString today() { return QDate::currentDate().toString(QStringLiteral("ddMMyyyy")); }
    static QString tomorrow() { return QDate::currentDate().addDays(1).toString(QStringLiteral("ddMMyyyy")); }
};
