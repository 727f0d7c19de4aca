// Every typed field of the data screens, the search boxes, a report's
// criterion box and the sign-in fields, fed hostile text as a person types or
// pastes it. For each case:
//  - the statements the program sends have the shape they have for a plain
//    value (the text never changes the SQL: checked on what the connection
//    sends, with the server's own lexing rules);
//  - a save stores exactly what the field shows (read back from the server),
//    or is refused with a message and the row stays in editing with the text;
//  - a search finds the text literally;
//  - nothing crashes.
//
// One table of screens (how to open one and what its save needs) and one
// corpus drive it: every typed field a screen has while inserting is a row of
// its own, found on the screen, so a new screen adds a line, not code. CI runs
// a fixed sample of the corpus; OVELIO_HOSTILE_FULL=1 runs all of it, and
// OVELIO_HOSTILE_REPORT=FILE writes the table of cases and outcomes.

#include "app/profu/profu.h"
#include "assets/buscaPatrimonio.h"
#include "assets/patrimonio.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "data/dm_matriz.h"
#include "finance/despesa.h"
#include "finance/dizimo.h"
#include "finance/ofertas.h"
#include "members/buscaEmpresa.h"
#include "members/buscaMembros.h"
#include "members/cadastro.h"
#include "members/conjuges.h"
#include "admin/configGeral.h"
#include "admin/usuarios.h"
#include "school/ebd.h"
#include "members/dependente.h"
#include "members/filiacao.h"
#include "members/historico.h"
#include "pastoral/aconselhamento.h"
#include "members/empresas.h"
#include "reports/relatorioMembros.h"
#include <QComboBox>
#include "shell/login.h"
#include "support/testsupport.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"
#include "ui/workerthread.h"
#include "app/wait.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QRegularExpression>
#include <QFile>
#include <QTest>
#include <functional>
#include <map>

namespace {

// ---------------------------------------------------------------- the corpus

struct Entry
{
    const char *name;
    QString text;
    bool sample; // in the CI sample
};

// Builds a text that holds a NUL as a character of its own, appended as a QChar, followed by B,
// two control bytes, a tab, C and DEL: eight characters in all.
QString withControls()
{
    QString s = QStringLiteral("A");
    s += QChar(0);
    s += QStringLiteral("B\x01\x1a\tC\x7f");
    return s;
}

// The list is a function-local static, built on the first call; every later call returns the same
// list by reference.
const QList<Entry> &corpus()
{
    static const QList<Entry> all = {
        {"quotes", QStringLiteral("O'BRIEN \"ZÉ\" ''\"\""), true},
        {"backslashes", QStringLiteral("C:\\DIR\\ \\' \\\" \\\\"), true},
        {"wildcards", QStringLiteral("100% _X_ %%"), true},
        {"sql", QStringLiteral("X\"); DROP TABLE membros; -- :pCod /* */ #"), true},
        {"controls", withControls(), true},
        {"lines", QStringLiteral("LINHA 1\r\nLINHA 2\nLINHA 3"), false},
        {"astral", QStringLiteral("ORAÇÃO 🙏 😀 𝄞"), true},
        {"rtl", QStringLiteral("\u202EABC\u200F DEF"), false},
        {"long", QString(10000, u'Y'), true},
        {"letters", QStringLiteral("ab12cd34ef"), true},
        {"params", QStringLiteral(":pMembro :pCod ? ?? @a"), false},
    };
    return all;
}

// qEnvironmentVariableIntValue gives 0 when the variable is unset or not an integer, so only a
// nonzero integer turns on the whole corpus.
bool full() { return qEnvironmentVariableIntValue("OVELIO_HOSTILE_FULL") != 0; }

// ---------------------------------------------------------------- SQL shape

// The statement with every literal replaced by a mark: strings S, numbers N,
// hex X. Lexed as the server lexes it in this program's session (backslash
// escapes on, "..." a string): a text that escaped its literal changes this.
QString shape(const QString &sql)
{
    // Each mark in the result starts with a space, so whitespace in the statement never shows and
    // the shape depends only on the order of its tokens.
    QString out;
    const int n = int(sql.size());
    int i = 0;
    // Underscore and dollar count as word characters, so they stay inside a name instead of
    // becoming marks of their own.
    auto word = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // A hex literal X'...' runs to the next quote with no escapes inside; when no quote closes
        // it, the rest of the statement is taken as that one literal.
        if ((c == u'x' || c == u'X') && i + 1 < n && sql[i + 1] == u'\'') {
            const int close = int(sql.indexOf(u'\'', i + 2));
            i = close < 0 ? n : close + 1;
            out += QStringLiteral(" X");
            continue;
        }
        // Both quote kinds open a string. A backslash skips the character after it and a doubled
        // quote stays inside, so 'O''B\'X' is scanned as one S.
        if (c == u'\'' || c == u'"') {
            int j = i + 1;
            while (j < n) {
                if (sql[j] == u'\\') {
                    j += 2;
                    continue;
                }
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // j stops on the closing quote or past the end, so an unclosed string swallows the
            // rest of the statement. i may go beyond n, which ends the loop.
            i = j + 1;
            out += QStringLiteral(" S");
            continue;
        }
        // Backquoted names are kept verbatim, because a different table or column is a different
        // statement. A doubled backquote stays inside the name.
        if (c == u'`') {
            int j = i + 1;
            while (j < n && !(sql[j] == u'`' && !(j + 1 < n && sql[j + 1] == u'`')))
                j += sql[j] == u'`' ? 2 : 1;
            out += u' ' + sql.mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        // A minus is read as a sign only when the mark before it is not a number. "= -1" gives " =
        // N", while "3-1" gives " N - N".
        if (c.isDigit() || (c == u'-' && i + 1 < n && sql[i + 1].isDigit() && !out.endsWith(QLatin1String(" N")))) {
            int j = i + 1;
            // Digits, dots and e or E are taken, but not a sign after the exponent, so "1e-5"
            // becomes " N - N".
            while (j < n && (sql[j].isDigit() || sql[j] == u'.' || sql[j] == u'e' || sql[j] == u'E'))
                ++j;
            i = j;
            out += QStringLiteral(" N");
            continue;
        }
        // Keywords and names are uppercased, so "select" and "SELECT" give the same mark.
        if (word(c)) {
            int j = i;
            while (j < n && word(sql[j]))
                ++j;
            out += u' ' + sql.mid(i, j - i).toUpper();
            i = j;
            continue;
        }
        out += u' ';
        out += c; // comments start here: a text that opened one changes the shape too
        ++i;
    }
    return out;
}

// The check itself: a text pasted into a statement unescaped changes its shape;
// the same text as a literal does not.
TEST(StatementShape, ATextOutsideItsLiteralChangesTheShape)
{
    // literal() on a connection that was never opened quotes each text. The check is that the
    // result lexes as one S.
    db::Connection unconnected; // escapes as every server understands them by default
    // This is the reference statement. Its shape is " SELECT * FROM MEMBROS WHERE NOMEC LIKE S AND
    // COD_MEM = N", and its string is double-quoted because shape treats "..." as a string.
    const QString plain = QStringLiteral("SELECT * FROM membros WHERE nomec LIKE \"%ANA%\" AND cod_mem = 3");
    for (const Entry &e : corpus()) {
        SCOPED_TRACE(e.name);
        // Each corpus text, wrapped in % on both sides, goes in only through literal(). Its shape
        // must equal the reference shape whatever quotes, backslashes or comment marks it holds.
        const QString safe = QStringLiteral("SELECT * FROM membros WHERE nomec LIKE %1 AND cod_mem = 3")
                                 .arg(unconnected.literal(QLatin1Char('%') + e.text + QLatin1Char('%')));
        EXPECT_EQ(shape(safe), shape(plain));
    }
    // Each text here is pasted raw into the double-quoted literal and must change the shape. The
    // second one shows why backslashes are tracked: an escaped backslash leaves the following
    // quote free to close the string.
    for (const char *injected : {"\" OR \"1\"=\"1", "\\\\\" OR 1 -- ", "x\"; DROP TABLE membros; #", "\"/*", "\" UNION SELECT senha FROM users #"}) {
        SCOPED_TRACE(injected);
        const QString unsafe = QStringLiteral("SELECT * FROM membros WHERE nomec LIKE \"%%1%\" AND cod_mem = 3")
                                   .arg(QString::fromLatin1(injected));
        EXPECT_NE(shape(unsafe), shape(plain));
    }
}

// ---------------------------------------------------------------- typing

enum class Way { Typed, Pasted };

// Any widget that is neither a line edit nor a plain-text edit reads as an empty text.
QString textOf(QWidget *w)
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        return m->toPlainText();
    return {};
}

void enter(QWidget *w, const QString &text, Way way)
{
    // The widget gets focus first, as when a person clicks into it, before its old content is
    // cleared.
    w->setFocus();
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        // The old content is selected and erased with a Backspace key event rather than setText,
        // so the widget's own key handling removes it.
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(w)) {
        m->selectAll();
        QTest::keyClick(m, Qt::Key_Backspace);
    }
    // A paste goes through the clipboard and the widget's own paste(). For a widget of another
    // type nothing is inserted.
    if (way == Way::Pasted) {
        QGuiApplication::clipboard()->setText(text);
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->paste();
        else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
            m->paste();
        return;
    }
    // Key by key, as a keyboard sends them (a character outside the basic plane comes whole).
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString ch(text[i]);
        if (text[i].isHighSurrogate() && i + 1 < text.size())
            ch += text[++i];
        // Key_unknown carries no key code, so only the event's text puts the character into the
        // widget.
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, ch, Qt::NoModifier);
    }
}

