// The local database: creation, the connection definition, the access layer and the procedures.
#include "Database.h"
#include "DatabaseSetup.h"
#include "DbTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

namespace {

// Runs the statement with bound values through dbRead and returns the first column of the first
// row as an int, or -1 when there is no row; a database error propagates, as shown by the
// missing-table case below.
int countRows(const QString &sql, const QVariantList &values = {})
{
    return dbRead([&](DbConnection &db) {
        DbQuery q = db.query(sql, values);
        return q.next() ? q.value(0).toInt() : -1;
    });
}

// Returns the message of an ELumivista thrown by the work; other exception types propagate, and
// "<no error>" makes a missing failure show up as a mismatch in the comparison.
QString messageOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const ELumivista &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(LocalDatabaseCreation, NewDatabaseHoldsTheSchemaAndTheVersionRows)
{
    // The folder has a connection definition but no database file yet.
    TempProgramFolder folder;
    installDatabaseDefinition(folder);
    EXPECT_FALSE(LocalDatabase::exists());

    EXPECT_TRUE(LocalDatabase::createIfMissing());
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("lumivista.fdb"))));

    const char *tables[] = {"PARAMETROS", "ACABAMENTO", "TAMANHOS", "PRODUTO_FINAL", "PRODUTOS",
                            "ACAB_X_PFINAL_X_TPPEDIDO", "PEDIDOS", "PEDIDOS_ITENS",
                            "ENCADERNACOES", "ENC_ALBUNS", "ENC_ESTOJOS", "ENC_TAMANHOS",
                            "ENC_TIPO_CAPA", "ENC_TIPO_ESTOJO", "ENC_REVESTIMENTO",
                            "ENC_OPCIONAIS_CAPA", "ENC_OPCIONAIS_ESTOJO", "ENC_OPCIONAIS_NB",
                            "ENC_OPCIONAIS_RESTRICOES"};
    // A count of zero or more shows the table exists, since a query on a missing table throws.
    for (const char *table : tables)
        EXPECT_GE(countRows(QStringLiteral("select count(*) from ") + QLatin1String(table)), 0)
            << table;

    // Both version rows are read ordered by name and joined as NAME=VALUE pairs, so one comparison
    // checks both values.
    const QString versions = dbRead([](DbConnection &db) {
        DbQuery q = db.query(QStringLiteral(
            "select PARAMETRO, CONTEUDO from PARAMETROS where PARAMETRO in (?, ?) order by 1"),
            {QStringLiteral("V_DADOS"), QStringLiteral("V_DB")});
        QStringList rows;
        while (q.next())
            rows << q.text("PARAMETRO") + QLatin1Char('=') + q.text("CONTEUDO");
        return rows.join(QLatin1Char(';'));
    });
    EXPECT_EQ(versions, QStringLiteral("V_DADOS=0;V_DB=1"));
    // Built quickly, but then every commit is forced to disk like any database's.
    EXPECT_EQ(countRows(QStringLiteral("select MON$FORCED_WRITES from MON$DATABASE")), 1);
    // Nothing of the building is left beside the database file.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);
}

TEST(LocalDatabaseCreation, AnExistingFileIsNeverRecreated)
{
    TempDatabase db;
    // Writes a marker value; it still being there after createIfMissing shows that the database
    // was not rebuilt.
    dbWrite([](DbTransaction &tx) {
        tx.exec(QStringLiteral("update PARAMETROS set CONTEUDO = ? where PARAMETRO = ?"),
                {QStringLiteral("42"), QStringLiteral("V_DADOS")});
    });
    EXPECT_FALSE(LocalDatabase::createIfMissing());
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from PARAMETROS where CONTEUDO = ?"),
                        {QStringLiteral("42")}),
              1);

    // Not even a file that is not a database.
    TempProgramFolder other;
    // The second folder's default database path holds plain text, and it is left untouched: the
    // file existing is enough to skip creation.
    installDatabaseDefinition(other);
    other.write(QStringLiteral("lumivista.fdb"), "not a database");
    EXPECT_FALSE(LocalDatabase::createIfMissing());
    EXPECT_EQ(other.read(QStringLiteral("lumivista.fdb")), QByteArray("not a database"));
}

