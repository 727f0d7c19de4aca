#include "app/profu/profu.h"
#include "app/settings.h"

#include <QCryptographicHash>

namespace profu {

QString geraHash(const QString &texto)
{
    QByteArray utf16;
    utf16.reserve(texto.size() * 2);
    for (const QChar c : texto) {
        utf16.append(char(c.unicode() & 0xff));
        utf16.append(char(c.unicode() >> 8));
    }
    utf16.truncate(texto.size()); // half of the encoding, as the stored hashes have it
    return QString::fromLatin1(QCryptographicHash::hash(utf16, QCryptographicHash::Md5).toHex());
}

QString hashSenha(const QString &senha, const Settings &settings)
{
    return geraHash(senha + settings.security.salt1 + settings.security.salt2);
}

QString hashSenha(const QString &senha)
{
    return hashSenha(senha, appSettings());
}

} // namespace profu
