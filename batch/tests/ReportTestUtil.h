#pragma once
// Running the vzreport program in tests, and the data it is run over: the
// orders table (regions, customers, amounts, postal codes) as a SQLite file
// or as CSV in each encoding, and the pages of the PDF files it writes.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <vector>

namespace vz::test {

struct TRun {
  int Code = -1;
  QString Out, Err;
};

// Runs vzreport with Args (extra environment variables in Env, "NAME=value").
TRun RunReport(const QStringList& Args, const QStringList& Env = {});
QString ReportProgram();
QString OrdersForm();  // batch/tests/fixtures/orders.dfm.txt
QString DemoForm();    // demo/Unit1.dfm.txt

// Row I (1-based) of the orders data.
struct TOrder {
  int Id;
  QString Region, Customer, Zip;
  int Amount;
};
TOrder Order(int I);
// The orders table with Rows rows in a new SQLite file (also as the demo's
// customer table: CustNo, Company, Zip, Addr1, Country).
void MakeOrdersDb(const QString& Path, int Rows);
// The same rows as CSV, in the order of the form's query (Region, Id).
QByteArray OrdersCsv(int Rows);

// The text of every page (pdftotext), page 1 first.
std::vector<QString> PageTexts(const QString& Pdf);
// Grey pixels of one page at a low resolution (pdftoppm).
QByteArray PagePixels(const QString& Pdf, int Page);
int PdfPages(const QString& Pdf);

}  // namespace vz::test
