// Cursor, bookmark, control and field behaviour of tables and queries, run
// against a real SQLite file and a private PostgreSQL server alike.

#include "Backends.h"
#include "PgServer.h"
#include "core/Exceptions.h"
#include "data/Tables.h"

#include <QDate>
#include <gtest/gtest.h>
#include <memory>

using namespace vz;
using vz::test::Backend;

namespace {

// The suite runs each test once per backend. SetUp fills FInfo with the two database aliases, and
// Table and Query then hand out datasets that are configured but still closed, so a test can check
// closed behaviour or set more properties before it calls Open. The unique_ptr ends each dataset
// with its test.
class DataSetOnBackend : public ::testing::TestWithParam<Backend> {
protected:
  void SetUp() override {
    // Checked before anything is prepared, and just for the PostgreSQL parameter, so the SQLite
    // run doesn't depend on a server.
    if (GetParam() == Backend::PostgreSQL) VZ_REQUIRE_PG();
    QString error;
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with empty
    // aliases.
    ASSERT_TRUE(vz::test::PrepareBackend(GetParam(), FInfo, &error)) << error.toStdString();
  }

  // The table name picks the database: exactly "customer.db" goes to the customer alias, any other
  // name to the alias with kinds and numbers. Name matters because error texts start with it, as
  // in "Table1: Field 'NoSuchField' not found".
  std::unique_ptr<TTable> Table(const QString& TableName,
                                const QString& Name = QStringLiteral("Table1")) {
    auto t = std::make_unique<TTable>(nullptr);
    t->SetName(Name);
    t->SetDatabaseName(TableName == QLatin1String("customer.db") ? FInfo.CustomerAlias
                                                                 : FInfo.TestAlias);
    t->SetTableName(TableName);
    return t;
  }

  // Customer chooses the alias, since the SQL text isn't inspected. A test with persistent fields
  // looks for the name Query1 in the error message.
  std::unique_ptr<TQuery> Query(const QString& Sql, bool Customer = false) {
    auto q = std::make_unique<TQuery>(nullptr);
    q->SetName(QStringLiteral("Query1"));
    q->SetDatabaseName(Customer ? FInfo.CustomerAlias : FInfo.TestAlias);
    q->SetSessionName(QStringLiteral("Default"));
    q->SetSQL(Sql);
    return q;
  }

  static int CustNo(TDataSet* D) { return D->FieldByName(QStringLiteral("CustNo"))->AsInteger(); }
  static int N(TDataSet* D) { return D->FieldByName(QStringLiteral("n"))->AsInteger(); }