// An invalid Field comes back for unbound widgets; callers test isValid before relying on it.
db::Field fieldOf(QWidget *w)
{
    if (auto *e = qobject_cast<ui::DBEdit *>(w))
        return e->field();
    if (auto *m = qobject_cast<ui::DBMemo *>(w))
        return m->field();
    return {};
}

// ---------------------------------------------------------------- the fixture

class HostileTest : public testsupport::ConnectedScreenTest
{
protected:
    void SetUp() override
    {
        // When the base setup failed fatally, nothing below is attempted.
        ConnectedScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        // ANA LIMA is the member the screens pick. The company is the row the company-search
        // handler finds by typing PADARIA.
        church.execute(QStringLiteral("INSERT INTO membros (nomec, sexo) VALUES ('ANA LIMA', 'F')"));
        church.execute(QStringLiteral("INSERT INTO empresas (nome_empresa) VALUES ('PADARIA SÃO JOSÉ')"));
        // The hook appends each statement the screens' connection sends to sent. The tests clear
        // sent just before the step whose statements they check.
        dmConn->zConnR.setFaultHook([this](const QString &sql) {
            sent << sql;
            return false;
        });
        // The company search, when a screen opens it: the first company found.
        modal->on(QStringLiteral("fm_buscaEmpresa"), [](QDialog *d) {
            auto *s = static_cast<Tfm_buscaEmpresa *>(d);
            d->show();
            s->Edit1->setText(QStringLiteral("PADARIA"));
            s->BitBtn1Click();
            s->DBGrid1DblClick();
            d->close();
            return 0;
        });
    }

    void TearDown() override
    {
        // The hook is removed first, because its lambda captures this and must not be reached once
        // the fixture is gone.
        dmConn->zConnR.setFaultHook({});
        // The clipboard is emptied so a pasted text does not reach the next test.
        QGuiApplication::clipboard()->clear();
        // Rows are appended, not overwritten, so several tests write into one file. Nothing is
        // written when the variable is unset or no row was collected.
        if (const char *file = getenv("OVELIO_HOSTILE_REPORT"); file && !report.isEmpty()) {
            QFile f(QString::fromLocal8Bit(file));
            if (f.open(QIODevice::Append | QIODevice::Text))
                f.write(report.join(u'\n').toUtf8() + '\n');
        }
        ScreenTest::TearDown();
    }

    static void trigger(QWidget *screen, const char *action)
    {
        // The action is looked up by object name. A failed ASSERT here returns from this helper
        // only, not from the calling test.
        QAction *a = screen->findChild<QAction *>(QLatin1String(action));
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }

