/*
 * Builds the Pix copy-and-paste text and its QR code for the church's key, and prints them on a
 * poster. validaChave classifies and normalises a typed key. payload joins fields, each as an id,
 * a two-digit length and a value, then adds a CRC-16 computed over the whole text including the
 * CRC field's own header. qrCode draws that text with libqrencode into a grayscale image.
 * dadosDaIgreja, codigoDaIgreja and gravaDados read and write the key, holder and city in the
 * first config row, and preparaCartaz paints a one-page poster through report::Report.
 */
#include "bank/pix.h"

#include "app/texto.h"
#include "db/connection.h"
#include "report/report.h"

#include <QFont>
#include <QPainter>
#include <QRegularExpression>
#include <QTextOption>
#include <memory>

#include <qrencode.h>

namespace pix {

namespace {

using texto::cnpjValido;
using texto::cpfValido;
using texto::digitos;

// Only what every bank's reader shows: letters without accents, digits, a few signs.
QString ascii(const QString &texto)
{
    QString out;
    // NFD splits an accented letter into its base letter and a non-spacing mark. Dropping the
    // marks turns "São" into "Sao", and any character outside 0x20 to 0x7E is dropped.
    for (const QChar c : texto.normalized(QString::NormalizationForm_D)) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            out += c;
    }
    // simplified trims the ends and collapses inner runs of whitespace to single spaces.
    return out.simplified();
}

QString campo(const char *id, const QString &valor)
{
    // The length is the QString size, zero-padded to two digits: campo("59", "JOAO") gives
    // "5904JOAO".
    return QLatin1String(id) + QStringLiteral("%1").arg(valor.size(), 2, 10, QLatin1Char('0')) + valor;
}

} // namespace

QString nomeDoTipo(TipoChave tipo)
{
    // Display names of the key kinds; Invalida and any value outside the enum give "inválida".
    switch (tipo) {
    case TipoChave::Cpf: return QStringLiteral("CPF");
    case TipoChave::Cnpj: return QStringLiteral("CNPJ");
    case TipoChave::Email: return QStringLiteral("e-mail");
    case TipoChave::Telefone: return QStringLiteral("telefone");
    case TipoChave::Aleatoria: return QStringLiteral("chave aleatória");
    case TipoChave::Invalida: break;
    }
    return QStringLiteral("inválida");
}

