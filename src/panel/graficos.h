#pragma once

#include <QDate>
#include <QImage>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>

class QChart;

// The charts of the dashboard and of the year's accounts, built one way so
// that the screen and the paper show the same picture.
namespace graficos {

struct Serie
{
    QString nome;
    QList<double> valores;
    QString cor; // "#2e7d32"; empty: the theme's
};

// Bars side by side, one group a label (months, Sundays...).
QChart *barras(const QString &titulo, const QStringList &rotulos, const QList<Serie> &series, bool dinheiro);
// Slices, the largest first; past `maximo` the rest is one slice, "Outros".
QChart *pizza(const QString &titulo, const QList<QPair<QString, double>> &fatias, int maximo = 7);
// A line through the points, one label each.
QChart *linha(const QString &titulo, const QStringList &rotulos, const QList<Serie> &series);

// The chart laid out at that size and drawn on a white picture of twice its
// pixels (for printouts); the chart is deleted.
QImage imagem(QChart *chart, const QSize &size);

// "jan" .. "dez" (mes 1..12).
QString nomeCurto(int mes);
// "jan/26".
QString mesCurto(const QDate &mes);
// The months on an axis, by their short names: "nov", "dez", "jan"… (the
// chart's title says which twelve).
QStringList rotulosDosMeses(const QList<QDate> &meses);

} // namespace graficos
