/*
 * Tests the Pix module at two levels. The pure functions are checked first: key validation and
 * normalisation by kind, CRC-16, and payload assembly, whose rendered QR image is decoded back
 * with the external zbarimg tool. A screen test then stores the church's Pix from the
 * configuration screen and prints its poster in two page sizes. That output goes to PDF, is
 * rasterised with pdftoppm, and is checked by decoding the QR code and extracting the text with
 * pdftotext. These tests need zbarimg, pdftoppm and pdftotext installed.
 */
#include "bank/pix.h"

#include "admin/configGeral.h"
#include "data/dm2.h"
#include "report/report.h"
#include "support/testsupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(Pix, KeysAreCheckedAsTheirKindAsks)
{
    const struct
    {
        const char *texto;
        pix::TipoChave tipo;
        const char *valor;
    } casos[] = {
        {"123.456.789-09", pix::TipoChave::Cpf, "12345678909"},
        {"12345678900", pix::TipoChave::Invalida, ""}, // wrong check digits
        {"111.111.111-11", pix::TipoChave::Invalida, ""},
        {"11.222.333/0001-81", pix::TipoChave::Cnpj, "11222333000181"},
        {"11.222.333/0001-82", pix::TipoChave::Invalida, ""},
        {"Tesouraria@IgrejaEsperanca.org.br", pix::TipoChave::Email, "tesouraria@igrejaesperanca.org.br"},
        {"tesouraria@", pix::TipoChave::Invalida, ""},
        {"+55 (11) 98765-4321", pix::TipoChave::Telefone, "+5511987654321"},
        {"(11) 3456-7890", pix::TipoChave::Telefone, "+551134567890"},
        {"+1 555 123 4567", pix::TipoChave::Invalida, ""},
        {"+55 11 987", pix::TipoChave::Invalida, ""},
        {"123E4567-E12B-12D1-A456-426655440000", pix::TipoChave::Aleatoria, "123e4567-e12b-12d1-a456-426655440000"},
        {"chave qualquer", pix::TipoChave::Invalida, ""},
        {"", pix::TipoChave::Invalida, ""},
    };
    for (const auto &c : casos) {
        const pix::Chave k = pix::validaChave(QString::fromUtf8(c.texto));
        EXPECT_EQ(k.tipo, c.tipo) << c.texto;
        EXPECT_EQ(k.valor, QString::fromUtf8(c.valor)) << c.texto;
        // An error message is present exactly when the key is rejected.
        EXPECT_EQ(k.erro.isEmpty(), c.tipo != pix::TipoChave::Invalida) << c.texto << " " << k.erro.toStdString();
    }
}

// The payload's fields and its CRC, for a table of keys and amounts; and the
// QR code read back by a decoder of its own.
TEST(Pix, ThePayloadFollowsTheBrCodeAndItsQrCodeReadsBack)
{
    EXPECT_EQ(pix::crc16("123456789"), 0x29B1); // the CRC's published check value
    EXPECT_EQ(pix::crc16("00020126580014br.gov.bcb.pix0136123e4567-e12b-12d1-a456-4266554400005204000053039865802BR"
                         "5913Fulano de Tal6008BRASILIA62070503***6304"),
              0x1D3D);

    const struct
    {
        const char *chave;
        std::optional<tesouraria::Centavos> valor;
        const char *descricao;
        // Each field is a two-digit id, a two-digit length and the value; e.g. 26 with length 58
        // wraps 0014br.gov.bcb.pix (18 characters) plus 0136 and the 36-character key (40
        // characters).
        const char *esperado; // the payload without its CRC
    } casos[] = {
        {"123e4567-e12b-12d1-a456-426655440000", std::nullopt, "",
         "00020126580014br.gov.bcb.pix0136123e4567-e12b-12d1-a456-4266554400005204000053039865802BR"
         "5925IGREJA EVANGELICA ESPERAN6009SAO PAULO62070503***6304"},
        {"123.456.789-09", 1050, "Dízimos e Ofertas",
         "00020126540014br.gov.bcb.pix0111123456789090217Dizimos e Ofertas52040000530398654051"
         "0.505802BR5925IGREJA EVANGELICA ESPERAN6009SAO PAULO62070503***6304"},
        {"+55 (11) 98765-4321", 100000, "",
         "00020126360014br.gov.bcb.pix0114+5511987654321520400005303986540710"
         "00.005802BR5925IGREJA EVANGELICA ESPERAN6009SAO PAULO62070503***6304"},
    };
    QTemporaryDir dir;
    for (const auto &c : casos) {
        const pix::Codigo codigo = pix::payload(QString::fromUtf8(c.chave), QString::fromUtf8("Igreja Evangélica Esperança do Brasil"),
                                                QString::fromUtf8("São Paulo"), c.valor, QString::fromUtf8(c.descricao));
        ASSERT_TRUE(codigo.erro.isEmpty()) << codigo.erro.toStdString();
        const QString semCrc = codigo.payload.left(codigo.payload.size() - 4);
        EXPECT_EQ(semCrc.toStdString(), std::string(c.esperado)) << c.chave;
        // The CRC is computed over everything before it, including the 6304 tag, and written as
        // four upper-case hex digits padded with zeros.
        EXPECT_EQ(codigo.payload.right(4), QStringLiteral("%1").arg(pix::crc16(semCrc.toLatin1()), 4, 16, QLatin1Char('0')).toUpper());

        const QImage qr = pix::qrCode(codigo.payload, 6);
        ASSERT_FALSE(qr.isNull());
        const QString png = dir.filePath(QStringLiteral("pix.png"));
        ASSERT_TRUE(qr.save(png));
        QProcess zbar;
        // --raw prints only the decoded data and -q suppresses the summary, so stdout is exactly
        // the payload.
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
        ASSERT_TRUE(zbar.waitForFinished(30000));
        ASSERT_EQ(zbar.exitCode(), 0) << zbar.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), codigo.payload);
    }
    // Payload building is refused for a key with bad check digits, an empty holder, and a zero
    // amount.
    EXPECT_FALSE(pix::payload(QStringLiteral("12345678900"), QStringLiteral("X"), QStringLiteral("Y")).erro.isEmpty());
    EXPECT_FALSE(pix::payload(QStringLiteral("123.456.789-09"), QString(), QStringLiteral("Y")).erro.isEmpty());
    EXPECT_FALSE(pix::payload(QStringLiteral("123.456.789-09"), QStringLiteral("X"), QStringLiteral("Y"), 0).erro.isEmpty());
}

