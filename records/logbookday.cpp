/*
 * Runs the dialog that edits one day of the ship's log, with its ports, times, stock levels,
 * notes, photo and video, and brings the result to a MySQL server. SetDay copies the record into
 * day_ and ShowDay fills the widgets from it; closing passes the checks in FormCloseQuery, after
 * which GetDay reads the widgets back, moves media to the final date, compares with day_ and
 * uploads. SetLogin can start a one-shot timer that connects and pulls the list of server days,
 * which the date check and the upload both consult. The media controls keep the current file paths
 * beside the stored ones, so an untouched photo or video keeps its stored name. The free functions
 * at the top convert dates and amounts and build the window's foot.
 */
#include "records/logbookday.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "charts/ChartImage.h"
#include "core/Datalib.h"
#include "core/EventWait.h"
#include "core/Filelib.h"
#include "core/MediaName.h"
#include "core/MediaUpload.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/RecordText.h"
#include "core/System.h"
#include "core/TextFile.h"
#include "core/Unitlib.h"
#include "core/UserPrompt.h"
#include "core/dd_lognotes.h"
#include "records/LogbookMedia.h"
#include "records/LogbookServer.h"
#include "ui/QtText.h"
#include "ui/waitcursor.h"

namespace {

// Day zero of a TDateTime, which counts days from here with the time as the fraction: day 2 is 1
// January 1900.
const QDate kEpoch(1899, 12, 30);

// Scale 0 gives seven entries and the other scales five. The position of an entry is the code kept
// in the record, through SetIndex and IndexOf, so reordering the texts would change the meaning of
// stored days.
QComboBox* Levels(QWidget* parent, const char* name, int scale) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  const int n = scale == 0 ? 7 : 5;
  for (int i = 0; i < n; ++i) c->addItem(ToQ(LevelText(scale, i)));
  return c;
}

QPlainTextEdit* Memo(QWidget* parent, const char* name) {
  auto* m = new QPlainTextEdit(parent);
  m->setObjectName(name);
  return m;
}

QToolButton* Button(QWidget* parent, const char* name, const char* text, const char* hint) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(text);
  b->setToolTip(hint);
  return b;
}

}  // namespace

using namespace logbookui;

// The time of day is dropped: 41491.75 is 18:00 on 5 August 2013 and gives that date.
QDate DateOfDay(TDateTime day) { return kEpoch.addDays(static_cast<qint64>(dt::DatePart(day))); }

// The inverse of DateOfDay, but always a whole number, so 5 August 2013 comes back as 41491.0.
// Qt's daysTo yields 0 for an invalid date, which becomes day zero.
TDateTime DayOfDate(const QDate& date) { return static_cast<TDateTime>(kEpoch.daysTo(date)); }

// The comparison is strict and ignores the time: 4 August 2013 at 23:59 still has two tanks, 5
// August at 00:00 has not. DateTimePicker1Change uses the answer to show or hide the extra stock
// fields.
bool TwoWaterTanks(TDateTime day) {
  TDateTime rule = 0;
  dt::TryEncodeDate(2013, 8, 5, rule);
  return dt::DatePart(day) < rule;
}

// Checks an amount while it is being typed and may rewrite the text, either normalized or reset to
// 0.0 along with an error. Text that normalizes but is not yet a full number passes, so that
// typing can go on; AmountExitText settles it when the field is left. Zero passes, and a number
// such as -5 is refused.
bool CheckAmountText(std::string& text, std::string& error) {
  error.clear();
  if (!NormalizeDecimal(text)) {
    error = "Digit value expected";
    text = "0.0";
    return false;
  }
  if (IsNumberEntry(text) && TextToFloat(text) < 0) {
    error = "positive value expected!";
    text = "0.0";
    return false;
  }
  return true;
}

// The stricter check for a finished entry: empty or incomplete text silently becomes 0.0, without
// the message that CheckAmountText would give.
std::string AmountExitText(const std::string& text) {
  std::string t = text;
  if (t.empty() || !NormalizeDecimal(t) || !IsNumberEntry(t)) return "0.0";
  return t;
}

// ---------------------------------------------------------------------------

namespace logbookui {

QLineEdit* Edit(QWidget* parent, const char* name, const char* hint) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  if (hint) e->setToolTip(hint);
  return e;
}

// Swaps each double quote for a single one, so 5" rope becomes 5' rope. A stored text that still
// holds a double quote therefore differs after GetDay, and DayChanged reports the day as changed.
std::string NoQuotes(std::string text) {
  for (char& c : text)
    if (c == '"') c = '\'';
  return text;
}

// A code outside the list falls back to the first entry: 6 in a box of five selects 0. IndexOf
// then reads 0 back, so saving such a day stores 0.
void SetIndex(QComboBox* box, int code) { box->setCurrentIndex(code >= 0 && code < box->count() ? code : 0); }

// Qt reports -1 when nothing is selected; without the test the cast would turn that into 255.
uint8_t IndexOf(const QComboBox* box) {
  return static_cast<uint8_t>(box->currentIndex() < 0 ? 0 : box->currentIndex());
}

// The C locale keeps the month names English on every system, as in 05 Aug 2013.
std::string CaptionDate(TDateTime day) { return FromQ(QLocale::c().toString(DateOfDay(day), "dd MMM yyyy")); }

