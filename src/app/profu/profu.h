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