TEST(LocalDatabaseCreation, ConnectionDefinitionComesFromTheFileBesideTheProgram)
{
    TempProgramFolder folder;
    // The definition is read from the Lumivista section of an INI file, and the relative Database
    // path is resolved against the program folder.
    folder.write(QStringLiteral("dbconnections.ini"),
                 "[Lumivista]\nDriverName=Firebird\nDatabase=dados/loja.fdb\n"
                 "User_Name=SYSDBA\nPassword=segredo\n");
    const DbConnectionDefinition def = LocalDatabase::definition();
    EXPECT_EQ(def.databaseFile, folder.file(QStringLiteral("dados/loja.fdb")));
    EXPECT_EQ(def.user, QStringLiteral("SYSDBA"));
    EXPECT_EQ(def.password, QStringLiteral("segredo"));

    // The database goes where the definition says, its folder made when missing.
    EXPECT_TRUE(LocalDatabase::createIfMissing());
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("dados/loja.fdb"))));
}

TEST(LocalDatabaseAccess, UnusableSetupsRaiseAPortugueseMessage)
{
    // A null definition or database content means that file is not written at all.
    struct Case
    {
        const char *name;
        const char *definition; // nullptr: no definition file
        const char *databaseContent; // nullptr: no database file
        const char *expectedStart;
    };
    // Each case repairs what broke the one before and breaks the next step (file, section, driver,
    // database file, database contents), so each message names the first step where access stops.
    const Case cases[] = {
        {"no definition file", nullptr, nullptr,
         "Arquivo de definição do banco de dados não encontrado: "},
        {"no Lumivista connection", "[Outra]\nDriverName=Firebird\nDatabase=x.fdb\n", nullptr,
         "A conexão \"Lumivista\" não está definida em "},
        {"unknown driver", "[Lumivista]\nDriverName=Oracle\nDatabase=x.fdb\n", nullptr,
         "Driver de banco de dados não suportado: Oracle"},
        {"no database file", "[Lumivista]\nDriverName=Firebird\nDatabase=x.fdb\n", nullptr,
         "Banco de dados local não encontrado: "},
        {"garbage database file", "[Lumivista]\nDriverName=Firebird\nDatabase=x.fdb\n",
         "this is not a Firebird database, just some text long enough to be read",
         "Não foi possível abrir o banco de dados local "},
    };
    for (const Case &c : cases) {
        TempProgramFolder folder;
        if (c.definition)
            folder.write(QStringLiteral("dbconnections.ini"), c.definition);
        if (c.databaseContent)
            folder.write(QStringLiteral("x.fdb"), c.databaseContent);
        // Reading and writing do nothing with the connection, so any failure comes from opening
        // it; both must fail with the same message.
        const QString read = messageOf([] { dbRead([](DbConnection &) {}); });
        const QString write = messageOf([] { dbWrite([](DbTransaction &) {}); });
        EXPECT_TRUE(read.startsWith(QString::fromUtf8(c.expectedStart)))
            << c.name << ": " << read.toStdString();
        EXPECT_EQ(write, read) << c.name;
        // The garbage file case carries the engine's own words after the Portuguese start.
        if (c.databaseContent) {
            // More than twenty characters beyond the Portuguese start shows that the engine's text
            // follows it.
            EXPECT_GT(read.size(), int(strlen(c.expectedStart)) + 20) << read.toStdString();
        }
        // After each failure no named Qt connection may stay registered.
        EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty()) << c.name;
    }
}

TEST(LocalDatabaseAccess, ConnectionsAreReleasedAfterSuccessAndFailure)
{
    TempDatabase db;
    // One success, one SQL error and one non-database exception from the caller's work; dbWrite
    // reports the last one as ELumivista too.
    countRows(QStringLiteral("select count(*) from PEDIDOS"));
    EXPECT_THROW(countRows(QStringLiteral("select count(*) from NAO_EXISTE")), ELumivista);
    EXPECT_THROW(dbWrite([](DbTransaction &) { throw std::runtime_error("falhou"); }), ELumivista);
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
}