// Creates the widgets and hands them back through the reference parameters. All of them have the
// window or the status bar as parent, so Qt frees them and the caller must not. The third panel
// gets the stretch and takes the remaining width.
void BuildFoot(QWidget* window, QBoxLayout* outer, QPushButton*& save, QStatusBar*& bar, QLabel* (&panels)[3],
               QListWidget*& list) {
  save = new QPushButton("Save", window);
  save->setObjectName("BitBtn1");
  save->setDefault(true);
  outer->addWidget(save);
  bar = new QStatusBar(window);
  bar->setObjectName("StatusBar");
  bar->setSizeGripEnabled(false);
  const int widths[3] = {150, 100, 50};
  for (int i = 0; i < 3; ++i) {
    panels[i] = new QLabel(bar);
    panels[i]->setObjectName(QString("StatusPanel%1").arg(i));
    panels[i]->setMinimumWidth(widths[i]);
    // By default a QLabel guesses whether its text is rich text; these panels receive status texts
    // from the database client, which must appear literally.
    panels[i]->setTextFormat(Qt::PlainText);
    bar->addWidget(panels[i], i == 2 ? 1 : 0);
  }
  outer->addWidget(bar);
  // Never placed in the layout and hidden at once; it merely holds the names that Connect puts
  // into it.
  list = new QListWidget(window);
  list->setObjectName("DataBaseListBox");
  list->hide();
}

// Loading can also fail without an error text, and then the user sees nothing. SetLogin tests
// Session.Loaded later, so the window stays usable for local editing without the client.
void LoadClient(TSQLdata& session, QLabel* panel) {
  std::string state, error;
  if (MySqlLoadLibrary(session, state, error)) {
    panel->setText(ToQ("MySQL Client " + MySqlClientInfo()));
  } else if (!error.empty()) {
    prompt::Error(error);
  }
}

// The panels, tooltip and name list are refreshed whether or not the connection succeeded, so a
// failed attempt shows its state too. The return value and the error text are independent: the
// message depends on the text alone.
bool Connect(TSQLdata& session, QStatusBar* bar, QLabel* const (&panels)[3], QListWidget* list) {
  if (WaitCursor) WaitCursor->BusySQL();
  LogbookConnection shown;
  std::string error;
  const bool ok = LogbookConnect(session, shown, error);
  bar->setToolTip(ToQ(shown.Hint));
  panels[1]->setText(ToQ(shown.Charset));
  panels[2]->setText(ToQ(shown.Status));
  list->clear();
  for (const std::string& n : shown.Names) list->addItem(ToQ(n));
  // The cursor is restored before the message opens, so the user does not answer a prompt under a
  // busy cursor.
  if (WaitCursor) WaitCursor->Restore();
  if (!error.empty()) prompt::Error(error);
  return ok;
}

// Meant for the textEdited signal, which setText does not emit, so the correction does not call
// this again. Unchanged text is not written back, because setText would move the text cursor to
// the end at every keystroke.
void AmountChanged(QLineEdit* edit) {
  std::string text = FromQ(edit->text());
  const std::string before = text;
  std::string error;
  if (!CheckAmountText(text, error)) prompt::Error(error);
  if (text != before) edit->setText(ToQ(text));
}

void AmountLeft(QLineEdit* edit) {
  const QString text = ToQ(AmountExitText(FromQ(edit->text())));
  if (text != edit->text()) edit->setText(text);
}

}  // namespace logbookui

// ---------------------------------------------------------------------------

LogbookMediaControls::LogbookMediaControls(QWidget* area, const char* videoTitleName) {
  // The controls are placed by fixed coordinates inside the area and not by a layout. The buttons
  // and title beside the photo get no position here, since ShowPicture computes it from the
  // photo's orientation.
  fotoPanel = new QFrame(area);
  fotoPanel->setObjectName("fotoPanel");
  fotoPanel->setFrameShape(QFrame::Box);
  fotoPanel->setGeometry(0, 0, 205, 154);
  // Created before pictureImage and so lies beneath it: hiding the picture label uncovers this
  // text.
  auto* none = new QLabel("no picture", fotoPanel);
  none->setAlignment(Qt::AlignCenter);
  none->setGeometry(0, 0, 205, 154);
  pictureImage = new QLabel(fotoPanel);
  pictureImage->setObjectName("pictureImage");
  pictureImage->setScaledContents(true);
  pictureImage->setGeometry(0, 0, 205, 154);
  pictureImage->hide();
  pictitelEdit = Edit(area, "pictitelEdit", "photo title");
  SpeedButton1 = Button(area, "SpeedButton1", "...", "JPEG");
  SpeedButton2 = Button(area, "SpeedButton2", "X", "blanco filename");
  SpeedButton2->hide();
  VideoPanel = new QFrame(area);
  VideoPanel->setObjectName("VideoPanel");
  VideoPanel->setGeometry(0, 220, 60, 40);
  Image1 = Button(VideoPanel, "Image1", "video", "");
  Image1->setGeometry(2, 2, 56, 36);
  Image1->hide();
  videoTitle = Edit(area, videoTitleName, "video title");
  videoTitle->setGeometry(70, 228, 200, 22);
  SpeedButton3 = Button(area, "SpeedButton3", "...", "MP4");
  SpeedButton3->setGeometry(280, 228, 22, 22);
  SpeedButton4 = Button(area, "SpeedButton4", "X", "blanco filename");
  SpeedButton4->setGeometry(305, 228, 22, 22);
  SpeedButton4->hide();
  // Without a layout the area has no size of its own to report. In landscape the photo title ends
  // at 215 + 200 = 415 and the video row ends at 220 + 40 = 260, so both fit.
  area->setMinimumSize(440, 265);
  // Sets the starting layout as well as the empty picture; without it the photo buttons and the
  // title would have no position.
  ShowPicture("");
}

