// Renders the user manual (Markdown) into a PDF with Qt's own PDF writer:
//   zorvant-manual docs/manual.md "MANUAL ZORVANT.pdf"
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>

namespace {

// Code blocks (file layouts with fixed columns) never wrap: each block's
// font shrinks until its widest line fits the width the print lays it out
// in (the page's text width less the 2 cm that QTextDocument::print keeps
// on either side), whatever monospaced font the machine gives.
void FitCodeBlocks(QTextDocument& doc, QPdfWriter& writer) {
  const double pointsPerPixel = 72.0 / writer.logicalDpiX();
  const double width = writer.pageLayout().paintRect(QPageLayout::Point).width() - 2 * (2 / 2.54 * 72);
  for (QTextBlock b = doc.begin(); b.isValid();) {
    if (!b.blockFormat().hasProperty(QTextFormat::BlockCodeLanguage)) {
      b = b.next();
      continue;
    }
    // One code block: the run of blocks carrying the code property.
    QTextBlock first = b, last = b;
    QFont font = b.begin() != b.end() ? b.begin().fragment().charFormat().font() : doc.defaultFont();
    double widest = 0;
    for (; b.isValid() && b.blockFormat().hasProperty(QTextFormat::BlockCodeLanguage); b = b.next()) {
      widest = std::max(widest, QFontMetricsF(font, &writer).horizontalAdvance(b.text()) * pointsPerPixel);
      last = b;
    }
    if (widest > width) font.setPointSizeF(font.pointSizeF() * width / widest * 0.98);
    QTextCursor c(first);
    c.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    QTextCharFormat f;
    f.setFont(font);
    c.mergeCharFormat(f);
    QTextBlockFormat nowrap;
    nowrap.setNonBreakableLines(true);
    c.mergeBlockFormat(nowrap);
  }
}

}  // namespace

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
    FitCodeBlocks(doc, writer);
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
