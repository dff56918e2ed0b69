// File and folder names outside ASCII: through the path conversion, the Qt
// file dialog of the prompt seam, an import and a save.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include "Fakes.h"
#include "core/Datalib.h"
#include "core/GPXimport.h"
#include "core/Paths.h"
#include "core/TextFile.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "ui/QtPrompt.h"
#include "ui/QtText.h"

namespace {
// Folder and file names as the file system holds them (UTF-8).
struct PathCase {
  const char* folder;
  const char* file;
};
const PathCase kPaths[] = {
    {"T\xC3\xB6rn", "T\xC3\xB6rn.gpx"},  // "ö": in Windows-1252
    {"\xC5\x81\xC3\xB3"
     "d\xC5\xBA",
     "\xC5\x81"
     "eba.gpx"},  // "Ł": outside it
};

// Answers the next file dialog with a path, from inside its own event loop.
void AnswerFileDialog(const QString& path) {
  auto* timer = new QTimer(qApp);
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, path, tries] {
    if (auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      dlg->selectFile(path);
      static_cast<QDialog*>(dlg)->accept();
      timer->deleteLater();
    } else if (++*tries > 500) {
      timer->deleteLater();  // the test fails on the missing answer
    }
  });
  timer->start(10);
}
}  // namespace

TEST(QtFilters, ExtensionsMatchInAnyCase) {
  const QStringList filters = QtFilterList("Pictures (*.jpg;*.JPEG)|*.jpg;*.JPEG|All (*.*)|*.*");
  ASSERT_EQ(filters.size(), 2);
  EXPECT_EQ(filters[0], "Pictures (*.jpg;*.JPEG) (*.[jJ][pP][gG] *.[jJ][pP][eE][gG])");
  EXPECT_EQ(filters[1], "All (*.*) (*.*)");
  const QRegularExpression jpg(QRegularExpression::wildcardToRegularExpression("*.[jJ][pP][gG]"));
  for (const char* name : {"a.jpg", "B.JPG", "c.Jpg"}) EXPECT_TRUE(jpg.match(name).hasMatch()) << name;
  EXPECT_FALSE(jpg.match("d.png").hasMatch());
}

TEST(QtPaths, ConversionKeepsTheFileSystemBytes) {
  TempDir d;
  for (const PathCase& c : kPaths) {
    const std::string folder = d.file(c.folder);
    ASSERT_TRUE(paths::ForceDirectories(folder));
    const std::string file = folder + "/" + c.file;
    WriteFile(file, "x");
    const QString q = PathToQ(file);
    EXPECT_TRUE(QFileInfo::exists(q)) << file;
    EXPECT_EQ(PathFromQ(q), file);
    EXPECT_TRUE(q.endsWith(QString::fromUtf8(c.file)));  // shown as the file system names it
    EXPECT_NE(FromQ(q), file);                           // the text conversion would lose it
    // A message naming the file shows it as the file system names it.
    EXPECT_EQ(MessageToQ("Cannot read file : " + file), "Cannot read file : " + q);
  }
}

TEST(QtPaths, ChosenFilesImportAndSave) {
  QtPrompt qt;  // its file dialogs, answered by a timer
  TempDir d;
  for (const PathCase& c : kPaths) {
    SCOPED_TRACE(c.file);
    const std::string folder = d.file(c.folder);
    ASSERT_TRUE(paths::ForceDirectories(folder));
    const std::string gpx = folder + "/" + c.file;
    WriteFile(gpx,
              "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
              "<wpt lat=\"52.5\" lon=\"4.5\"><name>HOME</name></wpt>\n</gpx>\n");
    CurrentWaypoints = std::make_unique<TWayPointClass>(false, "", 0);
    CurrentRoutes = std::make_unique<TRouteClass>(false, "", 0);

    prompt::FileChoice open;
    open.folder = folder;
    open.filter = "GPX (*.gpx)|*.gpx";
    AnswerFileDialog(PathToQ(gpx));
    ASSERT_TRUE(qt.OpenFile(open));
    EXPECT_EQ(open.fileName, gpx);
    ImportGpx(open.fileName, true, false, false);
    EXPECT_EQ(CurrentWaypoints->Count, 1);

    prompt::FileChoice save;
    save.folder = folder;
    save.filter = "Data (*.WQD)|*.WQD";
    const std::string target = folder + "/" + c.folder + ".WQD";
    AnswerFileDialog(PathToQ(target));
    ASSERT_TRUE(qt.SaveFile(save));
    EXPECT_EQ(save.fileName, target);
    EXPECT_TRUE(SaveDataFile(save.fileName, *CurrentWaypoints, *CurrentRoutes));
    EXPECT_TRUE(tf::FileExists(target));

    std::string chosen = d.path();
    AnswerFileDialog(PathToQ(folder));
    ASSERT_TRUE(qt.ChooseFolder("Folder", chosen));
    EXPECT_EQ(paths::WithSlash(chosen), paths::WithSlash(folder));
    FreeGlobalStores();
  }
}