// Tries the small copy first, then the large file, and at last a path built from the name. For a
// named picture the result is therefore never empty, which lets ShowPicture tell a missing file
// from a day without a photo.
std::string StoredPhotoShown(const std::string& folder, const std::string& picture) {
  const std::string small = StoredSmallCopy(folder, picture);
  if (!small.empty() || picture.empty()) return small;
  // A named photograph whose files are gone is read at its name, to say so.
  const std::string large = FindMediaFile(folder, picture + ".JPG");
  return large.empty() ? folder + picture + ".JPG" : large;
}

std::string PhotoNotShownText(const std::string& why) { return "Photo not shown: " + why; }

// Returns true only when an image is on screen. An empty path uncovers the "no picture" label,
// while an unreadable file leaves the picture label visible with the reason in it.
bool LogbookMediaControls::ShowPicture(const std::string& path) {
  const Picture picture = path.empty() ? Picture{} : ReadPicture(path, PictureRule::ByContent);
  const QImage& image = picture.Image;
  // Portrait needs a height strictly above the width: 3000 by 4000 gets a 154 by 205 frame, while
  // a square image uses the landscape frame and is stretched to it. A null image also counts as
  // landscape.
  const bool portrait = !image.isNull() && image.width() < image.height();
  const int w = portrait ? 154 : 205;
  const int h = portrait ? 205 : 154;
  fotoPanel->setGeometry(0, 0, w, h);
  pictureImage->setGeometry(0, 0, w, h);
  // The buttons and title follow the frame: in landscape they start at x = 215 with the title at y
  // = 133, in portrait at x = 164 with the title at y = 184.
  const int right = w + 10;
  SpeedButton1->setGeometry(right, 0, 22, 22);
  SpeedButton2->setGeometry(right + 25, 0, 22, 22);
  pictitelEdit->setGeometry(right, h - 21, 200, 21);
  if (image.isNull()) {
    pictureImage->clear();
    pictureImage->setToolTip(path.empty() ? QString() : PathToQ(path));
    // A photograph that cannot be shown says why where it would be.
    if (!path.empty()) pictureImage->setText(ToQ(PhotoNotShownText(picture.Error)));
    pictureImage->setVisible(!path.empty());
    return false;
  }
  pictureImage->setPixmap(QPixmap::fromImage(image));
  pictureImage->setToolTip(PathToQ(path));
  pictureImage->show();
  return true;
}

// The tooltip is more than a hint: OpenVideo reads the path to play from it, so it must hold the
// plain path and nothing else.
void LogbookMediaControls::ShowVideoIcon(const std::string& path) {
  Image1->setToolTip(PathToQ(path));
  Image1->setVisible(!path.empty());
}

// Loads the media of a stored day and remembers for each the pair of path and name. PictureName
// and VideoName compare against that pair later to see whether the user chose something else.
void LogbookMediaControls::ShowStored(TDateTime day, const std::string& picture, const std::string& pictitle,
                                      const std::string& video, const std::string& videotitle) {
  const std::string folder = MediaFolder(day);
  PhotoPath = picture.empty() ? "" : folder + picture + "s.JPG";
  SpeedButton2->setVisible(!picture.empty());
  // The small copy, or the large file when none could be made of it.
  const std::string small = StoredPhotoShown(folder, picture);
  if (!small.empty()) PhotoPath = small;
  ShowPicture(small);
  pictitelEdit->setText(ToQ(pictitle));
  // Recorded only after PhotoPath has its final value. That path may point to the small copy, so
  // with an earlier value an untouched photo would look like a new choice.
  storedPhoto_ = {PhotoPath, picture};

  VideoPath = video.empty() ? "" : folder + video + ".MP4";
  SpeedButton4->setVisible(!video.empty());
  const std::string file = StoredVideo(folder, video);
  // When the file is missing, VideoPath keeps the expected path although the icon stays hidden, so
  // the stored name survives a save.
  if (!file.empty()) VideoPath = file;
  ShowVideoIcon(file);
  videoTitle->setText(ToQ(videotitle));
  storedVideo_ = {VideoPath, video};
}

// Compares paths, not names: an unchanged path returns the stored name, even if the path leads to
// the small copy. Any other path, including the empty one after RemovePhoto, gets its name from
// the path itself.
std::string LogbookMediaControls::PictureName() const {
  // A stored name whose files are gone stays as it was.
  return PhotoPath == storedPhoto_.first ? storedPhoto_.second : MediaBaseName(PhotoPath);
}

std::string LogbookMediaControls::VideoName() const {
  return VideoPath == storedVideo_.first ? storedVideo_.second : MediaBaseName(VideoPath);
}

