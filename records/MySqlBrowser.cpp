/*
 * Drives a modal browser in which each choice fills the next view: a login lists the databases, a
 * database lists its tables, and a table is opened into table_, whose columns go to FieldListGrid
 * and whose rows MySqlTableModel serves to TableGrid. The model keeps no rows of its own, so
 * table_ may change only between its BeginChange and EndChange. The lists are filled with their
 * signals blocked, so filling them does not start the click handlers. After SetLogin with
 * automatic true, Timer1 walks the same path without the user.
 */
#include "records/MySqlBrowser.h"

#include <QAbstractTableModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/Clock.h"
#include "core/EventWait.h"
#include "core/NumText.h"
#include "core/UserPrompt.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"

bool BrowserClientLoaded = false;

// The rows of the open result, read from it cell by cell when shown.
class MySqlTableModel : public QAbstractTableModel {
 public:
  MySqlTableModel(const MySqlTable& table, QObject* parent) : QAbstractTableModel(parent), table_(table) {}

  // The reset functions are protected in Qt's model class; these wrappers let the dialog announce
  // a change of table_. Between the two calls the views must not rely on old rows or columns, and
  // a begin without its end would leave them stuck.
  void BeginChange() { beginResetModel(); }
  void EndChange() { endResetModel(); }

  // A valid parent means a cell, which has no children in a flat table, hence 0.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    if (parent.isValid() || !table_.IsOpen()) return 0;
    const uint64_t rows = table_.RowCount();
    if (rows == 0) return 1;  // one empty row
    // Qt counts rows in int, so a larger result is cut off: 3000000000 rows are shown as
    // 2147483647.
    return rows > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(rows);
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    if (parent.isValid() || !table_.IsOpen()) return 0;
    return static_cast<int>(table_.Columns().size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    std::string text;
    // A cell that cannot be read shows as empty text, which is also how the single row for an
    // empty result stays blank.
    if (!table_.Cell(static_cast<uint64_t>(index.row()), static_cast<size_t>(index.column()), text)) return QString();
    return ToQ(text);
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    if (section < 0 || static_cast<size_t>(section) >= table_.Columns().size()) return {};
    return ToQ(table_.Columns()[static_cast<size_t>(section)].Name);
  }

 private:
  // A reference to the dialog's table, so the model shows whatever that holds at the moment of the
  // call.
  const MySqlTable& table_;
};

// Loads the client library only after all widgets exist, since the outcome goes to the first
// status panel. If that fails the window is still built, but BrowserClientLoaded stays false and
// SetLogin refuses.
TMySQLServer::TMySQLServer(QWidget* parent) : QDialog(parent) {
  setObjectName("MySQLServer");
  setWindowTitle("mysql browser");
  setModal(true);
  resize(760, 560);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* server = new QGroupBox("Server", this);
  auto* grid = new QGridLayout(server);
  auto edit = [&](const char* name, const char* label, const char* text, int row) {
    auto* e = new QLineEdit(text, server);
    e->setObjectName(name);
    grid->addWidget(new QLabel(label, server), row, 0);
    grid->addWidget(e, row, 1);
    return e;
  };
  HostEdit = edit("HostEdit", "Host", "localhost", 0);
  UserEdit = edit("UserEdit", "Username", "root", 1);
  PasswordEdit = edit("PasswordEdit", "Password", "", 2);
  PasswordEdit->setEchoMode(QLineEdit::Password);
  LoginButton = new QPushButton("Login", server);
  LoginButton->setObjectName("LoginButton");
  // Push buttons in a dialog are auto-default, so Enter in one of the edits would otherwise press
  // Login.
  LoginButton->setAutoDefault(false);
  grid->addWidget(LoginButton, 3, 1);
  top->addWidget(server);

  auto list = [&](const char* name, const char* label) {
    auto* box = new QVBoxLayout;
    box->addWidget(new QLabel(label, this));
    auto* l = new QListWidget(this);
    l->setObjectName(name);
    // A list stays disabled until a handler has filled it with names.
    l->setEnabled(false);
    box->addWidget(l);
    top->addLayout(box);
    return l;
  };
  DatabaseListBox = list("DatabaseListBox", "Database");
  TableListBox = list("TableListBox", "Table");

  auto* fields = new QVBoxLayout;
  fields->addWidget(new QLabel("Fields", this));
  FieldListGrid = new QTableWidget(0, 4, this);
  FieldListGrid->setObjectName("FieldListGrid");
  FieldListGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FieldListGrid->verticalHeader()->setVisible(false);
  // The widths as given: the header's font-based minimum would widen "Len".
  FieldListGrid->horizontalHeader()->setMinimumSectionSize(1);
  const int widths[] = {64, 64, 36, 189};
  for (int c = 0; c < 4; ++c) FieldListGrid->setColumnWidth(c, widths[c]);
  fields->addWidget(FieldListGrid);
  top->addLayout(fields, 1);
  layout->addLayout(top);

  TableGrid = new QTableView(this);
  TableGrid->setObjectName("TableGrid");
  TableGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  TableGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TableGrid->verticalHeader()->setVisible(false);
  TableGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  TableGrid->verticalHeader()->setDefaultSectionSize(16);
  TableGrid->horizontalHeader()->setDefaultSectionSize(83);
  TableGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  model_ = new MySqlTableModel(table_, this);
  TableGrid->setModel(model_);
  layout->addWidget(TableGrid, 1);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  const int panelWidths[] = {150, 100, 50};
  for (int i = 0; i < 3; ++i) {
    StatusPanels[i] = new QLabel(StatusBar);
    StatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
    // The panels show text sent by the server, which a label would otherwise display as rich text
    // if it looked like markup.
    StatusPanels[i]->setTextFormat(Qt::PlainText);
    StatusPanels[i]->setMinimumWidth(panelWidths[i]);
    StatusBar->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
  }
  layout->addWidget(StatusBar);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setSingleShot(true);
  Timer1->setInterval(1000);

  connect(LoginButton, &QPushButton::clicked, this, [this] { LoginButtonClick(); });
  // Reacts to the current row and not to mouse clicks, so the arrow keys work too. Row -1 means
  // that nothing is current and is ignored.
  connect(DatabaseListBox, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) DatabaseListBoxClick();
  });
  connect(TableListBox, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) TableListBoxClick();
  });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  // FormCreate.
  BrowserClientLoaded = false;
  std::string stateText, errorText;
  if (MySqlLoadLibrary(session_, stateText, errorText)) {
    BrowserClientLoaded = true;
    StatusPanels[0]->setText(ToQ("Client " + MySqlClientInfo()));
  } else {
    prompt::Error(errorText.empty() ? stateText : errorText);
  }
  FieldListGrid->setHorizontalHeaderLabels({"Name", "Type", "Len", "Flags"});
}

