// The stamp picture of the demo's postcards: a small red stamp of our own
// drawing, kept in the main window's stored form (demo/Unit1.dfm.txt) as the
// picture of the postcard component's first field (ImagePict.Data).
//
//   stamp-picture                 prints the ImagePict.Data block
//   stamp-picture FORM            puts the block drawn now into the stored form
//   stamp-picture --check FORM    exit 0 when FORM holds the block drawn now,
//                                 1 when it differs, 2 when FORM cannot be read
#include "core/AtomicFile.h"
#include "core/Exceptions.h"
#include "core/InputFile.h"
#include "graphics/Graphics.h"
#include "labels/vzTackPrev.h"
#include "streaming/Streaming.h"
#include "text/Fonts.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <cstdio>

namespace vz {
namespace {

const QString kKey = QStringLiteral("ImagePict.Data = {");

QImage DrawStamp() {
  QImage Stamp(100, 110, QImage::Format_RGB32);
  Stamp.fill(Qt::white);
  QPainter P(&Stamp);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(QPen(QColor(200, 30, 40), 3, Qt::DotLine));
  P.drawRect(3, 3, 94, 104);
  P.setPen(QPen(QColor(200, 30, 40), 2));
  P.drawRect(10, 10, 80, 90);
  P.setBrush(QColor(200, 30, 40));
  P.drawEllipse(QPointF(50, 45), 18, 18);
  P.setPen(Qt::white);
  P.setFont(QFont(QStringLiteral("IPAGothic"), 14, QFont::Bold));
  P.drawText(QRectF(32, 27, 36, 36), Qt::AlignCenter, QStringLiteral("〒"));
  P.setPen(QColor(200, 30, 40));
  P.setFont(QFont(QStringLiteral("IPAGothic"), 11, QFont::Bold));
  P.drawText(QRectF(10, 68, 80, 28), Qt::AlignCenter, QStringLiteral("63円"));
  return Stamp;
}

// The hexadecimal lines of the picture as the stored form keeps it, without
// their indentation; the last ends with "}".
QStringList StampLines() {
  TvzTackPrev P(nullptr);
  P.SetName("vzTackPrev1");
  TBitmap B(DrawStamp());
  P.Columns()->Add()->ImagePict()->SetGraphic(&B);
  const QString Text = ComponentToText(&P);
  const qsizetype Start = Text.indexOf(kKey);
  const qsizetype End = Text.indexOf(u'}', Start);
  if (Start < 0 || End < 0)
    throw Exception(QStringLiteral("the picture is not in the component's text"));
  QStringList Lines;
  for (const QString& L : Text.mid(Start + kKey.size(), End - Start - kKey.size() + 1).split(u'\n'))
    if (!L.trimmed().isEmpty()) Lines << L.trimmed();
  return Lines;
}

// Where the block's lines stand in the stored form: the characters after
// "ImagePict.Data = {" of the postcard component up to and with its "}".
struct TBlock {
  qsizetype Start = -1, End = -1;
  QString Indent;
};

TBlock FindBlock(const QString& Form) {
  TBlock B;
  const qsizetype Component = Form.indexOf(QStringLiteral("object vzTackPrev1:"));
  const qsizetype Key = Component < 0 ? -1 : Form.indexOf(kKey, Component);
  if (Key < 0) return B;
  B.Start = Key + kKey.size();
  const qsizetype Close = Form.indexOf(u'}', B.Start);
  if (Close < 0) return TBlock{};
  B.End = Close + 1;
  // The indentation of the first line of hexadecimal digits.
  qsizetype I = Form.indexOf(u'\n', B.Start);
  if (I >= 0 && I < Close)
    for (++I; I < Close && Form[I] == u' '; ++I) B.Indent += u' ';
  return B;
}

QString Indented(const QStringList& Lines, const QString& Indent) {
  QString S;
  for (const QString& L : Lines) S += u'\n' + Indent + L;
  return S;
}

int Run(const QStringList& Args) {
  const bool Check = !Args.isEmpty() && Args.first() == u"--check";
  const QStringList Files = Check ? Args.mid(1) : Args;
  if (Files.size() > 1 || (Check && Files.isEmpty()) ||
      (!Files.isEmpty() && Files.first().startsWith(u'-'))) {
    std::fprintf(stderr, "usage: stamp-picture [[--check] demo/Unit1.dfm.txt]\n");
    return 2;
  }
  const QStringList Lines = StampLines();
  if (Files.isEmpty()) {
    std::printf("%s\n", (kKey + Indented(Lines, QStringLiteral("  "))).toUtf8().constData());
    return 0;
  }
  const QString& Path = Files.first();
  const TFileContent Content = ReadFileContent(Path, 64 * 1024 * 1024);
  if (Content.Outcome != TFileContent::Read) {
    std::fprintf(stderr, "stamp-picture: %s: cannot read the stored form: %s\n", qPrintable(Path),
                 Content.Outcome == TFileContent::TooLarge ? "larger than 64 MB"
                                                           : qPrintable(Content.Error));
    return 2;
  }
  const QString Form = QString::fromUtf8(Content.Bytes);
  const TBlock B = FindBlock(Form);
  if (B.Start < 0) {
    std::fprintf(stderr, "stamp-picture: %s: the postcard component has no %s...} block\n",
                 qPrintable(Path), qPrintable(kKey));
    return 2;
  }
  const QString Block = Indented(Lines, B.Indent);
  if (Check) {
    if (Form.mid(B.Start, B.End - B.Start) == Block) {
      std::printf("stamp-picture: %s holds the stamp picture as drawn now\n", qPrintable(Path));
      return 0;
    }
    std::fprintf(stderr,
                 "stamp-picture: the stamp picture in %s is not the one drawn now; run\n"
                 "  stamp-picture %s\nand commit the stored form\n",
                 qPrintable(Path), qPrintable(Path));
    return 1;
  }
  const QString Updated = Form.left(B.Start) + Block + Form.mid(B.End);
  WriteFileAtomically(Path, [&](QIODevice& D) { D.write(Updated.toUtf8()); });
  std::printf("stamp-picture: wrote the stamp picture into %s\n", qPrintable(Path));
  return 0;
}

}  // namespace
}  // namespace vz

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vz::text::InitFonts();
  QGuiApplication App(argc, argv);
  try {
    return vz::Run(App.arguments().mid(1));
  } catch (const vz::Exception& E) {
    std::fprintf(stderr, "stamp-picture: %s\n", qPrintable(E.Message()));
    return 2;
  }
}
