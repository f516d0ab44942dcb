#pragma once

#include <QString>
#include <functional>

class QWidget;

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

// What a tab's window may ask of the strip that holds it. The main window's strip implements it;
// the windows in tabs see only this, never the main window itself.
class TTabHost
{
public:
    virtual ~TTabHost() = default;
    // Marks the tab with that tag for closing; it closes a moment later, outside the event in
    // which this was called. An unknown tag does nothing.
    virtual void SendCloseTabSignal(const QString &tag) = 0;
    // Opens a further tab with that title and icon, selects it and moves the window into it; the
    // tab frees the window when it closes.
    virtual void openFormTab(const QString &title, const QString &iconName, QWidget *form) = 0;
};

// What a tab's window gets when the main window makes it.
struct TTabContext
{
    QWidget *owner = nullptr;  // the main window, as the parent of dialogs
    QString tag;               // the tab's tag (composer kinds only; empty for the others)
    TTabHost *tabs = nullptr;  // the strip: tabs->SendCloseTabSignal(tag) closes the tab
    // Composers call it with true when they close, so the buttons that open another composer or
    // the configuration are usable again. Empty outside a main window.
    std::function<void(bool)> setComposerButtonsEnabled;
};

// Makes the window placed in a tab of one kind. The window is moved into the tab's page and freed
// when the tab closes. Answering nullptr opens no tab.
using TTabFactory = std::function<QWidget *(const TTabContext &)>;

// Each composer and tracking view registers its window here (the main window's room lists them in
// registerBuiltInTabs, uBuiltInTabs.h). A kind without a factory opens nothing.
void registerTabFactory(TTabType kind, TTabFactory factory);
void unregisterTabFactory(TTabType kind);
TTabFactory tabFactory(TTabType kind);
