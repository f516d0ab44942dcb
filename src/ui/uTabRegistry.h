#pragma once

#include <QString>
#include <functional>

class QWidget;
class TMyTabControl;

// The kinds of tab the main window opens, in this order.
enum class TTabType {
    ttMeusPedidos,   // orders on the server
    ttImprDigital,   // digital-print composer
    ttGrandesForm,   // large-format composer
    ttEncadern,      // binding composer
    ttPedidosLocais, // orders stored locally
};

struct TTabKindInfo
{
    QString title;    // the tab's title
    QString iconName; // base name of its icon ("_white"/"_black" is added per style)
    bool composer;    // composers receive their tab's tag to close it once the order is stored
};

const TTabKindInfo &tabKindInfo(TTabType kind);

// What a tab's window gets when the main window makes it.
struct TTabContext
{
    QWidget *owner = nullptr;      // the main window
    QString tag;                   // the tab's tag (composer kinds only; empty for the others)
    TMyTabControl *tabs = nullptr; // the strip: tabs->SendCloseTabSignal(tag) closes the tab
};

// Makes the window placed in a tab of one kind. The window is moved into the tab's page and freed
// when the tab closes. Answering nullptr opens no tab.
using TTabFactory = std::function<QWidget *(const TTabContext &)>;

// Each composer and tracking view registers its window here (see registerBuiltInTabs). A kind
// without a factory opens nothing.
void registerTabFactory(TTabType kind, TTabFactory factory);
void unregisterTabFactory(TTabType kind);
TTabFactory tabFactory(TTabType kind);

// Registers the windows that exist in this build; called once at start-up. Static libraries drop
// self-registering objects nobody references, so every window is listed in this function.
void registerBuiltInTabs();