QPointer<TMySQLServer> MySQLServer;

TMySQLServer* CreateMySQLServer(QWidget* owner) {
  if (!MySQLServer) MySQLServer = new TMySQLServer(owner);
  return MySQLServer;
}

// The result is freed before its session is closed. FreeTable can still use model_ here, because
// child objects are deleted only afterwards, in the base class destructor.
TMySQLServer::~TMySQLServer() {
  Timer1->stop();
  FreeTable();
  MySqlDisconnect(session_);
  BrowserClientLoaded = false;
}

void TMySQLServer::FreeTable() {
  model_->BeginChange();
  table_.Free();
  model_->EndChange();
}

// The whole login is kept in login_ because the edits have no place for the database name, which
// Timer1Timer needs later.
bool TMySQLServer::SetLogin(const TSQLlogin& login, bool automatic) {
  if (BrowserClientLoaded) {
    login_ = login;
    HostEdit->setText(ToQ(login.Host));
    UserEdit->setText(ToQ(login.User));
    PasswordEdit->setText(ToQ(login.Password));
    if (automatic) Timer1->start();
  }
  return BrowserClientLoaded;
}

// Logs in with what the edits hold now, so changes typed after SetLogin count. The open result is
// dropped first, as it belongs to the session that is about to be replaced.
void TMySQLServer::LoginButtonClick() {
  FreeTable();
  {
    const QSignalBlocker block(DatabaseListBox);
    DatabaseListBox->clear();
  }
  DatabaseListBox->setEnabled(false);
  session_.Login.Host = FromQ(HostEdit->text());
  session_.Login.User = FromQ(UserEdit->text());
  session_.Login.Password = FromQ(PasswordEdit->text());
  std::string errorText;
  switch (MySqlLogin(session_, errorText)) {
    case MySqlLoginResult::Connected: break;
    case MySqlLoginResult::InitFailed: prompt::Error("mysql_init failed"); return;
    default:
      prompt::Info("No connection possible with MySQL-server" + (errorText.empty() ? "" : "\r" + errorText));
      return;
  }
  setWindowTitle(ToQ("host: " + session_.Login.Host + " server info: " + MySqlServerVersion(session_)));
  StatusPanels[1]->setText(ToQ(MySqlCharacterSet(session_)));
  std::vector<std::string> names;
  if (!MySqlListDatabases(session_, names, errorText)) {
    prompt::Error(errorText);
    return;
  }
  {
    const QSignalBlocker block(DatabaseListBox);
    for (const auto& n : names) DatabaseListBox->addItem(ToQ(n));
  }
  if (!names.empty()) {
    DatabaseListBox->setEnabled(true);
    // The button is switched off only once databases are listed; after a failed login or an empty
    // list the user can correct the edits and try again.
    LoginButton->setEnabled(false);
  }
}

