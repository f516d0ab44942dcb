// Reading the catalog data package: its byte layout, the ASCII rule, malformed packages, and how
// values are bound for each column type.
#include "CatalogPackage.h"
#include "Database.h"
#include "DbTestSupport.h"
#include "TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <limits>

namespace {

// The data types are padded and of mixed case, and one statement is empty, so the test can show
// how read normalizes each.
const QString kSmall = QStringLiteral(
    R"({"sql":[{"command":"delete from X"},{"command":""}],)"
    R"("tables":[{"name":"ACABAMENTO","structure":[)"
    R"({"COLUMN_NAME":"ID","DATA_TYPE":" INTEGER ","PRIMARY_KEY":"Y"},)"
    R"({"COLUMN_NAME":"ACABAMENTO","DATA_TYPE":"VarChar","PRIMARY_KEY":"N"}],)"
    R"("data":[{"ID":1,"ACABAMENTO":"Brilho"}]}],)"
    R"("version":{"V_DB":"2","V_DADOS":"7"}})");

TEST(CatalogPackageRead, ReadsStatementsTablesAndVersions)
{
    // Each test builds its bytes with encode and reads them back, so the two must agree on the
    // layout.
    const auto p = CatalogPackage::read(CatalogPackage::encode(kSmall));
    ASSERT_TRUE(p.has_value());
    // An empty command is kept as an empty string, not dropped.
    EXPECT_EQ(p->sql, (QStringList{QStringLiteral("delete from X"), QString()}));
    ASSERT_EQ(p->tables.size(), 1);
    const TCatalogTable &t = p->tables.first();
    EXPECT_EQ(t.name, QStringLiteral("ACABAMENTO"));
    ASSERT_EQ(t.structure.size(), 2);
    // " INTEGER " is trimmed and lower-cased to "integer"; "Y" in PRIMARY_KEY makes the column a
    // key.
    EXPECT_EQ(t.structure[0].dataType, QStringLiteral("integer"));
    EXPECT_TRUE(t.structure[0].key);
    EXPECT_EQ(t.structure[1].dataType, QStringLiteral("varchar"));
    EXPECT_FALSE(t.structure[1].key);
    ASSERT_EQ(t.rows.size(), 1);
    // A row holds one value per member of its JSON object, whatever the table's structure lists.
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
    EXPECT_EQ(row[0].value.text, QStringLiteral("L?mina"));
    EXPECT_EQ(row[1].value.text, QStringLiteral("Lâmina"));
}

TEST(CatalogPackageRead, ValuesMembersAndVersionsKeepWhatThePackageWrites)
{
    const QString text = QStringLiteral(
        R"({"sql":[],"tables":[{"name":"T","structure":[],"data":[)"
        R"({"ID":9007199254740993,"Z":1.50,"A":-0.0e+1,"M":"x","B":true,"N":null,"L":[1, 2.50],"O":{"k":1.0}}]}],)"
        R"("version":{"V_DB":1.10,"V_DADOS":"2.0"}})");
    const auto p = CatalogPackage::read(CatalogPackage::encode(text));
    ASSERT_TRUE(p.has_value());
    // A numeric version keeps its written text: 1.10 stays "1.10", not "1.1".
    EXPECT_EQ(p->versionDb, QStringLiteral("1.10"));
    EXPECT_EQ(p->versionDados, QStringLiteral("2.0"));
    QStringList members;
    for (const TCatalogValue &v : p->tables[0].rows[0])
        members << v.column + QLatin1Char('=') + v.value.text;
    // Each value keeps the text the package wrote: 9007199254740993 survives though a double
    // cannot hold it, null becomes empty text, and arrays and objects keep their raw text with
    // their spacing.
    EXPECT_EQ(members, (QStringList{"ID=9007199254740993", "Z=1.50", "A=-0.0e+1", "M=x", "B=true", "N=",
                                    "L=[1, 2.50]", "O={\"k\":1.0}"}));
    EXPECT_EQ(p->tables[0].rows[0][5].value.kind, TCatalogJson::Null);
    EXPECT_EQ(p->tables[0].rows[0][6].value.kind, TCatalogJson::Array);
}

TEST(CatalogPackageRead, RefusesWhatCannotBeReadInFull)
{
    const QByteArray good = CatalogPackage::encode(kSmall);
    QByteArray negative = good;
    // Setting byte 3 to 0x80 turns the leading count negative, which read must refuse.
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
    // Every case must be refused whole; none may give a partly read package.
    for (const auto &c : cases)
        EXPECT_FALSE(CatalogPackage::read(c.bytes).has_value()) << c.what;
    // What JSON itself does not allow.
    for (const char *bad : {R"({"sql":[],"tables":[],"version":{"V_DB":01,"V_DADOS":"1"}})",
                            R"({"sql":[],"tables":[],"version":{"V_DB":1.,"V_DADOS":"1"}})",
                            R"({"sql":[],"tables":[],"version":{"V_DB":"1","V_DADOS":"1"},})",
                            R"({"sql":[],"tables":[],"version":{"V_DB":"1","V_DADOS":"1"}} x)",
                            R"({"sql":[],"tables":[],"version":{"V_DB":"\q","V_DADOS":"1"}})",
                            "{\"sql\":[],\"tables\":[],\"version\":{\"V_DB\":\"a\tb\",\"V_DADOS\":\"1\"}}"})
        EXPECT_FALSE(CatalogPackage::read(CatalogPackage::encode(QString::fromLatin1(bad))).has_value()) << bad;
    // One hundred thousand nested brackets must be refused as well.
    EXPECT_FALSE(CatalogPackage::read(CatalogPackage::encode(QString(100000, QLatin1Char('[')))).has_value());
    // Bytes after the counted text are not part of it.
    EXPECT_TRUE(CatalogPackage::read(good + QByteArray("xyz")).has_value());
}

TEST(CatalogPackageBind, TextColumnsGetTextOtherColumnsTheJsonKind)
{
    // Each column is built as name, data type and primary-key flag.
    const TCatalogColumn varchar{QStringLiteral("A"), QStringLiteral("varchar"), false};
    const TCatalogColumn chr{QStringLiteral("B"), QStringLiteral("char"), false};
    const TCatalogColumn integer{QStringLiteral("C"), QStringLiteral("integer"), true};
    const TCatalogColumn dbl{QStringLiteral("D"), QStringLiteral("double precision"), false};

    const auto str = [](const char *t) { return TCatalogJson{TCatalogJson::String, QString::fromUtf8(t)}; };
    const auto num = [](const char *t) { return TCatalogJson{TCatalogJson::Number, QString::fromUtf8(t)}; };
    const TCatalogJson yes{TCatalogJson::Bool, QStringLiteral("true")};
    const TCatalogJson null{TCatalogJson::Null, QString()};

    // A text column takes the value's text as a string, whatever its JSON kind: the number 12, 1.5
    // and true all arrive as text.
    EXPECT_EQ(CatalogPackage::bindValue(str("d'Ávila"), &varchar), QVariant(QStringLiteral("d'Ávila")));
    EXPECT_EQ(CatalogPackage::bindValue(num("12"), &varchar), QVariant(QStringLiteral("12")));
    EXPECT_EQ(CatalogPackage::bindValue(num("1.5"), &chr), QVariant(QStringLiteral("1.5")));
    EXPECT_EQ(CatalogPackage::bindValue(yes, &chr), QVariant(QStringLiteral("true")));
    // A number into an integer column becomes a qlonglong, but a JSON string stays a string even
    // when it holds digits.
    EXPECT_EQ(CatalogPackage::bindValue(num("12"), &integer), QVariant(qlonglong(12)));
    EXPECT_EQ(CatalogPackage::bindValue(str("12"), &integer), QVariant(QStringLiteral("12")));
    EXPECT_EQ(CatalogPackage::bindValue(num("0.25"), &dbl), QVariant(0.25));
    // With no column the JSON kind decides: an integral number binds as a qlonglong.
    EXPECT_EQ(CatalogPackage::bindValue(num("7"), nullptr), QVariant(qlonglong(7)));
    // Null binds as a null value for any column type.
    EXPECT_TRUE(CatalogPackage::bindValue(null, &varchar).isNull());
    EXPECT_TRUE(CatalogPackage::bindValue(null, &integer).isNull());
    // Numbers as the package writes them, not as a double holds them.
    EXPECT_EQ(CatalogPackage::bindValue(num("1.50"), &varchar), QVariant(QStringLiteral("1.50")));
    EXPECT_EQ(CatalogPackage::bindValue(num("1e3"), &varchar), QVariant(QStringLiteral("1e3")));
    // Integer text is converted exactly, including 2^53 + 1 and the 64-bit minimum; a number too
    // large for 64 bits falls back to its text.
    EXPECT_EQ(CatalogPackage::bindValue(num("9007199254740993"), &integer), QVariant(qlonglong(9007199254740993LL)));
    EXPECT_EQ(CatalogPackage::bindValue(num("-9223372036854775808"), &integer),
              QVariant(qlonglong(std::numeric_limits<qlonglong>::min())));
    EXPECT_EQ(CatalogPackage::bindValue(num("99999999999999999999"), &integer),
              QVariant(QStringLiteral("99999999999999999999")));
}

TEST(CatalogPackageBind, OnlyPlainIdentifiersAreNames)
{
    // A name starts with a letter followed by letters, digits, "_" or "$"; empty names, quotes,
    // spaces, dots, dashes and semicolons are refused.
    for (const char *ok : {"ACABAMENTO", "enc_tamanhos", "T1", "A$B"})
        EXPECT_TRUE(CatalogPackage::isPlainIdentifier(QString::fromLatin1(ok))) << ok;
    for (const char *bad : {"", "1T", "_T", "T X", "T;drop table PEDIDOS", "\"T\"", "T--", "T.X"})
        EXPECT_FALSE(CatalogPackage::isPlainIdentifier(QString::fromLatin1(bad))) << bad;
}

// ---- Applying a package to a real local database -----------------------------------------------

struct CatalogPackageApply : ::testing::Test
{
    TempDatabase db;
    // Holds each text passed to the message hook, so a test can check that applying reported
    // nothing.
    QStringList messages;