void LogbookMediaControls::EnableButtons(bool enabled) {
  for (QToolButton* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4}) b->setEnabled(enabled);
}

// Takes a photo from the file dialog through the copy into the day's folder, the switch from a
// small to the large file, the small copy and the upload. The order matters, since each step works
// on the file the previous one settled on.
void LogbookMediaControls::ChoosePhoto(TDateTime day) {
  if (MediaOperationRunning()) return;
  const std::string folder = MediaFolder(day);
  prompt::FileChoice choice;
  choice.caption = "Open Photo";
  choice.filter = "JPG photo   (*.jpg)|*.JPG";
  choice.defaultExt = "JPG";
  // If the day's folder cannot be created, the dialog opens in the program's folder instead.
  choice.folder = paths::ForceDirectories(folder) ? folder : paths::ProgramDir();
  if (!prompt::Current() || !prompt::Current()->OpenFile(choice)) return;
  std::string file = choice.fileName;
  if (!IsPhotoFile(file) || !tf::FileExists(file)) {
    ShowPicture("");
    return;
  }
  // From the copy to the upload's end the window refuses closing and the
  // media buttons are off; the copy and the small copy of a large photograph
  // take seconds.
  MediaOperation operation;
  EnableButtons(false);
  if (WaitCursor) WaitCursor->BusyHourGlass();
  if (NeedsMediaCopy(file, folder)) {
    bool made = false;
    const std::string copy = CopyIntoMediaFolder(file, folder, ".JPG", &made);
    if (!copy.empty()) {
      ewait::DelayMs(SftpSettings.delay);
      file = copy;
      // Remembered only if this window created the copy. FollowDate may delete that one after a
      // date change, but not a file that was already there.
      if (made) madePhoto_ = copy;
    } else {
      // The work goes on with the file at its original place. As that lies outside the day's
      // folder, FollowDate tries the copy again when the day is saved.
      prompt::Ask(prompt::Kind::Error, "serious file copy error", prompt::Cancel, "Error");
    }
  }
  // Must come before the small copy is made: the day has to refer to the large photograph, and a
  // small file would otherwise be reduced once more.
  const std::string large = LargeFileOf(file);
  if (!large.empty()) {
    prompt::Info("You selected the small " + file + " file, redirected to " + large);
    file = large;
  }
  // Asked before EnsureSmallCopy, because afterwards an old small copy could not be told from a
  // new one. Only a new one is remembered for removal by FollowDate.
  const bool hadSmallCopy = !SmallCopyOf(file).empty();
  const std::string small = EnsureSmallCopy(file);
  if (!hadSmallCopy && !small.empty()) madeSmallCopy_ = small;
  PhotoPath = file;
  ShowPicture(small.empty() ? file : small);
  // While the runner works: the SQL-wait cursor.
  if (WaitCursor) WaitCursor->BusySQL();
  UploadMediaFile(file, RemoteMediaFolder(day));
  if (WaitCursor) WaitCursor->Restore();
  EnableButtons(true);
  SpeedButton2->setVisible(!PhotoPath.empty());
}

// Only forgets the path and clears the view. The file on disk, any uploaded copy and the title
// text stay as they are.
void LogbookMediaControls::RemovePhoto() {
  if (MediaOperationRunning()) return;
  PhotoPath.clear();
  ShowPicture("");
  SpeedButton2->hide();
}

// Follows the same path as ChoosePhoto, but without the small copy and the switch to a large file:
// the chosen movie itself is copied, shown as an icon and uploaded.
void LogbookMediaControls::ChooseVideo(TDateTime day) {
  if (MediaOperationRunning()) return;
  const std::string folder = MediaFolder(day);
  prompt::FileChoice choice;
  choice.caption = "Open Movie";
  choice.filter = "MP4 movie   (*.mp4)|*.MP4";
  choice.defaultExt = "MP4";
  choice.folder = paths::ForceDirectories(folder) ? folder : paths::ProgramDir();
  if (!prompt::Current() || !prompt::Current()->OpenFile(choice)) return;
  std::string file = choice.fileName;
  if (!IsVideoFile(file) || !tf::FileExists(file)) {
    ShowVideoIcon("");
    return;
  }
  MediaOperation operation;
  EnableButtons(false);
  if (WaitCursor) WaitCursor->BusySQL();
  if (NeedsMediaCopy(file, folder)) {
    bool made = false;
    const std::string copy = CopyIntoMediaFolder(file, folder, ".MP4", &made);
    if (!copy.empty()) {
      ewait::DelayMs(SftpSettings.delay);
      file = copy;
      if (made) madeVideo_ = copy;
    } else {
      prompt::Ask(prompt::Kind::Error, "serious file copy error", prompt::Cancel, "Error");
    }
  }
  VideoPath = file;
  ShowVideoIcon(file);
  UploadMediaFile(file, RemoteMediaFolder(day));
  EnableButtons(true);
  if (WaitCursor) WaitCursor->Restore();
  SpeedButton4->setVisible(!VideoPath.empty());
}

