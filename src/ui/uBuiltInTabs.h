#pragma once

// Registers the windows that exist in this build with the tab registry (uTabRegistry.h); called
// once at start-up. Static libraries drop self-registering objects nobody references, so every
// window is listed in this function.
void registerBuiltInTabs();
