/*
 * Drives the MySQL browser window, mostly against the MariaDB test server. The window works in
 * steps: a login fills the database list, a chosen database fills the table list, and a chosen
 * table fills the grid of its fields and the grid of its rows. The tests click the button, select
 * in the lists or run the timer's handler, then read the widgets. Tables are planted through a
 * connection of the fixture's own, apart from the login under test.
 */
#include "records/MySqlBrowser.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include "QtTestSupport.h"
#include "TestServer.h"
#include "core/Datalib.h"
#include "core/MySql.h"
#include "core/Paths.h"
#include "ui/QtText.h"

namespace {

// Keeps the program's global state apart: the server list is looked for in a temporary program
// folder, and the chosen server's id is put back at the end.
class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_SERVER(login_);
    paths::SetProgramDir(dir_.path());
    savedServer_ = MySqlServerId;
    std::string state, error;
    ASSERT_TRUE(MySqlLoadLibrary(admin_, state, error)) << error;
    admin_.Login = login_;
    ASSERT_EQ(MySqlLogin(admin_, error), MySqlLoginResult::Connected) << error;
  }
  void TearDown() override {
    MySqlDisconnect(admin_);
    MySqlDisconnect();
    MySqlServerId = savedServer_;
    paths::SetProgramDir("");
  }
  void Exec(const std::string& sql) {
    std::string error;
    EXPECT_TRUE(MySqlExecute(admin_, sql, error)) << sql << ": " << error;
  }
  // Returns the first row with exactly this text, case included, or -1 if there is none.
  static int FindRow(QListWidget* list, const QString& text) {
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text() == text) return i;
    return -1;
  }
  static QString Cell(QTableView* grid, int row, int column) {
    // Asks the model and not the view, so rows that were never drawn can be checked too.
    return grid->model()->data(grid->model()->index(row, column)).toString();
  }
  static QString Field(TMySQLServer& b, int row, int column) {
    // QTableWidget returns null for a cell that was never set; that counts as empty text.
    const QTableWidgetItem* item = b.FieldListGrid->item(row, column);
    return item != nullptr ? item->text() : QString();
  }

  TempDir dir_;
  TSQLlogin login_;
  TSQLdata admin_;
  int32_t savedServer_ = 0;
  std::string error_;
};

TEST(BrowserFields, HeadersAndStartState) {
  ScriptedPrompt prompts;
  TMySQLServer b;
  EXPECT_EQ(b.objectName(), "MySQLServer");
  EXPECT_EQ(b.windowTitle(), "mysql browser");
  EXPECT_TRUE(BrowserClientLoaded);
  EXPECT_EQ(b.StatusPanels[0]->text(), ToQ("Client " + MySqlClientInfo()));
  EXPECT_EQ(b.HostEdit->text(), "localhost");
  EXPECT_EQ(b.UserEdit->text(), "root");
  EXPECT_EQ(b.PasswordEdit->echoMode(), QLineEdit::Password);
  ASSERT_EQ(b.FieldListGrid->columnCount(), 4);
  const char* headers[] = {"Name", "Type", "Len", "Flags"};
  const int widths[] = {64, 64, 36, 189};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(b.FieldListGrid->horizontalHeaderItem(c)->text(), headers[c]);
    EXPECT_EQ(b.FieldListGrid->columnWidth(c), widths[c]);
  }
  EXPECT_FALSE(b.DatabaseListBox->isEnabled());
  EXPECT_FALSE(b.TableListBox->isEnabled());
  EXPECT_FALSE(b.Timer1->isActive());
  TSQLlogin l;
  l.Host = "h";
  // With false as the second argument the login is only copied into the edits; the timer that logs
  // in by itself stays off.
  EXPECT_TRUE(b.SetLogin(l, false));
  EXPECT_EQ(b.HostEdit->text(), "h");
  EXPECT_FALSE(b.Timer1->isActive());
}

TEST_F(BrowserTest, AutomaticLoginOpensTheLogbookOfTheEntrysDatabase) {
  ASSERT_TRUE(MySqlSelectDatabase(admin_, "shipslog", error_));
  // The table may already exist with more columns, which is why the expected count is asked from
  // the server below instead of being fixed at two.
  Exec("CREATE TABLE IF NOT EXISTS logbook (day DATE NOT NULL PRIMARY KEY,departure VARCHAR(35) NOT NULL)");
  Exec("DELETE FROM logbook");
  std::vector<std::vector<std::string>> columns;
  ASSERT_TRUE(MySqlSelect(admin_, "SHOW COLUMNS FROM logbook", columns, error_)) << error_;
  TSQLlogin entry = login_;
  entry.Database = "shipslog";
  ASSERT_TRUE(MySqlWriteServerList(dir_.file(MySqlServerFile), {entry}));
  // Picks the only entry of the list just written; its Database is the one the window has to open
  // by itself.
  MySqlServerId = 1;

  FakeClock clock;
  FakeEventWait wait(&clock);
  ScriptedPrompt prompts;
  bool shown = false;
  // The click runs the window as a modal dialog, so it is checked from inside this answer; the
  // flag shown proves afterwards that the checks ran at all.
  prompts.ModalAnswer([&](void* window) {
    // Back through QDialog first: a void pointer must be cast to the type it was made from, and a
    // direct cast to the derived class would skip the step that adjusts the address.
    auto* b = static_cast<TMySQLServer*>(static_cast<QDialog*>(window));
    shown = true;
    EXPECT_TRUE(b->Timer1->isActive());
    b->Timer1Timer();
    EXPECT_EQ(wait.delays, std::vector<int32_t>{100});
    EXPECT_EQ(b->windowTitle(), ToQ("host: " + login_.Host + " server info: " + MySqlServerVersion(admin_)));
    EXPECT_EQ(b->StatusPanels[1]->text(), "latin1");
    EXPECT_FALSE(b->LoginButton->isEnabled());
    EXPECT_EQ(b->DatabaseListBox->currentItem()->text(), "shipslog");
    EXPECT_EQ(b->TableListBox->currentItem()->text(), "logbook");
    EXPECT_EQ(b->FieldListGrid->rowCount(), static_cast<int>(columns.size()));
    EXPECT_EQ(Field(*b, 0, 0), "day");
    EXPECT_EQ(Field(*b, 0, 1), "DATE");
    // No rows: one empty row below the header.
    EXPECT_EQ(b->TableGrid->model()->rowCount(), 1);
    EXPECT_EQ(Cell(b->TableGrid, 0, 0), "");
    EXPECT_EQ(b->TableGrid->model()->headerData(0, Qt::Horizontal).toString(), "day");
    EXPECT_EQ(b->StatusPanels[2]->text(), "Rowcount: 0 - Time: 0 ms");
    return 0;
  });
  MySQLserver1Click(nullptr);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(BrowserClientLoaded);
}