  vz::test::BackendInfo FInfo;
};

// Records what a data-aware control would be told.
class CountingLink : public TDataLink {
public:
  // The counters only grow. A test that needs a clean start has to reset them itself, and
  // LastDistance keeps just the latest scroll.
  int Active = 0, Scrolled = 0, Changed = 0, LastDistance = 0;

protected:
  void ActiveChanged() override { ++Active; }
  void DataSetScrolled(int Distance) override {
    ++Scrolled;
    LastDistance = Distance;
  }
  void DataSetChanged() override { ++Changed; }
};

TEST_P(DataSetOnBackend, CursorStopsAtBothEnds) {
  auto t = Table(QStringLiteral("customer.db"));
  t->Open();
  EXPECT_TRUE(t->Bof());
  EXPECT_FALSE(t->Eof());
  // RecNo counts from 1, so the first record isn't 0.
  EXPECT_EQ(t->RecNo(), 1);
  EXPECT_EQ(CustNo(t.get()), 1221);

  t->Prior();  // on the first record: Bof, and the cursor stays
  EXPECT_TRUE(t->Bof());
  EXPECT_EQ(CustNo(t.get()), 1221);
  t->Next();
  EXPECT_FALSE(t->Bof());
  EXPECT_EQ(CustNo(t.get()), 1231);

  t->Last();
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(CustNo(t.get()), 9841);
  t->First();
  // From record 1, 95 steps land exactly on record 96, the last. Eof is set by trying to go past
  // the end, not by arriving there.
  t->MoveBy(95);
  EXPECT_FALSE(t->Eof()) << "landing on the last record does not set Eof";
  t->Next();  // on the last record: Eof, and the cursor stays
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(CustNo(t.get()), 9841);
  t->Next();
  EXPECT_EQ(CustNo(t.get()), 9841);
  // Eof leaves the cursor on 9841, so one step back reaches 9120, the record before it, and clears
  // the flag.
  t->Prior();
  EXPECT_FALSE(t->Eof());
  EXPECT_EQ(CustNo(t.get()), 9120);

  // The usual walks both ways visit every record once, in key order.
  int count = 0, last = 0;
  // Counting the last record depends on Eof staying false on arrival: it is visited, then the
  // failing Next sets Eof and ends the loop. If arrival set Eof, the count would be 95.
  for (t->First(); !t->Eof(); t->Next()) {
    EXPECT_GT(CustNo(t.get()), last);
    last = CustNo(t.get());
    ++count;
  }
  EXPECT_EQ(count, 96);
  count = 0;
  for (t->Last(); !t->Bof(); t->Prior()) ++count;
  EXPECT_EQ(count, 96);
}

TEST_P(DataSetOnBackend, MoveByReturnsTheRecordsActuallyMoved) {
  auto t = Table(QStringLiteral("customer.db"));
  t->Open();
  // From record 1 of 96 only 95 of the 100 steps exist, and the result tells how many were made.
  EXPECT_EQ(t->MoveBy(100), 95);
  EXPECT_TRUE(t->Eof()) << "the move was cut short by the end";
  EXPECT_EQ(CustNo(t.get()), 9841);
  EXPECT_EQ(t->MoveBy(3), 0) << "nothing moves forward at Eof";
  // The result carries the sign of the direction, here 95 steps back from record 96 to record 1.
  EXPECT_EQ(t->MoveBy(-100), -95);
  EXPECT_TRUE(t->Bof());
  EXPECT_EQ(CustNo(t.get()), 1221);
  EXPECT_EQ(t->MoveBy(0), 0);
  EXPECT_EQ(t->MoveBy(-1), 0);

  // Sheets of 12 labels, after the result was read to its end and again
  // from its start: seven full moves, then one cut short by the end that
  // still reaches the last record.
  t->First();
  // Seven moves of 12 make 84 and reach record 85. The eighth gets 11 steps to record 96 and sets
  // Eof, so the sum is 84 + 11 = 95 over 8 sheets.
  int sum = 0, sheets = 0;
  do {
    sum += t->MoveBy(12);
    ++sheets;
  } while (!t->Eof());
  EXPECT_EQ(sum, 95);
  EXPECT_EQ(sheets, 8);
  EXPECT_EQ(CustNo(t.get()), 9841);
}

TEST_P(DataSetOnBackend, BookmarksRestoreThePosition) {
  auto t = Table(QStringLiteral("customer.db"));
  TBookmark closed = t->GetBookmark();
  EXPECT_TRUE(closed.IsEmpty()) << "a closed dataset gives an empty bookmark";

  // The report pattern on a dataset that was closed: going back does nothing.
  t->Open();
  t->MoveBy(5);
  // An empty bookmark is accepted and ignored: five steps from record 1 gave record 6, and the
  // cursor is still there.
  t->GotoBookmark(closed);
  EXPECT_EQ(t->RecNo(), 6);

  // On an open dataset, positioned on its 50th record.
  t->First();
  t->MoveBy(49);
  const int fiftieth = CustNo(t.get());
  TBookmark b = t->GetBookmark();
  ASSERT_FALSE(b.IsEmpty());
  // Runs to the end first, so that the cursor is far from record 50 and Eof is set. The checks
  // below then show that going to a bookmark clears Eof as well as moving.
  for (t->First(); !t->Eof(); t->Next()) {}
  t->GotoBookmark(b);
  EXPECT_EQ(t->RecNo(), 50);
  EXPECT_EQ(CustNo(t.get()), fiftieth);
  EXPECT_FALSE(t->Eof());
  EXPECT_FALSE(t->Bof());
  // Freeing empties the caller's variable, so the bookmark has to be taken again before the next
  // part can use it. The cursor is still on record 50 at that point.
  t->FreeBookmark(b);
  EXPECT_TRUE(b.IsEmpty());

  // A bookmark stays good across closing and opening again, but only on its own dataset.
  b = t->GetBookmark();
  t->Close();
  // A filled bookmark on a closed dataset raises, unlike the empty one above, which is ignored on
  // an open dataset.
  EXPECT_THROW(t->GotoBookmark(b), EDatabaseError);
  t->Open();
  t->GotoBookmark(b);
  EXPECT_EQ(CustNo(t.get()), fiftieth);
  auto other = Table(QStringLiteral("customer.db"), QStringLiteral("Table2"));
  other->Open();
  // Same table and same alias, yet a different dataset object: the bookmark is refused, and the
  // failed call leaves the other cursor on its first record.
  EXPECT_THROW(other->GotoBookmark(b), EDatabaseError);
  EXPECT_EQ(other->RecNo(), 1);
}

TEST_P(DataSetOnBackend, MovingBackFarReadsTheRowsAgain) {
  // 300 rows: more than the cursor keeps, so going back re-reads the result.
  auto t = Table(QStringLiteral("numbers"));
  t->Open();
  t->MoveBy(9);
  TBookmark tenth = t->GetBookmark();
  int expected = 300;
  // The value is compared and then lowered, so the walk checks 300 down to 1 and must leave 0. A
  // skipped or repeated row would show as a mismatch at once.
  for (t->Last(); !t->Bof(); t->Prior()) EXPECT_EQ(N(t.get()), expected--);
  EXPECT_EQ(expected, 0);
  // The backward walk ended on record 1, so 299 steps reach record 300 again and leave the
  // bookmarked tenth row far behind.
  t->MoveBy(299);
  EXPECT_EQ(N(t.get()), 300);
  t->GotoBookmark(tenth);
  EXPECT_EQ(N(t.get()), 10);
  EXPECT_EQ(t->FieldByName(QStringLiteral("label"))->AsString(), QStringLiteral("r10"));
  EXPECT_EQ(t->RecordCount(), 300);
  EXPECT_EQ(N(t.get()), 10) << "counting keeps the position";
  // From record 10 only nine steps back exist, so the move is cut short and sets Bof.
  EXPECT_EQ(t->MoveBy(-50), -9);
  EXPECT_TRUE(t->Bof());
}

TEST_P(DataSetOnBackend, DisabledControlsAreCountedAndToldOnceAtTheEnd) {
  auto t = Table(QStringLiteral("customer.db"));
  CountingLink link;
  link.SetDataSet(t.get());
  // Drops whatever attaching the link reported, so the next count belongs to Open alone.
  link.Active = 0;
  t->Open();
  EXPECT_EQ(link.Active, 1);
  t->Next();
  EXPECT_EQ(link.Scrolled, 1);
  EXPECT_EQ(link.LastDistance, 1);

  // Disabling nests: after two calls one EnableControls isn't enough, and the link stays silent
  // until the second.
  t->DisableControls();
  t->DisableControls();
  EXPECT_TRUE(t->ControlsDisabled());
  t->Next();
  t->Last();
  t->First();
  t->EnableControls();
  EXPECT_TRUE(t->ControlsDisabled());
  EXPECT_EQ(link.Scrolled, 1);
  EXPECT_EQ(link.Changed, 0);
  t->EnableControls();
  EXPECT_FALSE(t->ControlsDisabled());
  EXPECT_EQ(link.Scrolled, 1) << "moves while disabled never reach the control";
  // The three moves made while disabled are replaced by a single DataSetChanged, so a control has
  // to read the current record again rather than add up distances.
  EXPECT_EQ(link.Changed, 1);

  t->EnableControls();  // one too many: no effect
  EXPECT_FALSE(t->ControlsDisabled());
  t->DisableControls();
  // Closing while disabled is held back too. Active stays at 1 until EnableControls, which then
  // reports both the changed state and the changed data, raising each counter to 2.
  t->Close();
  EXPECT_EQ(link.Active, 1);
  t->EnableControls();
  EXPECT_EQ(link.Active, 2);
  EXPECT_EQ(link.Changed, 2);
}

TEST_P(DataSetOnBackend, QueryWithPersistentFields) {
  // Declared before the query and therefore destroyed after it.
  TComponent form(nullptr);
  auto q = Query(QStringLiteral("select  CustNo,Company,Zip,Addr1,Phone from customer"), true);
  auto* custNo = new TFloatField(&form);
  custNo->SetName(QStringLiteral("Query1CustNo"));
  custNo->SetFieldName(QStringLiteral("CustNo"));
  custNo->SetAlignment(taLeftJustify);
  custNo->SetCustomConstraint(QStringLiteral("CustNo IS NOT NULL"));
  custNo->SetConstraintErrorMessage(QStringLiteral("CustNo cannot be blank"));
  custNo->SetDisplayFormat(QStringLiteral("CN 0000"));
  custNo->SetMinValue(1000);
  custNo->SetMaxValue(9999);
  custNo->SetOrigin(QStringLiteral("customer.DB.CustNo"));
  // Attaching the field before Open makes the dataset use this object for the column instead of
  // creating one of its own.
  custNo->SetDataSet(q.get());
  struct Str {
    const char* Object;
    const char* Name;
    int Size;
  };
  const Str strings[] = {{"Query1Company", "Company", 30},
                         {"Query1Zip", "Zip", 10},
                         {"Query1Addr1", "Addr1", 30},
                         {"Query1Phone", "Phone", 15}};
  std::vector<TStringField*> fields;
  for (const Str& s : strings) {
    auto* f = new TStringField(&form);
    f->SetName(QString::fromLatin1(s.Object));
    f->SetFieldName(QString::fromLatin1(s.Name));
    f->SetSize(s.Size);
    f->SetDataSet(q.get());
    fields.push_back(f);
  }
  fields[0]->SetCustomConstraint(QStringLiteral("X IS NOT NULL"));
  fields[0]->SetConstraintErrorMessage(QStringLiteral("Company Field has to have a value"));

  q->Open();
  // Five declared fields for five selected columns: opening binds them by name and adds no
  // duplicates.
  ASSERT_EQ(q->FieldCount(), 5);
  EXPECT_EQ(q->Fields(0), custNo) << "the declared objects are the dataset's fields";
  const char* names[] = {"CustNo", "Company", "Zip", "Addr1", "Phone"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(q->FieldList(i)->FullName(), QString::fromLatin1(names[i]));
  EXPECT_EQ(custNo->DisplayText(), QStringLiteral("CN 1221"));
  EXPECT_EQ(custNo->DataType(), ftFloat);
  EXPECT_EQ(custNo->Alignment(), taLeftJustify);
  EXPECT_EQ(q->GetFieldValue(QStringLiteral("CustNo")), 1221.0);
  EXPECT_EQ(custNo->CustomConstraint(), QStringLiteral("CustNo IS NOT NULL"));
  EXPECT_EQ(custNo->ConstraintErrorMessage(), QStringLiteral("CustNo cannot be blank"));
  EXPECT_EQ(custNo->MinValue(), 1000);
  EXPECT_EQ(custNo->MaxValue(), 9999);
  EXPECT_EQ(fields[0]->DisplayWidth(), 30);
  EXPECT_EQ(fields[0]->ConstraintErrorMessage(),
            QStringLiteral("Company Field has to have a value"));
  EXPECT_EQ(fields[0]->DisplayText(), QStringLiteral("株式会社青葉商事"));
  // The field objects stay the same and follow the cursor, so after three steps they show the
  // fourth record without being looked up again.
  q->MoveBy(3);
  EXPECT_EQ(fields[1]->DisplayText(), QStringLiteral("５３０－０００１"));
  EXPECT_EQ(custNo->DisplayText(), QStringLiteral("CN 1254"));

  // Closing keeps the declared fields; they read as null meanwhile.
  q->Close();
  EXPECT_EQ(q->FieldCount(), 5);
  EXPECT_TRUE(custNo->IsNull());
  EXPECT_EQ(custNo->DisplayText(), QString());

  // A declared field whose column the statement does not return stops the open.
  auto* country = new TStringField(&form);
  // This field gets no name of its own, so the message has to identify it by its column, together
  // with the name of the query.
  country->SetFieldName(QStringLiteral("Country"));
  country->SetDataSet(q.get());
  try {
    q->Open();
    FAIL() << "opened without the column Country";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("Query1"))) << e.what();
    EXPECT_TRUE(e.Message().contains(QStringLiteral("'Country'"))) << e.what();
  }
  EXPECT_FALSE(q->Active());
  // The failed open left the query closed. Deleting the field also takes it off the dataset,
  // otherwise the next Open would fail on the same column.
  delete country;
  q->Open();
  EXPECT_EQ(q->FieldCount(), 5);
}