TEST(LocalDatabaseAccess, ValuesAreBoundAndNeverChangeTheStatement)
{
    TempDatabase db;
    // Quotes, a terminator, a comment marker and non-ASCII characters; because they are bound, the
    // text is stored exactly as given and no statement inside it runs.
    const QString tricky = QStringLiteral("O'Brien'; delete from PARAMETROS; -- ação ü €");
    dbWrite([&](DbTransaction &tx) {
        tx.exec(QStringLiteral("insert into PARAMETROS (PARAMETRO, CONTEUDO) values (?, ?)"),
                {QStringLiteral("TESTE"), tricky});
    });
    const QString back = dbRead([](DbConnection &c) {
        DbQuery q = c.query(QStringLiteral("select CONTEUDO from PARAMETROS where PARAMETRO = ?"),
                            {QStringLiteral("TESTE")});
        return q.next() ? q.text("CONTEUDO") : QString();
    });
    EXPECT_EQ(back, tricky);
    // Three rows: the two version rows written at creation plus TESTE, so the embedded delete did
    // nothing.
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from PARAMETROS")), 3);
    // A quote in a compared value matches only itself.
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from PARAMETROS where PARAMETRO = ?"),
                        {QStringLiteral("x' or '1'='1")}),
              0);
    // A null text is stored as an empty text, never as NULL.
    dbWrite([](DbTransaction &tx) {
        tx.exec(QStringLiteral("insert into PARAMETROS (PARAMETRO, CONTEUDO) values (?, ?)"),
                {QStringLiteral("VAZIO"), QString()});
    });
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from PARAMETROS where CONTEUDO = ''")), 1);
}

TEST(LocalDatabaseAccess, AFailedWriteLeavesNothingBehind)
{
    TempDatabase db;
    const QString insert =
        QStringLiteral("insert into PARAMETROS (PARAMETRO, CONTEUDO) values (?, ?)");

    // A database error in the second statement: the first one is rolled back too, and the
    // message is the engine's.
    const QString message = messageOf([&] {
        dbWrite([&](DbTransaction &tx) {
            tx.exec(insert, {QStringLiteral("A1"), QStringLiteral("x")});
            // V_DB already exists from creation, so this insert breaks the key and the whole
            // transaction, the A1 insert included, is rolled back.
            tx.exec(insert, {QStringLiteral("V_DB"), QStringLiteral("duplicado")});
        });
    });
    // Either word is accepted because the text comes from the engine.
    EXPECT_TRUE(message.contains(QLatin1String("PRIMARY"), Qt::CaseInsensitive)
                || message.contains(QLatin1String("unique"), Qt::CaseInsensitive))
        << message.toStdString();

    // Any other failure of the caller's work: also rolled back, raised with the same text.
    EXPECT_EQ(messageOf([&] {
                  dbWrite([&](DbTransaction &tx) {
                      tx.exec(insert, {QStringLiteral("A2"), QStringLiteral("x")});
                      throw std::runtime_error("falha do chamador");
                  });
              }),
              QStringLiteral("falha do chamador"));

    // Several steps sharing one transaction on one connection.
    EXPECT_THROW(
        {
            DbConnection connection;
            DbTransaction tx(connection);
            tx.exec(insert, {QStringLiteral("A3"), QStringLiteral("x")});
            tx.call(QStringLiteral("SPSETSTAUSPEDIDO"), {12345, QStringLiteral("A")});
            tx.commit();
        },
        ELumivista);
    // Only the two version rows remain: A1, A2 and A3 were all rolled back; A3's transaction was
    // never committed because the procedure call threw first.
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from PARAMETROS")), 2);
    // Every connection opened above is released, whichever way its work ended.
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
}

TEST(LocalDatabaseAccess, OneConnectionServesManyStatements)
{
    TempDatabase db;
    DbConnection connection;
    {
        DbTransaction tx(connection);
        // The first hundred rows are inserted one exec at a time; the next hundred reuse one
        // prepared statement with new values.
        for (int i = 0; i < 100; ++i)
            tx.exec(QStringLiteral("insert into PARAMETROS (PARAMETRO, CONTEUDO) values (?, ?)"),
                    {QStringLiteral("P%1").arg(i), QString::number(i)});
        // One prepared statement for many rows.
        DbQuery insert = tx.prepare(
            QStringLiteral("insert into PARAMETROS (PARAMETRO, CONTEUDO) values (?, ?)"));
        for (int i = 100; i < 200; ++i)
            insert.run({QStringLiteral("P%1").arg(i), QString::number(i)});
        tx.commit();
    }
    // The same connection then reads, and takes another transaction.
    DbQuery q = connection.query(QStringLiteral("select count(*) from PARAMETROS"));
    ASSERT_TRUE(q.next());
    // 202 is the two version rows plus the 200 inserted.
    EXPECT_EQ(q.value(0).toInt(), 202);
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from PARAMETROS where CONTEUDO = ?"),
                        {QStringLiteral("150")}),
              1);
    // The same connection can start a new transaction after the first one was committed.
    DbTransaction again(connection);
    again.commit();
}

