#pragma once

#include <QObject>

// Creates the data modules in their order (after the report module, which
// comes first), each in its global: dmConn, dmQ, dm1. None opens a dataset.
void createDataModules(QObject *owner);
// Destroys them in the reverse order and clears the globals.
void destroyDataModules();