// Brings newly chosen media into the folder of the final date, for a user who picks a photo under
// 4 August and then changes the date to the 5th. GetDay calls it before it asks for the names,
// because the copy changes the paths they come from.
void LogbookMediaControls::FollowDate(TDateTime day) {
  const std::string folder = MediaFolder(day);
  MediaOperation operation;
  // The path in the day's folder, or "" when it is there already (or is the
  // stored one, or gone).
  auto follow = [&](const std::string& path, const std::string& stored, std::string& made, const char* ext) {
    if (path.empty() || path == stored || IsInFolder(path, folder) || !tf::FileExists(path)) return std::string();
    const std::string moved = CopyIntoMediaFolder(path, folder, ext);
    if (moved.empty()) {
      prompt::Ask(prompt::Kind::Error, "serious file copy error", prompt::Cancel, "Error");
      return std::string();
    }
    // Only the copy made by this window is deleted, and only once the new copy exists, so a file
    // of the user's own remains. The new copy takes its place as the one this window owns.
    if (path == made) {
      tf::DeleteFile(path);
      made = moved;
    }
    return moved;
  };
  const std::string photo = follow(PhotoPath, storedPhoto_.first, madePhoto_, ".JPG");
  if (!photo.empty()) {
    // The small copy this window made goes with the photograph it moved.
    if (madePhoto_ == photo && !madeSmallCopy_.empty()) tf::DeleteFile(madeSmallCopy_);
    // Cleared even when nothing was deleted, so that a later call cannot remove a small copy
    // belonging to an earlier choice.
    madeSmallCopy_.clear();
    PhotoPath = photo;
    // Only the photograph itself was copied over, so the new folder needs its own small copy.
    EnsureSmallCopy(PhotoPath);
    UploadMediaFile(PhotoPath, RemoteMediaFolder(day));
  }
  const std::string video = follow(VideoPath, storedVideo_.first, madeVideo_, ".MP4");
  if (!video.empty()) {
    VideoPath = video;
    UploadMediaFile(VideoPath, RemoteMediaFolder(day));
  }
}

void LogbookMediaControls::RemoveVideo() {
  if (MediaOperationRunning()) return;
  VideoPath.clear();
  ShowVideoIcon("");
  SpeedButton4->hide();
}

// Does nothing when no video file was found, because ShowVideoIcon then left the tooltip empty.
void LogbookMediaControls::OpenVideo() {
  const std::string target = PathFromQ(Image1->toolTip());
  if (!target.empty()) sys::OpenWithShell(target);
}

// ---------------------------------------------------------------------------

