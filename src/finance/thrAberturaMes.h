#pragma once

#include "ui/workerthread.h"

#include <QDate>

// Reopens the months from dtInicial to dtFinal behind the wait window, as one
// transaction: their entries back to "A", their closing rows deleted.
class TOpenThr : public ui::WorkerThread
{
    Q_OBJECT
public:
    TOpenThr() = default;

    QDate dtInicial;
    QDate dtFinal;

    void atualizaTela();

protected:
    void execute() override;
    void finish() override;
};
