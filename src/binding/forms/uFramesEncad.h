#pragma once

#include "PictureLoader.h"

// The widgets of the binding form's files: a drop-down list that the option cascades fill
// (TComboLista), the personalisation frame (TframeArqEncad), the page frame (TframeLaminas), the
// album header (TframeLaminasAlbum), the page list that holds them (TListaLaminas), and the red
// glow that marks a missing choice.

#include "ChoiceList.h"
#include "EncEtapas.h"

#include <QComboBox>
#include <QFrame>
#include <QFutureWatcher>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <any>
#include <functional>
#include <vector>

// The red glow on a control (a missing choice). Queried by the tests through destacado().
void setDestaque(QWidget *w, bool ligado);
bool destacado(const QWidget *w);

// A combo box as a choice list: entries own copies of their records; setting the selection, by
// the user or by the program, runs onChange.
class TComboLista : public IChoiceList
{
public:
    explicit TComboLista(QComboBox *combo);
    ~TComboLista() override;
    TComboLista(const TComboLista &) = delete;
    TComboLista &operator=(const TComboLista &) = delete;

    int count() const override;
    QString text(int index) const override;
    const std::any *record(int index) const override;
    void clear() override;
    void addItem(const QString &text, std::any record) override;
    int itemIndex() const override;
    void setItemIndex(int index) override;
    bool isEnabled() const override;
    void setEnabled(bool enabled) override;

    QComboBox *combo() const { return FCombo; }
    std::function<void()> onChange;

    // The selected record as an optional copy.
    template <class T>
    std::optional<T> escolha() const
    {
        const T *r = selected<T>();
        return r ? std::optional<T>(*r) : std::nullopt;
    }

private:
    QComboBox *FCombo;
    std::vector<std::any> FRegistros;
    QMetaObject::Connection FLigacao;
};

// A picture frame's common part: the file taken and where its copy goes. The thumbnail is read on
// a worker thread; the frame holds a picture as soon as the file is taken.
class TQuadroImagem : public QFrame
{
    Q_OBJECT
public:
    QString Arquivo;     // full path of the picture given
    QString NomeSave;    // the copy's name without extension
    QString folderSave;  // sub-folder of the order folder
    int liSeqArquivo = 0;

    // Takes a file: probes its size (decoding it when the header says nothing) and starts loading
    // its thumbnail. A file that cannot be read raises ELumivista and leaves the frame as it was;
    // one whose picture turns out damaged, empty or too large while its thumbnail is decoded is
    // refused then, with a message, and the frame goes back to what it had (arquivoRecusado).
    void tomarArquivo(const QString &arquivo);
    bool temImagem() const { return FTemImagem; }
    // Empties the picture (a refused drop); Arquivo is kept.
    void esvaziarImagem();
    // The thumbnail shown, once loaded.
    const QImage &miniatura() const { return FMiniatura; }

signals:
    void miniaturaPronta();
    // A file taken was refused when its picture was decoded; the frame is as before it.
    void arquivoRecusado(const QString &arquivo);

protected:
    explicit TQuadroImagem(QWidget *parent) : QFrame(parent) {}
    virtual QLabel *visor() const = 0;
    virtual QLabel *dica() const = 0;
    virtual QSize caixaMiniatura() const = 0;

private:
    bool FTemImagem = false;
    QImage FMiniatura;
    QPointer<QFutureWatcher<PictureLoader::Picture>> FCarga;
};

// A personalisation frame, 127 by 117: click or drop a picture; no check.
class TframeArqEncad : public TQuadroImagem
{
    Q_OBJECT
public:
    TframeArqEncad(const TQuadroPers &quadro, QWidget *parent = nullptr);
    QLabel *lblFinalidade() const { return FFinalidade; }

protected:
    QLabel *visor() const override { return FImagem; }
    QLabel *dica() const override { return FDica; }
    QSize caixaMiniatura() const override { return QSize(121, 92); }
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QLabel *FImagem;
    QLabel *FDica;
    QLabel *FFinalidade;
};

// How a page frame checks a file before taking it (the page check window by default).
// It answers the file when taken; empty when refused, with the reason in `motivo` when one is
// given (otherwise the check shows its own messages).
using TConferidorLamina = std::function<QString(const QString &arquivo, int altura, int largura,
                                                int resolucao, int margem, QString *motivo)>;
void setConferidorLamina(TConferidorLamina conferidor); // empty: the page check window

// A page frame, 290 by 180: every file goes through the page check first.
class TframeLaminas : public TQuadroImagem
{
    Q_OBJECT
public:
    TframeLaminas(const TPaginaLamina &pagina, QWidget *parent = nullptr);

    int nrAlbum = 1;
    int altura = 0;
    int largura = 0;
    int resolucao = 0;
    int margem = 0;
    QString rotulo() const { return FRotulo->text(); }
    QLabel *lblTamanho() const { return FTamanho; }

    // A file chosen in the dialog: checked, taken when confirmed, else nothing changes.
    void escolherArquivo(const QString &arquivo);
    // A file dropped: checked; taken when confirmed, else the picture is emptied.
    void soltarArquivo(const QString &arquivo);
    // One of many files picked together: the same check as a file chosen in the dialog; true when
    // taken, else false with the reason in `motivo` (no message: the caller tells them all at once).
    bool receberArquivo(const QString &arquivo, QString &motivo);

protected:
    QLabel *visor() const override { return FVisor; }
    QLabel *dica() const override { return FDica; }
    QSize caixaMiniatura() const override { return QSize(280, 120); }
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QString conferir(const QString &arquivo, QString *motivo = nullptr) const;

    QLabel *FRotulo;
    QLabel *FTamanho;
    QLabel *FDica;
    QLabel *FVisor;
};

// An album header of the page list, 559 by 37.
class TframeLaminasAlbum : public QWidget
{
    Q_OBJECT
public:
    explicit TframeLaminasAlbum(const QString &titulo, QWidget *parent = nullptr);
    QString titulo() const { return FTitulo->text(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QLabel *FTitulo;
};

// The page list: album headers (each on a line of its own) and page frames flowing left to
// right; its height follows its last element.
class TListaLaminas : public QWidget
{
    Q_OBJECT
public:
    explicit TListaLaminas(QWidget *parent = nullptr);

    void adicionarCabecalho(const QString &titulo);
    TframeLaminas *adicionarLamina(const TPaginaLamina &pagina);
    void limpar(); // removes every frame and header
    const std::vector<TframeLaminas *> &laminas() const { return FLaminas; }
    std::vector<TframeLaminasAlbum *> cabecalhos() const;
    void arrumar(int largura);

private:
    std::vector<QWidget *> FItens;
    std::vector<TframeLaminas *> FLaminas;
};

// A scrolling row of personalisation frames.
class TLinhaQuadros : public QWidget
{
    Q_OBJECT
public:
    explicit TLinhaQuadros(QWidget *parent = nullptr);
    // Removes the frames and creates `quantidade` new ones for the row.
    void reconstruir(TLinhaPers linha, int quantidade);
    void limpar();
    const std::vector<TframeArqEncad *> &quadros() const { return FQuadros; }

private:
    QWidget *FConteudo;
    std::vector<TframeArqEncad *> FQuadros;
};
