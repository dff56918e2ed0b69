/*
 * Keeps the chart window's route tree and its active route in step with CurrentRoutes.
 * FillRouteNodes rebuilds the tree and AddRouteNode files each named route under year and month; a
 * day node carries the route's Id, which RouteOfNode looks up afresh at each use. A choice in the
 * tree is handled by TreeNodeSelected, which sets the active route through SetActiveRouteNode, and
 * that also informs the GPS window. RoutesChangedRefresh rebuilds the tree and then picks a first
 * route, keeps the active one or drops it. Signals are blocked while code fills the tree or moves
 * its current node, so those steps do not count as a user's choice.
 */
#include "charts/MapRouteTree.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "charts/ChartImage.h"
#include "charts/MapCalc.h"
#include "charts/MapCatalogue.h"
#include "charts/MapCommands.h"
#include "charts/MapMouse.h"
#include "charts/MapProperties.h"
#include "charts/MapRoutes.h"
#include "charts/MapSet.h"
#include "charts/MapTools.h"
#include "charts/SubFrameProperties.h"
#include "charts/heading.h"
#include "charts/map.h"
#include "core/Clock.h"
#include "core/Datalib.h"
#include "core/DateTime.h"
#include "core/Dynrec.h"
#include "core/MainMessages.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/Project.h"
#include "core/ProjectRec.h"
#include "core/System.h"
#include "core/TextFile.h"
#include "core/UserPrompt.h"
#include "core/dd_ais.h"
#include "core/dd_polar.h"
#include "core/dd_route.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "grib/GRIB_Pos_details.h"
#include "grib/GRIBdetails.h"
#include "grib/GribLoad.h"
#include "grib/GribLoadForm.h"
#include "grib/dd_grib.h"
#include "link/AISDetails.h"
#include "link/AISForm.h"
#include "link/Position.h"
#include "plot/plot.h"
#include "records/routedetails.h"
#include "records/sailplan.h"
#include "records/trackdetails.h"
#include "records/waypoint.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"
#include "ui/Tablist.h"
#include "ui/Waitfrm.h"
#include "ui/waitcursor.h"

// Relies on the siblings being in order already, as the scan stops at the first one the text goes
// before. With 2021 and 2019 present, 2020 passes 2021, stops at 2019 and gets place 1.
int RouteNodePlace(int count, const std::function<QTreeWidgetItem*(int)>& at, const std::string& text) {
  int i = 0;
  while (i < count && TreeView1Compare(text, FromQ(at(i)->text(0))) >= 0) ++i;
  return i;
}

void TMapForm::AddRouteNode(TRouteRec* route, const std::string& name) {
  int y = 0, m = 0, d = 0;
  dt::DecodeDate(route->When, y, m, d);
  const std::string year = num::FormatInt(y), month = num::FormatInt(m);
  // The day number must come first: it is the word TreeView1Compare sorts by.
  const std::string day = num::FormatInt(d) + " " + name;
  // Looking up a new key creates a null entry, and the reference lets the new node be stored
  // straight into it.
  QTreeWidgetItem*& yearNode = treeNodes_[year];
  if (!yearNode) {
    yearNode = new QTreeWidgetItem(QStringList{ToQ(year)});
    TreeView1->insertTopLevelItem(
        RouteNodePlace(
            TreeView1->topLevelItemCount(), [this](int i) { return TreeView1->topLevelItem(i); }, year),
        yearNode);
  }
  // The year is part of the key, so that month 3 of 2020 and month 3 of 2021 get separate nodes.
  QTreeWidgetItem*& monthNode = treeNodes_[year + "\t" + month];
  if (!monthNode) {
    monthNode = new QTreeWidgetItem(QStringList{ToQ(month)});
    QTreeWidgetItem* parent = yearNode;
    parent->insertChild(RouteNodePlace(
                            parent->childCount(), [parent](int i) { return parent->child(i); }, month),
                        monthNode);
  }
  // Every route its node, though two of one name and day share its text.
  auto* dayNode = new QTreeWidgetItem(QStringList{ToQ(day)});
  // By Id: the store may be replaced or renumbered while the tree shows it.
  dayNode->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<qulonglong>(route->Id)));
  // Days of equal number keep the order in which they were added, which from FillRouteNodes is
  // oldest first.
  QTreeWidgetItem* parent = monthNode;
  parent->insertChild(RouteNodePlace(
                          parent->childCount(), [parent](int i) { return parent->child(i); }, day),
                      dayNode);
}

// Returns whether at least one route got a node; routes without a name get none.
bool TMapForm::FillRouteNodes() {
  {
    QSignalBlocker block(TreeView1);
    TreeView1->clear();
  }
  // Clearing the tree deleted the nodes this map points to, so it must be emptied before
  // AddRouteNode looks anything up.
  treeNodes_.clear();
  if (!CurrentRoutes) return false;
  TreeView1->setAutoExpandDelay(-1);
  Label17->setText(ToQ("Routes:" + num::FormatInt(CurrentRoutes->Count)));
  bool added = false;
  for (TRouteRec* r = CurrentRoutes->Oldest; r; r = r->Newer)
    if (!r->Name.empty()) {
      QSignalBlocker block(TreeView1);
      AddRouteNode(r, r->Name);
      added = true;
    }
  return added;
}

// Given a route, finds the node whose Id leads back to that very object; given null, the first
// node in tree order that leads to a route. Year and month nodes carry no Id and are passed over.
QTreeWidgetItem* TMapForm::RouteNode(const TRouteRec* route) const {
  for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
    const QVariant id = (*it)->data(0, Qt::UserRole);
    if (!id.isValid()) continue;
    if (route ? id.toULongLong() == route->Id && RouteOfNode(*it) == route : RouteOfNode(*it) != nullptr) return *it;
  }
  return nullptr;
}