Tlogbookday::Tlogbookday(QWidget* parent) : QDialog(parent) {
  setObjectName("logbookday");
  setWindowTitle("logbook day");
  setModal(true);
  auto* outer = new QVBoxLayout(this);
  Panel = new QWidget(this);
  Panel->setObjectName("Panel");
  outer->addWidget(Panel);
  auto* grid = new QGridLayout(Panel);

  DateTimePicker1 = new QDateEdit(Panel);
  DateTimePicker1->setObjectName("DateTimePicker1");
  DateTimePicker1->setDisplayFormat("yyyy-MM-dd");
  DateTimePicker1->setCalendarPopup(true);
  // Stays disabled until SetDay allows a date change; SetDay then derives NewDayMode from this
  // state.
  DateTimePicker1->setEnabled(false);
  grid->addWidget(DateTimePicker1, 0, 0, 1, 2);
  // The lambda below captures row by reference, so each ++row moves the following fields down.
  // Column 0 fills grid columns 0 and 1, column 2 fills 2 and 3.
  int row = 1;
  auto labelled = [&](const char* label, QWidget* w, int column = 0) {
    grid->addWidget(new QLabel(label, Panel), row, column);
    grid->addWidget(w, row, column + 1);
  };
  VanEdit = Edit(Panel, "VanEdit");
  labelled("From", VanEdit);
  NaarEdit = Edit(Panel, "NaarEdit");
  labelled("To", NaarEdit, 2);
  ++row;
  standaardhavenEdit = Edit(Panel, "standaardhavenEdit");
  labelled("standard tidal port", standaardhavenEdit);
  HWEdit = Edit(Panel, "HWEdit");
  labelled("HW", HWEdit, 2);
  ++row;
  zonopkomstEdit = Edit(Panel, "zonopkomstEdit");
  labelled("sun +", zonopkomstEdit);
  zonondergangEdit = Edit(Panel, "zonondergangEdit");
  labelled("sun -", zonondergangEdit, 2);
  ++row;
  havengeldEdit = Edit(Panel, "havengeldEdit", "Euro");
  labelled("harbour dues", havengeldEdit);
  motorurenEdit = Edit(Panel, "motorurenEdit", "hours");
  labelled("engine hrs", motorurenEdit, 2);
  ++row;

  auto* stock = new QGroupBox("voorraad", Panel);
  auto* sg = new QGridLayout(stock);
  Label9 = new QLabel("water Port", stock);
  Label9->setObjectName("Label9");
  waterBBComboBox = Levels(stock, "waterBBComboBox", 0);
  waterSBLabel = new QLabel("water SB", stock);
  waterSBComboBox = Levels(stock, "waterSBComboBox", 0);
  PetroleumLabel = new QLabel("petroleum", stock);
  PetroleumComboBox = Levels(stock, "PetroleumComboBox", 0);
  GasComboBox = Levels(stock, "GasComboBox", 0);
  startAccuComboBox = Levels(stock, "startAccuComboBox", 1);
  LichtAccuComboBox = Levels(stock, "LichtAccuComboBox", 1);
  dieselEdit = Edit(stock, "dieselEdit", "liters");
  sg->addWidget(Label9, 0, 0);
  sg->addWidget(waterBBComboBox, 0, 1);
  sg->addWidget(waterSBLabel, 1, 0);
  sg->addWidget(waterSBComboBox, 1, 1);
  sg->addWidget(PetroleumLabel, 2, 0);
  sg->addWidget(PetroleumComboBox, 2, 1);
  sg->addWidget(new QLabel("gas", stock), 3, 0);
  sg->addWidget(GasComboBox, 3, 1);
  sg->addWidget(new QLabel("start battery", stock), 0, 2);
  sg->addWidget(startAccuComboBox, 0, 3);
  sg->addWidget(new QLabel("service battery", stock), 1, 2);
  sg->addWidget(LichtAccuComboBox, 1, 3);
  sg->addWidget(new QLabel("diesel", stock), 2, 2);
  sg->addWidget(dieselEdit, 2, 3);
  grid->addWidget(stock, row++, 0, 1, 4);

  opmerkingenMemo = Memo(Panel, "opmerkingenMemo");
  weerbeeldMemo = Memo(Panel, "weerbeeldMemo");
  etenMemo = Memo(Panel, "etenMemo");
  labelled("note", opmerkingenMemo);
  labelled("weather", weerbeeldMemo, 2);
  ++row;
  labelled("food supplies and diner", etenMemo);
  ++row;
  auto* area = new QWidget(Panel);
  area->setObjectName("MediaArea");
  Media = new LogbookMediaControls(area, "VideoTitelEdit");
  grid->addWidget(area, row++, 0, 1, 4);

  BuildFoot(this, outer, BitBtn1, StatusBar, StatusPanel, DataBaseListBox);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
  // Fires once per start, so a failed connection is not retried by itself.
  Timer1->setSingleShot(true);

  connect(Timer1, &QTimer::timeout, this, &Tlogbookday::Timer1Timer);
  connect(BitBtn1, &QPushButton::clicked, this, &Tlogbookday::BitBtn1Click);
  // setDate emits this signal too. While ShowDay fills the window the flag holds it back, and
  // ShowDay makes the call itself.
  connect(DateTimePicker1, &QDateEdit::dateChanged, this, [this] {
    if (!filling_) DateTimePicker1Change();
  });
  // The date is checked when editing ends and not at every step, so dates passed on the way raise
  // no message.
  connect(DateTimePicker1, &QDateEdit::editingFinished, this, &Tlogbookday::DateTimePicker1CloseUp);
  for (QLineEdit* e : {dieselEdit, motorurenEdit, havengeldEdit}) {
    // textEdited reports typing only, so the amounts that ShowDay writes are not checked and cause
    // no prompt.
    connect(e, &QLineEdit::textEdited, this, [this, e] { AmountEditChange(e); });
    connect(e, &QLineEdit::editingFinished, this, [this, e] { AmountEditExit(e); });
  }
  ConnectMediaButtons(Media, this);

  // FormCreate: the client library for the window's own session.
  LoadClient(Session, StatusPanel[0]);
  ShowDay();
}

// Media is created without a Qt parent and has to be deleted by hand. Its widgets are children of
// the media area and go later, with the window.
Tlogbookday::~Tlogbookday() {
  MySqlDisconnect(Session);
  delete Media;
}

// Without a loaded client library nothing is stored and false is returned. With start set, the
// connection follows one second later from the timer, so the window can appear first.
bool Tlogbookday::SetLogin(const TSQLlogin& login, bool start) {
  if (!Session.Loaded) return false;
  Session.Login = login;
  if (start) Timer1->start();
  return true;
}

// Keeps its own copy of the day, so the caller's record is not altered by editing. A null day
// leaves Id at 0, which makes ShowDay hide the panel and GetDay return false.
void Tlogbookday::SetDay(const TShipslogRec* day, bool dateEditable) {
  // Reset here because CheckDate returns early for an existing day; a refusal left from a previous
  // day would otherwise keep the window from closing.
  DateAccepted = true;
  DateTimePicker1->setEnabled(dateEditable);
  NewDayMode = DateTimePicker1->isEnabled();
  ClearShipslogRec(day_);
  if (day) {
    CopyShipslogRec(day, &day_);
  } else {
    day_.Id = 0;
  }
  ShowDay();
}

