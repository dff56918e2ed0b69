// The logic of the receive window: received text kept as lines, every
// complete line classified and dispatched once, the waypoint and route lists,
// the end-of-transfer detection, the building of the routes and the storing
// into the project's stores. Plain C++ (no Qt); it never prompts from a tick.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/RecordRules.h"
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
  // Every RTE sentence in the order received, repeats too, until the routes
  // are built: it tells the transfers apart.
  std::vector<std::string> RteOrder;
  static constexpr size_t kMaxRteOrder = 20000;
  // TabListBox2: route transfer texts with TABs, sorted.
  std::vector<std::string> Routes;
  bool Received = false;
  // The window's own link state (the GPS link's flags stay untouched): in
  // test mode the lines are logged while the link has data.
  bool LinkHasData = false;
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
  // Builds the routes of the kept RTE sentences, then clears them. A route's
  // sentences are grouped into transfers (one count, each number once; a
  // repeated number or another count opens the next transfer); the newest
  // complete transfer replaces the list's text of its id. With none complete
  // the earlier text stays and one message is shown.
  void BuildRoutes();
  void ResetBuffer(const std::string& note);
  void Reset();
  bool Busy() const { return running_; }

 private:
  struct HandlerRec {
    int32_t Kind;
    void (ReceiveLoop::*Handle)(int32_t kind, const std::string& line);
  };
  static const HandlerRec kHandlers[];

  void OnWPL(int32_t kind, const std::string& line);
  void OnRTE(int32_t kind, const std::string& line);
  void OnVTG(int32_t kind, const std::string& line);
  void OnGGA(int32_t kind, const std::string& line);
  void OnRMC(int32_t kind, const std::string& line);
  void OnGLL(int32_t kind, const std::string& line);
  void OnRMB(int32_t kind, const std::string& line);
  void OnBWC(int32_t kind, const std::string& line);
  void OnZTG(int32_t kind, const std::string& line);
  void OnZDA(int32_t kind, const std::string& line);
  void OnXTE(int32_t kind, const std::string& line);
  void ShowPosition(const std::string& lat, char ns, const std::string& lon, char ew);
  void SetStatus(int32_t kind, const std::string& line);
  bool running_ = false;
};

// The lines shown of a route transfer text: items 3-7, 9-13, ... (the five
// names of each group of six).
std::vector<std::string> RouteWaypointNames(const std::string& routeText);
// The route id of a route transfer text (its first item).
std::string RouteIdOf(const std::string& routeText);
// Route ids compared by value: ids of digits only are equal numbers ("1" and
// "01"), others equal texts.
bool SameRouteId(const std::string& a, const std::string& b);

// A received field made safe for the transfer texts: "@" (their separator),
// TAB and control characters become "-". Names are kept otherwise: the
// stored rule normalises them once, at store.
std::string CleanReceivedField(const std::string& text);

// The points of a route that come back from a GPS of this type: what the
// upload sends of it, at most MaxRoutePoints (the receive's limit).
size_t RoutePointsHeld(int32_t deviceType);

// The project side of storing. An empty hook uses the project's own routine
// (NewProject, SaveProject(true)); tests set their own.
struct ReceiveProjectOps {
  // Creates a project; true when one is open afterwards.
  std::function<bool()> NewProject;
  // Saves the project with its waypoints and routes; true on success.
  std::function<bool()> SaveProject;
  // Shows "project : " + file name in the main window (the project's own
  // routine shows it itself).
  std::function<void(const std::string&)> ShowProject;
};
extern ReceiveProjectOps ReceiveProject;

// The store command. False when nothing was stored (nothing received, no
// project); the data are merged into CurrentWaypoints and CurrentRoutes and,
// after the confirmation, saved. Received then becomes false, unless the
// stored rule refused a waypoint: that one is said so and stays unstored.
bool StoreReceived(const std::set<std::string>& waypoints, const std::vector<std::string>& routes, bool& received);
// Merging alone (no prompt, no save). A received route whose points are a
// stored route's, as far as the GPS holds them, is that route and changes
// nothing; another replaces the points of the route the upload of this run
// sent under its number (RouteSentAs; gone from the store, it is added under
// a number of its own), else of the route of its name, or is added. Each
// waypoint goes through the stored
// rule and the point match (PointMatch): it is the stored point at its place
// under its name (or one its name gives), or a new point under a number that
// no point and no route names; no stored point is moved. Routes refer to the
// points the match took. Returns the waypoints the rule refused; renamed
// gets "received -> stored" of the points added under another name.
rules::RefusedRecords MergeReceived(const std::set<std::string>& waypoints, const std::vector<std::string>& routes,
                                    std::vector<std::string>* renamed = nullptr);
