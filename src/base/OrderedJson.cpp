/*
 * Parses strict JSON by recursive descent over the raw bytes, with one cursor m_pos shared by
 * every method. value() picks the kind from the next non-blank character and either calls string()
 * or literal() or recurses for members and items. Every error throws NotJson, which
 * readOrderedJson turns into an empty optional. Objects and arrays also keep their own raw text,
 * from the opening bracket to the closing one.
 */
#include "OrderedJson.h"

namespace {

// Thrown inside the reader when the text is not JSON; readOrderedJson answers nothing instead.
struct NotJson
{
};

class OrderedJson
{
public:
    using Value = JsonValue;

    explicit OrderedJson(const QByteArray &bytes) : m_s(bytes) {}

    Value document()
    {
        // Depth starts at 0, so values at depths 0 through 64 are accepted and a 66th level of
        // brackets fails.
        Value v = value(0);
        skipSpace();
        if (m_pos != m_s.size())
            fail();
        return v;
    }

private:
    static constexpr int kMaxDepth = 64;

    [[noreturn]] static void fail() { throw NotJson(); }

    void skipSpace()
    {
        while (m_pos < m_s.size()
               && (m_s[m_pos] == ' ' || m_s[m_pos] == '\t' || m_s[m_pos] == '\n' || m_s[m_pos] == '\r'))
            ++m_pos;
    }
    // Blanks are skipped before every look, so whitespace is accepted around any token; reaching
    // the end here fails, because no caller can finish without another character.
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
        // start is taken after peek() has skipped blanks, so a container's raw text begins at its
        // bracket.
        const qsizetype start = m_pos;
        Value v;
        if (c == '{') {
            v.kind = Value::Object;
            ++m_pos;
            if (peek() == '}') {
                ++m_pos;
            } else {
                for (;;) {
                    // A comma must be followed by a name, so a trailing comma such as {"a":1,}
                    // fails here.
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
                    // A trailing comma in an array reaches value() with ']', which falls through
                    // to literal() and fails there as no number.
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
            // Only the word itself is matched; anything glued to it, as in "truex", is left for
            // the caller, which then fails on it.
            if (m_s.mid(m_pos, w.size()) == w) {
                m_pos += w.size();
                // null leaves text as a null QString, so callers tell it apart through isNull.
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
        // A leading 0 takes no further digits, so "01" stops after the 0 and the caller fails on
        // the 1; "-", ".5" and "1." all fail in digits().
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
            // Raw control characters, newline included, must be escaped in JSON.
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

} // namespace

const JsonValue *JsonValue::member(const QString &name) const
{
    // Names are compared exactly, case included, by a linear walk.
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        if (it->first == name)
            return &it->second;
    return nullptr;
}

std::optional<JsonValue> readOrderedJson(const QByteArray &utf8)
{
    try {
        return OrderedJson(utf8).document();
    } catch (const NotJson &) {
        return std::nullopt;
    }
}
