#pragma once

#include <QDate>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TfrmServerMethodsClient;

// The customer's orders as the laboratory's server knows them ("Meus Pedidos" > "Servidor") and
// the binding sheets the server made for them. No widgets here: the windows in forms/ call these.
namespace ServerOrders {

// The seven columns of the server's order list, in the order the server writes an order's members.
enum Coluna : int {
    colID = 0,       // "Pedido": the order number on the server
    ColEmissao = 1,  // "Emissão", as the server wrote it
    colStatus = 2,   // "Status", translated by statusServidor
    colNome = 3,     // "Nome Cliente"
    colObs = 4,      // "Observações"
    colIdEncad = 5,  // "Encadernação": the server's binding number (0 or less: none)
    colTpEncad = 6,  // "Tipo Encadernação": the binding's kind code
};
inline constexpr int kColunas = 7;

inline const QString kSemConexao = QStringLiteral("Sem conexão com o servidor neste momento.");
inline const QString kNenhumPedido = QStringLiteral("Não forma encontrados pedidos neste intervalo de datas.");
inline const QString kFormatoInvalido =
    QStringLiteral("A lista de pedidos recebida do servidor não está no formato esperado.");

// The server's status letter as the list shows it ("E" Enviando, "I" Imprimindo, "X" Cancelado,
// "C" Enviado, "F" Finalizado, "R" Recebido), compared after upper-casing; any other code as it
// came.
QString statusServidor(const QString &code);

// Reads the answer of MeusPedidos: a JSON object whose member "pedidos" is an array with one
// object per order. An order's members are read by position, not by name: the first seven give
// the seven columns, each as its JSON text (a string's content, a number as written; null is
// empty), the status translated. Before parsing, every character outside ASCII becomes '?', so
// only characters the server escaped (\uXXXX) survive. Anything else raises ELumivista with
// kFormatoInvalido.
std::vector<QStringList> parseMeusPedidos(const QString &answer);

// The day count MeusPedidos receives for a date: midnight of that day.
double diaDoServidor(const QDate &day);

struct Busca
{
    bool conectado = false;          // false: the server could not be reached (kSemConexao)
    std::vector<QStringList> linhas; // one row per order, kColunas texts each
};

// Opens a connection with these credentials and asks MeusPedidos for the orders of the days
// inicio..fim. Failures of the call and of the answer raise ELumivista; an unreachable server
// answers conectado false. Runs on any thread (its own connection).
Busca buscarMeusPedidos(const QString &user, const QString &password, const QDate &inicio, const QDate &fim);

// The binding number of a row's "Encadernação" text; 0 when it is not a number.
int numeroEncadernacao(const QString &text);
// Whether a binding of this kind ("Tipo Encadernação", trimmed, upper-cased "D") has two sheets.
bool fichaDupla(const QString &tipoEncadernacao);

// Page `page` (1 or 2) of the binding sheet of the server's order `pedido`: the stream is copied
// in blocks of 1024 bytes until a short block; `progress` is told the bytes after each block.
// Size 0, a short transfer or bytes that are not a picture the loader reads give a null image.
QImage baixarFicha(TfrmServerMethodsClient &proxy, int pedido, int page,
                   const std::function<void(qint64)> &progress = {});

struct Fichas
{
    bool conectado = false;
    QImage pagina1;
    QImage pagina2; // only asked for when duas
};

// Both sheets of one order over one connection with these credentials (page 2 only when `duas`).
// Errors of the server call raise ELumivista. Runs on any thread.
Fichas baixarFichas(const QString &user, const QString &password, int pedido, bool duas);

} // namespace ServerOrders