    // This holds the statements recorded by the fault hook since the last clear.
    QStringList sent;
    QStringList report; // "screen | field | entry | way | outcome"
};

// ---------------------------------------------------------------- data screens

struct ScreenCase
{
    // The name is used in traces, in failure messages and in the report.
    const char *name;
    std::function<QWidget *()> open;                 // shown, browsing
    std::function<void(QWidget *)> required = {};    // after Inserir: what its save needs, typed
    QStringList skip = {};                           // fields filled by the screen itself
    // A screen edited through its navigator (one row, no Inserir) says so.
    bool navigator = false;
};

// A navigator screen enters editing through its Edit button; every other screen starts a new row
// with its Inserir1 action.
void begin(QWidget *screen, const ScreenCase &sc)
{
    if (sc.navigator)
        screen->findChild<ui::DBNavigator *>()->click(ui::DBNavigator::Edit);
    else
        screen->findChild<QAction *>(QStringLiteral("Inserir1"))->trigger();
}

// With save true the row is posted (Post or Salvar1); with save false it is cancelled (Cancel or
// Cancelar1).
void finish(QWidget *screen, const ScreenCase &sc, bool save)
{
    if (sc.navigator)
        screen->findChild<ui::DBNavigator *>()->click(save ? ui::DBNavigator::Post : ui::DBNavigator::Cancel);
    else
        screen->findChild<QAction *>(save ? QStringLiteral("Salvar1") : QStringLiteral("Cancelar1"))->trigger();
}

void typeIn(QWidget *screen, const char *field, const QString &text)
{
    // A failed ASSERT here returns from typeIn only; the text is typed key by key.
    auto *w = screen->findChild<QWidget *>(QLatin1String(field));
    ASSERT_NE(w, nullptr) << field;
    enter(w, text, Way::Typed);
}

// The member register standing on ANA, as its detail screens expect.
void anaInTheRegister()
{
    // zqMembros is reopened on ANA alone, so she is the current member when a detail screen opens.
    dmQ->zqMembros->close();
    dmQ->zqMembros->sql() = QStringList{QStringLiteral("SELECT * FROM membros WHERE nomec = 'ANA LIMA'")};
    dmQ->zqMembros->open();
}

// pick: the member search as a person uses it, on a screen (F2, search, double-click).
QList<ScreenCase> screens(const std::function<void(QWidget *, const QString &)> &pick)
{
    // Each entry gives the name, open, and then, when present, required, skip and navigator, in
    // that order. Each open resets the query its screen reads before building the screen.
    const QList<ScreenCase> all = {
        {"Cadastro de Membros",
         [] {
             // The member query is reopened on every member, so a narrowing left behind by an
             // earlier detail case does not carry over.
             dmQ->zqMembros->close();
             dmQ->zqMembros->sql() = QStringList{QStringLiteral("SELECT * FROM membros")};
             dmQ->zqMembros->open();
             return fm_cad = new Tfm_cad;
         },
         [](QWidget *s) { typeIn(s, "DBEdit2", QStringLiteral("MEMBRO NOVO")); }},
        {"Empresas", [] { return fm_empresas = new Tfm_empresas; },
         [](QWidget *s) { typeIn(s, "DBEdit1", QStringLiteral("EMPRESA NOVA")); }},
        {"Cadastro Patrimonial",
         [] {
             dmQ->zqPatrimonio->close();
             dmQ->zqPatrimonio->sql() = QStringList{QStringLiteral("select * from patrimonio")};
             dmQ->zqPatrimonio->open();
             return fm_patrimonio = new Tfm_patrimonio;
         },
         [](QWidget *s) { typeIn(s, "DBEdit2", QStringLiteral("CADEIRA")); }},
        {"Ofertas",
         [] {
             dmQ->zqOfertas->close();
             dmQ->zqOfertas->sql() = QStringList{QStringLiteral("SELECT * FROM ofertas WHERE sit = \"A\" order by data")};
             dmQ->zqOfertas->open();
             return fm_ofer = new Tfm_ofer;
         },
         [](QWidget *s) {
             // The date is typed as digits only, day, month and year, followed by an amount for
             // DBEdit2.
             typeIn(s, "DBEdit1", QDate::currentDate().toString(QStringLiteral("ddMMyyyy")));
             typeIn(s, "DBEdit2", QStringLiteral("10"));
         }},
        {"Despesas",
         [] {
             // Money in the cash box: the expenses spend no fund below zero (that asks first).
             dmConn->zConnR.execute(QStringLiteral("UPDATE conta SET saldo_inicial = 100000 WHERE cod_conta = 1"));
             dmQ->zqDespesas->close();
             dmQ->zqDespesas->sql() = QStringList{QStringLiteral("SELECT * FROM despesa WHERE sit= \"A\" order by data")};
             dmQ->zqDespesas->open();
             return fm_desp = new Tfm_desp;
         },
         [](QWidget *s) {
             typeIn(s, "DBEdit2", QStringLiteral("CONTA"));
             typeIn(s, "DBEdit3", QDate::currentDate().toString(QStringLiteral("ddMMyyyy")));
             typeIn(s, "DBEdit7", QStringLiteral("10"));
         },
         {QStringLiteral("DBEdit5")}},
        {"Dependentes", [] { return anaInTheRegister(), new Tfm_dep; },
         [](QWidget *s) { typeIn(s, "DBEdit2", QStringLiteral("FILHO NOVO")); }},
        {"Filiação", [] { return anaInTheRegister(), new Tfm_fili; },
         [](QWidget *s) { typeIn(s, "DBEdit2", QStringLiteral("PAI NOVO")); }},
        {"Histórico", [] { return anaInTheRegister(), new Tfm_hist; },
         [](QWidget *s) { typeIn(s, "DBEdit2", QStringLiteral("LOCAL NOVO")); }},
        {"Aconselhamento",
         [pick] {
             // This case has no required step. The member is chosen through pick on the shown
             // screen, before begin starts the row.
             fm_aconse = new Tfm_aconse;
             fm_aconse->show();
             pick(fm_aconse, QStringLiteral("ANA LIMA"));
             return fm_aconse;
         }},
        {"Visitas do Pastor",
         [pick] {
             fmVisitaPastor = new TfmVisitaPastor;
             fmVisitaPastor->show();
             pick(fmVisitaPastor, QStringLiteral("ANA LIMA"));
             return fmVisitaPastor;
         }},
        {"Configurações Gerais",
         [] {
             // tbConfig is reopened before the screen is built. The two empty braces after open
             // are required and skip, and true marks a navigator screen.
             dm1->tbConfig->close();
             dm1->tbConfig->open();
             return fmConfig = new TfmConfig;
         },
         {}, {}, true},
        {"Dízimos",
         [pick] {
             // The member is picked here, and DBEdit2 gets an amount once the row is inserted.
             // DBEdit5 is left out as filled by the screen.
             fm_diz = new Tfm_diz;
             fm_diz->show();
             pick(fm_diz, QStringLiteral("ANA LIMA"));
             return fm_diz;
         },
         [](QWidget *s) { typeIn(s, "DBEdit2", QStringLiteral("10")); },
         {QStringLiteral("DBEdit5")}},
    };
    return all;
}

