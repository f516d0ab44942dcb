#pragma once

// The four binding sheets: the traditional sheet (traditional, album-only and box-only bindings),
// the Nembrano and Nembrano Prime sheets, and the double sheet on two pages. Each fills its page
// layouts from the binding and the customer data (code, name, seller) and renders them with
// TTemplateForm. The customer data is the active session's unless one is given.

#include "uEncadernacao.h"
#include "TDadosCliente.h"
#include "uTemplateForm.h"

#include <QImage>
#include <memory>

// The customer data of the active session (empty when there is none).
TDadosCliente dadosClienteDaSessao();

class TfTemplateTD
{
public:
    // A traditional, album-only or box-only binding (not owned).
    explicit TfTemplateTD(const TEncadernacao *encad);
    void fill(const TDadosCliente &cliente = dadosClienteDaSessao());
    QImage getBitmap() const { return FTemplate.getBitmap(); }
    const TLayoutFicha &layout() const { return FLayout; }

private:
    const TEncadernacao *FEncad;
    TLayoutFicha FLayout;
    TTemplateForm FTemplate{&FLayout};
};

// The Nembrano sheet (prime false) and the Nembrano Prime sheet (prime true).
class TfTemplateNE
{
public:
    explicit TfTemplateNE(const TEncadernacao *encad);
    void fill(const TDadosCliente &cliente = dadosClienteDaSessao());
    QImage getBitmap() const { return FTemplate.getBitmap(); }
    const TLayoutFicha &layout() const { return FLayout; }

private:
    const TEncadernacao *FEncad;
    TLayoutFicha FLayout;
    TTemplateForm FTemplate{&FLayout};
};
using TfTemplateNP = TfTemplateNE;

class TfTemplateDP
{
public:
    explicit TfTemplateDP(const TEncadernacaoDupla *encad);
    void fill(const TDadosCliente &cliente = dadosClienteDaSessao());
    // Page 1 or 2; a null picture for any other page.
    QImage getBitmap(int pagina) const;
    const TLayoutFicha &layout(int pagina) const { return pagina == 2 ? FLayout2 : FLayout1; }

private:
    const TEncadernacaoDupla *FEncad;
    TLayoutFicha FLayout1;
    TLayoutFicha FLayout2;
    TTemplateForm FTemplate1{&FLayout1};
    TTemplateForm FTemplate2{&FLayout2};
};

// Draws page `pagina` of a binding's sheet in the layout given, with the customer data given.
QImage desenharFicha(const TEncadernacao &encad, TModeloFicha modelo, int pagina,
                     const TDadosCliente &cliente);
// Installs the sheets as the bindings' GerarFicha drawing (start-up; tests that draw sheets).
void instalarFichas();