// zbarimg's reading of every QR code on a PNG.
QString decodifica(const QString &png)
{
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    // The failure is returned as text, so a mismatch in the caller shows zbarimg's error rather
    // than an empty string.
    if (!zbar.waitForFinished(30000) || zbar.exitCode() != 0)
        return QStringLiteral("zbarimg: %1").arg(QString::fromUtf8(zbar.readAllStandardError()));
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

class PixTela : public testsupport::ConnectedScreenTest
{
protected:
    void TearDown() override
    {
        // Deletes the configuration screen each test creates before the base fixture disconnects.
        delete fmConfig;
        testsupport::ConnectedScreenTest::TearDown();
    }
};

// The church's Pix kept from the configuration screen (a wrong key refused
// with its reason), and its poster printed in A4 and A5: the printed code
// reads back as the payload.
TEST_F(PixTela, TheChurchsPixIsKeptAndItsPrintedPosterReadsBack)
{
    fmConfig = new TfmConfig;
    fmConfig->show();
    // Printing before any key is stored is refused with a message.
    fmConfig->btCartazA4->click();
    EXPECT_EQ(messages->texts().last(),
              QString::fromUtf8("Cadastre a chave Pix da igreja (Configurações Gerais) antes de imprimir o cartaz."));
    fmConfig->edPixChave->setText(QStringLiteral("123.456.789-00"));
    // The key is checked as it is typed, before any save.
    EXPECT_TRUE(fmConfig->lbPix->text().contains(QStringLiteral("não é um CPF válido")));
    fmConfig->edPixTitular->setText(QString::fromUtf8("Igreja Esperança"));
    fmConfig->edPixCidade->setText(QString::fromUtf8("São Paulo"));
    fmConfig->btGravarPix->click();
    EXPECT_TRUE(messages->texts().last().contains(QStringLiteral("não é um CPF válido")));
    // The rejected key was not written to config.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM config WHERE pix_chave IS NOT NULL")), 0);
    fmConfig->edPixChave->setText(QStringLiteral("tesouraria@igrejaesperanca.org.br"));
    fmConfig->btGravarPix->click();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Pix da igreja gravado."));
    const pix::DadosPix dados = pix::dadosDaIgreja(church);
    // The holder's name is stored in upper case.
    EXPECT_EQ(dados.titular, QString::fromUtf8("IGREJA ESPERANÇA"));
    const pix::Codigo esperado = pix::payload(dados.chave, dados.titular, dados.cidade);
    ASSERT_TRUE(esperado.erro.isEmpty());

    QTemporaryDir dir;
    for (const QPageSize::PageSizeId tamanho : {QPageSize::A4, QPageSize::A5}) {
        report::Report &r = *dt2->Report1;
        // An empty string means the poster was prepared without error.
        ASSERT_TRUE(pix::preparaCartaz(r, church, tamanho).isEmpty());
        r.prepare();
        const QString pdf = dir.filePath(QStringLiteral("cartaz.pdf"));
        r.exportPdf(pdf);
        QProcess png;
        // -singlefile writes the first page to the prefix plus .png, so cartaz.png is overwritten
        // on each pass of the loop.
        png.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"),
                                               QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("cartaz"))});
        ASSERT_TRUE(png.waitForFinished(30000));
        EXPECT_EQ(decodifica(dir.filePath(QStringLiteral("cartaz.png"))), esperado.payload) << int(tamanho);
        QProcess texto;
        // The argument - sends the extracted text to stdout.
        texto.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        ASSERT_TRUE(texto.waitForFinished(30000));
        const QString t = QString::fromUtf8(texto.readAllStandardOutput());
        EXPECT_TRUE(t.contains(QString::fromUtf8("Dízimos e Ofertas"))) << t.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("tesouraria@igrejaesperanca.org.br"))) << t.toStdString();
    }
}

} // namespace
