#pragma once

#include <QString>

struct Settings;

// The program's shared routines.
namespace profu {

// MD5 of the first N bytes of the UTF-16LE encoding of text, where N is the
// number of UTF-16 code units of text; 32 lower-case hex digits. Stored
// password hashes were made this way, so it must not change.
QString geraHash(const QString &texto);

// The hash of a password with the installation's salts. Every place that
// sets or checks a password uses this one routine.
QString hashSenha(const QString &senha, const Settings &settings);
QString hashSenha(const QString &senha); // with the settings of this run

} // namespace profu

// ---- Sign-in, menu rights and version (acesso.cpp)

class QAction;
class QLabel;
class QMenuBar;
namespace db {
class Connection;
class Dataset;
}

namespace profu {

// The program's version, major.minor.
QString VersaoExe();

// Connects the connection to database base with the installation's server
// settings. 1 connected; -1 not (the person is told to check the flag).
int conexao(db::Connection &connection, const QString &tipo, const QString &base);

// Looks the user up with the hash of the password. 1 found (the query stays
// open on the user's row), -1 not found or the query failed.
int logon(db::Dataset *zqUsers, const QString &usuario, const QString &senha);

// The main menu after a sign-out: every top-level item off but "Fechar".
void logoff(QMenuBar *menu);

// Opens the menu for the profile shown in priv. Rights are applied on top of
// the start-up state of the menu, never on what an earlier user left.
void setamenu(QLabel *priv, QMenuBar *menu);

// The menu item at a position among its siblings, separators included
// ({5, 2} is the third child of the sixth top-level item). Throws when absent.
QAction *itemMenu(QMenuBar *menu, std::initializer_list<int> position);

// A menu item's Enabled flag. Qt reports a hidden item as disabled, so the
// flag itself is kept beside it.
void habilita(QAction *item, bool on);
bool habilitado(const QAction *item);

// Remembers the Enabled flags of every item as the start-up state.
void guardaEstadoInicial(QMenuBar *menu);

// The main window back to signed out after a failed sign-in.
void resetaBotaologin();

} // namespace profu
