#pragma once

#include <optional>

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

// Passwords as they are kept now: PBKDF2-HMAC-SHA256 over the whole UTF-8
// password with a random salt of each account's own. The workstation derives
// the key; the database keeps "pbkdf2-sha256$<iterations>$<salt hex>$" and the
// SHA-256 of the key's hex, which cannot be sent in the key's place.
// 600 000 iterations: the figure recommended for PBKDF2-HMAC-SHA256 today
// (about a quarter of a second here); each stored form keeps its own count.
constexpr int iteracoesSenha = 600000;
// What usuario_sal() gives for an account ("pbkdf2-sha256$<it>$<salt>"); the
// key's hex, or empty when the text is not of that form.
QString chaveSenha(const QString &senha, const QString &sal);
// A new stored form of a password, with a new random salt.
QString formaSenha(const QString &senha);
// A random secret of 64 hex digits (a session's token).
QString segredoAleatorio();

} // namespace profu

// ---- Sign-in, menu rights and version (acesso.cpp)

class QAction;
class QLabel;
class QMenuBar;
class QToolButton;
class QLineEdit;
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

// Signs the session in on the server: true when the server checked the
// password and recorded the login for this connection (and keeps the token
// that takes the session up again on a new connection).
bool entra(db::Connection &conn, const QString &usuario, const QString &senha);

// Signs in on the server (as entra does) and opens the signed-in user. 1 signed in (the query stays
// open on the user's row), -1 not found, -2 the query failed (and was told).
int logon(db::Dataset *zqUsers, const QString &usuario, const QString &senha, const std::optional<QString> &sal = std::nullopt);

// The main menu after a sign-out: every top-level item off but "Fechar".
void logoff(QMenuBar *menu);

// Opens the menu for the profile shown in priv. Rights are applied on top of
// the start-up state of the menu, never on what an earlier user left.
void setamenu(QLabel *priv, QMenuBar *menu);
// Shows the items of the hidden modules the settings switch on ([menu] modulosOcultos).
void mostraModulos(QMenuBar *menu, const QStringList &modulos);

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

// The main window's sign-in controls, as the main window registers them: the
// sign-in thread and the shared routines reach the main window through
// these, never through the window's class.
struct TelaPrincipal
{
    QLineEdit *Edit1 = nullptr; // user name
    QLineEdit *Edit2 = nullptr; // password
    QLineEdit *Edit3 = nullptr; // the church's flag
    QLabel *Label7 = nullptr;   // profile
    QToolButton *sbtnLogon = nullptr;
    QToolButton *sbtnLogoff = nullptr;
    QMenuBar *menu = nullptr;
};
void registraTelaPrincipal(const TelaPrincipal *tela); // nullptr when it goes
const TelaPrincipal *telaPrincipal();
// The profile the server checked at sign-in ("" when no one is signed in).
QString perfilAtual();

} // namespace profu

// ---- Record editing, dates, pictures and login names (edicao.cpp)

#include <QByteArray>
#include <QImage>
#include <QLabel>

class QMenuBar;
class QWidget;
namespace ui {
class DBEdit;
class MaskEdit;
} // namespace ui

namespace profu {

// A picture control that keeps the bytes of the file it was loaded from.
class Picture : public QLabel
{
public:
    explicit Picture(QWidget *parent = nullptr);
    bool loadFile(const QString &path); // false when the file is not a picture
    void setBytes(const QByteArray &bytes);
    void setImage(const QImage &image);
    QByteArray bytes() const { return m_bytes; }
    QImage image() const { return m_image; }

private:
    void paint();
    QByteArray m_bytes;
    QImage m_image;
};

// Record screens: items [0]..[5] of the screen's menu are insert, edit, save,
// delete, cancel and close. Table and query datasets are edited alike.
void ins(QMenuBar *menu, db::Dataset *table);
void insQRY(QMenuBar *menu, db::Dataset *query);
void edt(QMenuBar *menu, db::Dataset *table);
void edtQRY(QMenuBar *menu, db::Dataset *query);
void salva(QMenuBar *menu, db::Dataset *table, QWidget *screen);
void salvaQRY(QMenuBar *menu, db::Dataset *query, QWidget *screen);
// The same, telling a refused write as prefixoErro + the server's text.
void salvaQRY(QMenuBar *menu, db::Dataset *query, QWidget *screen, const QString &prefixoErro);
void cancel(QMenuBar *menu, db::Dataset *table);
void cancelQRY(QMenuBar *menu, db::Dataset *query);
void del(db::Dataset *table);
void delQRY(db::Dataset *query);
bool tbl_vazia(db::Dataset *table);
bool qry_vazia(db::Dataset *query);
// The menu in the browse (insert, edit, delete, close) or editing (save, cancel) state.
void menuNavegacao(QMenuBar *menu);
void menuEdicao(QMenuBar *menu);

// Input controls of the screen read-only (valor true) or editable (false).
void campos(QWidget *screen, bool valor);
// Clears every plain, masked and data-bound edit of the screen.
void limpaCampos(QWidget *screen);

// dd/mm/yyyy checks on a control's text. A year that is not a whole number
// is a conversion error (thrown), as the original check had it.
bool DTOk(const ui::DBEdit *edit);
bool DataOk(const ui::MaskEdit *edit);
bool dataValida(const QString &text);
// Both dates valid and the second later than the first.
bool compara_data(const ui::MaskEdit *first, const ui::MaskEdit *second);

// The photo of the current row, or the silhouette when there is none.
void ExibeFoto(db::Dataset *query, QLabel *picture);
QImage silhueta();
// At most 100000 bytes; otherwise the person is told and false.
bool loadImagem(const Picture *picture);
bool limiteImagem(const QByteArray &stream);

QString retornaIniciais(const QString &texto);
QString nomeLogin(const QString &nome);

} // namespace profu

