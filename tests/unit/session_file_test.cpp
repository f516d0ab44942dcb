// The session file: its tagged line, its cipher and its key.
#include "SessionFile.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

// formatLine writes the five tags in a fixed order with nothing between them. It escapes '&' as
// &amp; and '<' as &lt;, and writes the accented name as it is.
TEST(SessionFileLine, TaggedLineWithoutSeparators)
{
    const SessionRecord r{QStringLiteral("c01"), QStringLiteral("s&nh<a"), 45444.375, QStringLiteral("c01"),
                          QStringLiteral("Foto Ávila")};
    EXPECT_EQ(SessionFile::formatLine(r),
              QStringLiteral("<user>c01</user><password>s&amp;nh&lt;a</password><lastlogin>45444.375</lastlogin>"
                             "<codigo>c01</codigo><nome>Foto Ávila</nome>"));
}

// parseLine undoes the escapes only once: the password holding the text &lt; comes back as those
// four characters, not as '<'. Tag text inside a value does not end the field early.
TEST(SessionFileLine, ValuesHoldingTagTextReadBackAsTheyWere)
{
    const SessionRecord r{QStringLiteral("<user>x</user>"), QStringLiteral("a</password>b&lt;"), 45444.5,
                          QStringLiteral("<codigo>"), QStringLiteral("A & B </nome>")};
    const auto back = SessionFile::parseLine(SessionFile::formatLine(r));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->user, r.user);
    EXPECT_EQ(back->password, r.password);
    EXPECT_EQ(back->codigo, r.codigo);
    EXPECT_EQ(back->nome, r.nome);
    // A line written without escapes (values free of '&', '<' and '>') reads as before.
    const auto plain = SessionFile::parseLine(QStringLiteral(
        "<user>c01</user><password>s&nh</password><lastlogin>1</lastlogin><codigo>c</codigo><nome>n</nome>"));
    ASSERT_TRUE(plain);
    // An '&' that starts no escape is read as a plain character.
    EXPECT_EQ(plain->password, QStringLiteral("s&nh"));
}

TEST(SessionFileLine, LastLoginKeepsItsValueWhateverTheLocale)
{
    const double values[] = {0.0, 45444.375, 45444.51234567901, 1.0 / 3.0, 45444.0};
    // The default locale is saved here and restored after the loop, so the locales set below do
    // not carry into later tests.
    const QLocale saved;
    // pt_BR and de_DE write decimals with a comma and C with a point, and lastLogin must come back
    // exactly under each of them.
    for (const char *locale : {"pt_BR", "de_DE", "C"}) {
        QLocale::setDefault(QLocale(QLatin1String(locale)));
        for (double v : values) {
            SCOPED_TRACE(locale);
            const auto r = SessionFile::parseLine(SessionFile::formatLine({QStringLiteral("u"), QStringLiteral("p"), v, {}, {}}));
            ASSERT_TRUE(r);
            EXPECT_EQ(r->lastLogin, v) << "the shortest text that keeps the value";
        }
    }
    QLocale::setDefault(saved);
}

