/*
 * The sign-in's wait dialog and its global pointer fm_wating. TCon sets the caption through
 * setStatus and advances the bar through atualizaTela; showEvent centres the box and starts the
 * bar.
 */
#include "app/wait.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

Tfm_wating *fm_wating = nullptr;

Tfm_wating::Tfm_wating(QWidget *parent)
    : ui::WaitDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("fm_wating"));
    lbStatus = new QLabel(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    lbStatus->setAlignment(Qt::AlignCenter);
    lbStatus->setStyleSheet(QStringLiteral("font-weight: bold;"));
    conProgresso = new QProgressBar(this);
    conProgresso->setObjectName(QStringLiteral("conProgresso"));
    conProgresso->setAccessibleName(QStringLiteral("Progresso da conexão"));
    conProgresso->setRange(0, 100);
    conProgresso->setValue(0);
    conProgresso->setTextVisible(false);
    conProgresso->setFixedSize(300, 25);
    conProgresso->setStyleSheet(QStringLiteral(
        "QProgressBar { background: yellow; border: 1px solid gray; } QProgressBar::chunk { background: red; }"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbStatus);
    layout->addWidget(conProgresso, 0, Qt::AlignHCenter);
    // With a fixed size constraint the dialog follows its contents, so adjustSize in setStatus
    // resizes it to fit a longer caption.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setStatus(QStringLiteral("Iniciando Parämetros de Conexão...."));
}

void Tfm_wating::setStatus(const QString &text)
{
    setWindowTitle(text);
    lbStatus->setText(text);
    lbStatus->setAccessibleName(text);
    // Room for the caption in the title bar: its text plus the frame's buttons and margins.
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(text) + 120;
    // The label is at least 300 px wide, or the caption's bold width plus 120 when that is larger:
    // a caption 250 px wide gives a 370 px label.
    lbStatus->setMinimumWidth(std::max({300, titleWidth, lbStatus->sizeHint().width()}));
    adjustSize();
}

void Tfm_wating::showEvent(QShowEvent *event)
{
    ui::WaitDialog::showEvent(event);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    // The bar starts again at 5 each time the dialog is shown.
    conProgresso->setValue(5);
}

void Tfm_wating::atualizaTela()
{
    repaint();
    // Steps of 18 from 5 reach 23, 41, 59, 77 and 95. A sixth step would pass 100, and
    // QProgressBar ignores a value outside its range, so the bar stays at 95.
    conProgresso->setValue(conProgresso->value() + 18);
}
