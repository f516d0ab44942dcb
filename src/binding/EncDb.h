#pragma once

#include "Database.h"

// Runs `work(DbConnection &)` on the caller's connection when there is one, else on a connection
// of its own (dbRead); any failure reaches the caller as ELumivista with the same message.
template <class F>
void comConexao(DbConnection *db, F &&work)
{
    if (db)
        DbDetail::asLumivistaError([&] { work(*db); });
    else
        dbRead([&](DbConnection &own) { work(own); });
}