// Shapes are tried in a fixed order, and the first match decides: random key, anything with '@' as
// e-mail, a leading '+' or a '(' as phone, then digits and punctuation as CPF or CNPJ by digit
// count. A valid key comes back normalised; otherwise erro is set.
Chave validaChave(const QString &entrada)
{
    const QString t = entrada.trimmed();
    Chave c;
    static const QRegularExpression aleatoria(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    static const QRegularExpression email(QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$"));
    static const QRegularExpression documento(QStringLiteral("^[0-9./ -]+$"));
    static const QRegularExpression telefone(QStringLiteral("^\\+?[0-9() -]+$"));
    if (t.isEmpty()) {
        c.erro = QStringLiteral("Informe a chave Pix.");
        return c;
    }
    if (aleatoria.match(t).hasMatch()) {
        c.tipo = TipoChave::Aleatoria;
        c.valor = t.toLower();
        return c;
    }
    if (t.contains(QLatin1Char('@'))) {
        // A string with '@' is judged only as an e-mail; it must match the pattern and be at most
        // 77 characters long.
        if (!email.match(t).hasMatch() || t.size() > 77) {
            c.erro = QStringLiteral("A chave Pix \"%1\" não é um e-mail válido.").arg(t);
            return c;
        }
        c.tipo = TipoChave::Email;
        c.valor = t.toLower();
        return c;
    }
    const QString d = digitos(t);
    // Without a '+', 55 is put in front: "(11) 98765-4321" has 11 digits, becomes 5511987654321
    // with 13 digits, and is stored as +5511987654321. With a '+', the digits must already start
    // with 55.
    if (t.startsWith(QLatin1Char('+')) || t.contains(QLatin1Char('('))) {
        QString n = d;
        if (t.startsWith(QLatin1Char('+')) && !n.startsWith(QLatin1String("55"))) {
            c.erro = QStringLiteral("A chave Pix de telefone deve ser um número do Brasil (+55).");
            return c;
        }
        if (!t.startsWith(QLatin1Char('+')))
            n = QStringLiteral("55") + n;
        // 12 or 13 digits, counting the 55; the text itself must hold only digits, parentheses,
        // spaces and hyphens.
        if (!telefone.match(t).hasMatch() || (n.size() != 12 && n.size() != 13)) {
            c.erro = QStringLiteral("A chave Pix \"%1\" não é um telefone válido (+55, DDD e número).").arg(t);
            return c;
        }
        c.tipo = TipoChave::Telefone;
        c.valor = QLatin1Char('+') + n;
        return c;
    }
    // A bare digit string is never taken as a phone, since a phone needs a '+' or a '('. Dots,
    // slashes, spaces and hyphens are allowed, and only the digits count.
    if (documento.match(t).hasMatch()) {
        if (d.size() == 11 && cpfValido(d)) {
            c.tipo = TipoChave::Cpf;
            c.valor = d;
            return c;
        }
        if (d.size() == 14 && cnpjValido(d)) {
            c.tipo = TipoChave::Cnpj;
            c.valor = d;
            return c;
        }
        // The message depends on the digit count: a failed check digit for 11 or 14 digits, a
        // general message for any other count.
        c.erro = d.size() == 11   ? QStringLiteral("A chave Pix \"%1\" não é um CPF válido (dígitos verificadores).").arg(t)
                 : d.size() == 14 ? QStringLiteral("A chave Pix \"%1\" não é um CNPJ válido (dígitos verificadores).").arg(t)
                                  : QStringLiteral("A chave Pix \"%1\" não é um CPF, CNPJ, e-mail, telefone (+55) nem "
                                                   "chave aleatória.")
                                        .arg(t);
        return c;
    }
    c.erro = QStringLiteral("A chave Pix \"%1\" não é um CPF, CNPJ, e-mail, telefone (+55) nem chave aleatória.").arg(t);
    return c;
}

quint16 crc16(const QByteArray &dados)
{
    // Bitwise CRC-16: starts at 0xFFFF and feeds each byte into the high byte. It then shifts left
    // eight times, XORing 0x1021 whenever the top bit falls out, with no final XOR.
    quint16 crc = 0xFFFF;
    for (const char ch : dados) {
        crc ^= quint16(static_cast<unsigned char>(ch)) << 8;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

Codigo payload(const QString &chaveDigitada, const QString &titular, const QString &cidade,
               std::optional<tesouraria::Centavos> valor, const QString &descricao)
{
    // The key, name, city and amount are checked before anything is built. The first failure's
    // message comes back in erro, with an empty payload.
    Codigo c;
    const Chave chave = validaChave(chaveDigitada);
    if (!chave.erro.isEmpty()) {
        c.erro = chave.erro;
        return c;
    }
    // Cut to 25 characters for the name and 15 for the city, after stripping accents and
    // uppercasing. Trimming after the cut removes a blank left where a cut falls on a space.
    const QString nome = ascii(titular).toUpper().left(25).trimmed();
    const QString lugar = ascii(cidade).toUpper().left(15).trimmed();
    if (nome.isEmpty()) {
        c.erro = QStringLiteral("Informe o nome do titular da chave Pix.");
        return c;
    }
    if (lugar.isEmpty()) {
        c.erro = QStringLiteral("Informe a cidade do titular da chave Pix.");
        return c;
    }
    // The amount is in centavos; leaving it out drops the amount field from the code.
    if (valor && (*valor <= 0 || *valor > 999999999999LL)) {
        c.erro = QStringLiteral("O valor do código Pix deve ser maior que zero.");
        return c;
    }
    // The account's field holds the key and, in what room is left of its 99
    // characters, the description.
    QString conta = campo("00", QStringLiteral("br.gov.bcb.pix")) + campo("01", chave.valor);
    const QString texto = ascii(descricao);
    // Room for the description: 99, minus the key fields, minus 4 for the description's own id and
    // length. With a 36-character random key the fields take 18 + 40 = 58 characters, leaving 37.
    const int sobra = 99 - int(conta.size()) - 4;
    if (!texto.isEmpty() && sobra > 0)
        conta += campo("02", texto.left(sobra));
    QString p = campo("00", QStringLiteral("01")) + campo("26", conta) + campo("52", QStringLiteral("0000"))
        + campo("53", QStringLiteral("986"));
    if (valor)
        p += campo("54", QStringLiteral("%1.%2").arg(*valor / 100).arg(*valor % 100, 2, 10, QLatin1Char('0')));
    p += campo("58", QStringLiteral("BR")) + campo("59", nome) + campo("60", lugar)
        + campo("62", campo("05", QStringLiteral("***"))) + QStringLiteral("6304");
    // Every part is ASCII by now, so the Latin-1 bytes match the text. The CRC is padded to four
    // uppercase hex digits, so 0x0A3F prints as "0A3F".
    p += QStringLiteral("%1").arg(crc16(p.toLatin1()), 4, 16, QLatin1Char('0')).toUpper();
    c.payload = p;
    return c;
}

QImage qrCode(const QString &texto, int modulo)
{
    const QByteArray dados = texto.toUtf8();
    // The UTF-8 bytes are encoded in 8-bit mode at error-correction level M. Version 0 lets the
    // library choose the smallest size that fits.
    std::unique_ptr<QRcode, void (*)(QRcode *)> qr(QRcode_encodeString(dados.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1),
                                                   &QRcode_free);
    // If the encoder fails, a null image is returned.
    if (!qr)
        return {};
    constexpr int margem = 4; // the quiet zone, in modules
    // Each module becomes modulo by modulo pixels, and the quiet zone adds four modules on each
    // side: a 25-module code at modulo 1 gives a 33 by 33 image.
    const int lado = (qr->width + 2 * margem) * modulo;
    QImage img(lado, lado, QImage::Format_Grayscale8);
    img.fill(Qt::white);
    for (int y = 0; y < qr->width; ++y)
        for (int x = 0; x < qr->width; ++x)
            if (qr->data[y * qr->width + x] & 1)
                for (int dy = 0; dy < modulo; ++dy) {
                    uchar *linha = img.scanLine((y + margem) * modulo + dy);
                    std::fill_n(linha + (x + margem) * modulo, modulo, uchar(0));
                }
    return img;
}

DadosPix dadosDaIgreja(db::Connection &conn)
{
    // First config row by codConfig; an empty table gives a default-built DadosPix.
    const db::Result r = conn.query(QStringLiteral("SELECT pix_chave, pix_titular, pix_cidade FROM config ORDER BY codConfig LIMIT 1"));
    if (r.rows.empty())
        return {};
    return {r.rows[0][0].toString(), r.rows[0][1].toString(), r.rows[0][2].toString()};
}

Codigo codigoDaIgreja(db::Connection &conn, DadosPix *dados)
{
    const DadosPix d = dadosDaIgreja(conn);
    // When dados is not null, it receives what was read even if no code can be made, so the caller
    // can still show the stored key.
    if (dados)
        *dados = d;
    if (d.vazio())
        return {{}, QStringLiteral("Cadastre a chave Pix da igreja (Configurações Gerais) antes de imprimir o cartaz.")};
    return payload(d.chave, d.titular, d.cidade);
}

QString gravaDados(db::Connection &conn, const DadosPix &dados)
{
    // Validation runs only when something is filled in, so clearing all three fields is allowed.
    if (!dados.vazio()) {
        const Codigo c = payload(dados.chave, dados.titular, dados.cidade);
        if (!c.erro.isEmpty())
            return c.erro;
    }
    // The limits count the trimmed raw text, accents included, while payload counts after accents
    // are removed.
    if (dados.titular.trimmed().size() > 25)
        return QStringLiteral("O nome do titular do Pix tem no máximo 25 letras (como o banco o mostra).");
    if (dados.cidade.trimmed().size() > 15)
        return QStringLiteral("A cidade do titular do Pix tem no máximo 15 letras.");
    // Blank fields are stored as NULL; the holder and city are stored uppercased.
    const auto valor = [](const QString &t) { return t.trimmed().isEmpty() ? QVariant() : QVariant(t.trimmed()); };
    const quint64 n = conn.execute(QStringLiteral("UPDATE config SET pix_chave = :k, pix_titular = :t, pix_cidade = :c "
                                                  "ORDER BY codConfig LIMIT 1"),
                                   {{QStringLiteral("k"), valor(dados.chave)},
                                    {QStringLiteral("t"), valor(dados.titular.toUpper())},
                                    {QStringLiteral("c"), valor(dados.cidade.toUpper())}});
    // Only the first config row is updated, and exactly one affected row counts as success.
    return n == 1 ? QString() : QStringLiteral("A configuração da igreja não existe neste banco de dados.");
}

// The code, key and church name come from config. A callback then paints the page, given a painter
// and a pixels-per-millimetre scale. Every size is in millimetres of an A4 page, times the page
// width over 210, so an A5 poster keeps the same layout at a smaller size.
QString preparaCartaz(report::Report &report, db::Connection &conn, QPageSize::PageSizeId tamanho)
{
    DadosPix dados;
    const Codigo codigo = codigoDaIgreja(conn, &dados);
    if (!codigo.erro.isEmpty())
        return codigo.erro;
    const db::Result r = conn.query(QStringLiteral("SELECT nomeIgreja FROM config ORDER BY codConfig LIMIT 1"));
    const QString igreja = r.rows.empty() ? QString() : r.rows[0][0].toString();
    // One pixel per module; the image is scaled up when drawn, so the painter sets its real size.
    const QImage qr = qrCode(codigo.payload, 1);
    const Chave chave = validaChave(dados.chave);
    report.loadFromFile(QString());
    report.setPdfName(QStringLiteral("cartaz_pix_%1").arg(tamanho == QPageSize::A5 ? QStringLiteral("A5") : QStringLiteral("A4")));
    const QPageLayout layout(QPageSize(tamanho), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    const QString copia = codigo.payload;
    // The callback captures everything by value, so it does not rely on this function's locals
    // when it runs.
    report.setDrawnPages(layout, 1, [=](QPainter &p, int, double pxPerMm) {
        const QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
        const double escala = mm.width() / 210.0; // A5 is A4 at 0.71
        const auto px = [&](double v) { return v * pxPerMm; };
        const double largura = px(mm.width());
        p.setPen(Qt::black);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setBold(true);
        f.setPixelSize(int(px(11 * escala)));
        QTextOption centro(Qt::AlignHCenter | Qt::AlignTop);
        centro.setWrapMode(QTextOption::WordWrap);
        p.setFont(f);
        p.drawText(QRectF(px(15 * escala), px(20 * escala), largura - px(30 * escala), px(30 * escala)), igreja, centro);
        f.setPixelSize(int(px(16 * escala)));
        p.setFont(f);
        p.drawText(QRectF(0, px(48 * escala), largura, px(20 * escala)), QStringLiteral("Dízimos e Ofertas"), centro);
        // The code whole modules wide, with its quiet zone (part of the image).
        const double lado = px(130 * escala);
        // Each module is floored to whole pixels so all are the same size: a 130 mm area at 10
        // px/mm is 1300 px, so a 33-pixel image gets 39 px per module and a 1287 px code.
        const double modulo = std::floor(lado / qr.width());
        const double ladoQr = modulo * qr.width();
        const QRectF onde((largura - ladoQr) / 2, px(75 * escala), ladoQr, ladoQr);
        p.save();
        // Smoothing is off so the scaled modules keep hard edges.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(onde, qr);
        p.restore();
        f.setBold(false);
        f.setPixelSize(int(px(5 * escala)));
        p.setFont(f);
        // Each text below the one before, as tall as it wraps.
        double y = onde.bottom() + px(6 * escala);
        // Measures the wrapped text in a box up to 60 mm tall (scaled), draws it, and moves y down
        // by the height used plus 2 mm.
        const auto escreve = [&](const QString &texto, const QTextOption &opcao, double margem) {
            const QRectF caixa(px(margem * escala), y, largura - px(2 * margem * escala), px(60 * escala));
            const QRectF usado = p.boundingRect(caixa, texto, opcao);
            p.drawText(caixa, texto, opcao);
            y += usado.height() + px(2 * escala);
        };
        escreve(QStringLiteral("Chave Pix (%1): %2").arg(nomeDoTipo(chave.tipo), chave.valor), centro, 15);
        escreve(dados.titular.toUpper(), centro, 15);
        y += px(3 * escala);
        escreve(QStringLiteral("Pix Copia e Cola:"), centro, 15);
        f.setFamily(QStringLiteral("DejaVu Sans Mono"));
        f.setPixelSize(int(px(3.6 * escala)));
        p.setFont(f);
        QTextOption quebra(Qt::AlignHCenter | Qt::AlignTop);
        // Breaks anywhere inside the long copy-and-paste string, which word wrap could break only
        // at its few spaces.
        quebra.setWrapMode(QTextOption::WrapAnywhere);
        escreve(copia, quebra, 20);
    });
    return {};
}

} // namespace pix
