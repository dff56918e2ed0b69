// Messages to the main window: five codes, delivered synchronously to the one
// registered receiver (the main window), then one pass of the event loop so
// the change is painted at once. Usable from code without a window.
#pragma once

#include <cstdint>

enum MainMessageCode : int32_t {
  MsgShowLoadPanel = 1025,  // argument 0..4: the loading text
  MsgHideLoadPanel = 1026,
  MsgGribLabelOn = 1027,         // allow the GRIB label refresh
  MsgGribLabelOff = 1028,        // stop it
  MsgOwnPositionUpdated = 1029,  // a new own position: run the AIS proximity check
};

class MainMessageReceiver {
 public:
  virtual ~MainMessageReceiver() = default;
  // Called for every code sent; unknown codes are the receiver's to ignore.
  virtual void WMUser(int32_t code, int32_t lParam) = 0;
};

// Installs r (not owned; nullptr removes it) and returns the previous one.
MainMessageReceiver* SetMainMessageReceiver(MainMessageReceiver* r);
MainMessageReceiver* CurrentMainMessageReceiver();

// Delivers the message to the receiver and waits until it is handled, then
// lets the event loop run once. Without a receiver nothing happens.
void SendMainMessage(int32_t code, int32_t lParam = 0);

// Keeps a receiver registered for a scope; restores the previous one after.
class ScopedMainMessageReceiver {
 public:
  explicit ScopedMainMessageReceiver(MainMessageReceiver* r) : r_(r), previous_(SetMainMessageReceiver(r)) {}
  ~ScopedMainMessageReceiver() {
    if (CurrentMainMessageReceiver() == r_) SetMainMessageReceiver(previous_);
  }
  ScopedMainMessageReceiver(const ScopedMainMessageReceiver&) = delete;
  ScopedMainMessageReceiver& operator=(const ScopedMainMessageReceiver&) = delete;

 private:
  MainMessageReceiver* r_;
  MainMessageReceiver* previous_;
};
