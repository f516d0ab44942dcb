/*
 * Turns a binding order and its binding tree into ServerMarshal's marshalled JSON, with one object
 * per record, album, box and file. pedidoEncad starts a fresh Ids counter and passes it down
 * through encadernacao, album, estojo, laminas and the rec overloads. Each of these takes its own
 * id before writing the fields that hold nested objects, so ids come out depth first. A binding's
 * class is chosen from TipoEncadernacao and an album's by dynamic_cast, and that class decides
 * which fields are written. A missing optional record, album or box becomes JSON null and takes no
 * id.
 */
#include "EncMarshal.h"

#include "uEncadernacao.h"

#include <QJsonArray>

namespace ServerMarshal {

namespace {

// Qualifies a class name with its unit, e.g. "TRevestimento" gives "uEncadernacao.TRevestimento".
QString tipo(const char *classe)
{
    return QStringLiteral("uEncadernacao.") + QLatin1String(classe);
}

// Records hold only scalar fields, so each one takes exactly one id.
QJsonObject rec(const TTamanhoEncadernacao &t, Ids &ids)
{
    const int id = ids.take();
    return object(tipo("TTamanhoEncadernacao"), id,
                  {{"FIdTamanho", t.IdTamanho()},
                   {"FTam_Fechado", t.Tam_Fechado()},
                   {"FTam_Aberto", t.Tam_Aberto()},
                   {"FAltura", t.Altura()},
                   {"FLargura", t.Largura()},
                   {"FResolucao", t.Resolucao()},
                   {"FMgVertical", t.Mg_Vertical()},
                   {"FMgHorizontal", t.MgHorizontal()},
                   {"FClasse", t.Classe()},
                   {"FCusto", t.Custo()},
                   {"FTam_Imp", t.TamanhoImpressao()}});
}

QJsonObject rec(const TRevestimento &r, Ids &ids)
{
    const int id = ids.take();
    return object(tipo("TRevestimento"), id,
                  {{"FIdRev", r.IdRev()},
                   {"FDescricao", r.Descricao()},
                   {"FTipoCapa", r.TipoCapa()},
                   {"FTipoEstojo", r.TipoEstojo()},
                   {"FCusto", r.Custo()},
                   {"FTipoEstojoNBP", r.TipoEstojoNBP()}});
}

QJsonObject rec(const TTipoCapa &t, Ids &ids)
{
    const int id = ids.take();
    return object(tipo("TTipoCapa"), id,
                  {{"FIdTipoCapa", t.IdTipoCapa()},
                   {"FDescricao", t.Descricao()},
                   {"FArquivoPers", t.ArquivoPers()},
                   {"FCusto", t.Custo()}});
}

QJsonObject rec(const TTipoEstojo &t, Ids &ids)
{
    const int id = ids.take();
    return object(tipo("TTipoEstojo"), id,
                  {{"FIdTipoEstojo", t.IdTipoEstojo()},
                   {"FDescricao", t.Descricao()},
                   {"FArquivoPers", t.ArquivoPers()},
                   {"FCusto", t.Custo()}});
}

QJsonObject rec(const TOpcionaisCapa &o, Ids &ids)
{
    const int id = ids.take();
    return object(tipo("TOpcionaisCapa"), id,
                  {{"FOpcional", o.Opcional()},
                   {"FIdOpcional", o.IdOpcional()},
                   {"FDescricao", o.Descricao()},
                   {"FExigeTexto", o.ExigeTexto()},
                   {"FTiposCapa", o.TiposCapa()},
                   {"FQtdeArquivo", o.QtdeArquivo()},
                   {"FCusto", o.Custo()}});
}

QJsonObject rec(const TOpcionaisEstojo &o, Ids &ids)
{
    const int id = ids.take();
    return object(tipo("TOpcionaisEstojo"), id,
                  {{"FOpcional", o.Opcional()},
                   {"FIdOpcional", o.IdOpcional()},
                   {"FDescricao", o.Descricao()},
                   {"FExigeTexto", o.ExigeTexto()},
                   {"FTiposEstojo", o.TiposEstojo()},
                   {"FCusto", o.Custo()}});
}

QJsonObject rec(const TOpcionaisNembrano &o, Ids &ids)
{
    const int id = ids.take();
    return object(tipo("TOpcionaisNembrano"), id,
                  {{"FOpcional", o.Opcional()},
                   {"FIdOpcional", o.IdOpcional()},
                   {"FDescricao", o.Descricao()},
                   {"FQtdeArquivo", o.QtdeArquivo()},
                   {"FCusto", o.Custo()},
                   {"FTam_Imp", o.Tam_Impressao()},
                   {"FClasse", o.Classe()},
                   {"FTipoPedido", o.TipoPedido()}});
}

// An absent record is written as null and takes no id, so each missing record moves every later id
// down by one.
template <class T>
QJsonValue rec(const std::optional<T> &r, Ids &ids)
{
    return r ? QJsonValue(rec(*r, ids)) : QJsonValue(QJsonValue::Null);
}

// One TLamina object per file, with ids taken in the vector's order; an empty vector gives an
// empty array and takes no id.
QJsonArray laminas(const std::vector<TLamina> &ls, Ids &ids)
{
    QJsonArray out;
    for (const TLamina &l : ls) {
        const int id = ids.take();
        out.append(object(tipo("TLamina"), id,
                          {{"FArquivo", l.Arquivo()},
                           {"FFinalidade", l.Finalidade()},
                           {"FFolderSave", l.FolderSave()},
                           {"FNomeArqSave", l.NomeArqSave()},
                           {"FSeq_Arq", l.SequenciaArquivo()}}));
    }
    return out;
}

// Adds one field after the ones already written (the ids follow the call order).
struct Campos
{
    QJsonObject f;
    // Returns itself so that plain fields can be chained on one line; a field holding nested
    // objects gets a statement of its own, so its ids are taken in line order.
    Campos &operator()(const char *name, const QJsonValue &v)
    {
        f.insert(QLatin1String(name), v);
        return *this;
    }
};

// The album takes its id before its files and records, e.g. an album with id 5, two files and a
// TipoCapa gets files 6 and 7 and the TipoCapa record 8.
QJsonValue album(const TAlbum *a, Ids &ids)
{
    if (!a)
        return QJsonValue::Null;
    const int id = ids.take();
    Campos c;
    c("FIdAlbum", a->IdAlbum())("FTipo", a->Tipo())("FPathArquivos", a->PathArquivos());
    c("FLaminas", laminas(a->Laminas(), ids));
    // TAlbumTradicional is tried first; each subclass adds its own records after the common
    // fields.
    if (auto *t = dynamic_cast<const TAlbumTradicional *>(a)) {
        c("FTipoCapa", rec(t->TipoCapa(), ids));
        c("FTamanho", rec(t->Tamanho(), ids));
        c("FQtdeLaminas", rec(t->QtdeLaminas(), ids));
        c("FRevestimento", rec(t->Revestimento(), ids));
        c("FLaminacao", rec(t->Laminacao(), ids));
        c("FDorso", rec(t->Dorso(), ids));
        c("FCantoneira", rec(t->Cantoneira(), ids));
        c("FCorteLateral", rec(t->CorteLateral(), ids));
        c("FCliche", rec(t->Cliche(), ids));
        c("FTextoCliche", t->TextoCliche());
        c("FLaminacaoPers", rec(t->LaminacaoPers(), ids));
        c("FAcabImpressao", rec(t->AcabImpressao(), ids));
        c("FRelevo", rec(t->Relevo(), ids));
        c("FEspuma", rec(t->Espuma(), ids));
        c("FRevAlbumMae", rec(t->RevAlbumMae(), ids));
        return object(tipo("TAlbumTradicional"), id, c.f);
    }
    if (auto *n = dynamic_cast<const TAlbumNembrano *>(a)) {
        c("FTamanho", rec(n->Tamanho(), ids));
        c("FPerCapa", rec(n->PersCapa(), ids));
        c("FQtdeFotos", rec(n->QtdeFotos(), ids));
        c("FRevestimento", rec(n->Revestimento(), ids));
        c("FPersEstjo", rec(n->PersEstjo(), ids));
        return object(tipo("TAlbumNembrano"), id, c.f);
    }
    // Otherwise the album is written as TAlbumNembranoPrime, whose Estojo() goes under the field
    // name "FPersEstjo", the same name the Nembrano uses for PersEstjo().
    auto *p = dynamic_cast<const TAlbumNembranoPrime *>(a);
    c("FTamanho", rec(p->Tamanho(), ids));
    c("FQtdeFotos", rec(p->QtdeFotos(), ids));
    c("FPersEstjo", rec(p->Estojo(), ids));
    c("FRevestimento", rec(p->Revestimento(), ids));
    return object(tipo("TAlbumNembranoPrime"), id, c.f);
}

QJsonValue estojo(const TEstojo *e, Ids &ids)
{
    if (!e)
        return QJsonValue::Null;
    const int id = ids.take();
    Campos c;
    c("FidEstojo", e->IdEstojo());
    c("FTipoEstojo", rec(e->TipoEstojo(), ids));
    c("FTamanho", rec(e->Tamanho(), ids));
    c("FRevestimento", rec(e->Revestimento(), ids));
    c("FAlca", rec(e->Alca(), ids));
    c("FFecho", rec(e->Fecho(), ids));
    c("FPe", rec(e->Pe(), ids));
    c("FLaminicao", rec(e->Laminicao(), ids));
    c("FGravacao", rec(e->Gravacao(), ids));
    c("FTextoGravacao", e->TextoGravacao());
    c("FCanto", rec(e->Canto(), ids));
    // The box's files are written last, so their ids come after every record of the box.
    c("FArquivosPers", laminas(e->ArquivosPers(), ids));
    return object(tipo("TEstojo"), id, c.f);
}

// Maps the binding kind to its class name; a value outside these six gives the base class
// "TEncadernacao".
const char *classeDe(TTipoEcadernacao t)
{
    switch (t) {
    case teTradicional:
        return "TEncadernacaoTradicional";
    case teDupla:
        return "TEncadernacaoDupla";
    case teNembrano:
        return "TEncadernacaoNembrano";
    case teOnlyEstojo:
        return "TEncadernacaoEstojo";
    case teOnlyAlbum:
        return "TEncadernacaoAlbum";
    case teNembranoPrime:
        return "TEncadernacaoNembranoPrime";
    }
    return "TEncadernacao";
}

} // namespace

QJsonValue encadernacao(const TEncadernacao *e, Ids &ids)
{
    if (!e)
        return QJsonValue::Null;
    // The binding's id is taken before its albums and box, which number theirs after it.
    const int id = ids.take();
    Campos c;
    c("FIDEncad", e->ID())("FTipo", e->Tipo())("FPathArquivos", e->PathArquivos());
    c("FNome", e->Nome())("FFone", e->Fone())("FObs", e->Obs())("FMae", e->Mae());
    c("FFicha", e->Ficha())("FPedido", e->Pedido());
    // The kind alone decides which static_cast is used; teDupla shares the traditional path.
    switch (e->TipoEncadernacao()) {
    case teTradicional:
    case teDupla: {
        auto *t = static_cast<const TEncadernacaoTradicional *>(e);
        c("FAlbum", album(t->Album(), ids));
        c("FEstojo", estojo(t->Estojo(), ids));
        // The second album is written after the box, so its ids follow the box's: a box taking ids
        // 10 to 14 puts FAlbum2 at 15.
        if (auto *d = dynamic_cast<const TEncadernacaoDupla *>(e))
            c("FAlbum2", album(d->Album2(), ids));
        break;
    }
    case teNembrano:
        c("FAlbum", album(static_cast<const TEncadernacaoNembrano *>(e)->Album(), ids));
        break;
    case teNembranoPrime:
        c("FAlbum", album(static_cast<const TEncadernacaoNembranoPrime *>(e)->Album(), ids));
        break;
    case teOnlyAlbum:
        c("FAlbum", album(static_cast<const TEncadernacaoAlbum *>(e)->Album(), ids));
        break;
    case teOnlyEstojo:
        c("FEstojo", estojo(static_cast<const TEncadernacaoEstojo *>(e)->Estojo(), ids));
        break;
    }
    return object(tipo(classeDe(e->TipoEncadernacao())), id, c.f);
}

QJsonValue pedidoEncad(const TPedidoEncad *p)
{
    if (!p)
        return QJsonValue::Null;
    // Each order gets a fresh counter: with three items the order is 1, the items are 2 to 4 and
    // the binding is 5.
    Ids ids;
    const int id = ids.take();
    // The order's id is taken before pedidoFields numbers the items, and FEncad is written
    // afterwards, so the binding is numbered after the last item.
    QJsonObject fields = pedidoFields(*p, ids);
    fields.insert(QStringLiteral("FEncad"), encadernacao(p->Encad(), ids));
    return object(QStringLiteral("uTypes.TPedidoEncad"), id, fields);
}

} // namespace ServerMarshal