TEST(LocalDatabaseAccess, AThreadKeepsOneConnectionThatFollowsTheProgramFolder)
{
    const QString kept = QStringLiteral("select count(*) from PARAMETROS where PARAMETRO = ?");
    {
        // While this keeper lives, dbRead and dbWrite on this thread share one connection; it is
        // declared first, so it outlives both temporary databases.
        const LocalDatabase::ThreadConnection keep;
        TempDatabase first;
        dbWrite([](DbTransaction &tx) {
            tx.exec(QStringLiteral("insert into PARAMETROS (PARAMETRO, CONTEUDO) values (?, ?)"),
                    {QStringLiteral("KEPT"), QStringLiteral("1")});
        });
        EXPECT_EQ(countRows(kept, {QStringLiteral("KEPT")}), 1);
        // A routine inside another one's work gets a connection of its own meanwhile.
        dbRead([&](DbConnection &) {
            dbRead([&](DbConnection &inner) {
                DbQuery q = inner.query(kept, {QStringLiteral("KEPT")});
                EXPECT_TRUE(q.next());
                EXPECT_EQ(q.value(0).toInt(), 1);
                // The inner read cannot use the connection the outer read holds, so a second one
                // is open while it runs.
                EXPECT_EQ(QSqlDatabase::connectionNames().size(), 2);
            });
        });
        EXPECT_EQ(QSqlDatabase::connectionNames().size(), 1) << "one connection serves the thread's routines";
        {
            // The kept connection moves to the new folder's database, where the KEPT row does not
            // exist, and still no second connection is opened.
            TempDatabase second; // another program folder, another database file
            EXPECT_EQ(countRows(kept, {QStringLiteral("KEPT")}), 0);
            EXPECT_EQ(QSqlDatabase::connectionNames().size(), 1);
        }
    }
    // Destroying the keeper closes the thread's connection.
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty()) << "released with the thread's keeper";
}

TEST(LocalDatabaseScripts, SplitFollowsTerminatorsQuotesAndComments)
{
    struct Case
    {
        const char *script;
        QStringList expected;
    };
    // Splitting ends statements at the terminator only outside quotes, double-quoted names and
    // comments; it drops comments, COMMIT and "commit work" statements, and empty statements; SET
    // TERM changes the terminator so a procedure body keeps its semicolons; a final statement
    // without a terminator is kept.
    const Case cases[] = {
        {"select 1 from RDB$DATABASE; select 2 from RDB$DATABASE;",
         {"select 1 from RDB$DATABASE", "select 2 from RDB$DATABASE"}},
        {"insert into T values ('a;b', 'it''s; fine'); -- trailing; comment\n",
         {"insert into T values ('a;b', 'it''s; fine')"}},
        {"/* block; comment */ insert into \"T;X\" values (1);\nCOMMIT;\ncommit work;",
         {"insert into \"T;X\" values (1)"}},
        {"SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN X = 1; Y = 2; END^\nSET TERM ; ^\nselect 3;",
         {"CREATE PROCEDURE P AS BEGIN X = 1; Y = 2; END", "select 3"}},
        {"  ;\n;\n", {}},
        {"select 4", {"select 4"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LocalDatabase::splitScript(QString::fromUtf8(c.script)), c.expected) << c.script;
}

TEST(LocalDatabaseScripts, ADataFileLoadsCompletelyOrNotAtAll)
{
    TempDatabase db;
    // The whole script runs as one unit: the second insert repeats id 1, so not even the first row
    // stays.
    EXPECT_THROW(LocalDatabase::loadScript(QStringLiteral(
                     "insert into ACABAMENTO (ID, ACABAMENTO) values (1, 'Brilho');\n"
                     "insert into ACABAMENTO (ID, ACABAMENTO) values (1, 'Repetido');\n")),
                 ELumivista);
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from ACABAMENTO")), 0);

    // The script's COMMIT is dropped by the split, and the doubled quote is stored as a single
    // one.
    LocalDatabase::loadScript(QStringLiteral(
        "insert into ACABAMENTO (ID, ACABAMENTO) values (1, 'Brilho');\n"
        "insert into ACABAMENTO (ID, ACABAMENTO) values (2, 'D''Ávila');\nCOMMIT;\n"));
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from ACABAMENTO where ACABAMENTO = ?"),
                        {QStringLiteral("D'Ávila")}),
              1);
    // A missing script file raises ELumivista as well.
    EXPECT_THROW(LocalDatabase::loadScriptFile(db.file(QStringLiteral("nao-existe.sql"))),
                 ELumivista);
}

