#!/usr/bin/env python3
"""Writes a catalog package of ROWS new PRODUTOS rows (PACKAGE.json, the text DownloadUpdate
carries) and the same rows as an isql-fb script that commits after every statement, as the
program's catalog update does (SCRIPT.sql).
    bench/make-catalog.py ROWS PACKAGE.json SCRIPT.sql"""
import json
import sys

rows, package, script = int(sys.argv[1]), sys.argv[2], sys.argv[3]
structure = [
    {"COLUMN_NAME": "ID", "DATA_TYPE": "integer", "PRIMARY_KEY": "Y"},
    {"COLUMN_NAME": "TAMANHO", "DATA_TYPE": "integer", "PRIMARY_KEY": "N"},
    {"COLUMN_NAME": "ACABAMENTO", "DATA_TYPE": "integer", "PRIMARY_KEY": "N"},
    {"COLUMN_NAME": "PRODUTO_FINAL", "DATA_TYPE": "integer", "PRIMARY_KEY": "N"},
    {"COLUMN_NAME": "CLASSE", "DATA_TYPE": "varchar", "PRIMARY_KEY": "N"},
    {"COLUMN_NAME": "STATUS_PROD", "DATA_TYPE": "varchar", "PRIMARY_KEY": "N"},
]
data = [{"ID": 100000 + i, "TAMANHO": i % 50, "ACABAMENTO": i % 7, "PRODUTO_FINAL": 8,
         "CLASSE": "I", "STATUS_PROD": "A"} for i in range(rows)]
with open(package, "w") as f:
    json.dump({"sql": [], "tables": [{"name": "PRODUTOS", "structure": structure, "data": data}],
               "version": {"V_DB": "1", "V_DADOS": "2"}}, f)
with open(script, "w") as f:
    for d in data:
        f.write("SELECT COUNT(*) FROM PRODUTOS WHERE ID = %d;\n" % d["ID"])
        f.write("INSERT INTO PRODUTOS (ID, TAMANHO, ACABAMENTO, PRODUTO_FINAL, CLASSE, STATUS_PROD) "
                "VALUES (%d, %d, %d, %d, '%s', '%s');\nCOMMIT;\n"
                % (d["ID"], d["TAMANHO"], d["ACABAMENTO"], d["PRODUTO_FINAL"], d["CLASSE"],
                   d["STATUS_PROD"]))
    f.write("UPDATE PARAMETROS SET CONTEUDO = '1' WHERE PARAMETRO = 'V_DB';\n")
    f.write("UPDATE PARAMETROS SET CONTEUDO = '2' WHERE PARAMETRO = 'V_DADOS';\nCOMMIT;\n")
