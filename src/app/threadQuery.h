#pragma once

#include "ui/workerthread.h"

// Loads one of the big listings while the loading screen fmAguarde turns.
class TQuery : public ui::WorkerThread
{
    Q_OBJECT
public:
    TQuery() = default;

    int qTb = 0; // 1 expenses, 2 offerings, 3 members, 4 property

    void atualizaTela();

protected:
    void execute() override;
    void finish() override;
};
