#pragma once

#include <QString>

// The customer's data as the server knows it (shown in the main window, printed on binding
// sheets). A new record has all three empty.
class TDadosCliente
{
public:
    const QString &Nome() const { return FNome; }
    void setNome(const QString &v) { FNome = v; }
    const QString &Codigo() const { return FCodigo; }
    void setCodigo(const QString &v) { FCodigo = v; }
    const QString &Vendedor() const { return FVendedor; }
    void setVendedor(const QString &v) { FVendedor = v; }

private:
    QString FNome;
    QString FCodigo;
    QString FVendedor;
};
