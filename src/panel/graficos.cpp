/*
 * Builds Qt Charts charts with one shared look and draws them into images for printing. Each
 * builder starts from novo, which sets the title font, bottom legend, square corners, small
 * margins and no animation, then adds its own series and axes. The caller owns the returned chart
 * until it passes it to imagem, which hands it to a scene that deletes it. The month helpers
 * produce axis labels.
 */
#include "panel/graficos.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace graficos {

namespace {

QChart *novo(const QString &titulo)
{
    auto *c = new QChart;
    c->setTitle(titulo);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(13);
    f.setBold(true);
    c->setTitleFont(f);
    c->setAnimationOptions(QChart::NoAnimation);
    c->legend()->setAlignment(Qt::AlignBottom);
    c->setBackgroundRoundness(0);
    c->setMargins(QMargins(4, 4, 4, 4));
    return c;
}

// A round top for the value axis, so the bars do not touch the frame.
double teto(double maior)
{
    if (maior <= 0)
        return 1;
    // p is the power of ten at or below maior, and the top is the first of 1, 2, 2.5, 5 or 10
    // times p that reaches maior. For example, 3700 gives p = 1000 and a top of 5000, and 0.3
    // gives p = 0.1 and a top of 0.5. A maximum of zero or less gets a top of 1.
    const double p = std::pow(10.0, std::floor(std::log10(maior)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * p >= maior)
            return m * p;
    return 10 * p;
}

// The top of an axis of counts: a multiple of five, so that its six ticks
// fall on whole numbers.
double contagem(double maior)
{
    // The top is at least 5, so an empty or all-zero series still has a scale. For example, 12
    // rounds up to 15 with ticks at 0, 3, 6, 9, 12 and 15, and 0 gives 5.
    return std::max(5.0, std::ceil(maior / 5.0) * 5.0);
}

QFont pequena()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(10);
    return f;
}

} // namespace

QChart *barras(const QString &titulo, const QStringList &rotulos, const QList<Serie> &series, bool dinheiro)
{
    QChart *c = novo(titulo);
    auto *s = new QBarSeries;
    double maior = 0;
    for (const Serie &x : series) {
        auto *set = new QBarSet(x.nome);
        for (double v : x.valores) {
            *set << v;
            maior = std::max(maior, v);
        }
        if (!x.cor.isEmpty())
            set->setColor(QColor(x.cor));
        s->append(set);
    }
    c->addSeries(s);
    auto *eixoX = new QBarCategoryAxis;
    eixoX->append(rotulos);
    eixoX->setLabelsFont(pequena());
    c->addAxis(eixoX, Qt::AlignBottom);
    s->attachAxis(eixoX);
    auto *eixoY = new QValueAxis;
    // Money axes round up to 1, 2, 2.5 or 5 times a power of ten, and count axes to a multiple of
    // five; both start at 0.
    eixoY->setRange(0, dinheiro ? teto(maior) : contagem(maior));
    eixoY->setLabelFormat(dinheiro ? QStringLiteral("R$ %.0f") : QStringLiteral("%.0f"));
    eixoY->setTickCount(6);
    eixoY->setLabelsFont(pequena());
    c->addAxis(eixoY, Qt::AlignLeft);
    s->attachAxis(eixoY);
    // The legend is shown only when there is more than one series to tell apart.
    c->legend()->setVisible(series.size() > 1);
    return c;
}