// ---- Reports (relatorio.cpp)

namespace profu {
// The template file of that name in the template folder of the settings
// (installed templates when none is set); folders and names match without
// regard to case. A Windows-style path is reduced to its file name.
QString caminhoRelatorio(const QString &arquivo);
} // namespace profu

// ---- Accounting months (meses.cpp)

#include <QDate>

class QComboBox;

namespace profu {

// Month record: only ano and mesPassado (dataAnteriorAtual) or ano and mes
// (mesEstaFechado) are filled.
struct TDatas
{
    qint32 anoPassado = 0;
    qint32 ano = 0;
    qint32 anoPosterior = 0;
    qint32 mesPassado = 0;
    qint32 mes = 0;
    qint32 dia = 0;
    qint32 mesPosterior = 0;
};

// What closing a month adds up.
struct TCaixa
{
    double receita = 0;
    double despesa = 0;
    double saldo = 0;
    double saldoAnterior = 0;
    db::Dataset *qry = nullptr;
};

// "JANEIRO" .. "DEZEMBRO", then "TODOS" (the whole year).
const QStringList &mesesMaiusculos();
// "Janeiro" .. "Dezembro".
const QStringList &nomesDosMeses();

// 1..12 for a month caption, 13 for "TODOS", 0 for anything else.
int retornaMes(const QString &caption);
int retornaMes(const QComboBox *cbMes);
// The caption of the month before ("JANEIRO" and "TODOS" give "DEZEMBRO").
QString qualMesAnterior(const QString &caption);
QString qualMesAnterior(const QComboBox *cbMes);
// "A" when any row has sit "A", else "F" (also for no rows).
QString verificaMesAnterior(db::Dataset *qryMesAnt);
QString verificaMesAtual(db::Dataset *qryMesAtual);
// Adds up the processed month (first row: the carried balance), marks its
// rows "F" in the client-side copy only, and hands the dataset back.
TCaixa fechaMesAtual(db::Dataset *&qryMesAtual);
// UPDATE tabela SET sit = ... WHERE data BETWEEN dtInicial AND dtFinal.
void mudaStatusMesSit(db::Dataset *&tbl, const QDate &dtInicial, const QDate &dtFinal, const QString &sit,
                      const QString &tabela);
// The previous month and its year (1 and 13 give December of the year before).
TDatas dataAnteriorAtual(int mes, int ano);
// The last day of a month (Gregorian leap years).
int ultimoDiaMes(int mes, int ano);
TDatas mesEstaFechado(const QDate &data);
// Whether the date lies in the closed books: on or before the last day of the
// latest closed month (the query is left open on balancetesmensais).
bool verficaMesFechado(const QDate &dataLancamento, db::Dataset *query);
// The last day of the latest month among the closing rows of an open dataset
// on balancetesmensais; invalid when there is none.
QDate fechadoAte(db::Dataset *balancetes);
// The refusal of a date in a closed month.
QString mensagemMesFechado();
// Whether the current row's stored date (its "data") lies in a closed month.
bool lancamentoEmMesFechado(db::Dataset *entries);
// "Março" for a date in March; empty for an invalid date.
QString NomedoMes(const QDate &dData);

} // namespace profu