// Fills the widgets from day_ with filling_ set, and both ways out must clear that flag or later
// date changes would no longer update the stock fields.
void Tlogbookday::ShowDay() {
  filling_ = true;
  if (day_.Id == 0) {
    setWindowTitle("Ships Log");
    Panel->hide();
    filling_ = false;
    return;
  }
  const std::string date = CaptionDate(day_.day);
  if (!day_.destination.empty())
    setWindowTitle(ToQ("Ships Log : " + date + ", from " + day_.departure + " to " + day_.destination));
  else setWindowTitle(ToQ("Ships Log : " + date + ", at " + day_.departure));
  DateTimePicker1->setDate(DateOfDay(day_.day));
  // Called directly because the signal is held back during filling, and because setDate emits
  // nothing when the date stays the same.
  DateTimePicker1Change();
  VanEdit->setText(ToQ(day_.departure));
  NaarEdit->setText(ToQ(day_.destination));
  standaardhavenEdit->setText(ToQ(day_.standardport));
  HWEdit->setText(ToQ(ColonTimeText(day_.HW)));
  zonopkomstEdit->setText(ToQ(ColonTimeText(day_.sunrise)));
  zonondergangEdit->setText(ToQ(ColonTimeText(day_.sunset)));
  SetIndex(waterBBComboBox, day_.waterBB);
  SetIndex(waterSBComboBox, day_.waterSB);
  SetIndex(PetroleumComboBox, day_.petroleum);
  SetIndex(GasComboBox, day_.gas);
  SetIndex(startAccuComboBox, day_.startbattery);
  SetIndex(LichtAccuComboBox, day_.servicebattery);
  dieselEdit->setText(ToQ(num::FormatGeneral(day_.diesel)));
  havengeldEdit->setText(ToQ(num::FormatGeneral(day_.harbourdues)));
  motorurenEdit->setText(ToQ(num::FormatGeneral(day_.enginehours)));
  opmerkingenMemo->setPlainText(ToQ(day_.remarks));
  weerbeeldMemo->setPlainText(ToQ(day_.weather));
  etenMemo->setPlainText(ToQ(day_.food));
  Media->ShowStored(day_.day, day_.picture, day_.pictitle, day_.video, day_.videotitle);
  Panel->show();
  filling_ = false;
}

// Only the visibility changes. The hidden boxes keep their selection, and GetDay still stores it.
void Tlogbookday::DateTimePicker1Change() {
  const bool two = TwoWaterTanks(DayOfDate(DateTimePicker1->date()));
  Label9->setText(two ? "water BB" : "water");
  for (QWidget* w : std::initializer_list<QWidget*>{waterSBLabel, waterSBComboBox, PetroleumLabel, PetroleumComboBox})
    w->setVisible(two);
}

void Tlogbookday::DateTimePicker1CloseUp() { CheckDate(); }

// Has an effect only for a new day, where the date can be edited. The outcome stays in
// DateAccepted, which FormCloseQuery reads.
void Tlogbookday::CheckDate() {
  if (!NewDayMode) return;
  const TDateTime picked = DayOfDate(DateTimePicker1->date());
  // The day's own date is exempt from the local check, as it may already be in the list. For a day
  // opened on 4 August, the 4th passes here, while the 5th is refused if the list already has it.
  const bool local = IsoDateText(picked) != IsoDateText(day_.day) && LogbookDays && !LogbookDays->IsNewDay(picked);
  // Without a connection the server check reports no conflict, so work offline is not blocked.
  const bool server = Connected && DayOnServer(picked);
  DateAccepted = CheckMomentFree("date", local, server);
}

// Returns false to keep the window open: during a media operation, with a refused date, or with an
// unreadable time. The date is checked again here because closing does not depend on the date
// field having finished its edit.
bool Tlogbookday::FormCloseQuery() {
  if (MediaOperationRunning()) return false;
  CheckDate();
  if (!DateAccepted) return false;
  // GetDay parses these three texts without looking at the result, so it relies on this loop
  // having accepted them.
  for (QLineEdit* e : {HWEdit, zonopkomstEdit, zonondergangEdit}) {
    TDateTime t = 0;
    const std::string text = FromQ(e->text());
    if (!ParseTimeText(text, t)) {
      prompt::Error("'" + text + "' is not a valid time");
      return false;
    }
  }
  return true;
}

// The result code passed in is ignored: a refused close returns without reaching QDialog, and an
// accepted one always reports Accepted, even after Esc.
void Tlogbookday::done(int) {
  // Save, the title bar and Esc all end here: with the date accepted the
  // window closes with OK.
  if (!FormCloseQuery()) return;
  // Stopped so that a connection still waiting for its second does not start after the window has
  // closed.
  Timer1->stop();
  QDialog::done(QDialog::Accepted);
}

void Tlogbookday::BitBtn1Click() { done(QDialog::Accepted); }

// Connected is set before the pull because PullFromServer returns at once without it.
void Tlogbookday::Timer1Timer() {
  Timer1->stop();
  if (!Connect()) return;
  Connected = true;
  PullFromServer();
}

bool Tlogbookday::Connect() { return logbookui::Connect(Session, StatusBar, StatusPanel, DataBaseListBox); }

// Refreshes ServerDays, the list of dates on which DayOnServer and so the date check and the
// upload decide.
void Tlogbookday::PullFromServer() {
  if (!Connected) return;
  std::string error;
  if (!PullServerDays(Session, LogbookDays.get(), LogbookNotes.get(), ServerDays, error)) prompt::Error(error);
}

// Compares dates as ISO text, the form in which ServerDays holds them. An empty list gives false,
// so an unknown date counts as not on the server.
bool Tlogbookday::DayOnServer(TDateTime date) const {
  if (!Connected || ServerDays.empty()) return false;
  const std::string text = IsoDateText(date);
  for (const std::string& d : ServerDays)
    if (d == text) return true;
  return false;
}

