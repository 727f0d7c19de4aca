// Precompiled header: the Qt headers most units include. Kept small on purpose:
// the whole QtWidgets module header would make every rebuild slower, not faster.
#pragma once
#include <QAction>
#include <QDate>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>
