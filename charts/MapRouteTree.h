// The chart window's route tree: every named route under its year, month and
// day node, and the active route chosen in it, as members of TMapForm.
#pragma once

#include <functional>
#include <string>

class QTreeWidgetItem;

// Where a node of this text goes among count siblings (at(i) the i-th):
// after every one that does not come after it.
int RouteNodePlace(int count, const std::function<QTreeWidgetItem*(int)>& at, const std::string& text);
