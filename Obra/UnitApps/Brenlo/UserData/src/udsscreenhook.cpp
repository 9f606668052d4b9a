// The installed screen hook; see udsscreenhook.h.
#include "userdata/udsscreenhook.h"

#include <atomic>

namespace {
std::atomic<UdsScreenHook*> g_hook{nullptr};
}

UdsScreenHook* UdsSetScreenHook(UdsScreenHook* hook) { return g_hook.exchange(hook); }
UdsScreenHook* UdsGetScreenHook() { return g_hook.load(); }