// The procedures are called by name with their parameters in this order; a renamed or reordered
// parameter would silently store values in the wrong columns of older callers.
TEST(LocalDatabaseProcedures, ParametersAreNamedAndOrderedAsTheCallersExpect)
{
    TempDatabase db;
    const std::pair<const char *, const char *> procedures[] = {
        {"SPINSERTUPDATE_PEDIDOS",
         "in:P_ID_INPUT,P_DATA_ENVIO,P_STATUS,P_IDREMOTO,P_PATH_ARQUIVOS,P_NOME_CLIENTE,P_FONE,"
         "P_OBSERVACAO,P_IDENCADERNACAO out:P_ID"},
        {"SPINSERTUPDATE_ITEMPEDIDO",
         "in:P_ID,P_ITEM,P_NOMEARQ,P_QUANTIDADE,P_TAMANHO,P_ACABAMENTO,P_TIPO,P_OBSERVACAO,"
         "P_PATH_ARQ,P_STATUS,P_ALTURA,P_LARGURA,P_CLASSE,P_IDALBUM,P_IDESTOJO,P_FOLDER,"
         "P_NOMEORIGINAL,P_SEQ_ARQ,P_FINALIDADE_ARQ,P_PRODFINAL out:"},
        {"SPSETSTAUSPEDIDO", "in:P_PEDIDO,P_STATUS out:"},
        {"SPSETSTAUSITEMPED", "in:P_PEDIDO,P_ITEM,P_STATUS out:"},
        {"SPINSERT_ENCADERNACAO",
         "in:P_TIPO_ENCAD,P_ALBUM1,P_ALBUM2,P_ESTOJO,P_ALBUM_MAE,P_APENAS_FICHA out:P_ID"},
        {"SPINSERT_ALBUM",
         "in:P_TIPO_ALBUM,P_TIPO_CAPA,P_TAMANHO,P_LAMINACAO,P_DORSO,P_QTDE_LAMINAS,P_REV,"
         "P_CANTONEIRA,P_CORTE_LATERAL,P_CLICHE,P_TEXTO_CLICHE,P_LAMINACAO_PERS,"
         "P_ACAB_IMPRESSAO,P_PERS_ESTOJO,P_PATH_ARQUIVOS,P_RELEVO,P_ESPUMA,P_REV_ALBUM_MAE "
         "out:P_ID"},
        {"SPINSERT_ESTOJO",
         "in:P_TIPO_ESTOJO,P_TAMNAHO,P_REVESTIMENTO,P_ALCA,P_FECHO,P_PE,P_CLICHE,"
         "P_TEXTO_CLICHE,P_LAMINACAO_PERS,P_CANTO out:P_ID"},
    };
    for (const auto &[name, expected] : procedures) {
        const QString actual = dbRead([&](DbConnection &c) {
            // Parameter names are read from the engine's catalog and trimmed of padding; ordering
            // by kind and then position gives the inputs (kind 0) in declared order, then the
            // outputs.
            DbQuery q = c.query(QStringLiteral(
                "select trim(RDB$PARAMETER_NAME) NAME, RDB$PARAMETER_TYPE KIND "
                "from RDB$PROCEDURE_PARAMETERS where RDB$PROCEDURE_NAME = ? "
                "order by RDB$PARAMETER_TYPE, RDB$PARAMETER_NUMBER"),
                {QString::fromLatin1(name)});
            QStringList in, out;
            while (q.next())
                (q.integer("KIND") == 0 ? in : out) << q.text("NAME");
            return QStringLiteral("in:") + in.join(QLatin1Char(',')) + QStringLiteral(" out:")
                   + out.join(QLatin1Char(','));
        });
        EXPECT_EQ(actual, QString::fromLatin1(expected)) << name;
    }
}

