// Reading the catalog data package: its byte layout, the ASCII rule, malformed packages, and how
// values are bound for each column type.
#include "CatalogPackage.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

const QString kSmall = QStringLiteral(
    R"({"sql":[{"command":"delete from X"},{"command":""}],)"
    R"("tables":[{"name":"ACABAMENTO","structure":[)"
    R"({"COLUMN_NAME":"ID","DATA_TYPE":" INTEGER ","PRIMARY_KEY":"Y"},)"
    R"({"COLUMN_NAME":"ACABAMENTO","DATA_TYPE":"VarChar","PRIMARY_KEY":"N"}],)"
    R"("data":[{"ID":1,"ACABAMENTO":"Brilho"}]}],)"
    R"("version":{"V_DB":"2","V_DADOS":"7"}})");

TEST(CatalogPackageRead, ReadsStatementsTablesAndVersions)
{
    const auto p = CatalogPackage::read(CatalogPackage::encode(kSmall));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->sql, (QStringList{QStringLiteral("delete from X"), QString()}));
    ASSERT_EQ(p->tables.size(), 1);
    const TCatalogTable &t = p->tables.first();
    EXPECT_EQ(t.name, QStringLiteral("ACABAMENTO"));
    ASSERT_EQ(t.structure.size(), 2);
    EXPECT_EQ(t.structure[0].dataType, QStringLiteral("integer"));
    EXPECT_TRUE(t.structure[0].key);
    EXPECT_EQ(t.structure[1].dataType, QStringLiteral("varchar"));
    EXPECT_FALSE(t.structure[1].key);
    ASSERT_EQ(t.rows.size(), 1);
    EXPECT_EQ(t.rows[0].size(), 2);
    EXPECT_EQ(p->versionDb, QStringLiteral("2"));
    EXPECT_EQ(p->versionDados, QStringLiteral("7"));
}

TEST(CatalogPackageRead, CharactersOutsideAsciiBecomeQuestionMarksButEscapesSurvive)
{
    const QString text = QStringLiteral(
        R"({"sql":[],"tables":[{"name":"T","structure":[],"data":[{"A":"Lâmina","B":"L\u00e2mina"}]}],)"
        R"("version":{"V_DB":"1","V_DADOS":"1"}})");
    const auto p = CatalogPackage::read(CatalogPackage::encode(text));
    ASSERT_TRUE(p.has_value());
    const auto &row = p->tables[0].rows[0];
    EXPECT_EQ(row[0].value.toString(), QStringLiteral("L?mina"));
    EXPECT_EQ(row[1].value.toString(), QStringLiteral("Lâmina"));
}

TEST(CatalogPackageRead, RefusesWhatCannotBeReadInFull)
{
    const QByteArray good = CatalogPackage::encode(kSmall);
    QByteArray negative = good;
    negative[3] = char(0x80);
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"count only", good.left(4)},
        {"text cut short", good.left(good.size() - 1)},
        {"negative count", negative},
        {"not JSON", CatalogPackage::encode(QStringLiteral("<html>erro</html>"))},
        {"JSON array", CatalogPackage::encode(QStringLiteral("[1,2]"))},
        {"no version", CatalogPackage::encode(QStringLiteral(R"({"sql":[],"tables":[]})"))},
        {"no sql", CatalogPackage::encode(QStringLiteral(R"({"tables":[],"version":{"V_DB":"1","V_DADOS":"1"}})"))},
        {"command missing",
         CatalogPackage::encode(QStringLiteral(R"({"sql":[{}],"tables":[],"version":{"V_DB":"1","V_DADOS":"1"}})"))},
        {"table without name",
         CatalogPackage::encode(QStringLiteral(
             R"({"sql":[],"tables":[{"structure":[],"data":[]}],"version":{"V_DB":"1","V_DADOS":"1"}})"))},
        {"row not an object",
         CatalogPackage::encode(QStringLiteral(
             R"({"sql":[],"tables":[{"name":"T","structure":[],"data":[1]}],"version":{"V_DB":"1","V_DADOS":"1"}})"))},
        {"version without V_DADOS",
         CatalogPackage::encode(QStringLiteral(R"({"sql":[],"tables":[],"version":{"V_DB":"1"}})"))},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(CatalogPackage::read(c.bytes).has_value()) << c.what;
    // Bytes after the counted text are not part of it.
    EXPECT_TRUE(CatalogPackage::read(good + QByteArray("xyz")).has_value());
}

TEST(CatalogPackageBind, TextColumnsGetTextOtherColumnsTheJsonKind)
{
    const TCatalogColumn varchar{QStringLiteral("A"), QStringLiteral("varchar"), false};
    const TCatalogColumn chr{QStringLiteral("B"), QStringLiteral("char"), false};
    const TCatalogColumn integer{QStringLiteral("C"), QStringLiteral("integer"), true};
    const TCatalogColumn dbl{QStringLiteral("D"), QStringLiteral("double precision"), false};

    EXPECT_EQ(CatalogPackage::bindValue(QJsonValue(QStringLiteral("d'Ávila")), &varchar), QVariant(QStringLiteral("d'Ávila")));
    EXPECT_EQ(CatalogPackage::bindValue(QJsonValue(12), &varchar), QVariant(QStringLiteral("12")));
    EXPECT_EQ(CatalogPackage::bindValue(QJsonValue(1.5), &chr), QVariant(QStringLiteral("1.5")));
    EXPECT_EQ(CatalogPackage::bindValue(QJsonValue(true), &chr), QVariant(QStringLiteral("true")));
    EXPECT_EQ(CatalogPackage::bindValue(QJsonValue(12), &integer), QVariant(qlonglong(12)));
    EXPECT_EQ(CatalogPackage::bindValue(QJsonValue(QStringLiteral("12")), &integer), QVariant(QStringLiteral("12")));
    EXPECT_EQ(CatalogPackage::bindValue(QJsonValue(0.25), &dbl), QVariant(0.25));
    EXPECT_EQ(CatalogPackage::bindValue(QJsonValue(7), nullptr), QVariant(qlonglong(7)));
    EXPECT_TRUE(CatalogPackage::bindValue(QJsonValue(QJsonValue::Null), &varchar).isNull());
    EXPECT_TRUE(CatalogPackage::bindValue(QJsonValue(QJsonValue::Null), &integer).isNull());
}

TEST(CatalogPackageBind, OnlyPlainIdentifiersAreNames)
{
    for (const char *ok : {"ACABAMENTO", "enc_tamanhos", "T1", "A$B"})
        EXPECT_TRUE(CatalogPackage::isPlainIdentifier(QString::fromLatin1(ok))) << ok;
    for (const char *bad : {"", "1T", "_T", "T X", "T;drop table PEDIDOS", "\"T\"", "T--", "T.X"})
        EXPECT_FALSE(CatalogPackage::isPlainIdentifier(QString::fromLatin1(bad))) << bad;
}

} // namespace
