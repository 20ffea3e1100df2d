// Datasets and persistent fields kept in a stored form: written, read back
// into a fresh owner, and opened with the stored field objects.
#include "data/DataSet.h"
#include "data/Tables.h"
#include "streaming/Streaming.h"
#include "support/EventRoot.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

// A form-like root: it stores the datasets it owns.
class TDataForm : public TComponent {
public:
  using TComponent::TComponent;
  QString ClassName() const override { return QStringLiteral("TDataForm"); }
  // The fields read from the text belong to the form as well, since FindComponent on the form
  // finds them, so the cast keeps them out of this list. In the stored form they stand inside
  // their dataset, not beside it.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override {
    for (int I = 0; I < ComponentCount(); ++I)
      if (dynamic_cast<TDataSet*>(Components(I))) Proc(Components(I));
    (void)Root;
  }
};

// The SQL selects five columns but only three have a stored field, which the tests rely on. Two
// later tests edit this text by exact replacement, indentation included. QString::replace does
// nothing when the pattern is absent, so a change in spacing here has to be made there too.
const char* const kStoredQuery = R"(object Form1: TDataForm
  object Query1: TQuery
    DatabaseName = 'DBDEMOS'
    SessionName = 'Default'
    SQL.Strings = (
      'select  CustNo,Company,Zip,Addr1,Phone from customer')
    object Query1CustNo: TFloatField
      Alignment = taLeftJustify
      CustomConstraint = 'CustNo IS NOT NULL'
      ConstraintErrorMessage = 'CustNo cannot be blank'
      FieldName = 'CustNo'
      Origin = 'DBDEMOS."customer.DB".CustNo'
      DisplayFormat = 'CN 0000'
      MaxValue = 9999
      MinValue = 1000
    end
    object Query1Company: TStringField
      CustomConstraint = 'X IS NOT NULL'
      ConstraintErrorMessage = 'Company Field has to have a value'
      FieldName = 'Company'
      Origin = 'DBDEMOS."customer.DB".Company'
      Size = 30
    end
    object Query1Zip: TStringField
      FieldName = 'Zip'
      Origin = 'DBDEMOS."customer.DB".Zip'
      Size = 10
    end
  end
  object Table1: TTable
    DatabaseName = 'DBDEMOS'
    TableName = 'customer.db'
  end
end
)";

TEST(StoredFields, AStoredQueryOpensWithItsPersistentFieldsAndWritesThemBack) {
  TDataForm Form(nullptr);
  // The text goes through the binary form first, then is read into the existing Form, which serves
  // as the root object rather than being created by the reader.
  ReadComponentFromBytes(ObjectTextToBinary(QString::fromUtf8(kStoredQuery)), &Form);
  auto* Query = dynamic_cast<TQuery*>(Form.FindComponent(QStringLiteral("Query1")));
  ASSERT_NE(Query, nullptr);
  EXPECT_EQ(Query->SQL(), QStringLiteral("select  CustNo,Company,Zip,Addr1,Phone from customer"));
  auto* CustNo = dynamic_cast<TFloatField*>(Form.FindComponent(QStringLiteral("Query1CustNo")));
  ASSERT_NE(CustNo, nullptr);
  // The form owns the field, but its dataset comes from the nesting: Query1CustNo stands inside
  // Query1 in the text.
  EXPECT_EQ(CustNo->DataSet(), Query);
  EXPECT_TRUE(CustNo->IsPersistent());
  EXPECT_EQ(CustNo->Alignment(), taLeftJustify);
  EXPECT_EQ(CustNo->MinValue(), 1000);
  EXPECT_EQ(CustNo->MaxValue(), 9999);
  EXPECT_EQ(CustNo->ConstraintErrorMessage(), QStringLiteral("CustNo cannot be blank"));

  // Opened, the dataset has exactly the stored fields, formatted as stored.
  Query->Open();
  EXPECT_EQ(Query->FieldCount(), 3);
  // Opening has to use the object that was read, not a new field of the same name, so the pointers
  // are compared.
  EXPECT_EQ(Query->Fields(0), CustNo);
  // The first row holds 1221. The format keeps CN as literal text and fills the four digit places,
  // giving "CN 1221".
  EXPECT_EQ(CustNo->DisplayText(), QStringLiteral("CN 1221"));
  EXPECT_EQ(Query->FieldByName(QStringLiteral("Zip"))->Size(), 10);
  // Phone is in the SELECT list but has no stored field. Once a dataset has persistent fields, the
  // other columns get none.
  EXPECT_EQ(Query->FindField(QStringLiteral("Phone")), nullptr);
  Query->Close();

  // Written again and read into another owner, nothing is lost.
  const QString Text = ObjectBinaryToText(WriteComponentToBytes(&Form));
  EXPECT_TRUE(Text.contains(QStringLiteral("DisplayFormat = 'CN 0000'"))) << Text.toStdString();
  // Only the field whose alignment differs from its kind's stores one.
  EXPECT_EQ(Text.count(QStringLiteral("Alignment = ")), 1);
  TDataForm Again(nullptr);
  ReadComponentFromBytes(ObjectTextToBinary(Text), &Again);
  // The second text is compared with the first one written, not with kStoredQuery, so the writer
  // may order or lay out properties differently from the literal. What counts is that writing,
  // reading and writing again changes nothing.
  EXPECT_EQ(ObjectBinaryToText(WriteComponentToBytes(&Again)), Text);
  auto* Table = dynamic_cast<TTable*>(Again.FindComponent(QStringLiteral("Table1")));
  ASSERT_NE(Table, nullptr);
  EXPECT_EQ(Table->TableName(), QStringLiteral("customer.db"));
  auto* Company = dynamic_cast<TStringField*>(Again.FindComponent(QStringLiteral("Query1Company")));
  ASSERT_NE(Company, nullptr);
  EXPECT_EQ(Company->Alignment(), taLeftJustify);  // the kind's default, not stored
  EXPECT_EQ(Company->Size(), 30);
}

