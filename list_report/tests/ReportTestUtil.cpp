/*
 * Sets up small list reports over known database tables and turns recorded pages back into texts
 * and lines that a test can compare. A test gets an alias from PrepareFixtures, builds a report
 * with NewReport, ties a table to it with AttachTable and appends columns with AddColumn; the
 * dataset comes before the columns because a field's settings are taken from it. After the pages
 * are made, ReadPage sorts a page's texts into cells by position. It uses the report's current
 * margins, widths and cell height, so these must not change in between.
 */
#include "ReportTestUtil.h"

#include "core/Exceptions.h"
#include "streaming/Streaming.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace vz::test {

// Only the sizes and the far edges vary: 2100 x 2970 gives a printable area from 43 to 2057 across
// and 43 to 2927 down, while the paper name and number stay fixed.
QString StoredPaperText(int W, int H) {
  // Printer, paper and bin name; paper size; resolutions; orientation;
  // left, right, top and bottom edge of the printable area; paper number.
  return QStringLiteral("DesignPaperValue = ('' 'A4' '' %1 %2 600 600 0 43 %3 43 %4 9)")
      .arg(W)
      .arg(H)
      .arg(W - 43)
      .arg(H - 43);
}

TvzQueryPrev* NewReport(TComponent* Owner, int PaperW, int PaperH) {
  auto* R = new TvzQueryPrev(Owner);
  TextToComponent(QStringLiteral("object vzQueryPrev1: TvzQueryPrev\n  %1\nend\n")
                      .arg(StoredPaperText(PaperW, PaperH)),
                  R);
  return R;
}

namespace {

// Result of the one attempt per backend; a failure is kept too, so later calls return the same
// Error without trying again.
struct TFixtureState {
  bool Tried = false, Ok = false;
  QString Alias, Error;
};

void CreateTables(Backend Which) {
  const QStringList Drop = {"lr_abc",   "lr_three", "lr_pg",   "lr_many",
                            "lr_empty", "lr_nulls", "lr_money"};
  // Tables left by an earlier run would make the CREATE statements fail.
  for (const QString& T : Drop) ExecOn(Which, QStringLiteral("DROP TABLE IF EXISTS %1").arg(T));
  ExecOn(Which, "CREATE TABLE lr_abc (id INTEGER PRIMARY KEY, k VARCHAR(10), v INTEGER)");
  ExecOn(Which, "INSERT INTO lr_abc VALUES (1, 'A', 1), (2, 'A', 2), (3, 'B', 3)");
  ExecOn(Which,
         "CREATE TABLE lr_three (id INTEGER PRIMARY KEY, g1 VARCHAR(10), g2 VARCHAR(10), "
         "g3 VARCHAR(10), amount INTEGER)");
  // Nested groups: 'b' in g3 runs on from id 3 to 5 while g2 changes at id 4 and g1 at id 5, so an
  // inner value repeats across the end of an outer group. The amounts add up to 36 for X and 2 for
  // Y.
  ExecOn(Which,
         "INSERT INTO lr_three VALUES (1, 'X', 'P', 'a', 10), (2, 'X', 'P', 'a', 20), "
         "(3, 'X', 'P', 'b', 5), (4, 'X', 'Q', 'b', 1), (5, 'Y', 'Q', 'b', 2)");
  ExecOn(Which,
         "CREATE TABLE lr_pg (id INTEGER PRIMARY KEY, grp VARCHAR(10), name VARCHAR(10), amount "
         "INTEGER)");
  // Groups of 3, 4 and 1 records, with sums 6, 22 and 8.
  ExecOn(Which,
         "INSERT INTO lr_pg VALUES (1, 'A', 'n1', 1), (2, 'A', 'n2', 2), (3, 'A', 'n3', 3), "
         "(4, 'B', 'n4', 4), (5, 'B', 'n5', 5), (6, 'B', 'n6', 6), (7, 'B', 'n7', 7), (8, 'C', "
         "'n8', 8)");
  ExecOn(Which, "CREATE TABLE lr_many (id INTEGER PRIMARY KEY, name VARCHAR(10))");
  QStringList Values;
  for (int I = 1; I <= 100; ++I) Values << QStringLiteral("(%1, 'r%1')").arg(I);
  ExecOn(Which, "INSERT INTO lr_many VALUES " + Values.join(u','));
  ExecOn(Which, "CREATE TABLE lr_empty (id INTEGER PRIMARY KEY, k VARCHAR(10), v INTEGER)");
  ExecOn(Which, "CREATE TABLE lr_nulls (id INTEGER PRIMARY KEY, k VARCHAR(10), v INTEGER)");
  ExecOn(Which, "INSERT INTO lr_nulls VALUES (1, 'A', 1), (2, 'A', NULL), (3, 'B', 3)");
  // Amounts declared as currency: a type name that only SQLite takes as it is.
  if (Which != Backend::SQLite) return;
  ExecOn(Which,
         "CREATE TABLE lr_money (id INTEGER PRIMARY KEY, k VARCHAR(10), price CURRENCY, rate "
         "DOUBLE PRECISION)");
  ExecOn(
      Which,
      "INSERT INTO lr_money VALUES (1, 'A', 1234, 0.125), (2, 'A', 100, 0.5), (3, 'B', 7, 1.75)");
}

}  // namespace

bool PrepareFixtures(Backend Which, QString& Alias, QString* Error) {
  static TFixtureState States[2];
  // Any backend other than SQLite shares the second slot.
  TFixtureState& S = States[Which == Backend::SQLite ? 0 : 1];
  if (!S.Tried) {
    S.Tried = true;
    BackendInfo Info;
    if (PrepareBackend(Which, Info, &S.Error)) {
      try {
        CreateTables(Which);
        // Set only once all tables exist, so after a failure the caller's Alias is overwritten
        // with an empty string.
        S.Alias = Info.TestAlias;
        S.Ok = true;
      } catch (const std::exception& E) {
        S.Error = QString::fromStdString(E.what());
      }
    }
  }
  Alias = S.Alias;
  if (!S.Ok && Error) *Error = S.Error;
  return S.Ok;
}