    CatalogPackage::ApplyResult apply(const QString &json)
    {
        const auto p = CatalogPackage::read(CatalogPackage::encode(json));
        // A package that fails to read is reported as a failure here before apply runs.
        EXPECT_TRUE(p.has_value());
        CatalogPackage::ApplyHooks hooks;
        hooks.message = [this](const QString &m) { messages << m; };
        DbConnection c;
        return CatalogPackage::apply(c, *p, hooks);
    }
};

TEST_F(CatalogPackageApply, NumbersReachTheDatabaseAsWritten)
{
    // The sql part creates the table first, so the rows that follow have a target.
    const auto result = apply(QStringLiteral(
        R"j({"sql":[{"command":"create table NUMEROS (ID bigint not null primary key, TEXTO varchar(20), )j"
        R"j(VALOR numeric(15,2), FATOR double precision)"}],)j"
        R"("tables":[{"name":"NUMEROS","structure":[)"
        R"({"COLUMN_NAME":"ID","DATA_TYPE":"bigint","PRIMARY_KEY":"Y"},)"
        R"({"COLUMN_NAME":"TEXTO","DATA_TYPE":"varchar","PRIMARY_KEY":"N"},)"
        R"({"COLUMN_NAME":"VALOR","DATA_TYPE":"numeric","PRIMARY_KEY":"N"},)"
        R"({"COLUMN_NAME":"FATOR","DATA_TYPE":"double precision","PRIMARY_KEY":"N"}],)"
        R"("data":[{"ID":9007199254740993,"TEXTO":1.50,"VALOR":1.50,"FATOR":0.1},)"
        R"({"ID":9007199254740992,"TEXTO":1E+2,"VALOR":12345678.05,"FATOR":-2.5e-3}]}],)"
        R"("version":{"V_DB":1.10,"V_DADOS":7.0}})"));
    EXPECT_EQ(result, CatalogPackage::ApplyResult::Applied);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    // IDs 2^53 and 2^53 + 1 stay distinct, TEXTO keeps "1.50" and "1E+2" as written, and VALOR
    // keeps 12345678.05 exactly.
    EXPECT_EQ(dbRows(QStringLiteral("select ID, TEXTO, cast(VALOR as varchar(20)) from NUMEROS order by ID")),
              (QStringList{"9007199254740992|1E+2|12345678.05", "9007199254740993|1.50|1.50"}));
    // PARAMETRO in descending order puts V_DB first, so its "1.10" precedes V_DADOS's "7.0".
    EXPECT_EQ(dbRows(QStringLiteral("select CONTEUDO from PARAMETROS order by PARAMETRO desc")),
              (QStringList{"1.10", "7.0"}));
}

