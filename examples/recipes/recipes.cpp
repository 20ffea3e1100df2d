// The recipes of docs/guide.md, each a function as the guide shows it, run
// one after the other. Without a printer (a server, CI) every recipe that
// needs neither a window nor a printer writes its PDF file into OUTDIR.
//
//   recipes OUTDIR [--window] [--print] [--postgres postgresql://user@host/db]
#include "core/Exceptions.h"
#include "data/Tables.h"
#include "labels/vzTackPrev.h"
#include "list_report/vzQueryPrev.h"
#include "preview/vzPrev.h"
#include "printer_settings/vzSetPrinter.h"
#include "text/Fonts.h"
#include "ui/Forms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QUrl>
#include <cstdio>
#include <exception>

namespace {

QString Out;  // the folder the PDF files go to

QString OutFile(const QString& Name) { return QDir(Out).filePath(Name); }

// ---- A preview with the window ----------------------------------------------
void PreviewWithWindow() {
  vz::TvzPrev Prev(nullptr);
  Prev.SetTitle(QStringLiteral("見積書"));
  Prev.BeginDoc();
  Prev.FontName(QStringLiteral("ＭＳ 明朝"));
  Prev.FontSize(18);
  Prev.TextOutCT(1050, 200, QStringLiteral("御　見　積　書"));
  Prev.PenWidth(3);
  Prev.Line(200, 1900, 300, 300);
  Prev.EndDoc();
  Prev.SetZoomType(vz::ztPageWidth);
  Prev.ShowModal();  // returns when the window closes; its print button prints
}

// ---- A PDF without a printer ------------------------------------------------
// Drawing on demand: the procedure draws the page PageNumber() asks for, on
// the UI thread, whenever a page is shown, printed or exported.
void PdfWithoutPrinter() {
  vz::TvzPrev Prev(nullptr);
  Prev.SetTitle(QStringLiteral("納品書"));
  Prev.SetPageCount(3);
  Prev.SetProcName([&Prev] {
    Prev.FontSize(12);
    Prev.TextOutCC(1050, 1485, QStringLiteral("%1 / 3 頁").arg(Prev.PageNumber()));
    Prev.RectLine(100, 2000, 100, 2870);
  });
  Prev.SetExportThreads(2);  // replay and compression on two worker threads
  Prev.OnExportPage = [](vz::TObject*, int Page, int Done, int Total, bool& Cancel) {
    std::printf("page %d written (%d of %d)\n", Page, Done, Total);
    Cancel = false;
  };
  if (!Prev.ExportPdf(OutFile(QStringLiteral("delivery.pdf")))) std::printf("cancelled, no file\n");
}

// ---- A list report over SQLite with group sums -------------------------------
void MakeSalesDatabase(const QString& File) {
  vz::Session()->AddAlias(
      QStringLiteral("SALES"), QStringLiteral("QSQLITE"),
      {{QStringLiteral("DatabaseName"), File}, {QStringLiteral("Create"), QStringLiteral("1")}});
  vz::TQuery Q(nullptr);
  Q.SetDatabaseName(QStringLiteral("SALES"));
  Q.SetSQL(QStringLiteral("create table sales (region text, item text, amount integer)"));
  Q.ExecSQL();
  const char16_t* Rows[][3] = {{u"関東", u"コピー用紙", u"4800"},
                               {u"関東", u"ボールペン", u"6000"},
                               {u"関西", u"封筒", u"4300"},
                               {u"関西", u"付箋", u"6300"},
                               {u"関西", u"ファイル", u"6480"}};
  Q.SetSQL(QStringLiteral("insert into sales values (:region, :item, :amount)"));
  for (const auto& R : Rows) {
    Q.SetParamValue(QStringLiteral("region"), QString::fromUtf16(R[0]));
    Q.SetParamValue(QStringLiteral("item"), QString::fromUtf16(R[1]));
    Q.SetParamValue(QStringLiteral("amount"), QString::fromUtf16(R[2]).toInt());
    Q.ExecSQL();
  }
}

void ListReport(const QString& Alias, const QString& PdfName) {
  vz::TQuery Query(nullptr);
  Query.SetDatabaseName(Alias);
  Query.SetSQL(QStringLiteral("select region, item, amount from sales order by region, item"));
  Query.Open();

  vz::TvzQueryPrev List(nullptr);
  List.SetTitle(QStringLiteral("地域別売上"));
  List.SetDataSet(&Query);
  auto* Region = List.Columns()->Add();
  Region->SetFieldName(QStringLiteral("region"));  // takes title, alignment, caption "%s計"
  Region->SetTitleCaption(QStringLiteral("地域"));
  Region->SetWidth(300);      // 30 mm
  Region->SetGrouping(true);  // a sum row "関東計" after each region
  auto* Item = List.Columns()->Add();
  Item->SetFieldName(QStringLiteral("item"));
  Item->SetTitleCaption(QStringLiteral("品名"));
  Item->SetWidth(600);
  auto* Amount = List.Columns()->Add();
  Amount->SetFieldName(QStringLiteral("amount"));
  Amount->SetTitleCaption(QStringLiteral("金額"));
  Amount->SetAlignment(vz::taRightJustify);
  Amount->SetWidth(300);
  Amount->SetSumPrint(true);  // summed in the group rows and the grand total
  List.SetTotalPrint(true);
  List.SetTotalCaption(QStringLiteral("総合計"));
  List.ExportPdf(OutFile(PdfName));  // or List.Preview(), List.Print()
}

// The same report over PostgreSQL: only the alias differs. The password comes
// from the driver's own store (~/.pgpass or PGPASSWORD), never from code.
void ListReportOnPostgres(const QString& Address) {
  const QUrl Url(Address);
  vz::Session()->AddAlias(QStringLiteral("SALESPG"), QStringLiteral("QPSQL"),
                          {{QStringLiteral("HostName"), Url.host()},
                           {QStringLiteral("DatabaseName"), Url.path().mid(1)},
                           {QStringLiteral("UserName"), Url.userName()}});
  ListReport(QStringLiteral("SALESPG"), QStringLiteral("sales-pg.pdf"));
}

// ---- Labels and postcards ---------------------------------------------------
void MakeAddressTable() {
  vz::TQuery Q(nullptr);
  Q.SetDatabaseName(QStringLiteral("SALES"));
  Q.SetSQL(QStringLiteral("create table address (name text, zip text, addr text)"));
  Q.ExecSQL();
  Q.SetSQL(
      QStringLiteral("insert into address values "
                     "('株式会社サンプル商事', '2630023', '千葉市稲毛区緑町3丁目30-8'), "
                     "('有限会社見本堂', '0140113', '秋田県大仙市堀見内南田茂木添60-1')"));
  Q.ExecSQL();
}

vz::TvzTackColumn* AddField(vz::TvzTackPrev& Cards, const char* Method, const char* Field, int X1,
                            int X2, int Y1, int Y2) {
  auto* C = Cards.Columns()->Add();
  C->SetDrawMethod(QString::fromLatin1(Method));
  C->SetFieldName(QString::fromLatin1(Field));
  C->SetX1(X1);
  C->SetX2(X2);
  C->SetY1(Y1);
  C->SetY2(Y2);
  return C;
}

void Postcards() {
  vz::TQuery Query(nullptr);
  Query.SetDatabaseName(QStringLiteral("SALES"));
  Query.SetSQL(QStringLiteral("select name, zip, addr from address"));
  vz::TvzTackPrev Cards(nullptr);
  Cards.SetDataSet(&Query);
  Cards.SetSealType(vz::stNoCut);  // one postcard a sheet, the paper is the card
  Cards.vzSetPrinter()->SetPaperName(QStringLiteral("Postcard"));  // 100 x 148 mm
  AddField(Cards, "ZipOut", "zip", 0, 0, 0, 0);  // the seven boxes at the top right
  AddField(Cards, "TextRectJustTate", "addr", 780, 880, 260, 1200);
  AddField(Cards, "TextRectJustTate", "name", 480, 600, 400, 1200)->SetText(QStringLiteral("% 様"));
  AddField(Cards, "CustomerBarcode", "addr", 100, 700, 1330, 1400)
      ->SetZipFieldName(QStringLiteral("zip"));
  Cards.ExportPdf(OutFile(QStringLiteral("postcards.pdf")));
}

void LabelSheet() {
  vz::TQuery Query(nullptr);
  Query.SetDatabaseName(QStringLiteral("SALES"));
  Query.SetSQL(QStringLiteral("select name, zip, addr from address"));
  vz::TvzTackPrev Labels(nullptr);  // 2 x 6 labels on A4 unless set
  Labels.SetDataSet(&Query);
  Labels.SetStartRow(2);  // the first row of the sheet is used already
  AddField(Labels, "TextRectLC", "name", 50, 800, 100, 200);
  AddField(Labels, "TextRectLC", "addr", 50, 800, 220, 300);
  AddField(Labels, "BarcodeQR", "addr", 700, 850, 120, 270);  // the symbol fills the box
  Labels.ExportPdf(OutFile(QStringLiteral("labels.pdf")));
}

// ---- Vertical text, kinsoku flows and ruby ----------------------------------
void VerticalLetter() {
  vz::TvzPrev Prev(nullptr);
  Prev.SetKinsokuRules(vz::krJapanese);
  vz::TStringList Text;
  Text.Add(
      QStringLiteral("拝啓　時下ますますご清栄のこととお慶び申し上げます。"
                     "平素は格別のお引き立てを賜り、厚く御礼申し上げます。"));
  Text.Add(QStringLiteral("　さて、令和9年1月4日より営業時間を変更いたします。"));
  Prev.BeginDoc();
  Prev.FontName(QStringLiteral("ＭＳ 明朝"));
  Prev.FontSize(12);
  Prev.TextOutRubyTate(1850, 300, QStringLiteral("｜小鳥遊《たかなし》様"));
  while (Text.Count() > 0) {  // what did not fit goes on the next page
    Prev.StringListOutTate(Text, vz::FormatBit(vz::foJustify), 200, 1750, 300, 2600, 80, 0, 2,
                           vz::TateBit(vz::ttIndent) | vz::TateBit(vz::ttTateChuYoko));
    if (Text.Count() > 0) Prev.NewPage();
  }
  Prev.NewPage();
  Prev.TextOutRuby(200, 300, QStringLiteral("東京《とうきょう》の｜本社《ほんしゃ》"));
  Prev.StringListOut(Text, vz::FormatBit(vz::foJustify), 200, 1900, 400, 2700, 55, 2);
  Prev.EndDoc();
  Prev.ExportPdf(OutFile(QStringLiteral("letter.pdf")));
}

// An application's own flow: lines measured by FitLine, kinsoku by the
// component's steps, drawn where the application wants them (here each line
// boxed).
void OwnFlow() {
  vz::TvzPrev Prev(nullptr);
  Prev.BeginDoc();
  Prev.FontSize(11);
  QString Rest = QStringLiteral("「ご注文ありがとうございました。」発送は明日になります。");
  int Y = 300;
  while (!Rest.isEmpty()) {
    vz::TDXArray Dx;
    int Offset = 0;
    QString Next;
    int Count = vz::FitLine(Rest, *Prev.Canvas()->Font(), 400, 0, Dx, Offset, Next);
    QString Moved, Hung;
    Prev.KinsokuPushOut(Rest, Count, Moved, 2);         // no opening bracket at the end
    Prev.KinsokuHang(Rest.mid(Count), Count, Hung, 2);  // no full stop at the start
    Prev.TextRectLC(200, 700, Y, Y + 55, Rest.left(Count));
    Prev.RectLine(200, 700, Y, Y + 55);
    Rest = Rest.mid(Count).trimmed();
    Y += 60;
  }
  Prev.EndDoc();
  Prev.ExportPdf(OutFile(QStringLiteral("own-flow.pdf")));
}

// ---- Printing with settings kept per printer ---------------------------------
// The settings of each printer live in a file named after it; the printer
// setup dialog's choice is written back after the job.
void PrintKeepingSettings() {
  vz::TvzSetPrinter Settings(nullptr);
  if (Settings.PrintersCount() == 0) {
    std::printf("no printer installed\n");
    return;
  }
  const QString File = OutFile(
      QStringLiteral("%1.vzv").arg(QString(QUrl::toPercentEncoding(Settings.PrinterName()))));
  try {
    if (QFileInfo::exists(File) && !Settings.LoadFromFile(File))
      std::printf("damaged settings file, using the driver's settings\n");
  } catch (const vz::EFileError& E) {
    std::printf("%s\n", E.Message().toLocal8Bit().constData());
  }
  vz::TvzPrev Prev(nullptr);
  Prev.SetvzSetPrinter(&Settings);
  Prev.SetTitle(QStringLiteral("請求書"));
  Prev.BeginDoc();
  Prev.TextOut(200, 200, QStringLiteral("請求書"));
  Prev.EndDoc();
  if (Settings.ShowSetupDialog()) Prev.AdoptPrinterSettings();
  Prev.Print();
  if (!Settings.SaveToFile(File)) std::printf("the settings were not saved\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: recipes OUTDIR [--window] [--print] [--postgres ADDRESS]\n");
    return 2;
  }
  Out = QString::fromLocal8Bit(argv[1]);
  bool Window = false, Print = false;
  QString Postgres;
  for (int I = 2; I < argc; ++I) {
    const QString A = QString::fromLocal8Bit(argv[I]);
    if (A == QLatin1String("--window")) Window = true;
    else if (A == QLatin1String("--print")) Print = true;
    else if (A == QLatin1String("--postgres") && I + 1 < argc)
      Postgres = QString::fromLocal8Bit(argv[++I]);
  }
  if (!Window && !Print && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  try {
    vz::text::InitFonts();
    vz::Application()->Initialize(argc, argv);
    QDir().mkpath(Out);
    const QString Db = OutFile(QStringLiteral("sales.sqlite"));
    QFile::remove(Db);
    MakeSalesDatabase(Db);
    MakeAddressTable();
    PdfWithoutPrinter();
    ListReport(QStringLiteral("SALES"), QStringLiteral("sales.pdf"));
    if (!Postgres.isEmpty()) ListReportOnPostgres(Postgres);
    Postcards();
    LabelSheet();
    VerticalLetter();
    OwnFlow();
    if (Window) PreviewWithWindow();
    if (Print) PrintKeepingSettings();
    return 0;
  } catch (const vz::Exception& E) {
    std::fprintf(stderr, "recipes: %s\n", E.Message().toLocal8Bit().constData());
  } catch (const std::exception& E) {
    std::fprintf(stderr, "recipes: %s\n", E.what());
  }
  return 1;
}