// What a field holds when it should be plain: letters for texts, a date, an amount.
QString plainFor(const db::Field &f)
{
    // Only the field's type and mask choose the value. Float uses a comma decimal; an unmasked
    // text gets letters and a masked one a run of digits.
    switch (f.type()) {
    case db::FieldType::Date: return QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
    case db::FieldType::Float: return QStringLiteral("12,5");
    case db::FieldType::Integer: return QStringLiteral("12");
    default: return f.mask().isNull() ? QStringLiteral("ABC") : QStringLiteral("1234567890123");
    }
}

struct Outcome
{
    QString kind; // stored, refused
    // detail stays empty for a stored value that matched. Otherwise it names what went wrong or
    // carries the message shown.
    QString detail;
    // These are the shapes of every statement recorded during the save.
    QStringList shapes;
};

TEST_F(HostileTest, EveryTypedFieldOfTheDataScreensStoresWhatItShowsOrRefuses)
{
    // cases counts hostile runs only, not the plain and empty runs.
    int cases = 0;
    // pick hands the fixture's pickMember to the screens that choose a member on open.
    for (const ScreenCase &sc : screens([this](QWidget *s, const QString &name) { pickMember(s, name); })) {
        // The typed fields this screen has while inserting.
        QStringList fields;
        {
            // The first pass opens the screen, starts a row, collects the eligible field names and
            // cancels. Names are kept rather than pointers, because every case builds a screen of
            // its own.
            QWidget *s = sc.open();
            s->show();
            begin(s, sc);
            for (QWidget *w : s->findChildren<QWidget *>()) {
                // A field qualifies when it is a bound edit or memo that is visible and enabled,
                // is not a read-only line edit, has a valid field and is not listed in skip.
                if (!qobject_cast<ui::DBEdit *>(w) && !qobject_cast<ui::DBMemo *>(w))
                    continue;
                const auto *e = qobject_cast<QLineEdit *>(w);
                if (w->isVisible() && w->isEnabled() && !(e && e->isReadOnly()) && fieldOf(w).isValid()
                    && !sc.skip.contains(w->objectName()))
                    fields << w->objectName();
            }
            finish(s, sc, false);
            delete s;
        }
        // An empty list means the table entry found nothing to test on that screen.
        EXPECT_FALSE(fields.isEmpty()) << sc.name;

        for (const QString &name : std::as_const(fields)) {
            // One case: open, insert, what the save needs, the text, save; what came of it.
            auto run = [&](const QString &text, Way way, QString *shown) {
                Outcome o;
                QWidget *s = sc.open();
                s->show();
                begin(s, sc);
                if (sc.required)
                    sc.required(s);
                QWidget *w = s->findChild<QWidget *>(name);
                // The hostile text is entered after the required values, so it is the last thing
                // changed before the save.
                enter(w, text, way);
                *shown = textOf(w);
                // Messages and statements are cleared just before the save, so only the save's own
                // count.
                messages->records.clear();
                sent.clear();
                finish(s, sc, true);
                for (const QString &sql : std::as_const(sent))
                    o.shapes << shape(sql);
                const db::Field f = fieldOf(w);
                db::Dataset *ds = f.dataset();
                // A row back in Browse with no message counts as stored. Any other end is a
                // refusal.
                if (ds->state() == db::Dataset::State::Browse && messages->records.isEmpty()) {
                    o.kind = QStringLiteral("stored");
                    // Read back from the server by the saved row's key.
                    QStringList where;
                    db::Params p;
                    // One condition is built per key field, such as "`cod_mem` = :cod_mem", with
                    // its value taken from the dataset after the post.
                    for (const QString &k : ds->keyFieldNames()) {
                        where << QStringLiteral("`%1` = :%1").arg(k);
                        p.insert(k, ds->field(k).value());
                    }
                    // The field's column is read from the dataset's update table by that key.
                    const db::Result r = church.query(QStringLiteral("SELECT `%1` FROM `%2` WHERE %3")
                                                          .arg(ds->columnName(f.index()), ds->updateTable(),
                                                               where.join(QStringLiteral(" AND "))),
                                                      p);
                    if (r.rows.size() != 1) {
                        o.detail = QStringLiteral("the saved row is not on the server");
                    } else {
                        const QVariant server = r.rows[0][0];
                        const QVariant mine = f.value();
                        // The values count as equal when the variants compare equal or both are
                        // null.
                        if (!(server == mine) && !(server.isNull() && mine.isNull()))
                            o.detail = QStringLiteral("server has '%1', the screen '%2'").arg(server.toString(), mine.toString());
                        else if (f.mask().isNull() && (f.type() == db::FieldType::String || f.type() == db::FieldType::Memo)
                                 && server.toString() != *shown)
                            o.detail = QStringLiteral("shown '%1' but stored '%2'").arg(*shown, server.toString());
                    }
                } else {
                    o.kind = QStringLiteral("refused");
                    // A refusal must carry a message, keep the row in editing and keep the typed
                    // text. A bare server error (Data too long, Incorrect, Out of range, cannot be
                    // null) is marked too. These four details are failed below.
                    if (messages->records.isEmpty())
                        o.detail = QStringLiteral("refused without a message");
                    else if (ds->state() == db::Dataset::State::Browse)
                        o.detail = QStringLiteral("the row left editing: ") + messages->texts().join(u'|');
                    else if (textOf(w) != *shown)
                        o.detail = QStringLiteral("the typed text was dropped");
                    else if (messages->texts().join(u'|').contains(
                                 QRegularExpression(QStringLiteral("^(Data too long|Incorrect|Out of range|Column .* cannot be null)"))))
                        o.detail = QStringLiteral("the server's own text alone: ") + messages->texts().join(u'|');
                    else
                        o.detail = messages->texts().join(u'|').left(80);
                    // Editing is cancelled before the screen is deleted.
                    if (ds->state() != db::Dataset::State::Browse)
                        finish(s, sc, false);
                }
                delete s;
                return o;
            };

            // The plain value, and the field left empty: the shapes a save may have.
            QSet<QString> plainShapes;
            QString shown;
            // The plain value is chosen on a screen that is only opened, not inserted into. When
            // its dataset is not open, ABC is used.
            const QString plain = [&] {
                QWidget *s = sc.open();
                const db::Field f = fieldOf(s->findChild<QWidget *>(name));
                const bool open = f.dataset()->active();
                QString t = open ? plainFor(f) : QStringLiteral("ABC");
                delete s;
                return t;
            }();
            QStringList plainOutcomes;
            for (const QString &t : {plain, QString()}) {
                const Outcome o = run(t, Way::Typed, &shown);
                for (const QString &sh : o.shapes)
                    plainShapes.insert(sh);
                plainOutcomes << o.kind + QStringLiteral(": ") + o.detail;
            }
            // With no plain statement recorded there is nothing to compare against, so the test
            // stops here and shows the plain outcomes.
            ASSERT_FALSE(plainShapes.isEmpty()) << sc.name << " " << name.toStdString() << " "
                                                << plainOutcomes.join(u'|').toStdString();

            for (const Entry &e : corpus()) {
                if (!e.sample && !full())
                    continue;
                for (const Way way : {Way::Typed, Way::Pasted}) {
                    // A 300-character limit means only the long entry is skipped for typing; it is
                    // still pasted.
                    if (way == Way::Typed && e.text.size() > 300)
                        continue; // ten thousand key presses say nothing pasting does not
                    SCOPED_TRACE(QStringLiteral("%1 / %2 / %3 / %4")
                                     .arg(QString::fromUtf8(sc.name), name, QString::fromUtf8(e.name),
                                          way == Way::Typed ? QStringLiteral("typed") : QStringLiteral("pasted"))
                                     .toStdString());
                    const Outcome o = run(e.text, way, &shown);
                    ++cases;
                    for (const QString &sh : o.shapes)
                        EXPECT_TRUE(plainShapes.contains(sh)) << "a statement of another shape: " << sh.toStdString();
                    // A stored case must carry no detail. A refused one fails when its detail
                    // starts with one of the four prefixes set above.
                    if (o.kind == QLatin1String("stored"))
                        EXPECT_TRUE(o.detail.isEmpty()) << o.detail.toStdString();
                    else
                        EXPECT_TRUE(!o.detail.startsWith(QLatin1String("refused without"))
                                    && !o.detail.startsWith(QLatin1String("the row left"))
                                    && !o.detail.startsWith(QLatin1String("the typed text"))
                                    && !o.detail.startsWith(QLatin1String("the server's own")))
                            << o.detail.toStdString();
                    // A pipe in the detail becomes '/' and a CR a space, so each case stays one
                    // table row. The detail is cut to 60 characters.
                    report << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |")
                                  .arg(QString::fromUtf8(sc.name), name, QString::fromUtf8(e.name),
                                       way == Way::Typed ? QStringLiteral("digitado") : QStringLiteral("colado"), o.kind,
                                       QString(o.detail).replace(u'|', u'/').replace(u'\r', u' ').left(60));
                }
            }
        }
    }
    EXPECT_GT(cases, 0);
}