TEST(SessionFileLine, ReadingTable)
{
    struct Case
    {
        const char *what;
        QString line;
        bool readable;
        QString user, codigo, nome;
        double lastLogin;
    };
    // A readable line needs user, password and a numeric lastlogin. codigo and nome may be empty,
    // and a nome whose closing tag is missing reads as empty. A comma is accepted as the decimal
    // separator on reading, so 45000,25 gives 45000.25.
    const Case cases[] = {
        {"complete", "<user>a</user><password>b</password><lastlogin>45000.5</lastlogin><codigo>C</codigo><nome>N</nome>",
         true, "a", "C", "N", 45000.5},
        {"a comma as decimal separator", "<user>a</user><password>b</password><lastlogin>45000,25</lastlogin><codigo>C</codigo><nome>N</nome>",
         true, "a", "C", "N", 45000.25},
        {"empty customer code and name", "<user>a</user><password>b</password><lastlogin>1</lastlogin><codigo></codigo><nome></nome>",
         true, "a", "", "", 1},
        {"name without its closing tag", "<user>a</user><password>b</password><lastlogin>1</lastlogin><codigo>C</codigo><nome>N",
         true, "a", "C", "", 1},
        {"after logoff", "<user></user><password></password><lastlogin>0</lastlogin><codigo></codigo><nome></nome>",
         true, "", "", "", 0},
        {"last login not a number", "<user>a</user><password>b</password><lastlogin>ontem</lastlogin>", false, {}, {}, {}, 0},
        {"no password", "<user>a</user><lastlogin>1</lastlogin>", false, {}, {}, {}, 0},
        {"garbage", "\x01\x02 nothing", false, {}, {}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = SessionFile::parseLine(c.line);
        // The assert stops a row whose readability is wrong before its fields are compared.
        ASSERT_EQ(r.has_value(), c.readable);
        if (!r)
            continue;
        EXPECT_EQ(r->user, c.user);
        EXPECT_EQ(r->codigo, c.codigo);
        EXPECT_EQ(r->nome, c.nome);
        EXPECT_EQ(r->lastLogin, c.lastLogin);
    }
}

// write stores one base64 line with a trailing newline, and the password does not appear in the
// decoded bytes. A 32-byte key file is created beside it that group and others can neither read
// nor write, and group and others cannot read the session file either.
TEST(SessionFileCipher, OneBase64LineThatOnlyThisInstallationReads)
{
    TempProgramFolder folder;
    const QString path = folder.file(QStringLiteral("lumivista.cfg"));
    const SessionRecord r{QStringLiteral("c01"), QStringLiteral("segredo-123"), 45444.5, QStringLiteral("c01"), QStringLiteral("Ótica")};
    SessionFile::write(path, r);

    const QByteArray content = folder.read(QStringLiteral("lumivista.cfg"));
    EXPECT_TRUE(content.endsWith('\n'));
    EXPECT_EQ(content.count('\n'), 1);
    EXPECT_FALSE(QByteArray::fromBase64(content.trimmed()).contains("segredo")) << "the password is not in clear";
    // With AbortOnBase64DecodingErrors the result converts to false on any character outside
    // base64, so this checks that the whole line is valid base64.
    EXPECT_TRUE(QByteArray::fromBase64Encoding(content.trimmed(), QByteArray::AbortOnBase64DecodingErrors));

    const QFileInfo key(folder.file(SessionFile::kKeyFile));
    ASSERT_TRUE(key.exists());
    EXPECT_EQ(key.size(), 32);
    EXPECT_EQ(key.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    const auto back = SessionFile::read(path);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->password == r.password);
    EXPECT_EQ(back->nome, r.nome);
    EXPECT_EQ(back->lastLogin, r.lastLogin);

    // The same record written twice must not give the same file.
    SessionFile::write(path, r);
    EXPECT_NE(folder.read(QStringLiteral("lumivista.cfg")), content) << "a fresh nonce each time";
}

// Each row installs a damaged file or key, and read must then give no record at all rather than a
// wrong one.
TEST(SessionFileCipher, AFileThatCannotBeDecipheredIsNoSession)
{
    TempProgramFolder folder;
    const QString path = folder.file(QStringLiteral("lumivista.cfg"));
    SessionFile::write(path, {QStringLiteral("c01"), QStringLiteral("x"), 45444.5, {}, {}});
    const QByteArray good = folder.read(QStringLiteral("lumivista.cfg"));
    const QByteArray goodKey = folder.read(SessionFile::kKeyFile);

    QByteArray flipped = QByteArray::fromBase64(good.trimmed());
    // One bit of the decoded bytes is flipped and then encoded again below, so the text stays
    // valid base64 but no longer deciphers.
    flipped[20] = char(flipped[20] ^ 1);
    QByteArray otherKey = goodKey;
    // This key keeps its length but differs in its first byte.
    otherKey[0] = char(otherKey[0] ^ 0x55);

    struct Case
    {
        const char *what;
        QByteArray file;
        QByteArray key; // empty: no key file
    };
    const Case cases[] = {
        {"another installation's key", good, otherKey},
        {"no key file", good, {}},
        {"a short key file", good, goodKey.left(16)},
        {"one bit changed", flipped.toBase64() + '\n', goodKey},
        {"cut short", good.left(good.size() / 2) + '\n', goodKey},
        {"not base64", "<user>c01</user>\n", goodKey},
        {"empty", "", goodKey},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        folder.write(QStringLiteral("lumivista.cfg"), c.file);
        // The key file is removed before every row so that a key from an earlier row never
        // lingers; rows with an empty key leave it absent.
        QFile::remove(folder.file(SessionFile::kKeyFile));
        if (!c.key.isEmpty())
            folder.write(SessionFile::kKeyFile, c.key);
        EXPECT_FALSE(SessionFile::read(path).has_value());
    }
}

} // namespace