TEST(StoredFields, AStoredFieldNamingNoColumnFailsTheOpenWithItsName) {
  TDataForm Form(nullptr);
  QString Text = QString::fromUtf8(kStoredQuery);
  // Only the field's column name changes; the SQL still selects Zip. The stored field Query1Zip
  // therefore asks for a column the result does not have.
  Text.replace(QStringLiteral("FieldName = 'Zip'"), QStringLiteral("FieldName = 'Postcode'"));
  ReadComponentFromBytes(ObjectTextToBinary(Text), &Form);
  auto* Query = dynamic_cast<TQuery*>(Form.FindComponent(QStringLiteral("Query1")));
  ASSERT_NE(Query, nullptr);
  // The exception is caught by hand because its message is checked, which EXPECT_THROW cannot do.
  // FAIL is reached only when Open returns normally.
  try {
    Query->Open();
    FAIL() << "opened";
  } catch (const EDatabaseError& E) {
    EXPECT_TRUE(QString::fromUtf8(E.what()).contains(QStringLiteral("Postcode")));
  }
  // A failed open has to leave the dataset closed, not half open with some fields bound.
  EXPECT_FALSE(Query->Active());
}

// A form with handlers for its query's events, as a stored form names them.
class TDataHandlersForm : public TDataForm, public TMethodTable {
public:
  // The handlers are registered in the constructor so that they exist before any text is read into
  // the form. Each name must match the one in the stored text exactly, because the name is the
  // only link between the two.
  explicit TDataHandlersForm(TComponent* Owner) : TDataForm(Owner) {
    AddMethod(QStringLiteral("Query1AfterOpen"), this, &TDataHandlersForm::Query1AfterOpen);
    AddMethod(QStringLiteral("Query1BeforeClose"), this, &TDataHandlersForm::Query1BeforeClose);
    AddMethod(QStringLiteral("Query1CompanyGetText"), this,
              &TDataHandlersForm::Query1CompanyGetText);
  }
  void Query1AfterOpen(TDataSet* DataSet) { Calls << "AfterOpen " + DataSet->Name(); }
  void Query1BeforeClose(TDataSet* DataSet) { Calls << "BeforeClose " + DataSet->Name(); }
  // Text arrives as the caller's default and is replaced only when it is wanted for display.
  // Otherwise it is left as it came. The handler reads Value() rather than DisplayText(), which is
  // what calls it.
  void Query1CompanyGetText(TField* Sender, QString& Text, bool DisplayText) {
    if (DisplayText) Text = QStringLiteral("[%1]").arg(Sender->Value().toString());
  }
  QStringList Calls;
};