TEST(LocalDatabaseProcedures, BindingInsertsAnswerNewIdentifiers)
{
    TempDatabase db;
    // dbWrite hands back the value the work returns, here the four new ids.
    const auto ids = dbWrite([](DbTransaction &tx) {
        const QString t = QStringLiteral("T");
        QVariantList album;
        // Eighteen album inputs in declared order: position 12, P_ACAB_IMPRESSAO, gets the integer
        // 10, and every other position gets "v" plus its index, so P_RELEVO gets v15 and
        // P_REV_ALBUM_MAE gets v17.
        for (int i = 0; i < 18; ++i)
            album << (i == 12 ? QVariant(10) : QVariant(QStringLiteral("v%1").arg(i)));
        DbQuery a1 = tx.call(QStringLiteral("SPINSERT_ALBUM"), album);
        DbQuery a2 = tx.call(QStringLiteral("SPINSERT_ALBUM"), album);
        QVariantList box;
        // Ten case inputs: P_TAMNAHO at position 1 gets e1 and P_CANTO at position 9 gets e9.
        for (int i = 0; i < 10; ++i)
            box << QStringLiteral("e%1").arg(i);
        DbQuery e = tx.call(QStringLiteral("SPINSERT_ESTOJO"), box);
        // Each call's output row is stepped to before P_ID is read; three calls are open at once
        // in the same transaction.
        a1.next();
        a2.next();
        e.next();
        // The binding links both albums and the case, with -1 for the parent album.
        DbQuery b = tx.call(QStringLiteral("SPINSERT_ENCADERNACAO"),
                            {QStringLiteral("D"), a1.integer("P_ID"), a2.integer("P_ID"),
                             e.integer("P_ID"), -1, QStringLiteral("F")});
        b.next();
        return std::array<int, 4>{a1.integer("P_ID"), a2.integer("P_ID"), e.integer("P_ID"),
                                  b.integer("P_ID")};
    });
    EXPECT_GT(ids[0], 0);
    // Ids grow with each insert, so the second album's id is above the first's.
    EXPECT_GT(ids[1], ids[0]);
    EXPECT_EQ(countRows(QStringLiteral(
                  "select count(*) from ENCADERNACOES where ID_ENCAD = ? and ALBUM1 = ? and "
                  "ALBUM2 = ? and ESTOJO = ? and ALBUM_MAE = -1 and TIPO_ENCAD = 'D'"),
                        {ids[3], ids[0], ids[1], ids[2]}),
              1);
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from ENC_ESTOJOS where ID_ESTOJO = ? "
                                       "and TAMANHO = 'e1' and CANTO = 'e9'"),
                        {ids[2]}),
              1);
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from ENC_ALBUNS where ID_ALBUM = ? and "
                                       "ACAB_IMPRESSAO = 10 and REV_ALBUM_MAE = 'v17' and "
                                       "RELEVO = 'v15' and ESPUMA = 'v16'"),
                        {ids[0]}),
              1);
}

// The command that scripts/make-portable runs for an installation.
TEST(LocalDatabaseTool, CreatesTheDemoDatabaseOnceAndNeverTouchesItAgain)
{
    TempProgramFolder folder;
    installDatabaseDefinition(folder);
    // Runs the tool executable, waits up to sixty seconds, and returns its exit code.
    auto run = [&](const QStringList &args) {
        QProcess p;
        p.start(QStringLiteral(LV_DB_TOOL_EXE), args);
        p.waitForFinished(60000);
        return p.exitCode();
    };
    const QString demo = QStringLiteral(LV_SOURCE_DIR "/data/demo-catalog.sql");
    // Two inserts with the same id, so loading this file always fails.
    const QString broken = folder.write(QStringLiteral("quebrado.sql"),
                                        "insert into ACABAMENTO (ID) values (1);\n"
                                        "insert into ACABAMENTO (ID) values (1);\n");

    // A data file that fails takes the new database with it, so the next run starts over.
    EXPECT_EQ(run({QStringLiteral("create"), folder.path(), broken}), 1);
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("lumivista.fdb"))));

    EXPECT_EQ(run({QStringLiteral("create"), folder.path(), demo}), 0);
    const int sizes = countRows(QStringLiteral("select count(*) from TAMANHOS"));
    EXPECT_GT(sizes, 0);
    // Emptying PRODUTOS marks the database, so a reload or rebuild on the next run would show.
    dbWrite([](DbTransaction &tx) { tx.exec(QStringLiteral("delete from PRODUTOS")); });

    // Run again on the existing installation: nothing is loaded or recreated.
    EXPECT_EQ(run({QStringLiteral("create"), folder.path(), demo}), 0);
    // PRODUTOS stays empty and TAMANHOS keeps its count, so the second run neither loaded data nor
    // rebuilt the database.
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from PRODUTOS")), 0);
    EXPECT_EQ(countRows(QStringLiteral("select count(*) from TAMANHOS")), sizes);
    // An unknown command ends with exit code 2.
    EXPECT_EQ(run({QStringLiteral("bogus"), folder.path()}), 2);
}
