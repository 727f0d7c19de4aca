#pragma once

#include <QObject>

// Creates the data modules in their order, each in its global: dt2, dmConn,
// dmQ, dm1. None opens a dataset.
void createDataModules(QObject *owner);
// Destroys them in the reverse order and clears the globals.
void destroyDataModules();