TTable* AttachTable(TvzQueryPrev& R, TComponent& Owner, const QString& Alias,
                    const QString& Table) {
  auto* T = new TTable(&Owner);
  T->SetName(QStringLiteral("Table1"));
  T->SetDatabaseName(Alias);
  T->SetTableName(Table);
  R.SetDataSet(T);
  R.SetLeftMargin(100);
  R.SetRightMargin(100);
  R.SetTopMargin(150);
  R.SetBottomMargin(200);
  R.SetCellHeight(81);
  return T;
}

void SetField(TvzQueryColumn& Column, const QString& Field) {
  TDataSet* D = Column.vzQueryPrev() ? Column.vzQueryPrev()->DataSet() : nullptr;
  const bool WasOpen = D && D->Active();
  if (D && !WasOpen) D->Open();
  try {
    // The name is stored before the dataset's error is raised, so swallowing the error keeps an
    // unknown name in the column.
    Column.SetFieldName(Field);
  } catch (const EDatabaseError&) {}
  if (D && !WasOpen) D->Close();
}

TvzQueryColumn* AddColumn(TvzQueryPrev& R, const QString& Field, int Width) {
  TvzQueryColumn* C = R.Columns()->Add();
  SetField(*C, Field);
  // Must follow SetField, which derives a width of its own from the field.
  C->SetWidth(Width);
  return C;
}

namespace {

int Round(double V) { return int(std::lround(V)); }

}  // namespace

TPageContent ReadPage(TvzQueryPrev& R, int Page, int Top) {
  if (Top < 0) Top = R.TopMargin();
  const int W = R.PaperWidth(), H = R.PaperHeight();
  TMetafile* Picture = R.GetMetaImage(Page);
  TPageContent Out;
  if (!Picture) return Out;
  // Pen widths are in the picture's own units: on paper 2100 wide, a picture 4200 wide halves
  // them.
  const double PenScale = double(W) / Picture->Data()->Width();
  TPageRecorder Capture(*Picture, W, H);
  // Column edges of the printed columns.
  std::vector<int> Edges{R.LeftMargin()};
  for (int I = 0; I < R.PrintColCount(); ++I)
    Edges.push_back(Edges.back() + R.Columns()->Items(I)->Width());
  std::map<int, std::vector<std::string>> Rows;
  const int Cell = std::max(1, R.CellHeight());
  for (const TShot& S : Capture.Shots) {
    if (S.Kind == TShot::Text) {
      Out.Texts.push_back(S);
      // Half a unit inward, so that a box starting a fraction short of a cell's edge still counts
      // to that cell.
      const double X = S.Box.left() + 0.5, Y = S.Box.top() + 0.5;
      // With Top 150 and cells 81 high, a text at 240 lands in row 1. Rounding down puts a text
      // above Top in a negative row instead of row 0; it then shows up in Texts but not in Rows.
      const int Row = int(std::floor((Y - Top) / Cell));
      // With edges 100, 400 and 600, X 408.5 gives column 1. The last edge is not tested: texts
      // beyond it stay in the last column, and those left of the first edge in column 0.
      int Col = 0;
      while (Col + 1 < int(Edges.size()) - 1 && X >= Edges[size_t(Col + 1)]) ++Col;
      auto& Cells = Rows[Row];
      Cells.resize(std::max(Cells.size(), size_t(std::max(1, R.PrintColCount()))));
      std::string& C = Cells[size_t(Col)];
      C += (C.empty() ? "" : "+") + S.Chars.toStdString();
    } else if (S.Kind == TShot::Line && S.Points.size() == 2 && S.Pen.Style != psClear) {
      const QPointF A = S.Points[0], B = S.Points[1];
      const int PenW = Round(S.Pen.Width * PenScale);
      // Compared after rounding, so a tiny slope still counts as horizontal; the smaller end comes
      // first whichever way the line was drawn.
      if (Round(A.y()) == Round(B.y()))
        Out.HLines.push_back(
            {Round(A.y()), Round(std::min(A.x(), B.x())), Round(std::max(A.x(), B.x())), PenW});
      else
        Out.VLines.push_back(
            {Round(A.x()), Round(std::min(A.y(), B.y())), Round(std::max(A.y(), B.y())), PenW});
    }
  }
  if (!Rows.empty()) {
    const int Last = Rows.rbegin()->first;
    // Rows without text are filled in with bare separators, so an index in Rows remains the row's
    // place on the page.
    for (int Row = 0; Row <= Last; ++Row) {
      std::string Line;
      const auto It = Rows.find(Row);
      const size_t N = size_t(std::max(1, R.PrintColCount()));
      for (size_t I = 0; I < N; ++I) {
        if (I) Line += " | ";
        if (It != Rows.end() && I < It->second.size()) Line += It->second[I];
      }
      Out.Rows.push_back(Line);
    }
  }
  return Out;
}

std::vector<TPageContent> AllPages(TvzQueryPrev& R) {
  std::vector<TPageContent> Pages;
  for (int P = 1; P <= R.PageCount(); ++P) Pages.push_back(ReadPage(R, P));
  return Pages;
}

std::vector<std::vector<std::string>> AllRows(TvzQueryPrev& R) {
  std::vector<std::vector<std::string>> Pages;
  for (int P = 1; P <= R.PageCount(); ++P) Pages.push_back(ReadPage(R, P).Rows);
  return Pages;
}

}  // namespace vz::test