// Only moves the display. A caller that wants the route to become active calls TreeNodeSelected as
// well, as FillRouteTree does.
void TMapForm::ShowRouteNode(QTreeWidgetItem* node) {
  TreeView1->collapseAll();
  {
    QSignalBlocker block(TreeView1);
    TreeView1->setCurrentItem(node);
  }
  TreeView1->setFocus();
}

TRouteRec* TMapForm::FillRouteTree(TRouteRec* route) {
  const bool added = FillRouteNodes();
  if (!CurrentRoutes) return nullptr;
  QTreeWidgetItem* select = RouteNode(route);
  // Null was asked for and no route has a name, so there is nothing to make active.
  if (!route && !added) return nullptr;
  // A route without a node, such as one with no name, is returned as it came, and the active route
  // is left unchanged.
  if (!select) return route;
  ShowRouteNode(select);
  TreeNodeSelected(select);
  return RouteOfNode(select);
}

void TMapForm::RoutesChangedRefresh() {
  // Without an active route the tree's first node becomes it, unless the
  // navigator's route was deleted or cleared: then none stays active.
  if (ActiveRouteId == 0 && !activeRouteDropped_) {
    FillRouteTree(nullptr);
    return;
  }
  FillRouteNodes();
  TRouteRec* active = ActiveRoute();
  if (!active) {
    // Marks the route as dropped, so the next refresh, finding Id 0, does not make the first node
    // active.
    DropActiveRoute();
    TreeView1->setToolTip(QStringLiteral("Use right mouse button for details"));
    return;
  }
  // Still there: shown again (under its name now), and the GPS window keeps
  // following it.
  ActiveRouteRenamed();
  if (CurrentMap.NavState.GpsWindowOpen == 1 && PositionForm) PositionForm->ActiveRouteRenamed();
  if (QTreeWidgetItem* node = RouteNode(active)) ShowRouteNode(node);
  ShowRouteHint(*active);
  // ActiveRouteRenamed updates only name and number, so the from-to text is renewed here.
  Edit7->setText(ToQ(CurrentRoutes->FromToText(active, 2)));
}

// Gives null for no item, for a year or month node, and for a route that has left the store.
TRouteRec* TMapForm::RouteOfNode(QTreeWidgetItem* item) const {
  const QVariant id = item ? item->data(0, Qt::UserRole) : QVariant();
  return id.isValid() && CurrentRoutes ? CurrentRoutes->FindById(id.toULongLong()) : nullptr;
}

TRouteRec* TMapForm::ActiveRoute() const {
  return CurrentRoutes && ActiveRouteId != 0 ? CurrentRoutes->FindById(ActiveRouteId) : nullptr;
}

void TMapForm::SetActiveRoute(const std::string& name) {
  SetActiveRouteNode(name.empty() || !CurrentRoutes ? nullptr : CurrentRoutes->FindByName(name));
}

void TMapForm::SetActiveRouteNode(const TRouteRec* r) {
  // Only setting a route lifts the mark. Clearing with null leaves it alone, so DropActiveRoute
  // can set it afterwards.
  if (r) activeRouteDropped_ = false;
  ActiveRouteId = r ? r->Id : 0;
  ActiveRouteName = r ? r->Name : std::string();
  activeRouteNumber_ = r ? r->Number : 0;
  activeRouteFile_ = r && CurrentRoutes ? CurrentRoutes->FileName : std::string();
  Edit7->setText(r && CurrentRoutes ? ToQ(CurrentRoutes->FromToText(r, 2)) : QString());
  if (CurrentMap.NavState.GpsWindowOpen == 1 && PositionForm) PositionForm->SetActiveRouteNode(r);
}

void TMapForm::DropActiveRoute() {
  SetActiveRouteNode(nullptr);
  activeRouteDropped_ = true;
  droppedRouteFile_ = CurrentRoutes ? CurrentRoutes->FileName : std::string();
}

// The Id stays the same across a renaming; the stored name and number are copies and have to be
// brought up to date.
void TMapForm::ActiveRouteRenamed() {
  const TRouteRec* r = ActiveRoute();
  if (!r) return;
  ActiveRouteName = r->Name;
  activeRouteNumber_ = r->Number;
}

void TMapForm::ShowRouteHint(const TRouteRec& r) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int y = 0, m = 0, d = 0;
  dt::DecodeDate(r.When, y, m, d);
  // Month 1 gives index 12 % 12 = 0, "Jan", and month 12 gives 23 % 12 = 11, "Dec".
  const std::string date =
      ZeroPad(num::FormatInt(y), 4) + "-" + months[(m + 11) % 12] + "-" + ZeroPad(num::FormatInt(d), 2);
  TreeView1->setToolTip(ToQ(date + ", " + CurrentRoutes->FromToText(&r, 2) + "\nuse right mouse button for details"));
}

// No item drops the active route, a route's node makes that route active, and a year or month node
// changes just the tip. The chart is redrawn in all three cases.
void TMapForm::TreeNodeSelected(QTreeWidgetItem* item) {
  if (!item) {
    DropActiveRoute();
    TreeView1->setToolTip(QStringLiteral("Use right mouse button for details"));
  } else if (TRouteRec* r = RouteOfNode(item); r && CurrentRoutes) {
    ShowRouteHint(*r);
    SetActiveRouteNode(r);
  } else {
    TreeView1->setToolTip(QStringLiteral("use right mouse button for details"));
  }
  RedrawChart();
}