// Builds the edited record and uploads it; to be called after the window has closed with its
// checks passed. True tells the caller there is something to keep. An unchanged day already on the
// server gives false, although the record has been filled by then, while an unchanged day not yet
// there is uploaded again.
bool Tlogbookday::GetDay(TShipslogRec& record) {
  if (day_.Id == 0) return false;
  // The loaded day first: its note list and flags come along.
  CopyShipslogRec(&day_, &record);
  record.Id = day_.Id;
  // For an existing day the original value is kept whole, since going through the picker would
  // drop any time part.
  record.day = NewDayMode ? DayOfDate(DateTimePicker1->date()) : day_.day;
  record.departure = NoQuotes(FromQ(VanEdit->text()));
  record.destination = NoQuotes(FromQ(NaarEdit->text()));
  record.standardport = NoQuotes(FromQ(standaardhavenEdit->text()));
  // The closing check let only valid times through.
  ParseTimeText(FromQ(HWEdit->text()), record.HW);
  ParseTimeText(FromQ(zonopkomstEdit->text()), record.sunrise);
  ParseTimeText(FromQ(zonondergangEdit->text()), record.sunset);
  record.waterBB = IndexOf(waterBBComboBox);
  record.waterSB = IndexOf(waterSBComboBox);
  record.petroleum = IndexOf(PetroleumComboBox);
  record.gas = IndexOf(GasComboBox);
  record.startbattery = IndexOf(startAccuComboBox);
  record.servicebattery = IndexOf(LichtAccuComboBox);
  record.diesel = TextToFloat(FromQ(dieselEdit->text()));
  record.harbourdues = TextToFloat(FromQ(havengeldEdit->text()));
  record.enginehours = TextToFloat(FromQ(motorurenEdit->text()));
  record.remarks = NoQuotes(FromQ(opmerkingenMemo->toPlainText()));
  record.weather = NoQuotes(FromQ(weerbeeldMemo->toPlainText()));
  record.food = NoQuotes(FromQ(etenMemo->toPlainText()));
  // Needs the final date set above and must run before the two names are read, since moving a file
  // can change its path.
  Media->FollowDate(record.day);
  record.picture = Media->PictureName();
  record.video = Media->VideoName();
  record.pictitle = NoQuotes(FromQ(Media->pictitelEdit->text()));
  record.videotitle = NoQuotes(FromQ(Media->videoTitle->text()));
  if (!DayChanged(record) && record.OnServer) return false;
  // UploadDay still sees the old flag, as the assignment happens after the call. A failed upload
  // leaves 0, so the next save tries again.
  record.OnServer = UploadDay(record) ? 1 : 0;
  return true;
}

// A new day counts as changed without any comparison. Id and OnServer are left out, as they are
// not entered by the user.
bool Tlogbookday::DayChanged(const TShipslogRec& r) const {
  if (NewDayMode) return true;
  const TShipslogRec& d = day_;
  // Times are compared as the text shown: a stored time that displays as 12:00 and the value
  // parsed back from it may differ in the last digits and would otherwise look edited.
  return r.departure != d.departure || r.destination != d.destination || r.standardport != d.standardport ||
         ColonTimeText(r.HW) != ColonTimeText(d.HW) || ColonTimeText(r.sunrise) != ColonTimeText(d.sunrise) ||
         ColonTimeText(r.sunset) != ColonTimeText(d.sunset) || r.waterBB != d.waterBB || r.waterSB != d.waterSB ||
         r.petroleum != d.petroleum || r.gas != d.gas || r.startbattery != d.startbattery ||
         r.servicebattery != d.servicebattery || r.diesel != d.diesel || r.harbourdues != d.harbourdues ||
         r.enginehours != d.enginehours || r.remarks != d.remarks || r.weather != d.weather || r.food != d.food ||
         r.picture != d.picture || r.pictitle != d.pictitle || r.video != d.video || r.videotitle != d.videotitle ||
         IsoDateText(r.day) != IsoDateText(d.day);
}

// Passes insert and update as functions and leaves the choice between them to UploadLogbookRecord.
// Without a connection or a note list nothing is sent, and the false result makes GetDay clear the
// server flag.
bool Tlogbookday::UploadDay(const TShipslogRec& record) {
  if (!Connected || !LogbookNotes) return false;
  auto insert = [&](std::string& error) {
    if (!InsertServerDay(Session, record, error)) return false;
    // Added at once, so that DayOnServer finds the date without another pull.
    ServerDays.push_back(IsoDateText(record.day));
    return true;
  };
  auto update = [&](std::string& error) { return UpdateServerDay(Session, record, error); };
  return UploadLogbookRecord(NewDayMode, DayOnServer(record.day), record.OnServer != 0, insert, update);
}

void Tlogbookday::AmountEditChange(QLineEdit* edit) { AmountChanged(edit); }
void Tlogbookday::AmountEditExit(QLineEdit* edit) { AmountLeft(edit); }

// Uses the date shown at this moment for the folder; if the user changes it afterwards, FollowDate
// moves the file on saving.
void Tlogbookday::SpeedButton1Click() { Media->ChoosePhoto(DayOfDate(DateTimePicker1->date())); }
void Tlogbookday::SpeedButton2Click() { Media->RemovePhoto(); }
void Tlogbookday::SpeedButton3Click() { Media->ChooseVideo(DayOfDate(DateTimePicker1->date())); }
void Tlogbookday::SpeedButton4Click() { Media->RemoveVideo(); }
void Tlogbookday::Image1Click() { Media->OpenVideo(); }