TEST_P(DataSetOnBackend, FieldByNameRaisesNamingFieldAndDataSet) {
  auto t = Table(QStringLiteral("customer.db"));
  t->Open();
  // Lookup ignores case, and both calls return the same object. For an unknown name FindField
  // gives null while FieldByName raises.
  EXPECT_EQ(t->FieldByName(QStringLiteral("COMPANY")), t->FindField(QStringLiteral("company")));
  EXPECT_EQ(t->FindField(QStringLiteral("NoSuchField")), nullptr);
  try {
    t->FieldByName(QStringLiteral("NoSuchField"));
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Table1: Field 'NoSuchField' not found"));
  }
  // Valid indexes run from 0 to FieldCount() - 1, so the count itself is the first one out of
  // range.
  EXPECT_THROW(t->Fields(t->FieldCount()), EListError);
  EXPECT_EQ(t->FieldCount(), 6);
}

TEST_P(DataSetOnBackend, FieldKindsAndDisplayTexts) {
  // The expected date texts and the yen amount depend on the process-wide settings. The guard puts
  // the old ones back even when an assertion leaves the test early.
  vz::test::FormatSettingsGuard japanese(TFormatSettings::Japanese());
  auto t = Table(QStringLiteral("kinds"));
  t->Open();
  struct Case {
    const char* Name;
    TFieldType Type;
    TAlignment Align;
    int Width;
    const char* Row1;
    const char* Row3;
  };
  // One entry per column, with the default texts for rows 1 and 3; row 2 is all null and is
  // checked separately. The last column keeps its trailing blanks, and a date-time at midnight
  // shows the date alone.
  const Case cases[] = {
      {"i", ftInteger, taRightJustify, 11, "42", "-7"},
      {"si", ftSmallint, taRightJustify, 6, "7", "-1"},
      {"f", ftFloat, taRightJustify, 10, "1234.5", "-0.25"},
      {"amount", ftBCD, taRightJustify, 10, "1234.5", "-99.99"},
      {"d", ftDate, taLeftJustify, 10, "2024/03/05", "1999/12/31"},
      {"t", ftTime, taLeftJustify, 10, "13:45:30", "0:00:00"},
      {"dt", ftDateTime, taLeftJustify, 18, "2024/03/05 13:45:30", "1999/12/31"},
      {"b", ftBoolean, taLeftJustify, 5, "True", "False"},
      {"s", ftString, taLeftJustify, 20, "abc", "xyz  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TField* f = t->FieldByName(QString::fromLatin1(c.Name));
    EXPECT_EQ(f->DataType(), c.Type);
    EXPECT_EQ(f->Alignment(), c.Align);
    EXPECT_EQ(f->DisplayWidth(), c.Width);
    // In this table right alignment and being numeric go together, so one column of the cases
    // covers both.
    EXPECT_EQ(f->IsNumeric(), c.Align == taRightJustify);
    EXPECT_EQ(f->DisplayText(), QString::fromUtf8(c.Row1));
  }
  EXPECT_EQ(t->FieldByName(QStringLiteral("i"))->Value(), QVariant(qlonglong(42)));
  EXPECT_EQ(t->FieldByName(QStringLiteral("d"))->Value().toDate(), QDate(2024, 3, 5));
  EXPECT_TRUE(t->FieldByName(QStringLiteral("b"))->AsBoolean());
  EXPECT_DOUBLE_EQ(t->GetFieldValue(QStringLiteral("amount")), 1234.5);

  // Display formats of numbers and dates; the currency format from the settings.
  auto* f = dynamic_cast<TFloatField*>(t->FieldByName(QStringLiteral("f")));
  ASSERT_NE(f, nullptr);
  f->SetDisplayFormat(QStringLiteral("#,##0.00;(#,##0.00)"));
  EXPECT_EQ(f->DisplayText(), QStringLiteral("1,234.50"));
  // The display format is cleared before the currency switch is tried, so the text comes from the
  // settings: no decimals, and 1234.5 becomes ¥1,235.
  f->SetDisplayFormat(QString());
  f->SetCurrency(true);
  EXPECT_EQ(f->DisplayText(), QStringLiteral("¥1,235"));
  auto* i = dynamic_cast<TNumericField*>(t->FieldByName(QStringLiteral("i")));
  ASSERT_NE(i, nullptr);
  i->SetDisplayFormat(QStringLiteral("CN 0000"));
  EXPECT_EQ(i->DisplayText(), QStringLiteral("CN 0042"));
  auto* d = dynamic_cast<TDateTimeField*>(t->FieldByName(QStringLiteral("d")));
  ASSERT_NE(d, nullptr);
  d->SetDisplayFormat(QStringLiteral("yyyy'年'm'月'd'日'"));
  EXPECT_EQ(d->DisplayText(), QStringLiteral("2024年3月5日"));

  // Row 2 holds nulls: empty texts, zero values, and an error when computing.
  t->Next();
  // Nulls give an empty text even though f, i and d still carry display formats or the currency
  // switch from row 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TField* fl = t->FieldByName(QString::fromLatin1(c.Name));
    EXPECT_TRUE(fl->IsNull());
    EXPECT_EQ(fl->DisplayText(), QString());
  }
  // AsFloat turns null into 0, while GetFieldValue and ValueAsDouble raise, so a calculation can't
  // quietly take a missing value for zero.
  EXPECT_EQ(f->AsFloat(), 0.0);
  EXPECT_THROW(t->GetFieldValue(QStringLiteral("i")), EConvertError);
  EXPECT_THROW(f->ValueAsDouble(), EConvertError);

  t->Next();
  // Formats belong to the field object and survive Next. They are reset here so that row 3 is
  // compared with its default texts.
  f->SetCurrency(false);
  i->SetDisplayFormat(QString());
  d->SetDisplayFormat(QString());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(t->FieldByName(QString::fromLatin1(c.Name))->DisplayText(),
              QString::fromUtf8(c.Row3));
  }
  f->SetDisplayFormat(QStringLiteral("#,##0.00;(#,##0.00)"));
  // The second section serves negative values and replaces the minus sign: -0.25 becomes (0.25),
  // not (-0.25).
  EXPECT_EQ(f->DisplayText(), QStringLiteral("(0.25)"));
  // Text is not a number: computing with it fails clearly.
  EXPECT_THROW(t->GetFieldValue(QStringLiteral("s")), EConvertError);
}