// Clears the rows, tables and fields before asking the server, so an error does not leave the
// previous database's contents beside the new choice.
void TMySQLServer::DatabaseListBoxClick() {
  FreeTable();
  {
    const QSignalBlocker block(TableListBox);
    TableListBox->clear();
  }
  FieldListGrid->setRowCount(0);
  TableListBox->setEnabled(false);
  const QListWidgetItem* item = DatabaseListBox->currentItem();
  if (item == nullptr) return;
  std::string errorText;
  std::vector<std::string> names;
  // The tables are listed only if selecting the database worked, and errorText then belongs to the
  // step that failed. The selection also matters later, as TableListBoxClick queries by table name
  // alone.
  if (!MySqlSelectDatabase(session_, FromQ(item->text()), errorText) || !MySqlListTables(session_, names, errorText)) {
    prompt::Error(errorText);
    return;
  }
  {
    const QSignalBlocker block(TableListBox);
    for (const auto& n : names) TableListBox->addItem(ToQ(n));
  }
  TableListBox->setEnabled(!names.empty());
}

void TMySQLServer::TableListBoxClick() {
  FieldListGrid->setRowCount(0);
  StatusPanels[2]->setText("");
  const QListWidgetItem* item = TableListBox->currentItem();
  if (item == nullptr) return;
  // The name comes from the server: quoted so that it cannot end the quoting.
  const std::string sql = "select * from " + SqlName(FromQ(item->text()));
  std::string errorText;
  // The reset is closed before ok is tested, so it is completed on failure too. The measured time
  // covers Open alone, not the drawing of the grid.
  model_->BeginChange();
  const int64_t start = clk::MonotonicMs();
  const bool ok = table_.Open(session_, sql, errorText);
  const int64_t elapsed = clk::MonotonicMs() - start;
  model_->EndChange();
  if (!ok) {
    prompt::Error(errorText);
    return;
  }
  const auto& columns = table_.Columns();
  FieldListGrid->setRowCount(static_cast<int>(columns.size()));
  for (size_t i = 0; i < columns.size(); ++i) {
    const MySqlColumn& c = columns[i];
    // The order has to match the header labels Name, Type, Len and Flags set in the constructor.
    // The grid takes ownership of the items.
    const std::string texts[] = {c.Name, FieldTypeName(c.Type), num::FormatInt(static_cast<int64_t>(c.Length)),
                                 FieldFlagWords(c.Flags)};
    for (int k = 0; k < 4; ++k) FieldListGrid->setItem(static_cast<int>(i), k, new QTableWidgetItem(ToQ(texts[k])));
  }
  // Takes the count from the result and not from the model, so an empty table reads "Rowcount: 0"
  // although the grid shows one blank row.
  StatusPanels[2]->setText(ToQ("Rowcount: " + num::FormatInt(static_cast<int64_t>(table_.RowCount())) +
                               " - Time: " + num::FormatInt(elapsed) + " ms"));
}

// Logs in and then opens the database named in login_ and its "logbook" table. It stops at the
// first name not found, which includes a failed login because the list is then empty, and leaves
// the user to go on by hand.
void TMySQLServer::Timer1Timer() {
  Timer1->stop();
  LoginButtonClick();
  // The delay lets events run, and these may destroy the dialog; the guarded pointer detects this
  // before a member is touched again.
  QPointer<TMySQLServer> self(this);
  ewait::DelayMs(100);
  if (self.isNull()) return;
  const auto select = [](QListWidget* list, const std::string& name) {
    const QString wanted = ToQ(name);
    for (int i = 0; i < list->count(); ++i) {
      if (list->item(i)->text() != wanted) continue;
      // Without the block, setCurrentRow would start the click handler by its signal and the
      // explicit call after select would run it a second time. The explicit call is also needed
      // when the row was already current, as no signal comes then.
      const QSignalBlocker block(list);
      list->setCurrentRow(i);
      return true;
    }
    return false;
  };
  if (login_.Database.empty() || !select(DatabaseListBox, login_.Database)) return;
  DatabaseListBoxClick();
  if (select(TableListBox, "logbook")) TableListBoxClick();
}

// Uses a browser of its own on the stack, apart from the MySQLServer instance, and it is destroyed
// with its session on return. The login timer set by SetLogin can fire only once RunDialog
// processes events. When SetLogin returns false nothing more is said, because the constructor has
// already reported the library error.
void MySQLserver1Click(QWidget* parent) {
  if (!MySqlReadServer() || SqlConnection.Login.Index <= 0) {
    prompt::Info("No MySQL-server login");
    return;
  }
  TMySQLServer browser(parent);
  if (browser.SetLogin(SqlConnection.Login, true)) RunDialog(browser);
}
