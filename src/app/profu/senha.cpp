/*
 * Hashes passwords in two forms. One is the salted MD5 of geraHash and hashSenha. The other is
 * PBKDF2-SHA256 kept as text: formaSenha takes a random 16-byte salt, derives the key and stores
 * the iteration count, the salt's hex and the SHA-256 of the key's hex. chaveSenha parses such a
 * salt text and derives the key's hex with the count it carries.
 */
#include "app/profu/profu.h"
#include "app/settings.h"

#include <QCryptographicHash>
#include <stdexcept>
#include <QRandomGenerator>
#include <QStringList>

#include <openssl/evp.h>

namespace profu {

QString geraHash(const QString &texto)
{
    QByteArray utf16;
    utf16.reserve(texto.size() * 2);
    for (const QChar c : texto) {
        // Low byte then high byte of each code unit, which is UTF-16LE.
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

namespace {

QByteArray aleatorios(int bytes)
{
    QByteArray out(bytes, Qt::Uninitialized);
    // generate fills whole 32-bit words, so bytes must be a multiple of 4; both callers pass 16 or
    // 32.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(out.data()),
                                         reinterpret_cast<quint32 *>(out.data() + bytes));
    return out;
}

// PBKDF2-HMAC-SHA256 by OpenSSL: the same key as any other implementation
// gives, five times faster than Qt's own here, so the count can be the one
// recommended today at the same wait.
QByteArray deriva(const QString &senha, const QByteArray &sal, int iteracoes)
{
    const QByteArray texto = senha.toUtf8();
    unsigned char chave[32];
    if (PKCS5_PBKDF2_HMAC(texto.constData(), int(texto.size()), reinterpret_cast<const unsigned char *>(sal.constData()),
                          int(sal.size()), iteracoes, EVP_sha256(), int(sizeof chave), chave)
        != 1)
        throw std::runtime_error("PBKDF2 falhou");
    // The 32-byte key is returned as 64 hex characters.
    return QByteArray(reinterpret_cast<const char *>(chave), int(sizeof chave)).toHex();
}

} // namespace

QString chaveSenha(const QString &senha, const QString &sal)
{
    const QStringList partes = sal.split(u'$');
    bool ok = false;
    const int iteracoes = partes.size() == 3 ? partes[1].toInt(&ok) : 0;
    // The text must have exactly three $-separated parts: the tag, a count from 1 to 10000000, and
    // the salt's hex. A larger count, a non-number or a different tag gives an empty result.
    if (partes.size() != 3 || partes[0] != QLatin1String("pbkdf2-sha256") || !ok || iteracoes < 1 || iteracoes > 10000000)
        return {};
    const QByteArray salBytes = QByteArray::fromHex(partes[2].toLatin1());
    // An empty salt part gives an empty result rather than a derivation with no salt.
    if (salBytes.isEmpty())
        return {};
    return QString::fromLatin1(deriva(senha, salBytes, iteracoes));
}

QString formaSenha(const QString &senha)
{
    const QByteArray sal = aleatorios(16);
    const QByteArray chave = deriva(senha, sal, iteracoesSenha);
    // The last field is the SHA-256 of the key's hex text, not the key. The hex that chaveSenha
    // returns must therefore be hashed the same way before it can match.
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iteracoesSenha)
        .arg(QString::fromLatin1(sal.toHex()),
             QString::fromLatin1(QCryptographicHash::hash(chave, QCryptographicHash::Sha256).toHex()));
}

QString segredoAleatorio()
{
    return QString::fromLatin1(aleatorios(32).toHex());
}

} // namespace profu