TEST(StoredFields, StoredHandlerNamesBindTheDatasetsAndFieldsEvents) {
  QString Stored = QString::fromUtf8(kStoredQuery);
  // Size = 30 occurs once in the text, in Query1Company (Zip has Size = 10), so the handler line
  // lands in that field alone.
  Stored.replace(QStringLiteral("      Size = 30\n"),
                 QStringLiteral("      Size = 30\n      OnGetText = Query1CompanyGetText\n"));
  // The event lines go right after the SQL, ahead of the first nested field, so they are read as
  // properties of Query1.
  Stored.replace(QStringLiteral("      'select  CustNo,Company,Zip,Addr1,Phone from customer')\n"),
                 QStringLiteral("      'select  CustNo,Company,Zip,Addr1,Phone from customer')\n"
                                "    AfterOpen = Query1AfterOpen\n"
                                "    BeforeClose = Query1BeforeClose\n"));
  TDataHandlersForm Form(nullptr);
  TextToComponent(Stored, &Form);
  auto* Query = dynamic_cast<TQuery*>(Form.FindComponent(QStringLiteral("Query1")));
  ASSERT_NE(Query, nullptr);
  Query->Open();
  // The first row's company name comes back in brackets, which shows that the handler bound by
  // name was run and that its text replaced the default.
  EXPECT_EQ(Query->FieldByName(QStringLiteral("Company"))->DisplayText(),
            QStringLiteral("[株式会社青葉商事]"));
  Query->Close();
  // The list checks order and number at once: one call for the open and one for the close, each
  // with Query1 as the sender.
  EXPECT_EQ(Form.Calls, (QStringList{"AfterOpen Query1", "BeforeClose Query1"}));
  // Written again, the form keeps the names.
  const QString Text = ComponentToText(&Form);
  for (const char* Line : {"AfterOpen = Query1AfterOpen\n", "BeforeClose = Query1BeforeClose\n",
                           "OnGetText = Query1CompanyGetText\n"})
    EXPECT_TRUE(Text.contains(QString::fromLatin1(Line))) << Line << Text.toStdString();
}

TEST(StoredFields, EveryDatasetAndFieldEventIsStoredByNameAndBoundWhenRead) {
  // The lambda pairs each event's stored name with the member that holds it. A new event of the
  // dataset has to be added here and to the expected calls below, in the same position.
  const test::TEventRoundTrip Table =
      test::RoundTripEvents<TTable>(QStringLiteral("Table1"), [](TTable* T, auto&& Fn) {
        Fn("BeforeOpen", T->BeforeOpen);
        Fn("AfterOpen", T->AfterOpen);
        Fn("BeforeClose", T->BeforeClose);
        Fn("AfterClose", T->AfterClose);
        Fn("BeforeScroll", T->BeforeScroll);
        Fn("AfterScroll", T->AfterScroll);
      });
  EXPECT_EQ(Table.Faults(), QStringList()) << Table.Text.toStdString();
  EXPECT_EQ(Table.Calls, (QStringList{"Table1BeforeOpen(Table1)", "Table1AfterOpen(Table1)",
                                      "Table1BeforeClose(Table1)", "Table1AfterClose(Table1)",
                                      "Table1BeforeScroll(Table1)", "Table1AfterScroll(Table1)"}));
  // A field handler's name is the component's name plus the event's name without its "On":
  // Table1Company and OnGetText give Table1CompanyGetText. The dataset events have no such prefix
  // and are appended whole.
  const test::TEventRoundTrip Field = test::RoundTripEvents<TStringField>(
      QStringLiteral("Table1Company"),
      [](TStringField* F, auto&& Fn) { Fn("OnGetText", F->OnGetText); });
  EXPECT_EQ(Field.Faults(), QStringList()) << Field.Text.toStdString();
  EXPECT_EQ(Field.Calls, QStringList{"Table1CompanyGetText(Table1Company,'txt',true)"});
}

}  // namespace
}  // namespace vz
