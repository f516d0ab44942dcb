#include "ServerOrders.h"

#include "Clock.h"
#include "LvError.h"
#include "uClientProxy.h"
#include "uDSConnFactory.h"

#include <QBuffer>
#include <QDateTime>
#include <QTime>
#include <memory>

namespace ServerOrders {

namespace {

// A JSON reader that keeps the members of an object in the order they were written (QJsonObject
// sorts them by name, and the order list is read by position). Strict JSON; nesting is limited so
// a hostile answer cannot exhaust the stack.
struct JsonValue;
struct JsonMember;

struct JsonValue
{
    enum Kind { Object, Array, String, Literal } kind = Literal; // Literal: number, true, false, null
    QString text;                 // a string's content, a literal as written, or the raw text
    bool isNull = false;
    std::vector<JsonMember> members; // Object, in the order written
    std::vector<JsonValue> items;    // Array
};

struct JsonMember
{
    QString first;
    JsonValue second;
};

class OrderedJson
{
public:
    using Value = JsonValue;

    explicit OrderedJson(const QByteArray &bytes) : m_s(bytes) {}

    Value document()
    {
        Value v = value(0);
        skipSpace();
        if (m_pos != m_s.size())
            fail();
        return v;
    }

private:
    static constexpr int kMaxDepth = 64;

    [[noreturn]] static void fail() { throw ELumivista(kFormatoInvalido); }

    void skipSpace()
    {
        while (m_pos < m_s.size()
               && (m_s[m_pos] == ' ' || m_s[m_pos] == '\t' || m_s[m_pos] == '\n' || m_s[m_pos] == '\r'))
            ++m_pos;
    }
    char peek()
    {
        skipSpace();
        if (m_pos >= m_s.size())
            fail();
        return m_s[m_pos];
    }
    void expect(char c)
    {
        if (peek() != c)
            fail();
        ++m_pos;
    }

    Value value(int depth)
    {
        if (depth > kMaxDepth)
            fail();
        const char c = peek();
        const qsizetype start = m_pos;
        Value v;
        if (c == '{') {
            v.kind = Value::Object;
            ++m_pos;
            if (peek() == '}') {
                ++m_pos;
            } else {
                for (;;) {
                    if (peek() != '"')
                        fail();
                    QString name = string();
                    expect(':');
                    v.members.push_back(JsonMember{std::move(name), value(depth + 1)});
                    if (peek() == ',') {
                        ++m_pos;
                        continue;
                    }
                    expect('}');
                    break;
                }
            }
            v.text = QString::fromUtf8(m_s.mid(start, m_pos - start));
        } else if (c == '[') {
            v.kind = Value::Array;
            ++m_pos;
            if (peek() == ']') {
                ++m_pos;
            } else {
                for (;;) {
                    v.items.push_back(value(depth + 1));
                    if (peek() == ',') {
                        ++m_pos;
                        continue;
                    }
                    expect(']');
                    break;
                }
            }
            v.text = QString::fromUtf8(m_s.mid(start, m_pos - start));
        } else if (c == '"') {
            v.kind = Value::String;
            v.text = string();
        } else {
            v.kind = Value::Literal;
            literal(v);
        }
        return v;
    }

    void literal(Value &v)
    {
        for (const char *word : {"true", "false", "null"}) {
            const QByteArray w(word);
            if (m_s.mid(m_pos, w.size()) == w) {
                m_pos += w.size();
                v.isNull = w == "null";
                v.text = v.isNull ? QString() : QString::fromLatin1(w);
                return;
            }
        }
        // A number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
        const qsizetype start = m_pos;
        auto digits = [&] {
            const qsizetype from = m_pos;
            while (m_pos < m_s.size() && m_s[m_pos] >= '0' && m_s[m_pos] <= '9')
                ++m_pos;
            if (m_pos == from)
                fail();
        };
        if (m_pos < m_s.size() && m_s[m_pos] == '-')
            ++m_pos;
        if (m_pos < m_s.size() && m_s[m_pos] == '0')
            ++m_pos;
        else
            digits();
        if (m_pos < m_s.size() && m_s[m_pos] == '.') {
            ++m_pos;
            digits();
        }
        if (m_pos < m_s.size() && (m_s[m_pos] == 'e' || m_s[m_pos] == 'E')) {
            ++m_pos;
            if (m_pos < m_s.size() && (m_s[m_pos] == '+' || m_s[m_pos] == '-'))
                ++m_pos;
            digits();
        }
        v.text = QString::fromLatin1(m_s.mid(start, m_pos - start));
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    QString string()
    {
        expect('"');
        QString out;
        QByteArray run; // plain bytes (UTF-8) since the last escape
        auto flush = [&] {
            out += QString::fromUtf8(run);
            run.clear();
        };
        for (;;) {
            if (m_pos >= m_s.size())
                fail();
            const char c = m_s[m_pos++];
            if (c == '"')
                break;
            if (static_cast<unsigned char>(c) < 0x20)
                fail();
            if (c != '\\') {
                run += c;
                continue;
            }
            if (m_pos >= m_s.size())
                fail();
            const char e = m_s[m_pos++];
            switch (e) {
            case '"': run += '"'; break;
            case '\\': run += '\\'; break;
            case '/': run += '/'; break;
            case 'b': run += '\b'; break;
            case 'f': run += '\f'; break;
            case 'n': run += '\n'; break;
            case 'r': run += '\r'; break;
            case 't': run += '\t'; break;
            case 'u': {
                if (m_pos + 4 > m_s.size())
                    fail();
                int code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int h = hexValue(m_s[m_pos++]);
                    if (h < 0)
                        fail();
                    code = code * 16 + h;
                }
                flush();
                out += QChar(static_cast<char16_t>(code));
                break;
            }
            default:
                fail();
            }
        }
        flush();
        return out;
    }