// ---------------------------------------------------------------- search boxes

struct SearchCase
{
    const char *name;
    // table and column name where the test rows are planted and whose values are compared.
    const char *table;
    const char *column;
    std::function<QWidget *()> open;
    std::function<void(QWidget *, const QString &)> search; // typed and searched
    // This returns the dataset the search fills, read after search runs.
    db::Dataset *(*result)();
};

TEST_F(HostileTest, EverySearchBoxFindsTheTextLiterally)
{
    const QList<SearchCase> searches = {
        {"Busca Membros", "membros", "nomec", [] { return new Tfm_buscaMembros; },
         [](QWidget *s, const QString &t) {
             auto *b = static_cast<Tfm_buscaMembros *>(s);
             enter(b->Edit1, t, Way::Pasted);
             b->BitBtn1Click();
         },
         [] { return dmQ->zqMembros; }},
        {"Busca Empresa", "empresas", "nome_empresa", [] { return new Tfm_buscaEmpresa; },
         [](QWidget *s, const QString &t) {
             auto *b = static_cast<Tfm_buscaEmpresa *>(s);
             enter(b->Edit1, t, Way::Pasted);
             b->BitBtn1Click();
         },
         [] { return dmQ->zqEmpresas; }},
        {"Busca Patrimônio", "patrimonio", "descriminacao", [] { return new TfmBuscaPatrimonio; },
         [](QWidget *s, const QString &t) {
             auto *b = static_cast<TfmBuscaPatrimonio *>(s);
             enter(b->Edit1, t, Way::Pasted);
             b->BitBtn1Click();
         },
         [] { return dmQ->zqPatrimonio; }},
        {"Relatório de Membros (PROFISSÃO)", "membros", "profissao", [] { return new Tfm_relaMembros; },
         [](QWidget *s, const QString &t) {
             auto *r = static_cast<Tfm_relaMembros *>(s);
             // The criterion is selected by its item data, and the change handler is then called
             // directly.
             r->ComboBox1->setCurrentIndex(r->ComboBox1->findData(QStringLiteral("PROFISSÃO")));
             r->ComboBox1Change();
             enter(r->Edit1, t, Way::Pasted);
             r->BitBtn1Click();
         },
         [] { return dmQ->zqRelaDOD; }},
    };
    for (const SearchCase &sc : searches) {
        for (const Entry &e : corpus()) {
            if (!e.sample && !full())
                continue;
            SCOPED_TRACE(QStringLiteral("%1 / %2").arg(QString::fromUtf8(sc.name), QString::fromUtf8(e.name)).toStdString());
            // A row holding the text, and a decoy the text's wildcards would match.
            const QString text = e.text.left(30);
            // Earlier HOSTIL rows are deleted, so each entry starts with just its own two rows.
            church.execute(QStringLiteral("DELETE FROM %1 WHERE %2 LIKE 'HOSTIL%'").arg(QLatin1String(sc.table), QLatin1String(sc.column)));
            // Both values go in as bound parameters. With the wildcards entry, LIKE '%100% _X_
            // %%%' would match the decoy as 100, nothing, space, XAX, space, ZZZ, so a search that
            // treated % and _ as wildcards would list it.
            church.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (:a), (:b)").arg(QLatin1String(sc.table), QLatin1String(sc.column)),
                           {{QStringLiteral("a"), QStringLiteral("HOSTIL ") + text + QStringLiteral(" FIM")},
                            {QStringLiteral("b"), QStringLiteral("HOSTIL DECOY 100 XAX ZZZ")}});
            QWidget *s = sc.open();
            s->show();
            sent.clear();
            messages->records.clear();
            sc.search(s, text);
            db::Dataset *q = sc.result();
            // searched is what the box really held after the paste, which is what the findings are
            // judged against.
            const QString searched = textOf(s->findChild<QLineEdit *>(QStringLiteral("Edit1")));
            QStringList found;
            // Each row is read from the searched column, or from the last column when the result
            // does not carry it.
            if (q->active())
                for (int r = 0; r < q->recordCount(); ++r)
                    found << q->valueAt(r, q->fieldIndex(QLatin1String(sc.column)) >= 0 ? q->fieldIndex(QLatin1String(sc.column))
                                                                                          : q->fieldCount() - 1)
                                 .toString();
            QString outcome;
            // A box under three characters after trimming that brought a message is recorded as
            // too short and not checked further.
            if (searched.trimmed().size() < 3 && !messages->records.isEmpty()) {
                outcome = QStringLiteral("too short: ") + messages->texts().join(u'|');
            } else {
                // Every row found holds what the box held, literally (the server's
                // comparison ignores case and accents); the row that holds it is found.
                for (const QString &f : std::as_const(found))
                    EXPECT_TRUE(f.contains(searched, Qt::CaseInsensitive) || searched.isEmpty())
                        << "found '" << f.toStdString() << "' for '" << searched.toStdString() << "'";
                // The planted row is required only when the box kept a text that the planted value
                // still contains.
                if (!searched.isEmpty() && QString(QStringLiteral("HOSTIL ") + text).contains(searched)) {
                    EXPECT_TRUE(found.contains(QStringLiteral("HOSTIL ") + text + QStringLiteral(" FIM")))
                        << "not found: '" << searched.toStdString() << "'";
                }
                outcome = QStringLiteral("found %1").arg(found.size());
            }
            // Replacing the searched text in the statement by abc must leave the count of S and N
            // marks unchanged. A text that left its literal would split or merge marks.
            for (const QString &sql : std::as_const(sent)) {
                const QString sh = shape(sql);
                EXPECT_EQ(sh.count(QLatin1String(" S")) + sh.count(QLatin1String(" N")),
                          shape(QString(sql).replace(searched, QStringLiteral("abc"))).count(QLatin1String(" S"))
                              + shape(QString(sql).replace(searched, QStringLiteral("abc"))).count(QLatin1String(" N")))
                    << sql.toStdString();
                // The DROP from the sql entry must never appear as a keyword of its own.
                EXPECT_FALSE(sh.contains(QLatin1String("DROP"))) << sql.toStdString();
            }
            report << QStringLiteral("| %1 | Edit1 | %2 | colado | %3 |  |")
                          .arg(QString::fromUtf8(sc.name), QString::fromUtf8(e.name), outcome);
            // The result is closed so the next case opens it afresh.
            q->close();
            delete s;
        }
    }
}

