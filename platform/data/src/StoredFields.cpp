// Stored settings of datasets and their persistent fields, and the class
// names under which stored forms create them.
#include "core/Properties.h"
#include "data/DataSet.h"
#include "data/Tables.h"
#include "streaming/Methods.h"
#include "streaming/Streaming.h"

namespace vz {

namespace {

// Each Publish override calls its base class first and then adds its own properties as pairs of
// getter and setter lambdas, so a property list is built from the most general class down to the
// most derived. Where a Stored test or a Default is attached, it marks values that a form need not
// carry. Persistent fields leave a dataset through GetChildren and rejoin one through
// SetParentComponent. The registrations at the end run during static initialization and tie class
// names to the types to create. The lambdas capture the published object by pointer, so a property
// list must not be used after that object is gone.
constexpr TEnumIdent AlignmentIdents[] = {
    {taLeftJustify, "taLeftJustify"}, {taRightJustify, "taRightJustify"}, {taCenter, "taCenter"}};

// The lines of a query's statement as a stored form keeps them: a list of
// strings under SQL.Strings.
class TSQLLines : public TPersistent {
public:
  // Keeps a plain pointer back to the query. The query owns this object through FSQLLines, so the
  // pointer stays valid as long as the adapter itself does.
  explicit TSQLLines(TQuery* Query) : FQuery(Query) {}
  // Reports the name of the general string list class, not its own, because this type is only an
  // adapter local to these sources.
  QString ClassName() const override { return QStringLiteral("TStrings"); }
  void DefineProperties(TFiler* Filer) override {
    // Holds no text of its own: reading and writing both go straight to the query's statement. The
    // last argument says whether there is anything to write. It matters for an empty statement,
    // because splitting an empty string yields one empty line, not an empty list.
    Filer->DefineProperty(
        QStringLiteral("Strings"),
        [this](TReader* R) {
          QStringList Lines;
          R->ReadListBegin();
          while (!R->EndOfList()) Lines << R->ReadString();
          R->ReadListEnd();
          // The lines are gathered first and set in one call, so the query never receives half a
          // statement. Joining with a newline reverses the split done on writing: "select *\nfrom
          // T" is written as "select *" and "from T" and comes back unchanged. An empty list gives
          // an empty statement.
          FQuery->SetSQL(Lines.join(u'\n'));
        },
        [this](TWriter* W) {
          W->WriteListBegin();
          for (const QString& Line : FQuery->SQL().split(u'\n')) W->WriteString(Line);
          W->WriteListEnd();
        },
        !FQuery->SQL().isEmpty());
  }

private:
  TQuery* FQuery;
};

}  // namespace

// ---- Fields -----------------------------------------------------------------------------

void TField::SetParentComponent(TComponent* Value) {
  // A parent that is null or not a dataset fails the cast, and the field then stays with the
  // dataset it had.
  if (auto* D = dynamic_cast<TDataSet*>(Value)) SetDataSet(D);
}

void TField::Publish(TPropertyList& P) {
  TComponent::Publish(P);
  // The value to compare with is the field's own FDefaultAlignment, not a constant. A field whose
  // default is taRightJustify therefore stores taLeftJustify, while a field that defaults to
  // taLeftJustify leaves it out.
  P.Enum(
       QStringLiteral("Alignment"), AlignmentIdents, [this] { return int(FAlignment); },
       [this](int V) { FAlignment = TAlignment(V); })
      .Stored([this] { return FAlignment != FDefaultAlignment; });
  P.String(
      QStringLiteral("CustomConstraint"), [this] { return FCustomConstraint; },
      [this](const QString& V) { FCustomConstraint = V; });
  P.String(
      QStringLiteral("ConstraintErrorMessage"), [this] { return FConstraintErrorMessage; },
      [this](const QString& V) { FConstraintErrorMessage = V; });
  P.String(
      QStringLiteral("DefaultExpression"), [this] { return FDefaultExpression; },
      [this](const QString& V) { FDefaultExpression = V; });
  P.String(
      QStringLiteral("DisplayLabel"), [this] { return FDisplayLabel; },
      [this](const QString& V) { FDisplayLabel = V; });
  // The getter returns the width in effect, while the stored test looks at the raw member. A width
  // of 0 or less counts as not set, so a width worked out by DisplayWidth() is not frozen into the
  // form.
  P.Integer(
       QStringLiteral("DisplayWidth"), [this] { return DisplayWidth(); },
       [this](int V) { FDisplayWidth = V; })
      .Stored([this] { return FDisplayWidth > 0; });
  // Goes through SetFieldName, unlike the neighbouring properties that assign their member
  // directly, so any work done by the setter also happens on loading.
  P.String(
      QStringLiteral("FieldName"), [this] { return FFieldName; },
      [this](const QString& V) { SetFieldName(V); });
  P.String(
      QStringLiteral("Origin"), [this] { return FOrigin; },
      [this](const QString& V) { FOrigin = V; });
  P.Boolean(
       QStringLiteral("ReadOnly"), [this] { return FReadOnly; }, [this](bool V) { FReadOnly = V; })
      .Default(false);
  P.Boolean(
       QStringLiteral("Required"), [this] { return FRequired; }, [this](bool V) { FRequired = V; })
      .Default(false);
  P.Boolean(
       QStringLiteral("Visible"), [this] { return FVisible; }, [this](bool V) { FVisible = V; })
      .Default(true);
  PublishEvent(P, QStringLiteral("OnGetText"), this, OnGetText);
}

void TStringField::Publish(TPropertyList& P) {
  TField::Publish(P);
  P.Boolean(
       QStringLiteral("FixedChar"), [this] { return FixedChar(); },
       [this](bool V) { SetFixedChar(V); })
      .Default(false);
  // A form may leave out a size of 20, so this number must agree with the size a new string field
  // starts with. Changing one without the other would alter the meaning of forms already stored.
  P.Integer(
       QStringLiteral("Size"), [this] { return Size(); }, [this](int V) { SetSize(V); })
      .Default(20);
}

void TNumericField::Publish(TPropertyList& P) {
  TField::Publish(P);
  P.String(
      QStringLiteral("DisplayFormat"), [this] { return DisplayFormat(); },
      [this](const QString& V) { SetDisplayFormat(V); });
  P.String(
      QStringLiteral("EditFormat"), [this] { return EditFormat(); },
      [this](const QString& V) { SetEditFormat(V); });
}

void TIntegerField::Publish(TPropertyList& P) {
  TNumericField::Publish(P);
  // The zero is cast so that the default has the same 64-bit type as the property.
  P.Int64(
       QStringLiteral("MaxValue"), [this] { return MaxValue(); },
       [this](int64_t V) { SetMaxValue(V); })
      .Default(int64_t(0));
  P.Int64(
       QStringLiteral("MinValue"), [this] { return MinValue(); },
       [this](int64_t V) { SetMinValue(V); })
      .Default(int64_t(0));
}

void TFloatField::Publish(TPropertyList& P) {
  TNumericField::Publish(P);
  // What counts as normal depends on the data type, so no fixed default would fit. With
  // ftCurrency, true is left out and false is stored; with other types it is the other way round.
  P.Boolean(
       QStringLiteral("Currency"), [this] { return Currency(); },
       [this](bool V) { SetCurrency(V); })
      .Stored([this] { return Currency() != (DataType() == ftCurrency); });
  P.Float(
      QStringLiteral("MaxValue"), [this] { return MaxValue(); },
      [this](double V) { SetMaxValue(V); });
  P.Float(
      QStringLiteral("MinValue"), [this] { return MinValue(); },
      [this](double V) { SetMinValue(V); });
  P.Integer(
       QStringLiteral("Precision"), [this] { return Precision(); },
       [this](int V) { SetPrecision(V); })
      .Default(15);
}

void TBooleanField::Publish(TPropertyList& P) {
  TField::Publish(P);
  P.String(
       QStringLiteral("DisplayValues"), [this] { return DisplayValues(); },
       [this](const QString& V) { SetDisplayValues(V); })
      .Default(QStringLiteral("True;False"));
}

void TDateTimeField::Publish(TPropertyList& P) {
  TField::Publish(P);
  P.String(
      QStringLiteral("DisplayFormat"), [this] { return DisplayFormat(); },
      [this](const QString& V) { SetDisplayFormat(V); });
}

// ---- Datasets ---------------------------------------------------------------------------

void TDataSet::Publish(TPropertyList& P) {
  TComponent::Publish(P);
  P.Boolean(
       QStringLiteral("Active"), [this] { return FActive; }, [this](bool V) { SetActive(V); })
      .Default(false);
  // The names of the form's handler methods.
  PublishEvent(P, QStringLiteral("BeforeOpen"), this, BeforeOpen);
  PublishEvent(P, QStringLiteral("AfterOpen"), this, AfterOpen);
  PublishEvent(P, QStringLiteral("BeforeClose"), this, BeforeClose);
  PublishEvent(P, QStringLiteral("AfterClose"), this, AfterClose);
  PublishEvent(P, QStringLiteral("BeforeScroll"), this, BeforeScroll);
  PublishEvent(P, QStringLiteral("AfterScroll"), this, AfterScroll);
}

// Passes on the persistent fields owned by Root, in the order of FFields. Fields that are not
// persistent, or that belong to another owner, are skipped, so they are not treated as part of
// this form.
void TDataSet::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {
  for (TField* F : FFields)
    if (F->IsPersistent() && F->Owner() == Root) Proc(F);
}

void TDBDataSet::Publish(TPropertyList& P) {
  TDataSet::Publish(P);
  P.String(
      QStringLiteral("DatabaseName"), [this] { return DatabaseName(); },
      [this](const QString& V) { SetDatabaseName(V); });
  P.String(
      QStringLiteral("SessionName"), [this] { return SessionName(); },
      [this](const QString& V) { SetSessionName(V); });
}

void TTable::Publish(TPropertyList& P) {
  TDBDataSet::Publish(P);
  P.String(
      QStringLiteral("TableName"), [this] { return TableName(); },
      [this](const QString& V) { SetTableName(V); });
}

void TQuery::Publish(TPropertyList& P) {
  TDBDataSet::Publish(P);
  // Created on the first call and reused afterwards. It has to be a member because the property
  // list receives only a raw pointer, which would dangle if the adapter were local to this call.
  if (!FSQLLines) FSQLLines = std::make_unique<TSQLLines>(this);
  P.Object(QStringLiteral("SQL"), FSQLLines.get());
}

// ---- Class names for stored forms -------------------------------------------------------

namespace {

template <class T>
void Register(const char* Name) {
  RegisterClass<T>(QString::fromLatin1(Name));
}

// The constant exists so that its initializer runs the registrations; the value true carries no
// information. Each string must match the class name found in stored forms exactly, and a new
// field or dataset class that forms may contain needs its own line here.
const bool DataClassesRegistered = [] {
  Register<TStringField>("TStringField");
  Register<TSmallintField>("TSmallintField");
  Register<TIntegerField>("TIntegerField");
  Register<TWordField>("TWordField");
  Register<TAutoIncField>("TAutoIncField");
  Register<TLargeintField>("TLargeintField");
  Register<TFloatField>("TFloatField");
  Register<TCurrencyField>("TCurrencyField");
  Register<TBCDField>("TBCDField");
  Register<TBooleanField>("TBooleanField");
  Register<TDateTimeField>("TDateTimeField");
  Register<TDateField>("TDateField");
  Register<TTimeField>("TTimeField");
  Register<TBlobField>("TBlobField");
  Register<TMemoField>("TMemoField");
  Register<TTable>("TTable");
  Register<TQuery>("TQuery");
  return true;
}();

}  // namespace

}  // namespace vz