    QByteArray m_s;
    qsizetype m_pos = 0;
};

// Every character outside ASCII becomes '?'.
QByteArray toAscii(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const char32_t cp : text.toUcs4())
        out += cp < 0x80 ? static_cast<char>(cp) : '?';
    return out;
}

} // namespace

QString statusServidor(const QString &code)
{
    const QString c = code.toUpper();
    if (c == QLatin1String("E"))
        return QStringLiteral("Enviando");
    if (c == QLatin1String("I"))
        return QStringLiteral("Imprimindo");
    if (c == QLatin1String("X"))
        return QStringLiteral("Cancelado");
    if (c == QLatin1String("C"))
        return QStringLiteral("Enviado");
    if (c == QLatin1String("F"))
        return QStringLiteral("Finalizado");
    if (c == QLatin1String("R"))
        return QStringLiteral("Recebido");
    return code;
}

std::vector<QStringList> parseMeusPedidos(const QString &answer)
{
    const OrderedJson::Value doc = OrderedJson(toAscii(answer)).document();
    if (doc.kind != OrderedJson::Value::Object)
        throw ELumivista(kFormatoInvalido);
    const OrderedJson::Value *pedidos = nullptr;
    for (const auto &[name, v] : doc.members)
        if (name == QLatin1String("pedidos"))
            pedidos = &v;
    if (!pedidos || pedidos->kind != OrderedJson::Value::Array)
        throw ELumivista(kFormatoInvalido);

    std::vector<QStringList> rows;
    rows.reserve(pedidos->items.size());
    for (const OrderedJson::Value &o : pedidos->items) {
        if (o.kind != OrderedJson::Value::Object || o.members.size() < size_t(kColunas))
            throw ELumivista(kFormatoInvalido);
        QStringList row;
        for (int i = 0; i < kColunas; ++i)
            row << o.members[size_t(i)].second.text;
        row[colStatus] = statusServidor(row[colStatus]);
        rows.push_back(std::move(row));
    }
    return rows;
}

double diaDoServidor(const QDate &day)
{
    return toDelphiDateTime(QDateTime(day, QTime(0, 0)));
}

Busca buscarMeusPedidos(const QString &user, const QString &password, const QDate &inicio, const QDate &fim)
{
    Busca busca;
    TDSConnFactory factory(user, password);
    TDBXConnection *conn = factory.getDBXConn();
    if (!conn)
        return busca;
    busca.conectado = true;
    TfrmServerMethodsClient proxy(conn, false);
    busca.linhas = parseMeusPedidos(proxy.MeusPedidos(diaDoServidor(inicio), diaDoServidor(fim)));
    return busca;
}

int numeroEncadernacao(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (ok)
        return n;
    const double d = text.trimmed().toDouble(&ok);
    return ok && d >= -2147483648.0 && d <= 2147483647.0 ? int(d) : 0;
}

bool fichaDupla(const QString &tipoEncadernacao)
{
    return tipoEncadernacao.trimmed().toUpper() == QLatin1String("D");
}

QImage baixarFicha(TfrmServerMethodsClient &proxy, int pedido, int page,
                   const std::function<void(qint64)> &progress)
{
    qint64 size = 0;
    ProxyPtr<QIODevice> stream = proxy.DownloadFE(pedido, page, size);
    if (size <= 0 || !stream)
        return {};
    QByteArray bytes;
    QBuffer to(&bytes);
    to.open(QIODevice::WriteOnly);
    const qint64 copied = copyStreamBlocks(*stream, to, progress);
    if (copied != size)
        return {};
    return QImage::fromData(bytes);
}

Fichas baixarFichas(const QString &user, const QString &password, int pedido, bool duas)
{
    Fichas fichas;
    TDSConnFactory factory(user, password);
    TDBXConnection *conn = factory.getDBXConn();
    if (!conn)
        return fichas;
    fichas.conectado = true;
    TfrmServerMethodsClient proxy(conn); // the proxy frees each returned stream
    fichas.pagina1 = baixarFicha(proxy, pedido, 1);
    if (duas)
        fichas.pagina2 = baixarFicha(proxy, pedido, 2);
    return fichas;
}

} // namespace ServerOrders
