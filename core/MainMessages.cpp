/*
 * Holds the current receiver as a bare pointer, so a receiver must be taken out through
 * SetMainMessageReceiver before it is destroyed.
 */
#include "MainMessages.h"

#include "EventWait.h"

namespace {
MainMessageReceiver* g_receiver = nullptr;
}

MainMessageReceiver* SetMainMessageReceiver(MainMessageReceiver* r) {
  MainMessageReceiver* old = g_receiver;
  g_receiver = r;
  return old;
}

MainMessageReceiver* CurrentMainMessageReceiver() { return g_receiver; }

void SendMainMessage(int32_t code, int32_t lParam) {
  if (!g_receiver) return;
  g_receiver->WMUser(code, lParam);
  ewait::ProcessEvents();
}
