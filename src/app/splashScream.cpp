/*
 * Shows a small frameless black dialog with white centred text in the middle of the primary
 * screen, and closes it five seconds after each time it is shown. The constructor builds the label
 * and a single-shot timer; showEvent places the dialog and starts the timer, whose timeout calls
 * Timer1Timer.
 */
#include "app/splashScream.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>

// Starts as null; nothing here creates the dialog it points to.
TfmSplash *fmSplash = nullptr;

TfmSplash::TfmSplash(QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("fmSplash"));
    setFixedSize(268, 47);
    setStyleSheet(QStringLiteral("background: black;"));
    Label2 = new QLabel(QStringLiteral("www.ovelio.com.br"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setStyleSheet(QStringLiteral("color: white; font-family: Candara, 'DejaVu Sans'; font-weight: bold; "
                                         "font-size: 24px;"));
    Label2->setAlignment(Qt::AlignCenter);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Label2);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(5000);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TfmSplash::Timer1Timer);
}

void TfmSplash::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    // start restarts a timer that is already running, so showing the dialog again gives it another
    // full five seconds.
    Timer1->start();
}

void TfmSplash::Timer1Timer()
{
    close();
}
