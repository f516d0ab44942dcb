#include "uEnviarPedido.h"

#include "LvError.h"
#include "Database.h"
#include "SendLimits.h"
#include "FileDigest.h"
#include "uClientProxy.h"
#include "uDSConnFactory.h"
#include "uEncadernacao.h"
#include "uSession.h"
#include "uTypes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

QMutex g_credLock;
TSendCredentials g_credentials;

QString errorText(const std::exception &e)
{
    if (auto *lv = dynamic_cast<const ELumivista *>(&e))
        return lv->message();
    return QString::fromUtf8(e.what());
}

// Records the items the server confirmed on a thread of its own, with its own kept database
// connection, while the next file travels: the committed, forced write costs as much as a small
// file's upload on a fast line.
class GravadorRecibos
{
public:
    GravadorRecibos() : m_thread([this] { run(); }) {}
    ~GravadorRecibos() { concluir(); }

    void gravar(int pedido, int item, const QString &recibo)
    {
        {
            std::lock_guard lock(m_mutex);
            m_fila.push_back({pedido, item, recibo});
        }
        m_cv.notify_all();
    }
    // Waits until everything handed over so far is written.
    void esperar()
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_fila.empty() && !m_gravando; });
    }
    // Writes what is left and ends the thread; answers the first error (empty when none).
    QString concluir()
    {
        {
            std::lock_guard lock(m_mutex);
            m_fim = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_erro;
    }

private:
    struct Registro
    {
        int pedido = 0, item = 0;
        QString recibo;
    };
    void run()
    {
        const LocalDatabase::ThreadConnection keep;
        for (;;) {
            Registro r;
            {
                std::unique_lock lock(m_mutex);
                m_cv.wait(lock, [this] { return m_fim || !m_fila.empty(); });
                if (m_fila.empty())
                    return;
                r = m_fila.front();
                m_fila.pop_front();
                m_gravando = true;
            }
            QString erro;
            try {
                TItemPedido::gravarEnviado(r.pedido, r.item, r.recibo);
            } catch (const std::exception &e) {
                erro = errorText(e);
            }
            {
                std::lock_guard lock(m_mutex);
                m_gravando = false;
                if (m_erro.isEmpty())
                    m_erro = erro;
            }
            m_cv.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Registro> m_fila;
    bool m_gravando = false;
    bool m_fim = false;
    QString m_erro;
    std::thread m_thread;
};

// A file read for an upload that holds back its last piece until `antesDoFim` has run: the server
// cannot have the whole file, and so cannot confirm it, before the previous file's confirmation is
// recorded here. Each file is thus "E" locally before the next one can be.
class LeituraComPortao : public QIODevice
{
public:
    LeituraComPortao(QFile &file, std::function<void()> antesDoFim)
        : m_file(file), m_antesDoFim(std::move(antesDoFim))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxlen) override
    {
        if (m_antesDoFim && m_file.pos() + maxlen >= m_file.size()) {
            m_antesDoFim();
            m_antesDoFim = nullptr;
        }
        return m_file.read(data, maxlen);
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile &m_file;
    std::function<void()> m_antesDoFim;
};

} // namespace

std::pair<QString, QString> sendCredentials()
{
    TSendCredentials provider;
    {
        QMutexLocker lock(&g_credLock);
        provider = g_credentials;
    }
    if (provider)
        return provider();
    if (TSession *s = TActiveSession::Current())
        return {s->User(), s->Password()};
    return {};
}

void setSendCredentialsProvider(TSendCredentials provider)
{
    QMutexLocker lock(&g_credLock);
    g_credentials = std::move(provider);
}

TEnviarPedido::TEnviarPedido(int Row, int IdPedido, bool Encadernacao, std::function<void()> onEnd)
    : FRow(Row), FIdPedido(IdPedido), FIsEncad(Encadernacao), FOnEnd(std::move(onEnd)),
      FLastMsg(QStringLiteral("Aguardando..."))
{
    start();
}

TEnviarPedido::~TEnviarPedido()
{
    Terminate();
    wait();
}

QString TEnviarPedido::getLastMessage() const
{
    QMutexLocker lock(&FMsgLock);
    return FLastMsg;
}

void TEnviarPedido::setLastMessage(const QString &m)
{
    QMutexLocker lock(&FMsgLock);
    FLastMsg = m;
}

void TEnviarPedido::run()
{
    const LocalDatabase::ThreadConnection keep; // one database connection for the attempt's thread
    try {
        attempt();
    } catch (const std::exception &e) {
        setLastMessage(QStringLiteral("Erro: ") + errorText(e));
        setStatus(seComErro);
    } catch (...) {
        setLastMessage(QStringLiteral("Erro: falha inesperada no envio."));
        setStatus(seComErro);
    }
    FDone.store(true);
    if (FOnEnd)
        FOnEnd();
}

TProgressoArquivo TEnviarPedido::progresso() const
{
    QMutexLocker lock(&FMsgLock);
    return FProgresso;
}

void TEnviarPedido::setProgresso(const TProgressoArquivo &p)
{
    QMutexLocker lock(&FMsgLock);
    FProgresso = p;
}

bool TEnviarPedido::servidorAlcancavel() const
{
    const auto [user, password] = sendCredentials();
    try {
        TDSConnFactory probe(user, password);
        return probe.isConnected();
    } catch (const std::exception &) {
        return false;
    }
}

void TEnviarPedido::attempt()
{
    const QString semConexao = QStringLiteral("Sem conexão! Aguardando nova tentativa.");

    // The order, read from the local database on this thread.
    std::unique_ptr<TPedido> pedido;
    try {
        if (FIsEncad)
            pedido = std::make_unique<TPedidoEncad>(FIdPedido);
        else
            pedido = std::make_unique<TPedido>(FIdPedido);
    } catch (const std::exception &e) {
        setLastMessage(QStringLiteral("Erro: ") + errorText(e));
        setStatus(seComErro);
        return;
    }
    FConfirmados.store(pedido->ItensConfirmados());

    // A failure with the server still answering is this order's own; otherwise the line is down.
    auto falha = [&](const QString &mensagem) {
        setStatus(servidorAlcancavel() ? seComErro : seSemConexao);
        setLastMessage(mensagem);
    };

    setStatus(seConectando);
    const auto [user, password] = sendCredentials();
    TDSConnFactory factory(user, password);
    setLastMessage(QStringLiteral("Conectando..."));
    TDBXConnection *conn = nullptr;
    try {
        conn = factory.getDBXConn();
    } catch (const std::exception &) {
        conn = nullptr;
    }
    if (!conn) {
        setStatus(seSemConexao);
        return;
    }
    TfrmServerMethodsClient proxy(conn, false);

    // A ping that fails (empty answer, or a connection that broke meanwhile) is a lost connection.
    QString pong;
    try {
        pong = proxy.Ping();
    } catch (const std::exception &) {
        pong.clear();
    }
    if (pong.isEmpty()) {
        setStatus(seSemConexao);
        setLastMessage(semConexao);
        return;
    }
    setStatus(seEnviando);

    if (pedido->IdRemoto() == 0) {
        // The key goes with the registration: if its answer is lost, or the number cannot be
        // stored here, the next attempt's registration finds the same order on the server.
        try {
            pedido->garantirChave();
            const int remoto = FIsEncad
                ? proxy.InserirEncadernacao(static_cast<const TPedidoEncad *>(pedido.get()))
                : proxy.InserirPedido(pedido.get());
            pedido->setIdRemoto(remoto);
            pedido->Save();
        } catch (const std::exception &e) {
            falha(QStringLiteral("Erro: ") + errorText(e));
            return;
        }
    }
    FIdRemoto.store(pedido->IdRemoto());

    const auto &itens = pedido->Itens();
    const int n = static_cast<int>(itens.size());
    auto caminho = [](const TItemPedido &item) {
        QString path = item.PathArq();
        if (!path.isEmpty() && !path.endsWith(u'/') && !path.endsWith(u'\\'))
            path += u'/';
        return path + item.NomeArq();
    };
    // The digest of the next file, and how many of its bytes the server already holds, are worked
    // out while the current one travels: the question goes on a second connection of this attempt,
    // so no round trip stands between two files. Only this attempt uploads this order's files, so
    // the answer still holds when that file's turn comes; a question that fails is asked again on
    // the main connection before the upload.
    auto proximoPendente = [&](int from) {
        for (int j = from; j < n; ++j)
            if (itens[j]->StatusItem() == StatusItem::Enviar)
                return j;
        return -1;
    };
    struct TAdiante
    {
        QString resumo;
        qint64 tamanho = -1;
        qint64 offset = -1; // -1: not asked
    };
    TDBXConnection perguntas(TDSConnFactory::params(user, password));
    bool perguntasProntas = false;
    try {
        perguntas.prepare();
        perguntasProntas = true;
    } catch (const std::exception &) {
        perguntasProntas = false; // every question goes on the main connection
    }
    TfrmServerMethodsClient proxyPerguntas(&perguntas, false);
    std::future<TAdiante> adiante;
    int resumoDe = -1;
    auto adiantar = [&](int j, bool perguntar) {
        resumoDe = j;
        if (j < 0)
            return;
        const TItemPedido &it = *itens[j];
        perguntar = perguntar && perguntasProntas;
        adiante = std::async(std::launch::async, [&, path = caminho(it), numero = it.Item(), nome = it.NomeArq(),
                                                  perguntar] {
            TAdiante a;
            a.tamanho = QFileInfo(path).size();
            a.resumo = sha256OfFile(path);
            if (perguntar && !a.resumo.isEmpty()) {
                try {
                    a.offset = proxyPerguntas.UploadOffset(FIdRemoto.load(), numero, nome, a.tamanho, a.resumo);
                } catch (const std::exception &) {
                    a.offset = -1;
                }
            }
            return a;
        });
    };
    adiantar(proximoPendente(0), false);
    // Bytes of the files still to go after the current one (time left for the whole order).
    std::vector<qint64> tamanhos(n, 0);
    qint64 depois = 0;
    for (int j = 0; j < n; ++j)
        if (itens[j]->StatusItem() == StatusItem::Enviar)
            depois += (tamanhos[j] = QFileInfo(caminho(*itens[j])).size());
    FRestantes.store(depois);

    bool recusado = false;
    bool foraDoHorario = false; // quiet hours began: the order waits for their end
    GravadorRecibos gravador;
    for (int k = 1; k <= n; ++k) {
        TItemPedido &item = *itens[k - 1];
        if (StopRequested()) {
            setStatus(seEmPausa);
            setLastMessage(QStringLiteral("O envio está em pausa."));
            break;
        }
        if (item.StatusItem() != StatusItem::Enviar)
            continue;
        depois -= tamanhos[k - 1];
        // The cap and the quiet hours are read again before every file: a change made while the
        // queue works takes effect here.
        const TRegimeEnvio regime = regimeEnvioAgora();
        if (!regime.permitido) {
            setStatus(seEmPausa);
            setLastMessage(textoAguardandoHorario(regime.retomada));
            foraDoHorario = true;
            break;
        }
        proxy.setSendLimit(regime.limiteBps);

        const QString path = caminho(item);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // The queue checked the files when it loaded; this one disappeared (or became
            // unreadable) since. The order stays in the queue; the next reload decides about it.
            setStatus(seComErro);
            setLastMessage(QStringLiteral("Erro: não foi possível abrir o arquivo ") + path +
                           QStringLiteral(" (") + file.errorString() + QStringLiteral(")."));
            return;
        }

        setLastMessage(QStringLiteral("Enviando imagem ") + QString::number(k) + QStringLiteral(" de ") +
                       QString::number(n));
        // No ping of its own before each file: the `UploadOffset` question below goes first on the
        // same connection, and a line that is down fails it as a lost connection.
        setStatus(seEnviando);
        const TAdiante pronto = resumoDe == k - 1 ? adiante.get() : TAdiante{sha256OfFile(path), -1, -1};
        const QString resumo = pronto.resumo;
        adiantar(proximoPendente(k), true);
        if (resumo.isEmpty()) {
            setStatus(seComErro);
            setLastMessage(QStringLiteral("Erro: não foi possível ler o arquivo ") + path + QStringLiteral("."));
            return;
        }
        const qint64 size = file.size();
        TProgressoArquivo prog{k, n, 0, size, 0, -1, depois + size, regime.limiteBps};
        QElapsedTimer relogio;
        relogio.start();
        qint64 inicio = 0;
        proxy.setTransferProgress([&](qint64 now, qint64) {
            prog.enviados = now;
            prog.restantesPedido = depois + (size - now);
            FRestantes.store(prog.restantesPedido);
            const double s = relogio.elapsed() / 1000.0;
            if (s > 0.05 && now > inicio) {
                prog.bytesPorSegundo = double(now - inicio) / s;
                FTaxa.store(prog.bytesPorSegundo);
                prog.segundosRestantes = int((size - now) / prog.bytesPorSegundo);
            }
            setProgresso(prog);
        });

        // Each try asks what the server holds, sends the rest and checks the receipt. A transfer
        // that breaks after the server took more of the file is a line that drops: the attempt
        // ends as a lost connection and the next one goes on from there. One that breaks with
        // nothing gained while the server answers is tried again at once, a few times; then the
        // order steps aside (seComErro).
        bool enviado = false;
        QString erro;
        qint64 offset = 0;
        for (int tentativa = 1; tentativa <= kTentativasPorArquivo && !enviado; ++tentativa) {
            bool antesDoEnvio = true; // no byte of this try has gone yet
            try {
                if (!conn->connected())
                    conn->open();
                offset = tentativa == 1 && pronto.offset >= 0 && pronto.tamanho == size
                             ? pronto.offset
                             : proxy.UploadOffset(FIdRemoto.load(), item.Item(), item.NomeArq(), size, resumo);
                antesDoEnvio = false;
                if (!file.seek(offset))
                    throw ELumivista(QStringLiteral("não foi possível ler o arquivo ") + path + QStringLiteral("."));
                inicio = offset;
                prog.enviados = offset;
                prog.restantesPedido = depois + (size - offset);
                FRestantes.store(prog.restantesPedido);
                relogio.restart();
                setProgresso(prog);
                QString recibo;
                LeituraComPortao leitura(file, [&gravador] { gravador.esperar(); });
                if (offset == size)
                    gravador.esperar(); // no bytes to hold back
                const bool aceito = proxy.UploadImage(FIdRemoto.load(), item.Item(), item.Tamanho(), item.NomeArq(),
                                                      leitura, size, offset, resumo, recibo);
                if (aceito && recibo == resumo) {
                    if (const qint64 ns = relogio.nsecsElapsed(); ns > 0 && size > offset)
                        FTaxa.store(double(size - offset) * 1e9 / double(ns)); // the whole file's rate
                    gravador.gravar(item.Pedido(), item.Item(), recibo);
                    FConfirmados.fetch_add(1);
                    enviado = true;
                } else if (aceito) {
                    // Kept under a digest that is not this file's: send it whole again.
                    erro = QStringLiteral("o laboratório não confirmou o conteúdo do arquivo ") + item.NomeArq();
                } else {
                    recusado = true; // the item stays "N"; ArquivosOk decides
                    break;
                }
            } catch (const std::exception &e) {
                erro = errorText(e);
                bool perdida = !servidorAlcancavel();
                if (!perdida) {
                    try {
                        perdida = proxy.UploadOffset(FIdRemoto.load(), item.Item(), item.NomeArq(), size, resumo) > offset;
                    } catch (const std::exception &) {
                        perdida = true;
                    }
                }
                if (perdida) {
                    setStatus(seSemConexao);
                    setLastMessage(antesDoEnvio ? semConexao : QStringLiteral("Erro: ") + erro);
                    return;
                }
            }
        }
        proxy.setTransferProgress({});
        setProgresso({});
        if (enviado)
            FRestantes.store(depois);
        if (!enviado && !recusado) {
            setStatus(seComErro);
            setLastMessage(QStringLiteral("Erro: ") + erro);
            return;
        }
        recusado = false;
    }

    // Every receipt is recorded before the order may be confirmed.
    if (const QString erro = gravador.concluir(); !erro.isEmpty()) {
        setStatus(seComErro);
        setLastMessage(QStringLiteral("Erro: ") + erro);
        return;
    }
    if (StopRequested() || foraDoHorario)
        return;

    try {
        if (!conn->connected() && !factory.isConnected())
            throw ELumivista(semConexao);
        if (proxy.ArquivosOk(FIdRemoto.load())) {
            pedido->updateStatus(StatusPedido::Enviado);
            setStatus(seConcluido);
        } else {
            pedido->updateStatus(StatusPedido::ErroArquivos);
            setStatus(seComErro);
            setLastMessage(QStringLiteral("Erro ao enviar o pedido ") + QString::number(FIdPedido));
        }
    } catch (const std::exception &e) {
        falha(QStringLiteral("Erro: ") + errorText(e));
    }
}
