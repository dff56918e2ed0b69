// The MySQL browser: logs in to a server with a session of its own, lists
// its databases and tables, and shows a table's columns and rows. It only
// reads.
#pragma once

#include <QDialog>
#include <QPointer>
#include <string>

#include "core/MySql.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;
class QTableView;
class QTableWidget;
class QTimer;
class MySqlTableModel;

// The client library is loaded by the browser.
extern bool BrowserClientLoaded;

class TMySQLServer : public QDialog {
  Q_OBJECT
 public:
  explicit TMySQLServer(QWidget* parent = nullptr);
  ~TMySQLServer() override;

  // Copies the login into the window and its edits; with automatic true the
  // login runs a second later. Returns BrowserClientLoaded.
  bool SetLogin(const TSQLlogin& login, bool automatic);

  void LoginButtonClick();
  void DatabaseListBoxClick();
  void TableListBoxClick();
  void Timer1Timer();

  const MySqlTable& Table() const { return table_; }

  QLineEdit* HostEdit;
  QLineEdit* UserEdit;
  QLineEdit* PasswordEdit;
  QPushButton* LoginButton;
  QListWidget* DatabaseListBox;
  QListWidget* TableListBox;
  QTableWidget* FieldListGrid;
  QTableView* TableGrid;
  QStatusBar* StatusBar;
  QLabel* StatusPanels[3];
  QTimer* Timer1;

 private:
  void FreeTable();

  TSQLdata session_;
  MySqlTable table_;
  MySqlTableModel* model_;
  TSQLlogin login_;
};

// The instance the program creates at start-up; creating it loads the MySQL
// client library, so a missing library is reported then.
extern QPointer<TMySQLServer> MySQLServer;
TMySQLServer* CreateMySQLServer(QWidget* owner);

// The main window's command "MySQL server data": the browser on the server
// entry chosen in the settings, logged in at once, shown modally.
void MySQLserver1Click(QWidget* parent);