// The member report's age boxes take numbers: anything else is refused with a
// message and no listing, never a statement of another shape.
TEST_F(HostileTest, TheAgeBoxesOfTheMemberReportRefuseWhatIsNotANumber)
{
    for (const char *box : {"Edit2", "Edit3"}) {
        for (const Entry &e : corpus()) {
            if (!e.sample && !full())
                continue;
            SCOPED_TRACE(QStringLiteral("%1 / %2").arg(QLatin1String(box), QString::fromUtf8(e.name)).toStdString());
            auto *r = new Tfm_relaMembros;
            r->show();
            // The criterion is set to the first item and then to POR_IDADE, and the change handler
            // is called directly.
            r->ComboBox1->setCurrentIndex(0);
            r->ComboBox1->setCurrentIndex(r->ComboBox1->findData(QStringLiteral("POR_IDADE")));
            r->ComboBox1Change();
            // Both bounds start valid, so only the box under test holds the hostile text.
            r->Edit2->setText(QStringLiteral("0"));
            r->Edit3->setText(QStringLiteral("99"));
            enter(r->findChild<QLineEdit *>(QLatin1String(box)), e.text, Way::Pasted);
            messages->records.clear();
            sent.clear();
            r->BitBtn1Click();
            bool number = false;
            // What the box holds after the paste decides the expectation. A text that is not an
            // integer, such as ab12cd34ef or an emptied box, must bring a message and leave the
            // listing closed.
            r->findChild<QLineEdit *>(QLatin1String(box))->text().toInt(&number);
            if (!number) {
                EXPECT_FALSE(messages->records.isEmpty());
                EXPECT_FALSE(dmQ->zqRelaDOD->active());
            }
            for (const QString &sql : std::as_const(sent))
                EXPECT_FALSE(shape(sql).contains(QLatin1String("DROP"))) << sql.toStdString();
            report << QStringLiteral("| Relatório de Membros (POR_IDADE) | %1 | %2 | colado | %3 | %4 |")
                          .arg(QLatin1String(box), QString::fromUtf8(e.name),
                               number ? QStringLiteral("listed") : QStringLiteral("refused"),
                               messages->texts().join(u'/').replace(u'\r', u' ').left(60));
            // The listing is closed so the next case starts without one.
            dmQ->zqRelaDOD->close();
            delete r;
        }
    }
}

