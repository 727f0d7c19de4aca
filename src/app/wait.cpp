#include "app/wait.h"

#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

Tfm_wating *fm_wating = nullptr;

Tfm_wating::Tfm_wating(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("fm_wating"));
    setWindowTitle(QStringLiteral("Iniciando Parämetros de Conexão...."));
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
    layout->addWidget(conProgresso);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void Tfm_wating::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    conProgresso->setValue(5);
}

void Tfm_wating::atualizaTela()
{
    repaint();
    conProgresso->setValue(conProgresso->value() + 18);
}
