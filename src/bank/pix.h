#pragma once

#include "treasury/tesouraria.h"

#include <QImage>
#include <QPageSize>
#include <QString>
#include <optional>

namespace db {
class Connection;
}
namespace report {
class Report;
}

// The church's Pix payment code: its key checked as the central bank names
// the kinds, the static payload of its BR Code (EMV fields, CRC16) and the
// QR code that carries it. No widget here.
namespace pix {

enum class TipoChave { Invalida, Cpf, Cnpj, Email, Telefone, Aleatoria };

struct Chave
{
    TipoChave tipo = TipoChave::Invalida;
    QString valor; // as the payload carries it (digits of a CPF or CNPJ, +55… of a phone)
    QString erro;  // why it is not a key; empty when it is
};

// A key as the treasurer types it ("123.456.789-09", "(11) 98765-4321", …).
Chave validaChave(const QString &texto);
QString nomeDoTipo(TipoChave tipo);

// CRC-16/CCITT-FALSE (polynomial 0x1021, start 0xFFFF), as the payload ends with.
quint16 crc16(const QByteArray &dados);

struct Codigo
{
    QString payload; // the copy-and-paste text
    QString erro;    // why no code can be made; empty when it was
};

// A static payment code: the key, the holder's name (25 characters at most)
// and city (15), an optional fixed amount and a description for the payer.
Codigo payload(const QString &chave, const QString &titular, const QString &cidade,
               std::optional<tesouraria::Centavos> valor = std::nullopt, const QString &descricao = {});

// The QR code of a payload: black modules on white with the quiet zone the
// standard asks for, `modulo` pixels a module.
QImage qrCode(const QString &payload, int modulo = 8);

// The church's Pix as the configuration keeps it.
struct DadosPix
{
    QString chave, titular, cidade;
    bool vazio() const { return chave.trimmed().isEmpty(); }
};
DadosPix dadosDaIgreja(db::Connection &conn);
// The church's own static code (no amount), and its data when asked; erro
// says why there is none (no key kept, or one no longer valid).
Codigo codigoDaIgreja(db::Connection &conn, DadosPix *dados = nullptr);
// Checks and keeps them (an empty key takes the Pix off the printouts);
// returns why they were refused, empty when kept.
QString gravaDados(db::Connection &conn, const DadosPix &dados);

// A poster of the church's Pix (A4 or A5): the church's name, "Dízimos e
// Ofertas", the QR code and the copy-and-paste text under it, as a report of
// drawn pages (preview, print, PDF). Empty when there is no valid Pix.
QString preparaCartaz(report::Report &report, db::Connection &conn, QPageSize::PageSizeId tamanho);

} // namespace pix
