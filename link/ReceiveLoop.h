// The logic of the receive window: received text kept as lines, every
// complete line classified and dispatched once, the waypoint and route lists,
// the end-of-transfer detection, the building of the routes and the storing
// into the project's stores. Plain C++ (no Qt); it never prompts from a tick.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "link/LineBuffer.h"

// The texts of the position panel (Windows-1252 bytes).
struct ReceiveDisplay {
  std::string Lat, NS, Lon, EW, Course, Speed;
};

class ReceiveLoop {
 public:
  static constexpr int32_t kMaxLines = 850;

  ReceiveLoop() { Reset(); }

  LineBuffer Buffer;
  int32_t LastParsedLine = 1;
  // TabListBox1: waypoint transfer texts with TABs, sorted.
  std::set<std::string> Waypoints;
  // tmpRouteTabListBox: every different RTE sentence, sorted.
  std::set<std::string> RteSentences;
  // TabListBox2: route transfer texts with TABs, sorted.
  std::vector<std::string> Routes;
  bool Received = false;
  // End-of-transfer detection.
  int32_t StableCounter = 0;
  size_t LastWaypointCount = 0;
  size_t LastRteCount = 0;
  int32_t Timer2Tag = 0;
  bool Timer2On = true;
  ReceiveDisplay Display;
  std::string StatusText;  // panel 2

  // After the buffer reset: the handled lines are gone, the port stays open
  // and the unfinished line is kept (the window shows what is left).
  std::function<void()> OnBufferTrimmed;

  // A received cluster; a blank one after a complete line is dropped.
  bool Receive(const std::string& cluster) { return Buffer.AppendCluster(cluster); }
  // One tick of Timer1: every complete line not handled yet. The number of
  // lines handled; 0 when a tick still runs.
  int32_t Tick();
  void HandleLine(int32_t index, int32_t lineCount, const std::string& line);
  // One tick of Timer2 (the timer is off during it). True when the transfer
  // has ended: the caller goes off line, builds the routes and shows the
  // first waypoint.
  bool EndOfTransferTick();
  // Merges the kept RTE sentences into the route list, then clears them.
  void BuildRoutes();
  void ResetBuffer(const std::string& note);
  void Reset();
  bool Busy() const { return running_; }

 private:
  void OnWPL(const std::string& line);
  void OnRTE(const std::string& line);
  void OnPosition(int32_t kind, const std::string& line);
  void OnNavigation(int32_t kind, const std::string& line);
  void SetStatus(int32_t kind, const std::string& line);
  bool running_ = false;
};

// The lines shown of a route transfer text: items 3-7, 9-13, ... (the five
// names of each group of six).
std::vector<std::string> RouteWaypointNames(const std::string& routeText);
// The route id of a route transfer text (its first item).
std::string RouteIdOf(const std::string& routeText);

// The project side of storing, set by the shell (tests set their own).
struct ReceiveProjectOps {
  // Creates a project; true when one is open afterwards.
  std::function<bool()> NewProject;
  // Saves the project with its waypoints and routes; true on success.
  std::function<bool()> SaveProject;
  // Shows "project : " + file name in the main window.
  std::function<void(const std::string&)> ShowProject;
};
extern ReceiveProjectOps ReceiveProject;

// The store command. False when nothing was stored (nothing received, no
// project); the data are merged into CurrentWaypoints and CurrentRoutes and,
// after the confirmation, saved (received then becomes false).
bool StoreReceived(const std::set<std::string>& waypoints, const std::vector<std::string>& routes,
                   bool& received);
// Merging alone (no prompt, no save).
void MergeReceived(const std::set<std::string>& waypoints, const std::vector<std::string>& routes);