TEST_F(BrowserTest, WrongPasswordListsNothing) {
  ScriptedPrompt prompts;
  TMySQLServer b;
  TSQLlogin wrong = login_;
  wrong.Password += "x";
  ASSERT_TRUE(b.SetLogin(wrong, false));
  prompts.Expect(prompt::Answer::Ok, "No connection possible with MySQL-server");
  b.LoginButton->click();
  // The client's text comes with it.
  ASSERT_FALSE(prompts.Records().empty());
  EXPECT_NE(prompts.Records().back().text.find("Access denied"), std::string::npos) << prompts.Records().back().text;
  // The client's text is passed on to the user, but it must not carry the password.
  EXPECT_EQ(prompts.Records().back().text.find(wrong.Password), std::string::npos);
  EXPECT_EQ(b.DatabaseListBox->count(), 0);
  EXPECT_FALSE(b.DatabaseListBox->isEnabled());
  EXPECT_TRUE(b.LoginButton->isEnabled());
  EXPECT_EQ(b.windowTitle(), "mysql browser");
}

// A name that holds a back-tick, NULL cells, many rows, a LONGTEXT length.
TEST_F(BrowserTest, OddTableShowsItsColumnsAndEveryRow) {
  ASSERT_TRUE(MySqlSelectDatabase(admin_, "zorvant_other", error_));
  const std::string name = "zv`browse";
  Exec("DROP TABLE IF EXISTS " + SqlName(name));
  Exec("CREATE TABLE " + SqlName(name) + " (id INT AUTO_INCREMENT PRIMARY KEY, txt LONGTEXT, v VARCHAR(10))");
  // The recursive query below takes about 10000 steps, and a lower limit would end it early; the
  // setting holds for admin_'s session alone.
  Exec("SET SESSION max_recursive_iterations = 100000");
  // Row n holds n, the text "row n" and x, except that the first has NULL instead of x. Grid rows
  // count from 0, so grid row 9999 shows id 10000.
  Exec("INSERT INTO " + SqlName(name) +
       " (id, txt, v) WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
       "WHERE n < 10000) SELECT n, CONCAT('row ', n), IF(n = 1, NULL, 'x') FROM c");

  FakeClock clock;
  ScriptedPrompt prompts;
  TMySQLServer b;
  ASSERT_TRUE(b.SetLogin(login_, false));
  b.LoginButton->click();
  EXPECT_FALSE(b.LoginButton->isEnabled());
  const int db = FindRow(b.DatabaseListBox, "zorvant_other");
  ASSERT_GE(db, 0);
  b.DatabaseListBox->setCurrentRow(db);
  EXPECT_TRUE(b.TableListBox->isEnabled());
  const int table = FindRow(b.TableListBox, ToQ(name));
  ASSERT_GE(table, 0);
  b.TableListBox->setCurrentRow(table);
  ASSERT_EQ(b.FieldListGrid->rowCount(), 3);
  EXPECT_EQ(Field(b, 0, 1), "INTEGER");
  EXPECT_EQ(Field(b, 0, 3), "NUM,AUTO_INCREMENT,NOT_NULL,PRI_KEY");
  EXPECT_EQ(Field(b, 1, 0), "txt");
  // This is 2^32 - 1, the greatest LONGTEXT length; a signed 32-bit number would show it as -1.
  EXPECT_EQ(Field(b, 1, 2), "4294967295");
  EXPECT_EQ(b.TableGrid->model()->rowCount(), 10000);
  EXPECT_EQ(b.TableGrid->model()->columnCount(), 3);
  EXPECT_EQ(Cell(b.TableGrid, 9999, 0), "10000");
  EXPECT_EQ(Cell(b.TableGrid, 9999, 1), "row 10000");
  // NULL shows as an empty cell; the x one row below proves that the column itself is read.
  EXPECT_EQ(Cell(b.TableGrid, 0, 2), "");
  EXPECT_EQ(Cell(b.TableGrid, 1, 2), "x");
  // The fake clock stands still during the query, so the time shown is a fixed 0 ms.
  EXPECT_EQ(b.StatusPanels[2]->text(), "Rowcount: 10000 - Time: 0 ms");
  EXPECT_EQ(b.TableGrid->horizontalHeader()->defaultSectionSize(), 83);
  b.grab();  // draws the visible cells

  // Another database empties the table list and the grids.
  b.DatabaseListBox->setCurrentRow(FindRow(b.DatabaseListBox, "shipslog"));
  EXPECT_EQ(b.FieldListGrid->rowCount(), 0);
  EXPECT_EQ(b.TableGrid->model()->rowCount(), 0);
  Exec("DROP TABLE " + SqlName(name));
}

}  // namespace