TEST_F(CatalogPackageApply, ATableTheEngineWillNotCommitLeavesTheVersionsForTheNextStart)
{
    // The engine refuses every commit while ACABAMENTO holds row 99. (A refused commit leaves the
    // engine's transaction open until its process ends, so each start is a process of its own:
    // the program's own tool applies the package, as start-up does.)
    dbExec(QStringLiteral("create exception E_RECUSADO 'recusado'"));
    dbExec(QStringLiteral("create trigger T_RECUSA on transaction commit as begin "
                        "if (exists(select 1 from ACABAMENTO where ID = 99)) then exception E_RECUSADO; end"));
    // ACABAMENTO comes before PRODUTO_FINAL, whose row has a DESCRICAO the structure does not
    // list.
    const QString package = db.write(QStringLiteral("pacote.json"), QByteArray(
        R"({"sql":[],"tables":[{"name":"ACABAMENTO","structure":[)"
        R"({"COLUMN_NAME":"ID","DATA_TYPE":"INTEGER","PRIMARY_KEY":"Y"},)"
        R"({"COLUMN_NAME":"ACABAMENTO","DATA_TYPE":"VARCHAR","PRIMARY_KEY":"N"}],)"
        R"("data":[{"ID":98,"ACABAMENTO":"Lustre"},{"ID":99,"ACABAMENTO":"Seda"}]},)"
        R"({"name":"PRODUTO_FINAL","structure":[{"COLUMN_NAME":"ID","DATA_TYPE":"INTEGER","PRIMARY_KEY":"Y"}],)"
        R"("data":[{"ID":8,"DESCRICAO":"Impressao"}]}],)"
        R"("version":{"V_DB":"2","V_DADOS":"8"}})"));
    // The version rows before the failed start, so the test can show they are left untouched.
    const QStringList before = dbRows(QStringLiteral("select CONTEUDO from PARAMETROS order by PARAMETRO"));
    const auto start = [&](QString &saida) {
        QProcess tool;
        tool.start(QStringLiteral(LV_DB_TOOL_EXE), {QStringLiteral("apply"), db.path(), package});
        // The tool gets two minutes; if it hangs it is killed and waited for, so the test ends
        // either way.
        if (!tool.waitForFinished(120000)) {
            tool.kill();
            tool.waitForFinished();
            ADD_FAILURE() << "the update did not end";
        }
        saida = QString::fromUtf8(tool.readAllStandardError()).trimmed();
        return tool.exitCode();
    };

    QString saida;
    // The failed start exits with 1 and names the table whose commit was refused on stderr.
    EXPECT_EQ(start(saida), 1);
    EXPECT_EQ(saida, QStringLiteral("Ocorreu um erro ao atualizar a tabela ACABAMENTO."));
    // Row 98 was accepted by the trigger yet is gone too, so the whole table is rolled back.
    EXPECT_TRUE(dbRows(QStringLiteral("select ID from ACABAMENTO")).isEmpty());
    EXPECT_TRUE(dbRows(QStringLiteral("select ID from PRODUTO_FINAL")).isEmpty()); // ended there
    // The versions stay as they were, so the next start asks for the same package again.
    EXPECT_EQ(dbRows(QStringLiteral("select CONTEUDO from PARAMETROS order by PARAMETRO")), before);

    // The next start asks for the same package and, the engine willing, takes it whole.
    dbExec(QStringLiteral("drop trigger T_RECUSA"));
    EXPECT_EQ(start(saida), 0) << saida.toStdString();
    EXPECT_EQ(dbRows(QStringLiteral("select ID from ACABAMENTO order by ID")), (QStringList{"98", "99"}));
    // After the second start both versions from the package are stored.
    EXPECT_EQ(dbRows(QStringLiteral("select PARAMETRO, CONTEUDO from PARAMETROS order by PARAMETRO")),
              (QStringList{"V_DADOS|8", "V_DB|2"}));
}

} // namespace