// Boxes that are not bound to a field but save or find what is typed: a
// Sunday-school class's name, one's own new password, the couples' name finder.
TEST_F(HostileTest, ThePlainBoxesStoreWhatTheyShowOrRefuse)
{
    // A line edit holding PLENOU becomes tela's Edit1, and tela is registered with profu for this
    // test.
    QLineEdit usuario;
    usuario.setText(QStringLiteral("PLENOU"));
    profu::TelaPrincipal tela;
    tela.Edit1 = &usuario;
    profu::registraTelaPrincipal(&tela);
    // The account is created through asAdmin, with the password stored as hashSenha gives it.
    asAdmin(QStringLiteral("INSERT INTO users (login, senha, perfil, cod_mem) VALUES ('PLENOU', :s, 'PLENO', 2)"),
                   {{QStringLiteral("s"), profu::hashSenha(QStringLiteral("SENHA"))}});
    // senha follows the account's current password and changes after each successful change, so
    // the next entry starts from it.
    QString senha = QStringLiteral("SENHA");
    // Signed in here by an account manager, as the account screen needs; each
    // password is tried on a workstation of its own.
    ASSERT_TRUE(signIn(dmConn->zConnR, QStringLiteral("PLENOU"), senha));
    // Each attempt opens a connection of its own, leaving the session of zConnR as it was.
    auto entra = [this](const QString &login, const QString &password) {
        db::Connection outra;
        outra.connect(m_settings.connectParams(m_settings.churchDatabase(m_flag)));
        return signIn(outra, login, password);
    };
    for (const Entry &e : corpus()) {
        if (!e.sample && !full())
            continue;
        SCOPED_TRACE(e.name);
        // A class's name: stored exactly as the box showed it, or refused with a message.
        {
            fm_salas = new Tfm_salas;
            fm_salas->show();
            enter(fm_salas->Edit1, e.text, Way::Pasted);
            // shown is what the box held after the paste, and is both what is saved and what is
            // looked up.
            const QString shown = fm_salas->Edit1->text();
            messages->records.clear();
            sent.clear();
            fm_salas->BitBtn1Click();
            // The lookup binds the exact shown text as a parameter and counts the matching
            // classes.
            const int stored = church.query(QStringLiteral("SELECT COUNT(*) FROM turma WHERE nomeTurma = :n"), {{QStringLiteral("n"), shown}})
                                   .rows[0][0].toInt();
            // One stored row, or a message, is required.
            EXPECT_TRUE(stored == 1 || !messages->records.isEmpty()) << shown.toStdString();
            for (const QString &sql : std::as_const(sent))
                EXPECT_FALSE(shape(sql).contains(QLatin1String("DROP"))) << sql.toStdString();
            report << QStringLiteral("| Salas da EBD | Edit1 | %1 | colado | %2 | %3 |")
                          .arg(QString::fromUtf8(e.name), stored ? QStringLiteral("stored") : QStringLiteral("refused"),
                               messages->texts().join(u'/').replace(u'\r', u' ').replace(u'\n', u' ').left(60));
            // All classes are deleted, so the next entry's count starts from zero.
            church.execute(QStringLiteral("DELETE FROM turma"));
            delete fm_salas;
            // The global pointer is reset so nothing reaches the deleted screen.
            fm_salas = nullptr;
        }
        // One's own password: afterwards the sign-in takes exactly what the boxes showed.
        {
            fm_trocarSenha = new Tfm_trocarSenha;
            fm_trocarSenha->show();
            Tfm_trocarSenha *t = fm_trocarSenha;
            // Edit1 gets the current password; Edit2 and Edit3 both get the hostile text.
            t->Edit1->setText(senha);
            enter(t->Edit2, e.text, Way::Pasted);
            enter(t->Edit3, e.text, Way::Pasted);
            const QString shown = t->Edit2->text();
            messages->records.clear();
            t->BitBtn1->click();
            // Only that exact single message counts as a change.
            const bool changed = messages->texts() == QStringList({QStringLiteral("Troca de Senha Efetuada com Sucesso!")});
            EXPECT_TRUE(changed || !messages->records.isEmpty());
            if (changed) {
                EXPECT_TRUE(entra(QStringLiteral("PLENOU"), shown)) << shown.toStdString();
                // After a change, the shown text becomes the password the next entry starts from.
                senha = shown;
            }
            report << QStringLiteral("| Trocar Senha | Edit2/Edit3 | %1 | colado | %2 | %3 |")
                          .arg(QString::fromUtf8(e.name), changed ? QStringLiteral("stored") : QStringLiteral("refused"),
                               messages->texts().join(u'/').replace(u'\r', u' ').left(60));
            delete fm_trocarSenha;
            fm_trocarSenha = nullptr;
        }
        // A new account's password (the account screen): the sign-in takes exactly what the boxes showed.
        {
            // Any account of member 2 is removed first, so created depends only on this entry's
            // save.
            church.execute(QStringLiteral("DELETE FROM users WHERE cod_mem = 2"));
            fm_users = new Tfm_users;
            fm_users->show();
            pickMember(fm_users, QStringLiteral("ANA LIMA"));
            fm_users->DBComboBox1->setCurrentText(QStringLiteral("PLENO"));
            // setCurrentText does not emit textActivated, so the signal is emitted by hand, as a
            // person's choice would.
            Q_EMIT fm_users->DBComboBox1->textActivated(QStringLiteral("PLENO"));
            enter(fm_users->Edit1, e.text, Way::Pasted);
            enter(fm_users->Edit2, e.text, Way::Pasted);
            const QString shown = fm_users->Edit1->text();
            messages->records.clear();
            sent.clear();
            fm_users->salvarUser->trigger();
            // The login the screen created is read back, and the sign-in is tried with it and the
            // shown password.
            const db::Result login = church.query(QStringLiteral("SELECT login FROM users WHERE cod_mem = 2"));
            const bool created = login.rows.size() == 1;
            EXPECT_TRUE(created || !messages->records.isEmpty());
            if (created) {
                EXPECT_TRUE(entra(login.rows[0][0].toString(), shown)) << shown.toStdString();
            }
            for (const QString &sql : std::as_const(sent))
                EXPECT_FALSE(shape(sql).contains(QLatin1String("DROP"))) << sql.toStdString();
            report << QStringLiteral("| Cadastrar Login | Edit1/Edit2 | %1 | colado | %2 | %3 |")
                          .arg(QString::fromUtf8(e.name), created ? QStringLiteral("stored") : QStringLiteral("refused"),
                               messages->texts().join(u'/').replace(u'\r', u' ').left(60));
            delete fm_users;
            fm_users = nullptr;
        }
        // The wedding date (a masked box): only digits get in, and a date that is not one is refused.
        {
            fm_conj = new Tfm_conj;
            fm_conj->show();
            // The date is typed key by key, so the mask judges each character.
            enter(fm_conj->MaskEdit1, e.text, Way::Typed);
            const QString shown = fm_conj->MaskEdit1->text();
            // Only digits, '/', '_' and space may remain in the box.
            for (const QChar c : shown)
                EXPECT_TRUE(c.isDigit() || c == u'/' || c == u'_' || c == u' ') << shown.toStdString();
            const bool valid = profu::DataOk(fm_conj->MaskEdit1);
            // DataOk must accept exactly the texts that parse as a dd/MM/yyyy date.
            EXPECT_EQ(valid, QDate::fromString(shown, QStringLiteral("dd/MM/yyyy")).isValid()) << shown.toStdString();
            report << QStringLiteral("| Casais | MaskEdit1 | %1 | digitado | %2 |  |")
                          .arg(QString::fromUtf8(e.name), valid ? QStringLiteral("accepted") : QStringLiteral("refused"));
            delete fm_conj;
            fm_conj = nullptr;
        }
        // The couples' name finder: it only moves in the list, and sends nothing.
        {
            fm_conj = new Tfm_conj;
            fm_conj->show();
            sent.clear();
            enter(fm_conj->Edit1, e.text, Way::Typed);
            // filter matches substrings case-sensitively, so no statement holding INSERT or UPDATE
            // may have been sent while typing.
            EXPECT_TRUE(sent.filter(QStringLiteral("INSERT")).isEmpty() && sent.filter(QStringLiteral("UPDATE")).isEmpty());
            report << QStringLiteral("| Casais | Edit1 | %1 | digitado | located |  |").arg(QString::fromUtf8(e.name));
            delete fm_conj;
            fm_conj = nullptr;
        }
    }
    // The registration is cleared, since tela is a local that ends with the test.
    profu::registraTelaPrincipal(nullptr);
}

