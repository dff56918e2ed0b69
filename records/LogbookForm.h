// The ship's log window: the days in a tree by year, month and day, the
// selected day and its notes; days and notes are added and changed through
// the day and note windows, and every change rewrites the ship's log file.
#pragma once

#include <QDialog>
#include <string>

class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
struct TShipslogRec;
struct TLogNoteRec;

class TLogbookForm : public QDialog {
  Q_OBJECT
 public:
  explicit TLogbookForm(QWidget* parent = nullptr);
  ~TLogbookForm() override;

  void SelectFirstDay();

  // Operations and handlers, public for the tests.
  void FillDayTree();
  QTreeWidgetItem* FirstDayNode() const;
  QTreeWidgetItem* FindDayNode(const TShipslogRec* day) const;
  void SelectNode(QTreeWidgetItem* node);
  void ShowDay();
  // openWaypoint: a position cell opens its waypoint (a click or Enter, not a
  // move by keys).
  void ShowNote(int row, int column, bool openWaypoint = true);
  void EditDay(bool add);
  void EditNote(bool add);
  void TreeView1Click();
  void AddDay1Click() { EditDay(true); }
  void ModifyDay1Click() { EditDay(false); }
  void Addanote1Click() { EditNote(true); }
  void Modifyanote1Click() { EditNote(false); }
  void Label53Click() { EditNote(true); }
  void StringGrid1SelectCell(int row, int column) { ShowNote(row, column); }
  void Button1Click();
  void TrackDataLabelClick();
  void GooglePanelClick() { TrackDataLabelClick(); }
  void Image1Click() { TrackDataLabelClick(); }
  void Image2Click();
  void Image3Click();
  void DateTimePicker1Change();
  void SpeedButton1Click();
  void BitBtn1Click();

  TShipslogRec* CurrentDay = nullptr;
  TLogNoteRec* CurrentNote = nullptr;

  QTreeWidget* TreeView1;
  QMenu* LogBookPopUpMenu;
  QAction* AddDay1;
  QAction* ModifyDay1;
  QTabWidget* PageControl1;
  QWidget* TabSheet1;
  QWidget* TabSheet2;
  QPushButton* BitBtn1;
  QToolButton* SpeedButton1;
  // Day tab
  QWidget* Panel1;
  QDateEdit* DateTimePicker1;
  QLineEdit* VanEdit;
  QLineEdit* NaarEdit;
  QLineEdit* standaardhavenEdit;
  QLineEdit* HWEdit;
  QLineEdit* zonopkomstEdit;
  QLineEdit* zonondergangEdit;
  QLabel* Label9;
  QComboBox* waterBBComboBox;
  QComboBox* waterSBComboBox;
  QComboBox* PetroleumComboBox;
  QComboBox* GasComboBox;
  QComboBox* startAccuComboBox;
  QComboBox* LichtAccuComboBox;
  QLineEdit* dieselEdit;
  QLineEdit* havengeldEdit;
  QLineEdit* motorurenEdit;
  QPlainTextEdit* opmerkingenMemo;
  QPlainTextEdit* weerbeeldMemo;
  QPlainTextEdit* etenMemo;
  QFrame* fotoPanel;
  QLabel* pictureImage;
  QLineEdit* pictitelEdit;
  QFrame* VidPanel;
  QToolButton* Image3;
  QLineEdit* videotitelEdit1;
  QGroupBox* GroupBox2;
  QComboBox* RouteComboBox;
  QPushButton* Button1;
  QFrame* GooglePanel;
  QToolButton* Image1;
  QLabel* TrackDataLabel;
  QStatusBar* StatusBar1;
  // Notes tab
  QWidget* Panel3;
  QTableWidget* StringGrid1;
  QFrame* fotopanel2;
  QLabel* PictureImage2;
  QLineEdit* pictitelEdit2;
  QFrame* VideoPanel;
  QToolButton* Image2;
  QLineEdit* videotitelEdit2;
  QLabel* SynchroLabel;
  QLabel* Label53;
  QListWidget* TijdListBox;
  QMenu* LogNotePopupMenu;
  QAction* Addanote1;
  QAction* Modifyanote1;
  QStatusBar* StatusBar2;

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void ShowDayNotes();
  bool daySelectPending_ = false;
  // The labels of the second water tank and of the petroleum, hidden with their lists.
  QLabel* waterSBLabel_ = nullptr;
  QLabel* petroleumLabel_ = nullptr;
  // "No log notes available, click here to add notes.", for a day without notes.
  QWidget* noNotesLine_ = nullptr;
  // The grid's current cell when the left button went down.
};
