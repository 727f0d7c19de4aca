/*
 * Builds the round, frameless waiting dialog: a fixed-size translucent window clipped to an
 * ellipse and filled by a private spinner widget that repaints itself on a timer. The dialog is
 * moved to the middle of the primary screen each time it is shown. The spinner's timer belongs to
 * the spinner, so it ticks from construction until the widget is destroyed, whether or not the
 * dialog is visible.
 */
#include "app/aguarde.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TfmAguarde *fmAguarde = nullptr;

namespace {

// A ring of dots, one brighter, turning: our own waiting picture.
class Spinner : public QWidget
{
public:
    explicit Spinner(QWidget *parent)
        : QWidget(parent)
    {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            // The step runs 0 to 11 and wraps, moving the bright dot one place per 90 ms tick, so
            // one full turn takes 12 × 90 = 1080 ms.
            m_step = (m_step + 1) % dots;
            update();
        });
        timer->start(90);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(20, 40, 90));
        p.setPen(Qt::NoPen);
        p.drawEllipse(rect().adjusted(4, 4, -4, -4));
        p.translate(rect().center());
        const double radius = std::min(width(), height()) * 0.32;
        for (int i = 0; i < dots; ++i) {
            // Age is how many steps ago dot i was the bright one. Adding dots keeps the value
            // non-negative before the modulo: with m_step 2 and i 5, (2 − 5 + 12) % 12 = 9.
            const int age = (m_step - i + dots) % dots;
            QColor c(255, 200, 40);
            // Alpha falls from 1.0 at age 0 to 1 − 0.8 × 11/12 ≈ 0.27 at age 11, so the oldest
            // dots fade but never vanish.
            c.setAlphaF(1.0 - 0.8 * age / double(dots));
            p.setBrush(c);
            p.save();
            p.rotate(360.0 * i / dots);
            p.drawEllipse(QPointF(0, -radius), radius * 0.14, radius * 0.14);
            p.restore();
        }
        p.setPen(Qt::white);
        p.drawText(QRectF(-radius, -10, 2 * radius, 20), Qt::AlignCenter, QStringLiteral("Aguarde"));
    }

private:
    static constexpr int dots = 12;
    int m_step = 0;
};

} // namespace

TfmAguarde::TfmAguarde(QWidget *parent)
    : ui::WaitDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("fmAguarde"));
    setFixedSize(193, 201);
    setAttribute(Qt::WA_TranslucentBackground);
    // The elliptic mask hides the window outside the circle, so the translucent corners take no
    // clicks.
    setMask(QRegion(0, 0, 200, 200, QRegion::Ellipse));
    Image1 = new Spinner(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAccessibleName(QStringLiteral("Carregando"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Image1);
}

void TfmAguarde::showEvent(QShowEvent *event)
{
    ui::WaitDialog::showEvent(event);
    // Screen centre minus the dialog's own centre puts the two middles together. The null check
    // covers the case where there is no screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}
