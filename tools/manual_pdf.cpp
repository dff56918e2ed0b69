// Renders the user manual (Markdown) into a PDF with Qt's own PDF writer:
//   zorvant-manual docs/manual.md "MANUAL ZORVANT.pdf"
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zorvant-manual MANUAL.md OUT.pdf\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString inName = QFile::decodeName(argv[1]);
  const QString outName = QFile::decodeName(argv[2]);

  QFile in(inName);
  if (!in.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "zorvant-manual: cannot read %s\n", argv[1]);
    return 1;
  }
  QTextDocument doc;
  doc.setDefaultFont(QFont("DejaVu Sans", 10));
  doc.setMarkdown(QString::fromUtf8(in.readAll()));
  // Each chapter starts a page: a chapter heading is never cut by a page
  // break nor left alone at the foot of a page.
  for (QTextBlock b = doc.begin().next(); b.isValid(); b = b.next()) {
    if (b.blockFormat().headingLevel() != 1) continue;
    QTextBlockFormat f;
    f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    QTextCursor(b).mergeBlockFormat(f);
  }

  // Written beside the target and renamed over it once complete.
  const QString temp = outName + ".part";
  QFile::remove(temp);
  {
    QPdfWriter writer(temp);
    writer.setTitle("Zorvant user manual");
    writer.setCreator("Zorvant");
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                     QPageLayout::Millimeter));
    doc.print(&writer);
  }
  if (QFile(temp).size() == 0) {
    std::fprintf(stderr, "zorvant-manual: nothing written to %s\n", argv[2]);
    QFile::remove(temp);
    return 1;
  }
  QFile::remove(outName);
  if (!QFile::rename(temp, outName)) {
    std::fprintf(stderr, "zorvant-manual: cannot write %s\n", argv[2]);
    QFile::remove(temp);
    return 1;
  }
  return 0;
}
