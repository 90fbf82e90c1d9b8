// Turns the user manual, written in Markdown, into "UsrMan.pdf" with Qt's own
// text layout and PDF writer, so that the build needs nothing but Qt.
//
//   tarvio-manual SOURCE.md OUTPUT.pdf
//
// Pictures are found beside the source; each is scaled down to the width of
// the text. Runs without a display (QT_QPA_PLATFORM=offscreen).

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <cstdio>

namespace {

// Limits every picture to the text width; the Markdown gives no sizes.
void FitImages(QTextDocument& doc, qreal textWidth) {
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.charFormat().isImageFormat()) continue;
      QTextImageFormat format = fragment.charFormat().toImageFormat();
      const QVariant resource = doc.resource(QTextDocument::ImageResource, QUrl(format.name()));
      const QImage image = resource.value<QImage>();
      if (image.isNull()) {
        std::fprintf(stderr, "tarvio-manual: no picture %s\n", qPrintable(format.name()));
        continue;
      }
      // print() lays out a copy of the document, which keeps the resources
      // added by name but not the ones loaded on demand.
      doc.addResource(QTextDocument::ImageResource, QUrl(format.name()), image);
      const qreal width = std::min<qreal>(textWidth, image.width());
      format.setWidth(width);
      format.setHeight(width * image.height() / image.width());
      QTextCursor cursor(&doc);
      cursor.setPosition(fragment.position());
      cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
      cursor.setCharFormat(format);
    }
  }
}

// Every chapter (a first-level heading after the title) starts a page, so no
// heading is left alone at the foot of one.
void BreakBeforeChapters(QTextDocument& doc) {
  bool title = true;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    if (block.blockFormat().headingLevel() != 1) continue;
    if (title) {
      title = false;
      continue;
    }
    QTextCursor cursor(block);
    QTextBlockFormat format = block.blockFormat();
    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    cursor.setBlockFormat(format);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: tarvio-manual SOURCE.md OUTPUT.pdf\n");
    return 2;
  }
  QFile source(QString::fromLocal8Bit(argv[1]));
  if (!source.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "tarvio-manual: cannot read %s\n", argv[1]);
    return 1;
  }
  const QString output = QString::fromLocal8Bit(argv[2]);

  QPdfWriter pdf(output);
  pdf.setTitle("Tarvio user manual");
  pdf.setCreator("Tarvio");
  pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
  pdf.setResolution(96);

  QTextDocument doc;
  doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(source).absolutePath() + "/"));
  QFont font("DejaVu Sans");
  font.setPointSizeF(10);
  doc.setDefaultFont(font);
  doc.setMarkdown(QString::fromUtf8(source.readAll()));
  // print() lays the text out on the writer's pages with margins of 2 cm and
  // numbers the pages; the pictures are fitted to the width that leaves.
  const qreal margin = 2 / 2.54 * pdf.resolution();
  const QRectF page = pdf.pageLayout().paintRectPixels(pdf.resolution());
  FitImages(doc, page.width() - 2 * margin);
  BreakBeforeChapters(doc);
  doc.print(&pdf);
  if (!QFileInfo(output).size()) {
    std::fprintf(stderr, "tarvio-manual: nothing written to %s\n", argv[2]);
    return 1;
  }
  return 0;
}
