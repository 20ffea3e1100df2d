#pragma once
// Helpers of the list report tests: a report on a stored paper record, our
// own fixture tables in the test databases, and what a recorded page holds
// read back as rows of cell texts and as ruled lines in 0.1 mm.
#include "Backends.h"
#include "list_report/vzQueryPrev.h"
#include "preview/tests/PrevTestUtil.h"

#include "data/Tables.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

namespace vz::test {

// The paper of a stored form (no printer is installed in these tests):
// W x H, printable area 43 in from every edge, 600 dpi.
QString StoredPaperText(int W, int H);
// A report named vzQueryPrev1 on that paper, owned by Owner.
TvzQueryPrev* NewReport(TComponent* Owner, int PaperW, int PaperH);

// Creates the fixture tables once per backend (lr_abc, lr_three, lr_pg,
// lr_many, lr_empty, lr_nulls, lr_money); false and the reason when the
// backend is unavailable. Alias names the database that holds them.
bool PrepareFixtures(Backend Which, QString& Alias, QString* Error);

// A table "Table1" of Owner over Table (may be empty) in Alias, made R's
// dataset; R gets side margins 100, top 150, bottom 200 and rows 81 high.
TTable* AttachTable(TvzQueryPrev& R, TComponent& Owner, const QString& Alias, const QString& Table);

// Sets the column's FieldName with the report's dataset open (opened for the
// call when it is closed), so that the field's settings are taken; an
// unknown name is kept without them.
void SetField(TvzQueryColumn& Column, const QString& Field);
// Appends a column for Field to R (SetField), then gives it Width.
TvzQueryColumn* AddColumn(TvzQueryPrev& R, const QString& Field, int Width);

struct THLine {
  int Y, X1, X2, Width;
  friend bool operator==(const THLine&, const THLine&) = default;
};
struct TVLine {
  int X, Y1, Y2, Width;
  friend bool operator==(const TVLine&, const TVLine&) = default;
};

// One recorded page read back: a row per CellHeight from Top, each the texts
// of the printed columns joined by " | " (texts in one cell joined by "+",
// a sum row's caption in the column it lies in); the lines with their pen
// widths in 0.1 mm, clear pens left out.
struct TPageContent {
  std::vector<std::string> Rows;
  std::vector<THLine> HLines;
  std::vector<TVLine> VLines;
  std::vector<TShot> Texts;
  friend bool operator==(const TPageContent& A, const TPageContent& B) {
    return A.Rows == B.Rows && A.HLines == B.HLines && A.VLines == B.VLines;
  }
};
TPageContent ReadPage(TvzQueryPrev& R, int Page, int Top = -1);
// Every page's rows.
std::vector<std::vector<std::string>> AllRows(TvzQueryPrev& R);
std::vector<TPageContent> AllPages(TvzQueryPrev& R);

}  // namespace vz::test