QChart *pizza(const QString &titulo, const QList<QPair<QString, double>> &fatias, int maximo)
{
    QChart *c = novo(titulo);
    QList<QPair<QString, double>> f;
    for (const auto &x : fatias)
        if (x.second > 0)
            f << x;
    // Zero and negative slices are dropped first. Sorting largest first means the slices beyond
    // maximo that fold into Outros are the smallest: with maximo 5 and eight slices, the three
    // smallest become one, leaving six in all.
    std::sort(f.begin(), f.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    double outros = 0;
    while (f.size() > maximo) {
        outros += f.takeLast().second;
    }
    if (outros > 0)
        f << qMakePair(QStringLiteral("Outros"), outros);
    double total = 0;
    for (const auto &x : f)
        total += x.second;
    auto *s = new QPieSeries;
    for (const auto &x : f) {
        // Percentages are of the total after the filtering, with one decimal in the default
        // locale. The loop runs only when f has a positive slice, so total is never zero here.
        QPieSlice *slice = s->append(QStringLiteral("%1 (%2%)").arg(x.first).arg(QLocale().toString(100 * x.second / total, 'f', 1)),
                                     x.second);
        // The plain name is kept as a property because the visible label carries the percentage.
        slice->setProperty("nome", x.first);
    }
    c->addSeries(s);
    c->legend()->setAlignment(Qt::AlignRight);
    c->legend()->setFont(pequena());
    return c;
}

QChart *linha(const QString &titulo, const QStringList &rotulos, const QList<Serie> &series)
{
    QChart *c = novo(titulo);
    auto *eixoX = new QCategoryAxis;
    eixoX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    eixoX->setLabelsFont(pequena());
    for (int i = 0; i < rotulos.size(); ++i)
        eixoX->append(rotulos[i], i);
    // The range is at least 0 to 1, so a single label still gives a non-empty axis.
    eixoX->setRange(0, std::max(1, int(rotulos.size()) - 1));
    auto *eixoY = new QValueAxis;
    eixoY->setLabelFormat(QStringLiteral("%.0f"));
    double maior = 0;
    c->addAxis(eixoX, Qt::AlignBottom);
    c->addAxis(eixoY, Qt::AlignLeft);
    for (const Serie &x : series) {
        auto *s = new QLineSeries;
        s->setName(x.nome);
        s->setPointsVisible(true);
        for (int i = 0; i < x.valores.size(); ++i) {
            s->append(i, x.valores[i]);
            maior = std::max(maior, x.valores[i]);
        }
        if (!x.cor.isEmpty())
            s->setColor(QColor(x.cor));
        c->addSeries(s);
        s->attachAxis(eixoX);
        s->attachAxis(eixoY);
    }
    // The range is set after all series are added so that maior covers every one of them.
    eixoY->setRange(0, contagem(maior));
    eixoY->setTickCount(6);
    c->legend()->setVisible(series.size() > 1);
    return c;
}

QImage imagem(QChart *chart, const QSize &size)
{
    // Laid out at the size it is shown at, drawn at twice the pixels: the
    // text keeps its size on paper and prints sharp.
    constexpr int escala = 2;
    QGraphicsScene scene;
    // Once this function returns, the scene is destroyed and the chart with it, so the caller must
    // not use chart again.
    scene.addItem(chart); // the scene owns it now, and deletes it
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    QImage img(size * escala, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The source rectangle is the layout size and the target is twice that, so the painter scales
    // the drawing up while the chart stays laid out at its shown size.
    scene.render(&p, QRectF(QPointF(0, 0), size * escala), QRectF(QPointF(0, 0), size));
    return img;
}

QString nomeCurto(int mes)
{
    static const char *const nomes[] = {"jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"};
    // mes indexes the table directly, so it must be between 1 and 12.
    return QLatin1String(nomes[mes - 1]);
}

QString mesCurto(const QDate &mes)
{
    // Gives the month abbreviation and the year's last two digits, zero-padded: month 3 of a year
    // ending in 05 gives mar/05.
    return QStringLiteral("%1/%2").arg(nomeCurto(mes.month())).arg(mes.year() % 100, 2, 10, QLatin1Char('0'));
}

QStringList rotulosDosMeses(const QList<QDate> &meses)
{
    QStringList r;
    for (const QDate &m : meses)
        r << nomeCurto(m.month());
    return r;
}

} // namespace graficos