TEST_P(DataSetOnBackend, EmptyResultIsAtBothEnds) {
  auto q = Query(QStringLiteral("select n, label from numbers where n < 0"));
  q->Open();
  EXPECT_TRUE(q->Bof());
  EXPECT_TRUE(q->Eof());
  EXPECT_TRUE(q->IsEmpty());
  EXPECT_EQ(q->RecNo(), 0);
  EXPECT_EQ(q->MoveBy(5), 0);
  // On an open but empty result the moves do nothing, whereas on a closed dataset they raise.
  q->Next();
  q->Prior();
  q->First();
  q->Last();
  EXPECT_TRUE(q->Bof() && q->Eof());
  EXPECT_TRUE(q->GetBookmark().IsEmpty());
  // The field objects exist without any record and read as null, so code that looks up fields
  // before checking IsEmpty still works.
  EXPECT_TRUE(q->FieldByName(QStringLiteral("n"))->IsNull());
  EXPECT_EQ(q->RecordCount(), 0);
}

TEST_P(DataSetOnBackend, ClosedDataSetRefusesToMove) {
  auto t = Table(QStringLiteral("customer.db"));
  EXPECT_THROW(t->Next(), EDatabaseError);
  EXPECT_THROW(t->First(), EDatabaseError);
  // A closed dataset reports Eof, so a loop of the form "while not Eof" doesn't start. It has no
  // fields here because none were declared.
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->FieldCount(), 0);
  t->Open();
  EXPECT_THROW(t->SetTableName(QStringLiteral("other")), EDatabaseError);
}

TEST_P(DataSetOnBackend, QueryValuesAreBoundNotSpliced) {
  auto q = Query(QStringLiteral("select n, label from numbers where label = :label"));
  q->SetParamValue(QStringLiteral("label"), QStringLiteral("r7"));
  q->Open();
  EXPECT_EQ(N(q.get()), 7);
  EXPECT_EQ(q->RecordCount(), 1);
  q->Close();
  // The parameter name is accepted with its colon too. The whole value is compared with label and
  // matches nothing; pasted into the statement, its OR would match all 300 rows.
  q->SetParamValue(QStringLiteral(":label"), QStringLiteral("r7' OR '1'='1"));
  q->Open();
  EXPECT_TRUE(q->IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Backends, DataSetOnBackend,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend>& I) {
                           // GoogleTest appends this to the test name, which must be unique and
                           // made of letters, digits and underscores.
                           return vz::test::BackendName(I.param);
                         });

}  // namespace