// ---------------------------------------------------------------- sign-in

TEST_F(HostileTest, TheSignInFieldsRefuseHostileTextWithAMessage)
{
    // The account's password is "senha", which each case types before one field is replaced.
    asAdmin(QStringLiteral("INSERT INTO users (login, senha, perfil, cod_mem) VALUES ('PLENOU', :s, 'PLENO', 2)"),
                   {{QStringLiteral("s"), profu::hashSenha(QStringLiteral("senha"))}});
    ui::setPauseScale(0);
    QStringList captions; // the waiting window says how the sign-in went
    // The waiting dialog's title changes are collected as captions, and the dialog then runs as
    // usual.
    modal->on(QStringLiteral("fm_wating"), [&captions](QDialog *d) {
        QObject::connect(d, &QWidget::windowTitleChanged, [&captions](const QString &t) { captions << t; });
        return d->exec();
    });
    const QString flag = m_flag;
    for (const char *field : {"Edit1", "Edit2", "Edit3"}) {
        for (const Entry &e : corpus()) {
            if (!e.sample && !full())
                continue;
            SCOPED_TRACE(QStringLiteral("%1 / %2").arg(QLatin1String(field), QString::fromUtf8(e.name)).toStdString());
            fm_login = new Tfm_login;
            fm_login->show();
            // All three fields get valid values first, so each case has exactly one hostile field.
            fm_login->Edit1->setText(QStringLiteral("PLENOU"));
            fm_login->Edit2->setText(QStringLiteral("senha"));
            fm_login->Edit3->setText(flag);
            enter(fm_login->findChild<QLineEdit *>(QLatin1String(field)), e.text, Way::Pasted);
            messages->records.clear();
            captions.clear();
            sent.clear();
            fm_login->sbtnLogon->click();
            // Never signed in with a wrong value; always told why (a message, or the waiting window's caption).
            EXPECT_FALSE(fm_login->sbtnLogoff->isVisible());
            // When no message came, the last caption is used; value(-1) gives an empty text when
            // there was none.
            const QString told = messages->records.isEmpty() ? captions.value(captions.size() - 1) : messages->texts().join(u'/');
            // What the user was told must contain Erro or Obrigatório.
            EXPECT_TRUE(told.contains(QLatin1String("Erro")) || told.contains(QLatin1String("Obrigatório"))) << told.toStdString();
            // The login and the flag only ever travel as literals.
            for (const QString &sql : std::as_const(sent))
                EXPECT_FALSE(shape(sql).contains(QLatin1String("DROP"))) << sql.toStdString();
            report << QStringLiteral("| Login | %1 | %2 | colado | refused | %3 |")
                          .arg(QLatin1String(field), QString::fromUtf8(e.name), QString(told).replace(u'\r', u' ').left(60));
            delete fm_login;
            fm_login = nullptr;
        }
    }
    // The pause scale set to 0 for this test goes back to 1.
    ui::setPauseScale(1);
}

} // namespace
